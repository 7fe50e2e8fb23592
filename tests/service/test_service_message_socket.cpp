/*
 * Drives a running service over TLS from the client's side and checks its WebSocket message
 * endpoint: which upgrades it refuses and how, what binds a socket to a phone, which frames a push
 * delivers and how the unread count follows. One service, started before the first test, and the
 * tokens of two signed-in users are shared by the tests; the check for a service without a push
 * route starts its own. A push goes in as an HTTP request and comes out on a client socket that
 * records its signals, so socket results are polled for while the event loop runs.
 */
#include "base/signal_wait.h"
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QSslSocket>
#include <QTest>
#include <QWebSocket>

using namespace std::chrono_literals;

namespace {

// The phone in the path has to be the token's own: the row "another user's phone" below expects
// 403 otherwise.
QString socketPath(const QString& phone) {
    return QStringLiteral("/mosstally/ws/message/") + phone;
}

// The phone is pasted into the JSON unescaped, so it must hold no quote or backslash.
QString registerFrame(const QString& phone) {
    return QStringLiteral(R"({"type":"register","phone":"%1"})").arg(phone);
}

// A WebSocket client of the service that notes what happens to it.
class TestSocket : public QObject {
    Q_OBJECT
public:
    // Returns before the connection is up: a test has to wait for `connected` or `error` before it
    // goes on. The signals are connected ahead of open(), so that no early one is missed.
    TestSocket(const ServiceProcess& service, const QString& path, const QString& token) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The test authority is added to the default ones; without it the handshake with the local
        // service would fail on its certificate.
        tls.addCaCertificates(service.caFile());
        socket.setSslConfiguration(tls);
        connect(&socket, &QWebSocket::connected, this, [this] { connected = true; });
        connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
        // QWebSocket has a getter and a signal both named error, and qOverload picks the signal.
        connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { error = socket.errorString(); });
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [this](const QString& text) { received << text; });
        QUrl url(service.baseUrl() + path);
        // Host, port and path stay as they are; the wss scheme makes QWebSocket speak TLS.
        url.setScheme(QStringLiteral("wss"));
        QNetworkRequest request(url);
        // An empty token leaves the header out altogether, which is a different case from a header
        // with an unknown token.
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket.open(request);
    }

    // Both flags are set once and not taken back, so a connection that opened and then closed
    // shows both as true.
    bool connected = false;
    bool closed = false;
    // Empty until the socket reports an error; the tests take any text here as the sign of a
    // refusal.
    QString error;
    QStringList received;
    // Last, so that it goes first: its end may still report to the members above.
    QWebSocket socket;
};

// An upgrade request written by hand over TLS; everything the service answered before it closed.
QCoro::Task<QByteArray> rawUpgrade(QString baseUrl, QString caFile, QString path, QString token) {
    // Deleted from the event loop: the wait below resumes inside the socket's own signal.
    const std::unique_ptr<QSslSocket, void (*)(QSslSocket*)> socket(new QSslSocket(),
                                                                    [](QSslSocket* s) { s->deleteLater(); });
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(caFile);
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(QUrl(baseUrl).port()));
    // On failure the caller gets an empty answer, in which its search for the end of the head
    // finds nothing.
    if (!co_await waitForSignal(socket.get(), &QSslSocket::encrypted, moss::testing::kFailureWait))
        co_return QByteArray();
    // A complete handshake, so that a refusal comes from the path or the token and not from a
    // malformed request. `path` and `token` are used after the coroutine was suspended; as
    // parameters taken by value they live on in its frame.
    QByteArray head = "GET " + path.toUtf8() +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!token.isEmpty()) head += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    socket->write(head + "\r\n");
    // What came before the close stays in the socket's buffer.
    co_await waitForSignal(socket.get(), &QSslSocket::disconnected, moss::testing::kFailureWait);
    // The outcome of the wait is not looked at: after a time-out the bytes that did arrive are
    // still returned.
    co_return socket->readAll();
}

}  // namespace

// The message socket of the local service over TLS: who may open it (decided before the
// upgrade), the registration, the frames the test-only push route sends, and the message table's
// unread count.
class TestServiceMessageSocket : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    const QString phoneA_ = QStringLiteral("13500000201");
    const QString phoneB_ = QStringLiteral("13500000202");
    QString tokenA_;
    QString tokenB_;

    // `what` is the path segment that names the kind of message, "message" or "customer_service".
    // A refused request gives -1, so it cannot pass for a count of 0.
    qint64 unreadCount(const QString& what, const QString& phone, const QString& token) {
        const ServiceReply reply =
            awaitTask(service_.get(QStringLiteral("/mosstally/%1/unread/count/").arg(what) + phone, token));
        return reply.code() == 1000 ? json::integerOr(reply.data(), "count", -1) : -1;
    }

    // -1 when the reply has no count, which keeps a failed push apart from one that reached no
    // socket.
    qint64 delivered(const ServiceReply& reply) const {
        return json::integerOr(reply.data(), "delivered", -1);
    }

private slots:
    // When a check fails here QTest runs none of the tests, so they can rely on the service and on
    // both tokens.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        tokenA_ = service_.signIn(phoneA_);
        tokenB_ = service_.signIn(phoneB_);
        QVERIFY(!tokenA_.isEmpty() && !tokenB_.isEmpty());
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }
    // Runs after every test and every data row. Without it the row that moves the clock on would
    // leave the shared tokens expired for the rows after it.
    void cleanup() { service_.resetClock(); }

    void registerThenPushedFrames() {
        TestSocket a(service_, socketPath(phoneA_), tokenA_);
        TestSocket b(service_, socketPath(phoneB_), tokenB_);
        // QWebSocket sends nothing before it is connected, so the register frames have to wait for
        // this.
        QTRY_VERIFY(a.connected && b.connected);
        a.socket.sendTextMessage(registerFrame(phoneA_));
        b.socket.sendTextMessage(registerFrame(phoneB_));
        // The answer shows that the phone is bound; a push sent before it might find no socket and
        // count 0.
        QTRY_COMPARE(a.received, QStringList{QStringLiteral(R"({"type":"registered"})")});
        QTRY_COMPARE(b.received.size(), 1);
        // Holds because no earlier test stores a message for this phone in the shared service.
        QCOMPARE(unreadCount(QStringLiteral("message"), phoneA_, tokenA_), 0);

        QCOMPARE(delivered(awaitTask(service_.pushMessage(phoneA_, QStringLiteral("new_message"),
                                                          QStringLiteral("本月账单已生成")))),
                 1);
        QTRY_COMPARE(a.received.size(), 2);
        // The frame carries the type alone: the text of a new message goes to the table, where the
        // two checks below find it.
        QCOMPARE(a.received[1], QStringLiteral(R"({"type":"new_message"})"));
        QCOMPARE(unreadCount(QStringLiteral("message"), phoneA_, tokenA_), 1);
        // The query has no ordering, so it relies on this user having a single message.
        QCOMPARE(
            service_
                .queryValue(QStringLiteral("SELECT content FROM messages m JOIN users u ON u.id = m.user_id "
                                           "WHERE u.phone = ?"),
                            {phoneA_})
                .toString(),
            QStringLiteral("本月账单已生成"));

        QCOMPARE(
            delivered(awaitTask(service_.pushMessage(phoneA_, QStringLiteral("customer_service_message")))),
            1);
        QTRY_COMPARE(a.received.size(), 3);
        QCOMPARE(a.received[2], QStringLiteral(R"({"type":"customer_service_message"})"));
        // Customer service keeps no messages yet; another user's messages are not this one's.
        QCOMPARE(unreadCount(QStringLiteral("customer_service"), phoneA_, tokenA_), 0);
        QCOMPARE(unreadCount(QStringLiteral("message"), phoneB_, tokenB_), 0);
        // Still just the answer to its own registration: neither push for the other phone reached
        // this socket.
        QCOMPARE(b.received.size(), 1);
        QVERIFY(a.socket.state() == QAbstractSocket::ConnectedState);
    }

    // A register frame for another phone binds nothing and is not answered; pushes pass it by.
    void registerForAnotherPhoneIsNotAnswered() {
        TestSocket a(service_, socketPath(phoneA_), tokenA_);
        QTRY_VERIFY(a.connected);
        a.socket.sendTextMessage(registerFrame(phoneB_));
        a.socket.sendTextMessage(QStringLiteral("not json"));
        // Being connected on the phone's path is not enough, a push counts registered sockets. The
        // 0 also needs the sockets of the test before, closed along with their objects, to count
        // no more.
        QCOMPARE(
            delivered(awaitTask(service_.pushMessage(phoneA_, QStringLiteral("customer_service_message")))),
            0);
        // Frames are read in order: the answer to this one comes after any answer to those.
        a.socket.sendTextMessage(registerFrame(phoneA_));
        // The whole list is compared, so an answer to either of the first two frames would fail
        // here as an extra entry.
        QTRY_COMPARE(a.received, QStringList{QStringLiteral(R"({"type":"registered"})")});
        QVERIFY(a.socket.state() == QAbstractSocket::ConnectedState);
    }

    // Refused before the upgrade, as a plain HTTP answer with an envelope, and never an accepted
    // socket that closes.
    void refusedBeforeTheUpgrade_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // A missing and an unknown token share one code, 3107; an expired one has the same status
        // 401 but its own code, 3108.
        QTest::newRow("no token") << socketPath(phoneA_) << QString() << false << 401 << 3107;
        QTest::newRow("unknown token")
            << socketPath(phoneA_) << QStringLiteral("nope") << false << 401 << 3107;
        // "A" is a placeholder that the test replaces with the first user's real token.
        QTest::newRow("expired token") << socketPath(phoneA_) << QStringLiteral("A") << true << 401 << 3108;
        QTest::newRow("another user's phone")
            << socketPath(phoneB_) << QStringLiteral("A") << false << 403 << 2003;
        // Token and phone belong together here, so the unknown path is what is left to cause the
        // 404.
        QTest::newRow("no socket there") << QStringLiteral("/mosstally/ws/elsewhere/") + phoneA_
                                         << QStringLiteral("A") << false << 404 << 4001;
    }
    void refusedBeforeTheUpgrade() {
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(bool, expired);
        QFETCH(int, status);
        QFETCH(int, code);
        if (token == u"A") token = tokenA_;
        // Three hours are 10,800,000 ms, past the life of an access token; cleanup() sets the
        // clock back.
        if (expired) service_.advanceClock(3LL * 60 * 60 * 1000);

        TestSocket client(service_, path, token);
        QTRY_VERIFY(!client.error.isEmpty());
        // QWebSocket reports a refused upgrade as an error text with the HTTP status in it, so
        // this check depends on Qt's wording.
        QVERIFY2(client.error.contains(QStringLiteral("status code: %1").arg(status)),
                 qPrintable(client.error));
        QVERIFY(!client.connected);

        // The same refusal once more as raw bytes, because the error text above does not show the
        // envelope.
        const QByteArray answer = awaitTask(rawUpgrade(service_.baseUrl(), service_.caFile(), path, token));
        const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
        QVERIFY2(bodyAt > 0, answer.constData());
        // The space after the number makes the match cover the whole status, as in "HTTP/1.1 401
        // ".
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.constData());
        // This header belongs to an accepted upgrade. Header names ignore case, hence the
        // lower-casing.
        QVERIFY(!answer.toLower().contains("sec-websocket-accept"));
        const std::optional<Json> envelope = json::parse(answer.mid(bodyAt + 4));
        QVERIFY(envelope);
        QCOMPARE(json::integerOr(*envelope, "code", -1), code);
    }

    // A deleted account: its sessions end first, then its sockets hear of it.
    void accountDeletedEndsTheSessions() {
        // A phone of its own: the push below ends the user's sessions, which would spoil the
        // shared tokens for other tests.
        const QString phone = QStringLiteral("13500000203");
        const ServiceReply login = service_.signInReply(phone);
        const QString token = json::text(login.body, "access_token");
        const QString refreshToken = json::text(login.body, "refresh_token");
        TestSocket client(service_, socketPath(phone), token);
        QTRY_VERIFY(client.connected);
        client.socket.sendTextMessage(registerFrame(phone));
        QTRY_COMPARE(client.received.size(), 1);
        QCOMPARE(delivered(awaitTask(service_.pushMessage(phone, QStringLiteral("account_deleted"),
                                                          QStringLiteral("已注销")))),
                 1);
        QTRY_COMPARE(client.received.size(), 2);
        // Unlike a new message, this type carries its text in the frame itself.
        QCOMPARE(client.received[1], QStringLiteral(R"({"type":"account_deleted","message":"已注销"})"));
        // Asked once, without polling: the session must already be over when the frame arrives.
        QCOMPARE(awaitTask(service_.get(QStringLiteral("/mosstally/user/info/") + phone, token)).status, 401);
        // The refresh token went with it: no new session comes of it.
        Json refresh = Json::object();
        refresh["refresh_token"] = json::str(refreshToken);
        const ServiceReply renewed =
            awaitTask(service_.post(QStringLiteral("/mosstally/api/auth/refresh"), refresh));
        QCOMPARE(renewed.status, 401);
        // The code of an unknown token, not the 3108 of an expired one.
        QCOMPARE(renewed.code(), 3107);
        // A new socket is refused with the old token, while the one opened before stays connected
        // and still gets the push below.
        TestSocket again(service_, socketPath(phone), token);
        QTRY_VERIFY(!again.error.isEmpty());
        QVERIFY(again.error.contains(QStringLiteral("status code: 401")));

        // Without a message the frame carries none.
        QCOMPARE(delivered(awaitTask(service_.pushMessage(phone, QStringLiteral("account_deleted")))), 1);
        QTRY_COMPARE(client.received.size(), 3);
        QCOMPARE(client.received[2], QStringLiteral(R"({"type":"account_deleted"})"));
    }

    // A body of the wrong shape is refused with status 400; a well-formed one whose phone is
    // malformed or unknown gets status 200 and the refusal in the envelope's code.
    void pushRefusals_data() {
        QTest::addColumn<Json>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("no type") << Json{{"phone", "13500000201"}} << 400 << 2003;
        QTest::newRow("unknown type") << Json{{"phone", "13500000201"}, {"type", "hello"}} << 400 << 2003;
        QTest::newRow("message not a text")
            << Json{{"phone", "13500000201"}, {"type", "new_message"}, {"message", 5}} << 400 << 2003;
        QTest::newRow("malformed phone") << Json{{"phone", "1350"}, {"type", "new_message"}} << 200 << 2102;
        QTest::newRow("nobody's phone")
            << Json{{"phone", "13500000299"}, {"type", "new_message"}} << 200 << 3101;
    }
    void pushRefusals() {
        QFETCH(Json, body);
        QFETCH(int, status);
        QFETCH(int, code);
        const ServiceReply reply =
            awaitTask(service_.post(QStringLiteral("/mosstally/test/message/push"), body));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
    }

    // scripts/run never passes the flag: without it there is no push route.
    void noPushRouteWithoutItsFlag() {
        // A process of its own, since the shared service does have the push route the other tests
        // use.
        ServiceProcess plain;
        QVERIFY2(awaitTask(plain.start({.testPush = false})), qPrintable(plain.output()));
        const ServiceReply reply =
            awaitTask(plain.pushMessage(QStringLiteral("13500000201"), QStringLiteral("new_message")));
        // The same status and code as for a path that does not exist.
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.code(), 4001);
        awaitTask(plain.stop());
    }
};

MOSS_TEST(TestServiceMessageSocket, e2e)
#include "test_service_message_socket.moc"
