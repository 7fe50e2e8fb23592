/*
 * Connects HTTP routes to handlers and turns each outcome into a logged reply. get() and post()
 * pass a route to add(), which builds a pattern from the path and registers a callback with the
 * server. On a request the callback runs dispatch(), which authenticates, parses the body, checks
 * ownership, calls the handler and converts exceptions into replies. Requests that match no route
 * go to the missing handler set in the constructor.
 */
#include "service/core/routes.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/auth/tokens.h"
#include "service/core/database.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <memory>

namespace {

const QString& kLogger = log_names::kService;

QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return QStringLiteral("GET");
        case QHttpServerRequest::Method::Post:
            return QStringLiteral("POST");
        // Routes are registered for GET and POST only, so other methods share one name in the log.
        default:
            return QStringLiteral("OTHER");
    }
}

// A POST body as a JSON object; an empty or malformed one is refused before any handler runs.
Json parseBody(const QHttpServerRequest& http) {
    const QByteArray bytes = http.body();
    // Whitespace alone counts as empty and gets the code for an empty body, not the one for a
    // malformed body.
    if (bytes.trimmed().isEmpty()) refuse(codes::kBodyEmpty, 400);
    std::optional<Json> parsed = json::parse(bytes);
    // An array or a bare value such as 5 is valid JSON but is refused too, because handlers look
    // up members by name.
    if (!parsed || !parsed->is_object()) refuse(codes::kBodyMalformed, 400);
    return std::move(*parsed);
}

}  // namespace

QString Request::query(const QString& key) const {
    // An absent key and a key with an empty value both give an empty string. Percent escapes are
    // decoded, but a plus sign stays a plus, as QUrlQuery does not read it as a space.
    return QUrlQuery(http_.url()).queryItemValue(key, QUrl::FullyDecoded);
}

void Request::requireOwner(const QString& phone) const {
    // caller_ is empty on open routes, so there the check refuses whatever the phone is; testing
    // it first also keeps the dereference valid.
    if (!caller_ || phone != caller_->phone) refuse(codes::kInvalidInput, 403);
}

Routes::Routes(QHttpServer& server, Tokens& tokens) : server_(server), tokens_(tokens) {
    server_.setMissingHandler([](const QHttpServerRequest& http, QHttpServerResponder&& responder) {
        Logger::logInfo(QStringLiteral("未知的请求路径"),
                        {.ctx = {{QStringLiteral("method"), methodName(http.method())},
                                 {QStringLiteral("path"), http.url().path()}},
                         .logger = kLogger});
        toResponse(Reply::fail(codes::kNotFound, 404)).write(std::move(responder));
    });
}

void Routes::get(const QString& path, Access access, Handler handler) {
    add(QHttpServerRequest::Method::Get, path, access, std::move(handler));
}

void Routes::post(const QString& path, Access access, Handler handler) {
    add(QHttpServerRequest::Method::Post, path, access, std::move(handler));
}

void Routes::add(QHttpServerRequest::Method method, const QString& path, Access access, Handler handler) {
    // The registered callback holds a share of the entry, so path, access and handler live as long
    // as the route does. It holds `this` as a bare pointer, so the Routes object must outlive the
    // handling of requests.
    auto entry = std::make_shared<const Entry>(Entry{path, access, std::move(handler)});
    // QHttpServer reads the pattern as a regular expression with "<arg>" for a segment; the path's
    // own characters are matched literally.
    QString marked = path;
    // Both placeholders match in the same way and are folded into one here. The entry keeps the
    // original path, from which dispatch() tells whether the segment is a phone.
    marked.replace(QStringLiteral("{phone}"), QStringLiteral("{id}"));
    const QStringList pieces = marked.split(QStringLiteral("{id}"));
    // Splitting yields one piece more than there are placeholders: "/a/{id}/b" gives "/a/" and
    // "/b", two pieces and so one argument.
    const bool hasArg = pieces.size() == 2;
    if (pieces.size() > 2) qFatal("route with more than one placeholder: %s", qPrintable(path));
    QStringList escaped;
    for (const QString& piece : pieces) escaped << QRegularExpression::escape(piece);
    const QString pattern = escaped.join(QStringLiteral("<arg>"));
    bool added = false;
    // The callback's parameters must agree with the number of "<arg>" marks in the pattern, hence
    // one form with a string parameter and one without.
    if (hasArg) {
        added =
            server_.route(pattern, method, [this, entry](const QString& arg, const QHttpServerRequest& http) {
                return dispatch(*entry, http, arg);
            });
    } else {
        added = server_.route(pattern, method, [this, entry](const QHttpServerRequest& http) {
            return dispatch(*entry, http, {});
        });
    }
    // A route that does not register is a programming error; refuse to start half-built.
    if (!added) qFatal("route not accepted: %s", qPrintable(path));
}

QHttpServerResponse Routes::dispatch(const Entry& entry, const QHttpServerRequest& http, const QString& arg) {
    QElapsedTimer elapsed;
    elapsed.start();
    Request request(http, arg);
    Reply reply;
    // Refusals travel as exceptions, so authentication, parsing and the owner checks sit inside
    // the try along with the handler; the logging and the answer below then serve every outcome.
    try {
        // A missing token is told before anything about the body.
        if (entry.access == Access::owner) request.caller_ = tokens_.authenticate(http);
        if (http.method() == QHttpServerRequest::Method::Post) request.body_ = parseBody(http);
        if (entry.access == Access::owner) {
            // The segment is compared with the caller's phone only when the route names it
            // "{phone}". An "{id}" says nothing about its owner here, so that check belongs to the
            // handler.
            if (entry.path.contains(u"{phone}")) request.requireOwner(arg);
            // A body without "phone" passes this point; whether the member is required is for the
            // handler to decide.
            if (request.body_.contains("phone")) request.requireOwner(request.text("phone"));
        }
        reply = entry.handler(request);
    } catch (const Refusal& refusal) {
        reply = refusal.reply;
    } catch (const DatabaseError& e) {
        // This catch must stand before the one for std::exception, from which DatabaseError
        // derives, or it would never be reached. The exception's text goes to the log, while the
        // client gets only the general code.
        Logger::logError(QStringLiteral("数据库操作失败"), {.ctx = {{QStringLiteral("path"), entry.path}},
                                                            .error = QString::fromUtf8(e.what()),
                                                            .logger = kLogger});
        reply = Reply::fail(codes::kServiceUnavailable, 500);
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("请求处理失败"), {.ctx = {{QStringLiteral("path"), entry.path}},
                                                          .error = QString::fromUtf8(e.what()),
                                                          .logger = kLogger});
        reply = Reply::fail(codes::kServiceUnavailable, 500);
    }
    // The path is logged without its query. The elapsed time covers authentication, parsing and
    // the handler, but not the building of the HTTP response.
    Logger::logInfo(QStringLiteral("处理请求"),
                    {.ctx = {{QStringLiteral("method"), methodName(http.method())},
                             {QStringLiteral("path"), http.url().path()},
                             {QStringLiteral("status"), reply.httpStatus},
                             {QStringLiteral("result"), reply.code},
                             {QStringLiteral("elapsed_ms"), elapsed.elapsed()}},
                     .logger = kLogger});
    return toResponse(reply);
}
