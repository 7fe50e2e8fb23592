#pragma once

#include "service/core/envelope.h"
#include "base/json_util.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QString>
#include <functional>
#include <optional>

class Tokens;

// The signed-in user behind a request: the owner of its bearer token.
struct Caller {
    qint64 userId = 0;
    QString phone;
};

// One request as a handler sees it.
class Request {
public:
    Request(const QHttpServerRequest& http, QString arg) : http_(http), arg_(std::move(arg)) {}

    const QHttpServerRequest& http() const { return http_; }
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
    const QHttpServerRequest& http_;
    QString arg_;
    Json body_ = Json::object();
    std::optional<Caller> caller_;
};

using Handler = std::function<Reply(Request& request)>;

// Who may call a route: anyone (sign-in, registration, code and check paths), or only the owner of
// a valid access token, whose phone must be the one that the path's "{phone}" and the body's
// "phone" name.
enum class Access { open, owner };

// The route table over QHttpServer. A path is written out in full and may hold one placeholder,
// "{phone}" or "{id}", standing for one path segment:
//     routes.get("/mosstally/user/info/{phone}", Access::owner, handler);
// Every answer, including refusals, unknown paths and failures, is an envelope (core/envelope.h);
// a handler refuses by calling refuse(code, status) anywhere below it. Each request is logged.
class Routes {
public:
    Routes(QHttpServer& server, Tokens& tokens);

    void get(const QString& path, Access access, Handler handler);
    void post(const QString& path, Access access, Handler handler);

private:
    struct Entry {
        QString path;
        Access access;
        Handler handler;
    };
    void add(QHttpServerRequest::Method method, const QString& path, Access access, Handler handler);
    QHttpServerResponse dispatch(const Entry& entry, const QHttpServerRequest& http, const QString& arg);

    QHttpServer& server_;
    Tokens& tokens_;
};
