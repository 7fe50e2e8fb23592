/*
 * Runs an HTTP and WebSocket service on the loopback address inside the test process and records
 * what reaches it. FrontServer accepts a connection, looks at its first request head and passes
 * the socket to the WebSocket or the HTTP side; handleRequest then logs the request, picks a route
 * and answers now, after a delay or on release. FakeServiceSettings directs the client here while
 * it lives. FakeNetworkFactory works without sockets: its managers build replies straight from a
 * script. Everything runs on the event loop, so a test must keep it turning while it waits.
 */
#include "support/fake_service.h"

#include "support/failure_wait.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketServer>

namespace {

// Returns the first match when a header is repeated. An absent header and one with an empty value
// look the same here; hasHeader tells them apart.
QByteArray findHeader(const RawHeaders& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        default:
            return "UNKNOWN";
    }
}

// A self-signed certificate for 127.0.0.1, made once per test process with the openssl tool so
// that no key material lives in the repository.
struct TestCertificate {
    // Deletes the files when it is destroyed, so certPath, which caFile hands out, is valid as
    // long as this object.
    QTemporaryDir dir;
    QString certPath;
    QSslCertificate certificate;
    QSslKey key;

    TestCertificate() {
        certPath = dir.filePath(QStringLiteral("fake_service.pem"));
        const QString keyPath = dir.filePath(QStringLiteral("fake_service.key"));
        QProcess openssl;
        // The key is written without a passphrase (-nodes) so that QSslKey can load it, and the IP
        // entry in subjectAltName is what a client checks when it connects by address.
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyPath,
             QStringLiteral("-out"), certPath});
        // The result is not looked at: a missing tool, a timeout or a failed run leaves the
        // certificate or key null, which the check at the end catches.
        openssl.waitForFinished(moss::testing::kFailureWaitMs);
        const auto certs = QSslCertificate::fromPath(certPath);
        if (!certs.isEmpty()) certificate = certs.first();
        QFile keyFile(keyPath);
        if (keyFile.open(QIODevice::ReadOnly)) key = QSslKey(&keyFile, QSsl::Ec);
        if (certificate.isNull() || key.isNull())
            qFatal("FakeService: openssl could not make a test certificate");
    }
};

TestCertificate& testCertificate() {
    // Made on first use, so a process that never asks for TLS does not run openssl.
    static TestCertificate certificate;
    return certificate;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            // Clients go by the number, so an unlisted status such as 418 can carry this filler.
            return "Status";
    }
}

}  // namespace

// ---- FakeRequest / FakeReply ----

QByteArray FakeRequest::header(QByteArrayView name) const {
    return findHeader(headers, name);
}

bool FakeRequest::hasHeader(QByteArrayView name) const {
    for (const auto& pair : headers)
        if (QByteArrayView(pair.first).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

Json FakeRequest::json() const {
    // A body that does not parse gives a null value, the same as a body holding the literal null.
    return json::parse(body).value_or(Json());
}

FakeReply FakeReply::json(const Json& body, int status) {
    FakeReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = json::dumpBytes(body);
    return reply;
}

FakeReply FakeReply::envelope(int code, const Json& data, const QString& message, int status) {
    Json body = Json::object();
    body["code"] = code;
    // Derived from the code alone, not from the HTTP status: 1000 gives true and 5000 gives false,
    // even if both are sent with status 200.
    body["success"] = code == 1000;
    body["message"] = message.toStdString();
    body["data"] = data;
    return json(body, status);
}

FakeReply FakeReply::raw(const QByteArray& body, const QByteArray& contentType, int status) {
    FakeReply reply;
    reply.status = status;
    // An empty content type leaves the header out altogether.
    if (!contentType.isEmpty()) reply.headers = {{"Content-Type", contentType}};
    reply.body = body;
    return reply;
}

FakeReply FakeReply::dropped() {
    FakeReply reply;
    // Makes answer abort the connection without writing a byte.
    reply.drop = true;
    return reply;
}

FakeReply FakeReply::hanging() {
    FakeReply reply;
    // Makes answer return without writing, so the connection stays open and the client waits.
    reply.hang = true;
    return reply;
}

FakeReply& FakeReply::withStatus(int value) {
    status = value;
    return *this;
}

FakeReply& FakeReply::withHeader(const QByteArray& name, const QByteArray& value) {
    // Adds without replacing, so the same name given twice is sent twice. A Content-Length given
    // here takes the place of the computed one.
    headers.append({name, value});
    return *this;
}

FakeReply& FakeReply::held(const QString& value) {
    // A non-empty gate parks the reply until release is called with the same text.
    gate = value;
    return *this;
}

FakeReply& FakeReply::after(std::chrono::milliseconds value) {
    delay = value;
    return *this;
}

// ---- FakeWebSocketConnection ----

FakeWebSocketConnection::FakeWebSocketConnection(std::unique_ptr<QWebSocket> socket, QObject* parent)
    : QObject(parent), socket_(std::move(socket)) {
    const QUrl url = socket_->requestUrl();
    path_ = url.path();
    query_ = QUrlQuery(url);
    const QNetworkRequest request = socket_->request();
    for (const QByteArray& name : request.rawHeaderList()) headers_.append({name, request.rawHeader(name)});
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        // Stored before the signal, so a slot already finds the text in the received messages.
        received_.append(text);
        emit messageReceived(text);
    });
    connect(socket_.get(), &QWebSocket::disconnected, this, &FakeWebSocketConnection::disconnected);
}

QByteArray FakeWebSocketConnection::header(QByteArrayView name) const {
    return findHeader(headers_, name);
}

bool FakeWebSocketConnection::isOpen() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void FakeWebSocketConnection::send(const QString& text) {
    socket_->sendTextMessage(text);
}

void FakeWebSocketConnection::sendJson(const Json& value) {
    send(json::dump(value));
}

void FakeWebSocketConnection::close() {
    socket_->close();
}

// ---- FakeService ----

// Sorts each new connection once its first request head has arrived: WebSocket upgrades go to the
// WebSocket server, everything else to the HTTP server. (The HTTP server of this Qt version
// does not recognise upgrades itself.) With TLS the handshake comes first.
class FakeService::FrontServer : public QTcpServer {
public:
    explicit FrontServer(FakeService* service) : QTcpServer(service), service_(service) {}

protected:
    // The socket is built by hand because the TLS settings must be in place before the handshake
    // starts. With TLS, readyRead reports decrypted bytes, so sort reads plain text in both cases.
    void incomingConnection(qintptr handle) override {
        QTcpSocket* socket = nullptr;
        if (service_->tls_) {
            auto* tlsSocket = new QSslSocket(this);
            const TestCertificate& cert = testCertificate();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(cert.certificate);
            configuration.setPrivateKey(cert.key);
            tlsSocket->setSslConfiguration(configuration);
            socket = tlsSocket;
        } else {
            socket = new QTcpSocket(this);
        }
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { sort(socket); });
        // Until sort finds an owner, nobody else would free the socket of a client that leaves
        // early.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (auto* tlsSocket = qobject_cast<QSslSocket*>(socket)) tlsSocket->startServerEncryption();
    }

private:
    void sort(QTcpSocket* socket) {
        // Peeking leaves the bytes in the socket, so the server that takes over can parse the
        // request from its first byte.
        const QByteArray head = socket->peek(16 * 1024);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) return;  // wait for the rest of the head
        // Sorting must happen once, and from here on the new owner decides when the socket is
        // deleted; leaving either connection in place would interfere with it.
        disconnect(socket, nullptr, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Lower case makes the match ignore case, so "Upgrade: WebSocket" is found too. The
        // leading line break ties the name to the start of a line.
        const QByteArray lowerHead = head.left(end).toLower();
        if (lowerHead.contains("\r\nupgrade: websocket")) {
            // On false the refusal has been written and the socket is closing, so it must not be
            // handed on.
            if (!service_->admitUpgrade(socket, head.left(end))) return;
            service_->webSocketServer_->handleConnection(socket);
        } else {
            // The HTTP server bound to this one takes the socket from the pending queue.
            addPendingConnection(socket);
        }
        // The new owner connects to readyRead only now; the bytes are still waiting.
        QMetaObject::invokeMethod(
            socket, [socket] { emit socket->readyRead(); }, Qt::QueuedConnection);
    }

    FakeService* service_;
};

FakeService::FakeService() : FakeService(Options{}) {}

// The WebSocket server stays in non-secure mode even with TLS, because FrontServer has already set
// up the encryption on the socket it hands over.
FakeService::FakeService(Options options)
    : tls_(options.tls),
      webSocketServer_(
          new QWebSocketServer(QStringLiteral("FakeService"), QWebSocketServer::NonSecureMode, this)) {
    connect(webSocketServer_, &QWebSocketServer::newConnection, this, &FakeService::acceptWebSockets);
    auto* front = new FrontServer(this);
    // Port 0 lets the system pick a free port, so several services can run side by side; the
    // chosen number can be read only after listening.
    if (!front->listen(QHostAddress::LocalHost, 0)) qFatal("FakeService: could not listen on 127.0.0.1");
    port_ = front->serverPort();
    bind(front);
}

FakeService::~FakeService() = default;

QString FakeService::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? u"https" : u"http").arg(port_);
}

QString FakeService::webSocketBaseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? u"wss" : u"ws").arg(port_);
}

QString FakeService::caFile() const {
    // Testing tls_ first keeps a plain service from creating the certificate.
    return tls_ ? testCertificate().certPath : QString();
}

void FakeService::on(const QByteArray& method, const QString& path, Handler handler) {
    for (Route& route : routes_) {
        if (route.method == method && route.path == path) {
            route.handler = std::move(handler);
            return;
        }
    }
    routes_.append({method, path, std::move(handler)});
}

void FakeService::on(const QByteArray& method, const QString& path, FakeReply reply) {
    on(method, path, [reply](const FakeRequest&) { return reply; });
}

void FakeService::onSequence(const QByteArray& method, const QString& path, QList<FakeReply> replies) {
    // Shared, because copies of a std::function copy its captures; with a plain list each copy
    // would start the sequence again.
    auto queue = std::make_shared<QList<FakeReply>>(std::move(replies));
    on(method, path, [queue](const FakeRequest&) {
        if (queue->isEmpty())
            return FakeReply::envelope(5000, nullptr, QStringLiteral("no scripted reply"), 500);
        // Replies A and B give A, B, B and so on: the last one is never removed. An empty list
        // ends in the status 500 reply above.
        return queue->size() > 1 ? queue->takeFirst() : queue->first();
    });
}

void FakeService::onWebSocket(const QString& path, WebSocketHandler handler) {
    // Repeated paths are not replaced: acceptWebSockets takes the first match, so the earlier
    // registration wins, and a longer prefix has no priority.
    webSocketRoutes_.append({path, std::move(handler)});
}

void FakeService::refuseWebSockets(const QString& path, int status) {
    for (WebSocketRefusal& refusal : webSocketRefusals_) {
        if (refusal.path == path) {
            // Status 0 lifts a refusal, since admitUpgrade skips entries with that value.
            refusal.status = status;
            return;
        }
    }
    webSocketRefusals_.append({path, status});
}

// Logs a WebSocket upgrade and decides on it. True leaves the socket untouched for the caller;
// false means the refusal has been sent and the socket will delete itself. The head is parsed by
// hand because upgrades do not pass through handleRequest.
bool FakeService::admitUpgrade(QTcpSocket* socket, const QByteArray& head) {
    FakeRequest seen;
    const QList<QByteArray> lines = head.split('\n');
    // value() gives an empty item when one is missing, so a malformed request line yields empty
    // fields instead of an index out of range.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    seen.method = requestLine.value(0);
    const QUrl url(QString::fromLatin1(requestLine.value(1)));
    seen.path = url.path();
    seen.query = url.query(QUrl::FullyEncoded);
    seen.queryItems = QUrlQuery(url);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) seen.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    upgrades_.append(seen);
    // Emitted before the refusals are read, so a directly connected slot can still refuse this
    // very upgrade.
    emit upgradeRequested(int(upgrades_.size()) - 1);

    int status = 0;
    // There is no break, so among several matching refusals the last one with a status counts.
    for (const WebSocketRefusal& refusal : webSocketRefusals_)
        if (refusal.status != 0 && pathMatches(refusal.path, seen.path)) status = refusal.status;
    if (status == 0) return true;
    // Status 403 carries code 2003 in the body; another status, such as 401, carries 3107.
    const FakeReply reply = FakeReply::envelope(status == 403 ? 2003 : 3107, nullptr, QString(), status);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : reply.headers) answer += name + ": " + value + "\r\n";
    answer += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->readAll();
    socket->write(answer + reply.body);
    socket->disconnectFromHost();
    // sort removed the earlier deleteLater connection, and a refused socket gets no new owner.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    return false;
}

// Compares the whole path, as countOf does; a trailing '*' is no wildcard in these two, unlike in
// receivedCount.
QList<FakeRequest> FakeService::requestsTo(const QString& path) const {
    QList<FakeRequest> out;
    for (const FakeRequest& request : requests_)
        if (request.path == path) out.append(request);
    return out;
}

int FakeService::countOf(const QByteArray& method, const QString& path) const {
    int count = 0;
    for (const FakeRequest& request : requests_)
        if (request.method == method && request.path == path) ++count;
    return count;
}

int FakeService::release(const QString& gate) {
    // The replies are taken out of held_ before the first is sent, so nothing that answering sets
    // off can disturb the loop over held_.
    QList<HeldReply> released;
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->reply.gate == gate) {
            released.append(*it);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    for (const HeldReply& held : released) answer(held.socket, held.reply);
    // Counts the replies let go, including those whose client has gone and which answer therefore
    // skips.
    return int(released.size());
}

int FakeService::heldCount(const QString& gate) const {
    int count = 0;
    for (const HeldReply& held : held_)
        if (gate.isEmpty() || held.reply.gate == gate) ++count;
    return count;
}

int FakeService::receivedCount(const QString& path) const {
    int count = 0;
    // Filled by the managers that FakeServiceSettings creates, so this counts replies finished on
    // the client's side, failed ones included, not those merely sent.
    for (const QString& replyPath : *clientReplies_)
        if (path.isEmpty() || pathMatches(path, replyPath)) ++count;
    return count;
}

QList<FakeWebSocketConnection*> FakeService::webSockets() const {
    QList<FakeWebSocketConnection*> out;
    for (const auto& connection : webSockets_)
        if (connection) out.append(connection.data());
    return out;
}

bool FakeService::pathMatches(const QString& pattern, const QString& path) {
    if (pattern.endsWith(u'*')) return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

bool FakeService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    FakeRequest seen;
    seen.method = methodName(request.method());
    const QUrl url = request.url();
    seen.path = url.path();
    seen.query = url.query(QUrl::FullyEncoded);
    seen.queryItems = request.query();
    seen.headers = request.headers();
    seen.body = request.body();
    // Logged before the handler runs, so a handler that counts requests finds the current one
    // included.
    requests_.append(seen);
    emit requestReceived(int(requests_.size()) - 1);

    FakeReply reply = FakeReply::envelope(4004, nullptr, QStringLiteral("未配置的路由"), 404);
    // An exact route wins over a prefix route, a longer prefix over a shorter one.
    const Route* best = nullptr;
    qsizetype bestScore = -1;
    for (const Route& route : routes_) {
        if ((route.method != "*" && route.method != seen.method) || !pathMatches(route.path, seen.path))
            continue;
        const qsizetype score =
            route.path.endsWith(u'*') ? route.path.size() - 1 : std::numeric_limits<qsizetype>::max();
        if (score > bestScore) {
            best = &route;
            bestScore = score;
        }
    }
    if (best) reply = best->handler(seen);
    // The client may close the connection while the reply is held or delayed; the pointer is then
    // null and answer does nothing.
    QPointer<QTcpSocket> guarded(socket);
    // The gate is tested first, so a reply with both a gate and a delay waits for release and is
    // then sent without the delay.
    if (!reply.gate.isEmpty()) {
        held_.append({guarded, reply});
    } else if (reply.delay.count() > 0) {
        QTimer::singleShot(reply.delay, this, [this, guarded, reply] { answer(guarded, reply); });
    } else {
        answer(guarded, reply);
    }
    // Tells the HTTP server that the request is taken care of, even if its answer is still to
    // come.
    return true;
}

void FakeService::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    socket->abort();
}

void FakeService::answer(QPointer<QTcpSocket> socket, const FakeReply& reply) {
    if (!socket || reply.hang) return;
    if (reply.drop) {
        socket->abort();
        return;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    // The connection stays open after the answer, so the client needs the length to know where the
    // body ends. A reply that brings its own length keeps it, whatever the body's size.
    if (findHeader(reply.headers, "content-length").isEmpty())
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head + reply.body);
}

void FakeService::acceptWebSockets() {
    // Drains the queue, since more than one connection may be waiting by the time the signal is
    // handled.
    while (webSocketServer_->hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(webSocketServer_->nextPendingConnection());
        if (!socket) break;
        const QString path = socket->requestUrl().path();
        const WebSocketRoute* match = nullptr;
        for (const WebSocketRoute& route : webSocketRoutes_) {
            if (pathMatches(route.path, path)) {
                match = &route;
                break;
            }
        }
        if (!match) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no route"));
            // Deleted later rather than by the unique_ptr at the end of this pass, so that the
            // close just begun can still be carried out.
            socket.release()->deleteLater();
            continue;
        }
        auto* connection = new FakeWebSocketConnection(std::move(socket), this);
        webSockets_.append(connection);
        // Runs before the signal, so whatever the handler sends or connects is in place when a
        // waiting test continues.
        if (match->handler) match->handler(*connection);
        emit webSocketConnected(connection);
    }
}

// ---- FakeServiceSettings ----

FakeServiceSettings::FakeServiceSettings(const FakeService& service)
    : base_(service.baseUrl()),
      caFile_(service.caFile()),
      replies_(service.clientReplies_),
      previous_(AppSettings::setInstance(this)),
      previousFactory_(NetworkAccessFactory::setInstance(this)) {}

FakeServiceSettings::~FakeServiceSettings() {
    // Puts back what the constructor replaced. Objects that install themselves this way must be
    // destroyed in reverse order of creation, or a stale instance is restored.
    NetworkAccessFactory::setInstance(previousFactory_);
    AppSettings::setInstance(previous_);
}

QNetworkAccessManager* FakeServiceSettings::create() {
    // Builds on the factory that was active before, so one installed earlier still decides what
    // kind of manager is used.
    QNetworkAccessManager* manager =
        previousFactory_ ? previousFactory_->create() : new QNetworkAccessManager();
    QObject::connect(manager, &QNetworkAccessManager::finished, manager,
                     [replies = replies_](QNetworkReply* reply) { replies->append(reply->url().path()); });
    return manager;
}

// ---- FakeNetworkReply / FakeNetworkFactory ----

FakeNetworkReply::Script FakeNetworkReply::Script::json(const Json& body, int status) {
    Script script;
    script.status = status;
    script.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    script.body = json::dumpBytes(body);
    return script;
}

FakeNetworkReply::Script FakeNetworkReply::Script::failing(QNetworkReply::NetworkError error) {
    Script script;
    // With an error set, complete reports no status, headers or body.
    script.error = error;
    return script;
}

FakeNetworkReply::Script FakeNetworkReply::Script::hanging() {
    Script script;
    script.hang = true;
    return script;
}

FakeNetworkReply::FakeNetworkReply(const FakeNetworkRequest& seen, const Script& script, QObject* parent)
    : QNetworkReply(parent), script_(script) {
    setRequest(seen.request);
    setUrl(seen.url);
    // Anything but GET is shown as POST on the reply; the recorded request keeps the method
    // itself.
    setOperation(seen.method == "GET" ? QNetworkAccessManager::GetOperation
                                      : QNetworkAccessManager::PostOperation);
    open(QIODevice::ReadOnly);
    // No timer is started, so only abort can finish this reply.
    if (script_.hang) return;
    // Finishing later, never inside createRequest, as a real reply does.
    QTimer::singleShot(script_.delay, this, &FakeNetworkReply::complete);
}

void FakeNetworkReply::complete() {
    // abort may have come before the timer fired; a reply must finish just once.
    if (done_) return;
    done_ = true;
    if (script_.error) {
        setError(*script_.error, QStringLiteral("fake transport error"));
        emit errorOccurred(*script_.error);
    } else {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, script_.status);
        for (const auto& [name, value] : script_.headers) setRawHeader(name, value);
        // Filled before the signals, so a slot can read the body at once.
        buffer_ = script_.body;
        emit metaDataChanged();
        if (script_.status >= 400) {
            // 503 becomes InternalServerError and 404 becomes UnknownContentError. The body is
            // still delivered, so the client can read the error's details.
            const auto error = script_.status >= 500 ? QNetworkReply::InternalServerError
                                                     : QNetworkReply::UnknownContentError;
            setError(error, QStringLiteral("HTTP status %1").arg(script_.status));
            emit errorOccurred(error);
        }
        if (!buffer_.isEmpty()) emit readyRead();
    }
    // Set before the signal, so isFinished() is already true in the slots.
    setFinished(true);
    emit finished();
}

void FakeNetworkReply::abort() {
    if (done_) return;
    done_ = true;
    aborted_ = true;
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    emit errorOccurred(QNetworkReply::OperationCanceledError);
    setFinished(true);
    emit finished();
}

qint64 FakeNetworkReply::bytesAvailable() const {
    // The base class counts bytes that QIODevice has already moved into its own buffer; without
    // them, data would seem to vanish after a partial read.
    return buffer_.size() + QNetworkReply::bytesAvailable();
}

qint64 FakeNetworkReply::readData(char* data, qint64 maxSize) {
    // 0 means nothing yet, -1 means the end; returning -1 before the reply is done would tell a
    // reader that no more will come.
    if (buffer_.isEmpty()) return done_ ? -1 : 0;
    const qint64 n = qMin<qint64>(maxSize, buffer_.size());
    memcpy(data, buffer_.constData(), size_t(n));
    buffer_.remove(0, n);
    return n;
}

namespace {

// Turns requests into scripted replies without touching the network. The state is shared with the
// factory, so its records stay valid whichever of the two goes first, and live tells how many
// managers still exist.
class FakeNetworkManager : public QNetworkAccessManager {
public:
    explicit FakeNetworkManager(std::shared_ptr<FakeNetworkFactory::State> state) : state_(std::move(state)) {
        ++state_->live;
    }
    ~FakeNetworkManager() override { --state_->live; }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        FakeNetworkRequest seen;
        // Other operations take their verb from the custom-verb attribute, which is what
        // sendCustomRequest fills in.
        if (op == GetOperation)
            seen.method = "GET";
        else if (op == PostOperation)
            seen.method = "POST";
        else
            seen.method = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        seen.url = request.url();
        seen.request = request;
        // Read now, because the caller's device may be gone by the time the reply finishes.
        if (outgoingData) seen.body = outgoingData->readAll();
        state_->requests.append(seen);
        auto* reply = new FakeNetworkReply(seen, state_->scripter(seen), this);
        connect(reply, &QNetworkReply::errorOccurred, this,
                [state = state_](QNetworkReply::NetworkError error) {
                    // abort emits this error, and so does a script that fails with the same code;
                    // both are counted.
                    if (error == QNetworkReply::OperationCanceledError) ++state->aborted;
                });
        return reply;
    }

private:
    std::shared_ptr<FakeNetworkFactory::State> state_;
};

}  // namespace

// Installs itself as the active factory at once, so it must be made before the code under test
// asks for a manager.
FakeNetworkFactory::FakeNetworkFactory(Scripter scripter)
    : state_(std::make_shared<State>(State{std::move(scripter)})),
      previous_(NetworkAccessFactory::setInstance(this)) {}

FakeNetworkFactory::~FakeNetworkFactory() {
    NetworkAccessFactory::setInstance(previous_);
}

QNetworkAccessManager* FakeNetworkFactory::create() {
    // The caller owns the manager; what it records goes into the one state that this factory's
    // managers share.
    return new FakeNetworkManager(state_);
}
