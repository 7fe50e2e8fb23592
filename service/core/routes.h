#pragma once

#include "base/json_util.h"
#include "service/core/envelope.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Tokens;

// The signed-in user behind a request: the owner of its bearer token.
struct Caller {
    qint64 userId = 0;
    QString phone;
};

// What the HTTP layer read of a request before its body.
struct HttpHead {
    QByteArray method;
    // Decoded path without the query.
    QString path;
    // The query as sent, without "?".
    QByteArray query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The peer's IP address as text.
    QString clientAddress;
    // The port the request came in on, and whether over TLS: this service's own address.
    int serverPort = 0;
    bool tls = false;
};

// One request as a handler sees it.
class Request {
public:
    Request(const HttpHead& head, QByteArray body, QString arg)
        : head_(head), bytes_(std::move(body)), arg_(std::move(arg)) {}

    const HttpHead& head() const { return head_; }
    // The first header of that name (compared without case), "" when absent.
    QByteArray header(QByteArrayView name) const;
    const QString& clientAddress() const { return head_.clientAddress; }
    // The segment that stands for "{phone}" or "{id}" in the route's path, as sent.
    const QString& arg() const { return arg_; }
    QString query(const QString& key) const;

    // The JSON object of a POST body (an empty object for other methods).
    const Json& body() const { return body_; }
    // A body member in its text form ("" when absent).
    QString text(const char* key) const { return json::text(body_, key); }

    // The token's owner; only on owner routes.
    const Caller& caller() const { return *caller_; }
    // Refuses with HTTP 403 and code 2003 unless `phone` is the caller's. Owner routes already apply
    // it to "{phone}" and to the body's "phone"; handlers apply it to any other member naming the user.
    void requireOwner(const QString& phone) const;

private:
    friend class Routes;
    const HttpHead& head_;
    QByteArray bytes_;
    QString arg_;
    Json body_ = Json::object();
    std::optional<Caller> caller_;
};

using Handler = std::function<Reply(Request& request)>;

// Who may call a route: anyone (sign-in, registration, code and check paths), or only the owner of
// a valid access token, whose phone must be the one that the path's "{phone}" and the body's
// "phone" name.
enum class Access { open, owner };

// The route table. A path is written out in full and may hold one placeholder, "{phone}" or
// "{id}", standing for one path segment:
//     routes.get("/mosstally/user/info/{phone}", Access::owner, handler);
// Every answer, including refusals, unknown paths and failures, is an envelope (core/envelope.h);
// a handler refuses by calling refuse(code, status) anywhere below it. Each request is logged.
// The table is filled before the server starts and only read afterwards, from any thread.
class Routes {
public:
    // The largest JSON body a route takes unless it says otherwise.
    static constexpr qint64 kDefaultJsonBodyBytes = 1024 * 1024;

    explicit Routes(Tokens& tokens, qint64 maxJsonBodyBytes = kDefaultJsonBodyBytes);
    ~Routes();

    void get(const QString& path, Access access, Handler handler);
    // `maxBodyBytes` above 0 replaces the JSON limit for this route (uploads).
    void post(const QString& path, Access access, Handler handler, qint64 maxBodyBytes = 0);

    struct Entry;
    // The route a request goes to: its entry (null when none) and the placeholder's segment.
    struct Match {
        const Entry* entry = nullptr;
        QString arg;
    };
    Match match(const QByteArray& method, const QString& path) const;
    // The most body bytes the matched route reads (the JSON limit for an unknown path).
    qint64 bodyLimit(const Match& match) const;

    // Answers a request whose body has been read whole: the token, the body's form and the
    // owner checks, then the handler. Never throws.
    Reply dispatch(const Match& match, const HttpHead& head, QByteArray body) const;

private:
    void add(QByteArray method, const QString& path, Access access, Handler handler, qint64 maxBodyBytes);

    Tokens& tokens_;
    qint64 maxJsonBodyBytes_;
    std::vector<std::unique_ptr<Entry>> entries_;
};
