#pragma once

#include "base/app_settings.h"
#include "base/json_util.h"
#include "core/foundation/net/http_service.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <memory>

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the fake service received it.
struct FakeRequest {
    QByteArray method;  // "GET", "POST", ...
    QString path;       // decoded path, without the query
    QString query;      // the query as sent (percent-encoded), "" when none
    QUrlQuery queryItems;
    RawHeaders headers;
    QByteArray body;

    // The first header of that name, compared without regard to case; "" when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The body decoded as JSON; null when it is not JSON.
    Json json() const;
    // The decoded value of one query parameter.
    QString queryValue(const QString& key) const {
        return queryItems.queryItemValue(key, QUrl::FullyDecoded);
    }
};

// A scripted answer. Build one with the static helpers and adjust with the chained setters:
//   FakeReply::json({{"code", 1000}}).withStatus(401).held(u"login"_s)
struct FakeReply {
    int status = 200;
    RawHeaders headers;  // Content-Length is added when missing
    QByteArray body;
    std::chrono::milliseconds delay{0};
    bool drop = false;  // close the connection without a word
    bool hang = false;  // never answer (the client's time limit must end it)
    QString gate;       // held until FakeService::release(gate); "" answers at once

    static FakeReply json(const Json& body, int status = 200);
    // The usual service envelope {"code", "success", "message", "data"}.
    static FakeReply envelope(int code, const Json& data = nullptr, const QString& message = QString(),
                              int status = 200);
    static FakeReply raw(const QByteArray& body, const QByteArray& contentType, int status = 200);
    static FakeReply dropped();
    static FakeReply hanging();

    FakeReply& withStatus(int value);
    FakeReply& withHeader(const QByteArray& name, const QByteArray& value);
    // Answers only when the test releases `gate` (FakeService::release), so the test, not the clock,
    // decides which of several replies comes first and how long a request stays in flight.
    FakeReply& held(const QString& gate);
    // Answers after a real delay: only for a slow answer whose timing nothing depends on. To order
    // replies or to keep a request in flight, hold it.
    FakeReply& after(std::chrono::milliseconds value);
};

// What a sign-in reply of the service says for `phone`: the tokens "acc-1" and "ref-1" with their
// expiries, and the user.
struct SignInReplyFields {
    QString nickname = QStringLiteral("小禾");
    bool pendingDeletion = false;
    QString accessTokenExpire = QStringLiteral("2099-01-01 00:00:00");
    QString refreshTokenExpire = QStringLiteral("2099-01-01 00:00:00");
};
inline Json signInReplyBody(const QString& phone, const SignInReplyFields& fields = {}) {
    Json user = Json::object();
    user["phone"] = json::str(phone);
    user["nickname"] = json::str(fields.nickname);
    user["created_at"] = "2025-03-01 08:00:00";
    user["pending_deletion"] = fields.pendingDeletion;
    Json body = Json::object();
    body["code"] = 1000;
    body["success"] = true;
    body["message"] = "登录成功";
    body["access_token"] = "acc-1";
    body["refresh_token"] = "ref-1";
    body["access_token_expire"] = json::str(fields.accessTokenExpire);
    body["refresh_token_expire"] = json::str(fields.refreshTokenExpire);
    body["user"] = user;
    return body;
}

// A WebSocket the fake service accepted: what came in, and a way to answer.
class FakeWebSocketConnection : public QObject {
    Q_OBJECT
public:
    FakeWebSocketConnection(std::unique_ptr<QWebSocket> socket, QObject* parent);
    QString path() const { return path_; }
    QUrlQuery query() const { return query_; }
    QByteArray header(QByteArrayView name) const;
    QWebSocket* socket() const { return socket_.get(); }
    QStringList received() const { return received_; }
    bool isOpen() const;
    void send(const QString& text);
    void sendJson(const Json& value);
    void close();

signals:
    void messageReceived(const QString& text);
    void disconnected();

private:
    std::unique_ptr<QWebSocket> socket_;
    QString path_;
    QUrlQuery query_;
    RawHeaders headers_;
    QStringList received_;
};

// An in-process stand-in for the bookkeeping service on 127.0.0.1 with a port of its own.
// Routes answer with scripted replies; every request is logged for sequence assertions; WebSocket
// routes accept connections on the same port. With `tls` it serves HTTPS with a fresh self-signed
// certificate whose PEM file is caFile() (trust it through AppSettings, never by ignoring errors).
//
//   FakeService service;
//   FakeServiceSettings settings(service);  // the client now talks to it
//   service.on("POST", "/mosstally/api/login", FakeReply::envelope(1000, {{"access_token", "a"}}));
//   service.on("GET", "/mosstally/ledger/list/*", [](const FakeRequest& r) { ... return FakeReply...; });
class FakeService : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const FakeRequest&)>;
    using WebSocketHandler = std::function<void(FakeWebSocketConnection&)>;

    struct Options {
        bool tls = false;
    };

    FakeService();
    explicit FakeService(Options options);
    ~FakeService() override;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    QString baseUrl() const;
    // "ws://…" or "wss://…" on the same port.
    QString webSocketBaseUrl() const;
    // The PEM file of the self-signed certificate; "" without TLS.
    QString caFile() const;

    // Method "GET", "POST", … or "*" for any. A path ending in "*" matches every path that starts
    // with the part before it. An exact route answers before a prefix route, a longer prefix before a
    // shorter one, and a later route for the same method and path replaces the earlier one.
    // Unrouted requests get HTTP 404 with code 4004.
    void on(const QByteArray& method, const QString& path, Handler handler);
    void on(const QByteArray& method, const QString& path, FakeReply reply);
    // Successive requests take the replies in order; the last one repeats.
    void onSequence(const QByteArray& method, const QString& path, QList<FakeReply> replies);

    // Accepts WebSocket connections to `path` (exact, or a prefix ending in "*"); others are closed.
    void onWebSocket(const QString& path, WebSocketHandler handler = {});
    // Answers upgrades to `path` (exact, or a prefix ending in "*") with HTTP `status` and an
    // envelope before any handshake, as a service that refuses the token does; 0 lifts it. A
    // refusal wins over onWebSocket.
    void refuseWebSockets(const QString& path, int status);
    // Every upgrade request that came in, accepted or refused, oldest first.
    QList<FakeRequest> upgradeRequests() const { return upgrades_; }

    QList<FakeRequest> requests() const { return requests_; }
    QList<FakeRequest> requestsTo(const QString& path) const;
    int countOf(const QByteArray& method, const QString& path) const;
    void clearRequests() { requests_.clear(); }

    // Answers every reply held under `gate` (FakeReply::held), oldest first, and returns how many
    // there were. A reply held after this waits for the next release.
    int release(const QString& gate);
    // Replies held under `gate` now; under any gate when empty.
    int heldCount(const QString& gate = QString()) const;

    // Replies the client has read to the end for requests whose path is `path` (or starts with it,
    // when it ends in "*"); every reply when empty. Counted by the client's network managers, so it
    // needs FakeServiceSettings (which the page test bed holds); a reply counted here has already
    // been handed to the code that sent the request.
    int receivedCount(const QString& path = QString()) const;
    QList<FakeWebSocketConnection*> webSockets() const;

signals:
    void requestReceived(int index);
    void upgradeRequested(int index);
    void webSocketConnected(FakeWebSocketConnection* connection);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct WebSocketRoute {
        QString path;
        WebSocketHandler handler;
    };
    struct WebSocketRefusal {
        QString path;
        int status = 0;
    };

    static bool pathMatches(const QString& pattern, const QString& path);
    void answer(QPointer<QTcpSocket> socket, const FakeReply& reply);
    struct HeldReply {
        QPointer<QTcpSocket> socket;
        FakeReply reply;
    };
    friend class FakeServiceSettings;
    void acceptWebSockets();
    // Notes an upgrade request (its head) and answers it when it is refused; false when refused.
    bool admitUpgrade(QTcpSocket* socket, const QByteArray& head);

    class FrontServer;
    friend class FrontServer;

    quint16 port_ = 0;
    bool tls_ = false;
    QWebSocketServer* webSocketServer_;
    QList<Route> routes_;
    QList<WebSocketRoute> webSocketRoutes_;
    QList<WebSocketRefusal> webSocketRefusals_;
    QList<FakeRequest> upgrades_;
    QList<FakeRequest> requests_;
    QList<QPointer<FakeWebSocketConnection>> webSockets_;
    QList<HeldReply> held_;
    // Paths of the replies the client's managers finished; shared with the managers, which may
    // outlive the service inside the client.
    std::shared_ptr<QStringList> clientReplies_ = std::make_shared<QStringList>();
};

// Points AppSettings (base address and trusted CA file) at a FakeService for its own scope, and
// counts the replies the client reads (FakeService::receivedCount) through the managers it makes.
class FakeServiceSettings : public AppSettings, private NetworkAccessFactory {
public:
    explicit FakeServiceSettings(const FakeService& service);
    ~FakeServiceSettings() override;
    QString apiBase() const override { return base_; }
    QString caFile() const override { return caFile_; }

private:
    QNetworkAccessManager* create() override;

    QString base_;
    QString caFile_;
    std::shared_ptr<QStringList> replies_;
    AppSettings* previous_;
    NetworkAccessFactory* previousFactory_;
};

// One request as a FakeNetworkFactory's manager saw it.
struct FakeNetworkRequest {
    QByteArray method;
    QUrl url;
    QNetworkRequest request;
    QByteArray body;  // everything the outgoing device held
};

// One layer below the wire: a reply that a fake manager hands out instead of talking to a socket.
// It finishes after `delay` with the given status, headers and body, fails with a transport
// error, or hangs until aborted (by the client's time limit).
class FakeNetworkReply : public QNetworkReply {
    Q_OBJECT
public:
    struct Script {
        int status = 200;
        RawHeaders headers;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        std::optional<QNetworkReply::NetworkError> error;  // a transport error instead of a reply
        bool hang = false;

        static Script json(const Json& body, int status = 200);
        static Script failing(QNetworkReply::NetworkError error = QNetworkReply::ConnectionRefusedError);
        static Script hanging();
    };

    FakeNetworkReply(const FakeNetworkRequest& seen, const Script& script, QObject* parent);
    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    bool wasAborted() const { return aborted_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void complete();

    Script script_;
    QByteArray buffer_;
    bool done_ = false;
    bool aborted_ = false;
};

// Hands HttpService network managers whose replies are scripted, for its own scope (it installs
// itself as the NetworkAccessFactory). Every request is recorded.
class FakeNetworkFactory : public NetworkAccessFactory {
public:
    using Scripter = std::function<FakeNetworkReply::Script(const FakeNetworkRequest&)>;

    explicit FakeNetworkFactory(Scripter scripter);
    ~FakeNetworkFactory() override;
    QNetworkAccessManager* create() override;

    QList<FakeNetworkRequest> requests() const { return state_->requests; }
    // Replies that were aborted, which is how a time limit ends a request.
    int abortedCount() const { return state_->aborted; }
    // Managers made and not yet destroyed (each upload has its own).
    int liveManagers() const { return state_->live; }

    // Shared with the managers, which may outlive the factory inside the client.
    struct State {
        Scripter scripter;
        QList<FakeNetworkRequest> requests;
        int aborted = 0;
        int live = 0;
    };

private:
    std::shared_ptr<State> state_;
    NetworkAccessFactory* previous_;
};
