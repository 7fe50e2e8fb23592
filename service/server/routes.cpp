/*
 * Keeps the table of routes and takes a request through one fixed course: match, token, body,
 * ownership, handler, log. The registering methods all go through add(), and the special kinds
 * then mark the entry it appended. match() yields the entry by which bodyLimit() and formOptions()
 * tell how the body is to be read; dispatch(), dispatchForm() and dispatchStreamed() differ in how
 * they fill the Request and share run(). Checks refuse by throwing, and run() turns what it
 * catches into a reply. A Match points into the table, so it must not outlive the Routes.
 */
#include "service/server/routes.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/database.h"
#include "service/server/spooled_text.h"
#include "service/server/tokens.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>
#include <algorithm>
#include <cstring>

// One registered route. Entries are held by pointer, so a Match and the pointers to options and
// socket handlers taken from an entry stay good when the table grows.
struct Routes::Entry {
    QByteArray method;
    QString path;
    // The path split around its placeholder; `suffix` is unused without one.
    QString prefix;
    QString suffix;
    bool hasArg = false;
    Access access;
    Handler handler;
    // Zero stands for the router's default limit, which bodyLimit() puts in.
    qint64 maxBodyBytes = 0;
    std::optional<FormOptions> form;
    // formOrJson: a body that is not multipart is JSON of at most this many bytes (0: form only).
    qint64 jsonBodyBytes = 0;
    std::optional<SocketHandlers> socket;
    bool streamed = false;
};

namespace {

const QString& kRoutesLogger = log_names::kService;

// A reply that could not be read whole for want of room in the temporary folder: HTTP 507, so that
// a client tells it from a service that is down, with what happened in its message.
constexpr int kInsufficientStorage = 507;
const QString kTemporaryFolderFullMessage =
    QStringLiteral("临时文件夹空间不足，无法读取这份数据，请清理磁盘空间后重试");

// The method under which socket routes are kept apart from the others in the table.
const QByteArray kSocketMethod = QByteArrayLiteral("WEBSOCKET");

// Logs the path without the query string, and no part of the body.
void logRequest(const HttpHead& head, const Reply& reply, qint64 elapsedMs) {
    Logger::logInfo(QStringLiteral("处理请求"),
                    {.ctx = {{QStringLiteral("method"), QString::fromLatin1(head.method)},
                             {QStringLiteral("path"), head.path},
                             {QStringLiteral("status"), reply.httpStatus},
                             {QStringLiteral("result"), reply.code},
                             {QStringLiteral("elapsed_ms"), elapsedMs}},
                     .logger = kRoutesLogger});
}

// A POST body as a JSON object; an empty or malformed one is refused before any handler runs.
Json parseBody(const QByteArray& bytes) {
    // A body of nothing but white space counts as empty too.
    if (bytes.trimmed().isEmpty()) refuse(codes::kBodyEmpty, 400);
    std::optional<Json> parsed = json::parse(bytes);
    // Valid JSON that is not an object, such as [1], is refused as well, so handlers can look
    // members up by key.
    if (!parsed || !parsed->is_object()) refuse(codes::kBodyMalformed, 400);
    return std::move(*parsed);
}

}  // namespace

// Names are compared without regard to case and the first match wins. A missing header gives the
// same empty result as one sent empty.
QByteArray Request::header(QByteArrayView name) const {
    for (const auto& [key, value] : head_.headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QString Request::query(const QString& key) const {
    return QUrlQuery(QString::fromUtf8(head_.query)).queryItemValue(key, QUrl::FullyDecoded);
}

// Tells a field that was not sent (nothing) from one sent empty; of fields with the same name the
// first counts.
std::optional<QString> Request::field(const QString& name) const {
    for (const auto& [key, value] : form_.fields) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// The pointer leads into the request's own form, so it is good only as long as the request and its
// file list stay unchanged.
const FormFile* Request::file(const QString& name) const {
    for (const FormFile& file : form_.files) {
        if (file.field == name) return &file;
    }
    return nullptr;
}

QList<const FormFile*> Request::files(const QString& name) const {
    QList<const FormFile*> parts;
    for (const FormFile& file : form_.files) {
        if (file.field == name) parts.append(&file);
    }
    return parts;
}

// run() checks the body's owner before the handler starts, so a phone put in later is checked
// again here. Without a caller, as on a route that asks for no token, there is nobody to compare
// it with.
void Request::setBodyMember(const std::string& key, Json value) {
    body_[key] = std::move(value);
    if (key == "phone" && caller_) requireBodyOwner();
}

// A body without a phone passes. One that is not a string is malformed input (400), and one that
// belongs to somebody else is forbidden (403).
void Request::requireBodyOwner() const {
    if (!body_.contains("phone")) return;
    if (!body_["phone"].is_string()) refuse(codes::kInvalidInput, 400);
    requireOwner(text("phone"));
}

// A request without a caller is refused too, so this cannot pass on a route that did not
// authenticate.
void Request::requireOwner(const QString& phone) const {
    if (!caller_ || phone != caller_->phone) refuse(codes::kInvalidInput, 403);
}

Routes::Routes(Tokens& tokens, qint64 maxJsonBodyBytes)
    : tokens_(tokens), maxJsonBodyBytes_(maxJsonBodyBytes) {}

Routes::~Routes() = default;

void Routes::get(const QString& path, Access access, Handler handler) {
    add(QByteArrayLiteral("GET"), path, access, std::move(handler), 0);
}

void Routes::post(const QString& path, Access access, Handler handler, qint64 maxBodyBytes) {
    add(QByteArrayLiteral("POST"), path, access, std::move(handler), maxBodyBytes);
}

void Routes::form(const QString& path, Access access, Handler handler, FormOptions options) {
    // Room for every file at its largest plus the form's own overhead: 3 files of 10 MB give 30 MB
    // and the slack. A file count of 0 still leaves room for one. The count is widened first so
    // that the product does not overflow an int.
    const qint64 bodyBytes = qint64(std::max(1, options.maxFiles)) * options.maxFileBytes + kFormSlackBytes;
    add(QByteArrayLiteral("POST"), path, access, std::move(handler), bodyBytes);
    // The last entry is the one add() has just appended; nothing may be registered in between.
    entries_.back()->form = std::move(options);
}

void Routes::formOrJson(const QString& path, Access access, Handler handler, FormOptions options,
                        qint64 maxJsonBytes) {
    form(path, access, std::move(handler), std::move(options));
    // At least 1, because 0 marks a route that takes forms only.
    entries_.back()->jsonBodyBytes = std::max<qint64>(1, maxJsonBytes);
}

void Routes::streamed(const QString& path, Access access, Handler handler, qint64 maxBodyBytes) {
    add(QByteArrayLiteral("POST"), path, access, std::move(handler), maxBodyBytes);
    entries_.back()->streamed = true;
}

std::vector<Routes::Listed> Routes::listed() const {
    std::vector<Listed> out;
    // Socket routes are left out: their method is a marker of this table, not one a plain request
    // carries.
    for (const auto& entry : entries_)
        if (!entry->socket) out.push_back({entry->method, entry->path});
    return out;
}

bool Routes::isStreamed(const Match& match) const {
    return match.entry && match.entry->streamed;
}

void Routes::socket(const QString& path, SocketHandlers handlers) {
    // The handler is empty because sockets do not go through run(); admitSocket() does the
    // authentication itself.
    add(kSocketMethod, path, Access::owner, {}, 0);
    entries_.back()->socket = std::move(handlers);
}

void Routes::add(QByteArray method, const QString& path, Access access, Handler handler,
                 qint64 maxBodyBytes) {
    auto entry = std::make_unique<Entry>();
    entry->method = std::move(method);
    entry->path = path;
    entry->access = access;
    entry->handler = std::move(handler);
    entry->maxBodyBytes = maxBodyBytes;
    QString marked = path;
    // Both placeholders match alike. The path kept in the entry still tells them apart, and run()
    // and admitSocket() check ownership by it.
    marked.replace(QStringLiteral("{phone}"), QStringLiteral("{id}"));
    const QStringList pieces = marked.split(QStringLiteral("{id}"));
    // A route that cannot be matched is a programming error; refuse to start half-built.
    if (pieces.size() > 2) qFatal("route with more than one placeholder: %s", qPrintable(path));
    // "/a/{id}/b" becomes the prefix "/a/" and the suffix "/b"; a path without a placeholder is
    // all prefix.
    entry->prefix = pieces[0];
    entry->hasArg = pieces.size() == 2;
    if (entry->hasArg) entry->suffix = pieces[1];
    entries_.push_back(std::move(entry));
}

// The first fitting entry in order of registration wins, so a fixed path such as "/a/new" must be
// registered before "/a/{id}" to be reached.
Routes::Match Routes::match(const QByteArray& method, const QString& path) const {
    for (const auto& entry : entries_) {
        if (entry->method != method) continue;
        if (!entry->hasArg) {
            if (path == entry->prefix) return {entry.get(), {}};
            continue;
        }
        if (!path.startsWith(entry->prefix) || !path.endsWith(entry->suffix)) continue;
        const qsizetype length = path.size() - entry->prefix.size() - entry->suffix.size();
        // Prefix and suffix may overlap: "/a/b" starts with "/a/" and ends with "/b", yet its
        // length comes to 4 - 3 - 2 = -1. Zero means an empty argument, which does not match
        // either.
        if (length <= 0) continue;
        const QString arg = path.mid(entry->prefix.size(), length);
        // The argument is a single path segment, so "/a/1/2/b" does not fit "/a/{id}/b".
        if (arg.contains(u'/')) continue;
        return {entry.get(), arg};
    }
    return {};
}

qint64 Routes::bodyLimit(const Match& match) const {
    return match.entry && match.entry->maxBodyBytes > 0 ? match.entry->maxBodyBytes : maxJsonBodyBytes_;
}

const FormOptions* Routes::formOptions(const Match& match) const {
    return match.entry && match.entry->form ? &*match.entry->form : nullptr;
}

namespace {

// Compares the start only, since the boundary follows the type, and in lower case, since media
// types ignore case.
bool isMultipart(QByteArrayView contentType) {
    return contentType.trimmed().toByteArray().toLower().startsWith("multipart/form-data");
}

}  // namespace

const FormOptions* Routes::formOptions(const Match& match, QByteArrayView contentType) const {
    const FormOptions* options = formOptions(match);
    // Null for a JSON body on a route that takes both kinds: such a body belongs to dispatch(),
    // not dispatchForm().
    if (options && match.entry->jsonBodyBytes > 0 && !isMultipart(contentType)) return nullptr;
    return options;
}

qint64 Routes::bodyLimit(const Match& match, QByteArrayView contentType) const {
    // The same test as in formOptions(), so that the limit and the way of reading always agree for
    // one content type.
    if (match.entry && match.entry->form && match.entry->jsonBodyBytes > 0 && !isMultipart(contentType))
        return match.entry->jsonBodyBytes;
    return bodyLimit(match);
}

void Routes::maintain() const {
    if (!maintenance_) return;
    try {
        // A failure here is logged and goes no further, so the request that set it off is still
        // served.
        maintenance_();
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("请求前的维护失败"),
                         {.error = QString::fromUtf8(e.what()), .logger = kRoutesLogger});
    }
}

namespace {

// A body read whole already, handed to a streamed route as it would arrive.
class WholeBody : public BodySource {
public:
    // Keeps a reference, so the bytes must outlive this source.
    explicit WholeBody(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 read(char* data, qint64 max) override {
        // Never more than is left: 10 bytes read 4 at a time come as 4, 4, 2 and then 0, which
        // marks the end.
        const qint64 n = std::min<qint64>(max, bytes_.size() - at_);
        std::memcpy(data, bytes_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }

private:
    const QByteArray& bytes_;
    qint64 at_ = 0;
};

}  // namespace

Reply Routes::dispatch(const Match& match, const HttpHead& head, QByteArray body) const {
    if (isStreamed(match)) {
        // `body` belongs to this call, so it lasts until the handler has returned.
        WholeBody source(body);
        return dispatchStreamed(match, head, source);
    }
    Request request(head, std::move(body), match.arg);
    return run(match, head, request, [](Request& r) {
        // Runs inside run()'s try and after the token check, so a malformed body becomes an
        // ordinary refusal. Bodies of other methods are not parsed.
        if (r.head().method == "POST") r.body_ = parseBody(r.bytes_);
    });
}

Reply Routes::dispatchForm(const Match& match, const HttpHead& head, const FormReader& read) const {
    Request request(head, QByteArray(), match.arg);
    // Tells run() to hand over the entry's form options, without which the lambda below reads
    // nothing.
    request.formBody_ = true;
    // Whatever the handler did not move away goes, however the request ended.
    struct Cleanup {
        // A reference, so it sees the files read later on. The guard is declared after the request
        // and therefore destroyed before it, while the form still exists.
        const FormBody& form;
        ~Cleanup() {
            for (const FormFile& file : form.files) {
                if (!file.path.isEmpty() && QFile::exists(file.path)) QFile::remove(file.path);
            }
        }
    } cleanup{request.form_};
    return run(match, head, request, [&read](Request& r) {
        if (const FormOptions* options = r.formOptions_) r.form_ = read(*options);
    });
}

Reply Routes::dispatchStreamed(const Match& match, const HttpHead& head, BodySource& source) const {
    Request request(head, QByteArray(), match.arg);
    request.source_ = &source;
    return run(match, head, request, [](Request&) {});
}

Routes::Match Routes::matchSocket(const QString& path) const {
    return match(kSocketMethod, path);
}

const SocketHandlers* Routes::socketHandlers(const Match& match) const {
    return match.entry && match.entry->socket ? &*match.entry->socket : nullptr;
}

// Decides whether a socket may open: nothing means admitted, and only then is `caller` filled;
// otherwise the reply to send instead.
std::optional<Reply> Routes::admitSocket(const Match& match, const HttpHead& head, Caller* caller) const {
    QElapsedTimer elapsed;
    elapsed.start();
    maintain();
    std::optional<Reply> refusal;
    if (!socketHandlers(match)) {
        refusal = Reply::fail(codes::kNotFound, 404);
    } else {
        try {
            const Request request(head, QByteArray(), match.arg);
            Caller owner = tokens_.authenticate(request);
            // A phone in the path must be the token owner's; an {id} is left unchecked here.
            if (match.entry->path.contains(u"{phone}") && match.arg != owner.phone)
                refuse(codes::kInvalidInput, 403);
            *caller = std::move(owner);
        } catch (const Refusal& e) {
            refusal = e.reply;
        } catch (const std::exception& e) {
            Logger::logError(QStringLiteral("请求处理失败"),
                             {.ctx = {{QStringLiteral("path"), match.entry->path}},
                              .error = QString::fromUtf8(e.what()),
                              .logger = kRoutesLogger});
            refusal = Reply::fail(codes::kServiceUnavailable, 500);
        }
    }
    Reply logged = refusal ? *refusal : Reply::ok();
    // 101 (switching protocols) is set for the log line only; an admitted socket gets no reply
    // from here.
    if (!refusal) logged.httpStatus = 101;
    logRequest(head, logged, elapsed.elapsed());
    return refusal;
}

// The course shared by the three dispatch methods; `prepare` fills in the body in the way each of
// them needs.
Reply Routes::run(const Match& match, const HttpHead& head, Request& request,
                  const std::function<void(Request&)>& prepare) const {
    QElapsedTimer elapsed;
    elapsed.start();
    maintain();
    if (!match.entry) {
        Logger::logInfo(QStringLiteral("未知的请求路径"),
                        {.ctx = {{QStringLiteral("method"), QString::fromLatin1(head.method)},
                                 {QStringLiteral("path"), head.path}},
                         .logger = kRoutesLogger});
        // An unknown path returns before logRequest(), having its own log line above.
        return Reply::fail(codes::kNotFound, 404);
    }
    const Entry& entry = *match.entry;
    // A JSON body on a route that takes both kinds comes through dispatch() and leaves the options
    // null.
    if (entry.form && request.formBody_) request.formOptions_ = &*entry.form;
    Reply reply;
    try {
        // A missing token is told before anything about the body.
        if (entry.access == Access::owner) request.caller_ = tokens_.authenticate(request);
        // Must come before requireBodyOwner(), which would otherwise find no phone in a body not
        // yet parsed.
        prepare(request);
        if (entry.access == Access::owner) {
            // Compares the path's phone with the token's owner. A path with {id} is not checked
            // here, so its handler has to settle whom the item belongs to.
            if (entry.path.contains(u"{phone}")) request.requireOwner(match.arg);
            request.requireBodyOwner();
        }
        // Inside the try together with the reading of the list, so a failure halfway through can
        // still change the status.
        reply = entry.handler(request);
        // A list is read whole before any of it goes out: read while a slow client takes it, the
        // read would hold its state of the file (and the log with it) for as long.
        readStreamWhole(reply);
    } catch (const Refusal& refusal) {
        reply = refusal.reply;
    } catch (const TemporaryFolderFull& e) {
        Logger::logError(
            QStringLiteral("临时文件夹空间不足，回复无法读取"),
            {.ctx = {{QStringLiteral("path"), entry.path}, {QStringLiteral("folder"), QDir::tempPath()}},
             .error = QString::fromUtf8(e.what()),
             .logger = kRoutesLogger});
        // The catch clauses go from narrow to broad: placed after std::exception, one for a type
        // derived from it would never be reached.
        reply = Reply::fail(codes::kServiceUnavailable, kInsufficientStorage, kTemporaryFolderFullMessage);
    } catch (const DatabaseError& e) {
        Logger::logError(QStringLiteral("数据库操作失败"), {.ctx = {{QStringLiteral("path"), entry.path}},
                                                            .error = QString::fromUtf8(e.what()),
                                                            .logger = kRoutesLogger});
        // What went wrong goes to the log; the client gets just the general code.
        reply = Reply::fail(codes::kServiceUnavailable, 500);
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("请求处理失败"), {.ctx = {{QStringLiteral("path"), entry.path}},
                                                          .error = QString::fromUtf8(e.what()),
                                                          .logger = kRoutesLogger});
        reply = Reply::fail(codes::kServiceUnavailable, 500);
    }
    // Refusals and caught failures arrive here too, so each matched request leaves one line with
    // its final status.
    logRequest(head, reply, elapsed.elapsed());
    return reply;
}
