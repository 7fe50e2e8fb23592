#pragma once

#include "base/json_util.h"
#include "service/server/envelope.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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
    // Whether the client has closed its end (or reset it); set by the HTTP engine. Long work
    // checks it between its steps.
    std::function<bool()> peerGone;
};

// A file part of a multipart/form-data body, written to disk while the body was read.
struct FormFile {
    // The part's name.
    QString field;
    // The client's file name as sent; never used as a path.
    QString fileName;
    // The file that holds the part's bytes (in the route's folder). The router removes it once the
    // handler has answered, unless the handler moved it away.
    QString path;
    qint64 size = 0;
    // The part passed the route's maxFileBytes: its bytes were dropped as they came (`path` is
    // empty) and `size` counts what arrived.
    bool tooLarge = false;
};

// The parts of a multipart/form-data body.
struct FormBody {
    QList<std::pair<QString, QString>> fields;
    QList<FormFile> files;
};

// What a form route takes (see Routes::form).
struct FormOptions {
    // Parts of these names are files: streamed to disk, never held in memory. Other parts are text
    // fields of at most kMaxFormFieldBytes each.
    QStringList fileFields;
    // Where the files land while they arrive: the module's own store, so that keeping one is a
    // rename.
    QString folder;
    // The most bytes one file may have.
    qint64 maxFileBytes = 0;
    // How many files of that size a body may carry: the route takes bodies up to maxFiles times
    // maxFileBytes plus kFormSlackBytes.
    int maxFiles = 1;
};

// The body of a streamed route (Routes::streamed), read by its handler as it arrives.
class BodySource {
public:
    virtual ~BodySource() = default;
    // Up to `max` bytes of the body into `data`: how many, 0 once the body has ended. Throws a
    // Refusal when the body passes the route's limit (HTTP 413) or stops short (HTTP 400, 2002).
    virtual qint64 read(char* data, qint64 max) = 0;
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

    // A text field of a form route's body, as sent (UTF-8); nothing when the body has none.
    std::optional<QString> field(const QString& name) const;
    // Whether the body was read as multipart/form-data (a form route, or formOrJson with a form).
    bool isForm() const { return formBody_; }
    // The file part of that name of a form route's body; null when there is none.
    const FormFile* file(const QString& name) const;
    // Every file part of that name, in the body's order.
    QList<const FormFile*> files(const QString& name) const;

    // A streamed route's body, not yet read; null on other routes.
    BodySource* bodySource() const { return source_; }
    // A member a streamed route's handler has read from its body, kept as body() shows it. A
    // "phone" member of an owner route must be the caller's (as on other routes).
    void setBodyMember(const std::string& key, Json value);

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
    FormBody form_;
    const FormOptions* formOptions_ = nullptr;
    bool formBody_ = false;
    BodySource* source_ = nullptr;
    // The body's "phone" must be the caller's on owner routes.
    void requireBodyOwner() const;
    std::optional<Caller> caller_;
};

using Handler = std::function<Reply(Request& request)>;

// One WebSocket of a socket route, open after its handshake. Safe to use from any thread: frames
// sent at once from several threads go out whole, one after another, and a send after the socket
// has closed does nothing.
class SocketConnection {
public:
    explicit SocketConnection(Caller caller) : caller_(std::move(caller)) {}
    virtual ~SocketConnection() = default;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // The owner of the token the handshake presented.
    const Caller& caller() const { return caller_; }
    // One text frame; false when the socket has closed or the write failed.
    virtual bool sendText(const QByteArray& utf8) = 0;
    // Ends the socket from the service's side: a close frame (1008 with `reason`), then the
    // connection itself, so a peer that ignores the frame still goes. Does nothing once closed.
    virtual void close(const QByteArray& reason) = 0;

private:
    Caller caller_;
};

// What a socket route does with its sockets. Each runs on the socket's own worker thread; `closed`
// is the last call for a socket, and sends to it do nothing afterwards.
struct SocketHandlers {
    std::function<void(const std::shared_ptr<SocketConnection>& socket)> opened;
    // One whole text frame, as UTF-8.
    std::function<void(const std::shared_ptr<SocketConnection>& socket, const QByteArray& text)> text;
    std::function<void(const std::shared_ptr<SocketConnection>& socket)> closed;
};

// Who may call a route: anyone (sign-in, registration, code and check paths), or only the owner of
// a valid access token, whose phone must be the one that the path's "{phone}" and the body's
// "phone" name.
enum class Access { open, owner };

// The route table. A path is written out in full and may hold one placeholder, "{phone}" or
// "{id}", standing for one path segment. A module lists its plain routes as a table of rows with
// named handlers (route_table.h):
//     constexpr RouteRow<UserModule> kRoutes[] = {
//         getRoute("/mosstally/user/info/{phone}", Access::owner, &userInfo),
//     };
//     addRouteTable(routes, module, kRoutes);
// and registers only routes of another kind (forms, sockets, streamed bodies) here directly.
// Every answer, including refusals, unknown paths and failures, is an envelope (server/envelope.h);
// a handler refuses by calling refuse(code, status) anywhere below it. Each request is logged.
// The table is filled before the server starts and only read afterwards, from any thread.
class Routes {
public:
    // The largest JSON body a route takes unless it says otherwise.
    static constexpr qint64 kDefaultJsonBodyBytes = 1024 * 1024;
    // What a form body may have beyond its file's limit (the other fields and the multipart
    // framing); a declared length past both is refused with HTTP 413 before it is read.
    static constexpr qint64 kFormSlackBytes = 1024 * 1024;
    // The most bytes of one text field of a form body, and the most parts it may have.
    static constexpr qint64 kMaxFormFieldBytes = 64 * 1024;
    static constexpr int kMaxFormParts = 32;

    explicit Routes(Tokens& tokens, qint64 maxJsonBodyBytes = kDefaultJsonBodyBytes);
    ~Routes();

    void get(const QString& path, Access access, Handler handler);
    // `maxBodyBytes` above 0 replaces the JSON limit for this route.
    void post(const QString& path, Access access, Handler handler, qint64 maxBodyBytes = 0);
    // A POST whose body is multipart/form-data (uploads). The caller is known before a byte of the
    // body is read; files are streamed to disk under `options.folder` and bounded while they come.
    void form(const QString& path, Access access, Handler handler, FormOptions options);
    // A POST that takes either form on one path, by the body's content type: multipart/form-data
    // as `form` does, anything else as a JSON body of at most `maxJsonBytes`. The handler tells
    // them apart with Request::isForm.
    void formOrJson(const QString& path, Access access, Handler handler, FormOptions options,
                    qint64 maxJsonBytes);
    // A POST whose handler reads the body itself as it arrives (Request::bodySource), so that a
    // large body is checked while it comes and never held whole. The caller is known before a byte
    // of the body is read; a handler that answers before the body's end has the connection closed
    // after its answer.
    void streamed(const QString& path, Access access, Handler handler, qint64 maxBodyBytes);
    // A WebSocket route. Only the owner of a valid access token may open it, and a "{phone}" in its
    // path must be the token's phone: both are checked before the upgrade (see admitSocket).
    void socket(const QString& path, SocketHandlers handlers);

    // Work that must be done before any request is answered (the purge of accounts whose waiting
    // period is over): run before every request and socket handshake, and by the program every
    // hour. A failure is logged and the request goes on.
    void setMaintenance(std::function<void()> work) { maintenance_ = std::move(work); }
    void maintain() const;

    struct Entry;
    // The route a request goes to: its entry (null when none) and the placeholder's segment.
    struct Match {
        const Entry* entry = nullptr;
        QString arg;
    };
    Match match(const QByteArray& method, const QString& path) const;
    // Whether the matched route is a streamed one.
    bool isStreamed(const Match& match) const;
    // The most body bytes the matched route reads (the JSON limit for an unknown path).
    qint64 bodyLimit(const Match& match) const;
    // The matched route's form options; null for routes that take JSON (or none).
    const FormOptions* formOptions(const Match& match) const;
    // The same for a body of that Content-Type: null as well when the route takes JSON too and the
    // body is not multipart/form-data.
    const FormOptions* formOptions(const Match& match, QByteArrayView contentType) const;
    // The most body bytes the matched route reads for a body of that Content-Type.
    qint64 bodyLimit(const Match& match, QByteArrayView contentType) const;

    // Answers a request whose body has been read whole: the token, the body's form and the
    // owner checks, then the handler. Never throws.
    Reply dispatch(const Match& match, const HttpHead& head, QByteArray body) const;

    // Reads a form body from the connection; refuses (throws Refusal) when it is malformed or too
    // large, having removed the files it wrote. Supplied by the HTTP engine.
    using FormReader = std::function<FormBody(const FormOptions& options)>;
    // Answers a request of a form route: the token first, then `read` for the body, then the
    // handler; the files of the body are removed afterwards unless the handler moved them. Never
    // throws.
    Reply dispatchForm(const Match& match, const HttpHead& head, const FormReader& read) const;
    // Answers a request of a streamed route: the token first, then the handler, which reads the
    // body from `source`. Never throws.
    Reply dispatchStreamed(const Match& match, const HttpHead& head, BodySource& source) const;

    // Every HTTP route as registered, in order: its method and its path as written ("{id}" kept);
    // socket routes left out. What the documentation of the routes is checked against.
    struct Listed {
        QByteArray method;
        QString path;
    };
    std::vector<Listed> listed() const;

    // The socket route an upgrade request goes to (a null entry when none).
    Match matchSocket(const QString& path) const;
    // The handlers of a matched socket route; null when there is none.
    const SocketHandlers* socketHandlers(const Match& match) const;
    // Decides an upgrade before its handshake: nothing, with `caller` filled, when the socket may
    // open; otherwise the refusal to answer instead (HTTP 401 with 3107 or 3108 for a missing,
    // unknown or expired token, 403 with 2003 for another user's "{phone}", 404 for a path that
    // is no socket route). Logged like a request. Never throws.
    std::optional<Reply> admitSocket(const Match& match, const HttpHead& head, Caller* caller) const;

private:
    std::function<void()> maintenance_;
    void add(QByteArray method, const QString& path, Access access, Handler handler, qint64 maxBodyBytes);
    // The common frame of both dispatches: `prepare` fills the request before the handler runs.
    Reply run(const Match& match, const HttpHead& head, Request& request,
              const std::function<void(Request&)>& prepare) const;

    Tokens& tokens_;
    qint64 maxJsonBodyBytes_;
    std::vector<std::unique_ptr<Entry>> entries_;
};
