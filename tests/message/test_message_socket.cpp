/*
 * Exercises the home screen's message socket against a fake service, with the clock, the timers
 * and the application's state under the test's control. init() puts the fakes in place; a test
 * then signs in with a chosen token expiry, scripts the service and calls
 * makeSocket().connectWebSocket(), and awaitRegistered() hands back the service's side of the
 * connection. From there a test pushes frames, closes or refuses connections, changes the
 * lifecycle state or fires a ticker by hand. Results are read from the socket, the unread count,
 * the requests the service counted and the captured log.
 */
#include "base/log_mask.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/message_socket.h"
#include "core/message/unread_count.h"
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/manual_ticker.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

using namespace std::chrono_literals;

namespace {

const QString kMessageSocketPhone = QStringLiteral("13800138000");
const QString kMessageSocketSocketPath = QStringLiteral("/mosstally/ws/message/13800138000");
const QString kMessageSocketRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");
const QString kMessageSocketMessageCount = QStringLiteral("/mosstally/message/unread/count/13800138000");
const QString kMessageSocketServiceCount =
    QStringLiteral("/mosstally/customer_service/unread/count/13800138000");
const QString kMessageSocketAuthWarning =
    QStringLiteral("WebSocket 鉴权失败（令牌无效或已过期），已降为低频重试");
const QString kDropWarning = QStringLiteral("WebSocket 连接异常，已安排退避重连");
const QString kMessageSocketOptionalFailure = QStringLiteral("首页可选数据操作失败（已忽略）：");
// Later than the fake clock's 09:30 of the same day.
const QString kLaterToday = QStringLiteral("2026-12-14 11:30:00");

Json frame(const char* type) {
    Json object = Json::object();
    object["type"] = type;
    return object;
}

FakeReply messageSocketCounted(int count) {
    Json data = Json::object();
    data["count"] = count;
    return FakeReply::envelope(1000, data);
}

// Points AppSettings at a listener that accepts connections and never answers them: a handshake
// that hangs.
class SilentSettings : public AppSettings {
public:
    // Installs itself as the current settings and keeps the previous instance, which the
    // destructor puts back. Instances must therefore be destroyed in reverse order of creation; in
    // the hanging-handshake test it is a local on top of settings_ from init() and is gone before
    // cleanup() runs.
    explicit SilentSettings(quint16 port)
        : base_(QStringLiteral("http://127.0.0.1:%1").arg(port)), previous_(AppSettings::setInstance(this)) {}
    ~SilentSettings() override { AppSettings::setInstance(previous_); }
    QString apiBase() const override { return base_; }
    QString caFile() const override { return QString(); }

private:
    QString base_;
    AppSettings* previous_;
};

}  // namespace

// The home screen's message socket against a scripted service: what it presents and sends, what
// the pushed frames make it do, its back-off, and where the application's life cycle lets it be.
class TestMessageSocket : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<ManualTickerFactory> tickers_;
    std::unique_ptr<FakeAppLifecycle> lifecycle_;
    std::unique_ptr<ScopedOverride<AppLifecycle>> useLifecycle_;
    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<UnreadCount> unread_;
    std::unique_ptr<MessageSocket> socket_;
    // What reached AppContext::accountDeleted.
    QStringList deletions_;

    static LoginManager& manager() { return AppContext::instance().loginManager(); }

    // The count is created first because the socket is given a reference to it, and cleanup()
    // deletes them the other way round. The tests call this once each, after init() has put the
    // fakes in place.
    MessageSocket& makeSocket(const QString& phone = kMessageSocketPhone) {
        unread_ = std::make_unique<UnreadCount>(phone);
        socket_ = std::make_unique<MessageSocket>(phone, manager(), *unread_);
        return *socket_;
    }

    // The timers are children of the socket, found by name. They are ManualTicker objects because
    // init() creates the ticker factory before the socket, so they run out when fire() is called
    // and not with time.
    ManualTicker* reconnectTimer() const {
        return socket_->findChild<ManualTicker*>(MessageSocket::kReconnectTimerName);
    }
    ManualTicker* connectLimit() const {
        return socket_->findChild<ManualTicker*>(MessageSocket::kConnectLimitName);
    }

    // The fake service's sockets that are still open.
    QList<FakeWebSocketConnection*> openConnections() const {
        QList<FakeWebSocketConnection*> open;
        for (FakeWebSocketConnection* connection : service_->webSockets())
            if (connection->isOpen()) open << connection;
        return open;
    }

    // The one open socket of the fake service once the client has registered on it.
    FakeWebSocketConnection* awaitRegistered() {
        FakeWebSocketConnection* found = nullptr;
        // The QTRY macros leave with a bare return on failure, which would not compile in a
        // function that returns a pointer, so they run inside a lambda. After a failed wait the
        // function returns what was found until then, null if no connection was.
        [&] {
            QTRY_VERIFY(socket_->isOpen());
            QTRY_COMPARE(openConnections().size(), 1);
            found = openConnections().first();
            QTRY_COMPARE(found->received().size(), 1);
        }();
        return found;
    }

    // How many requests to `path` the client has sent (each is logged as it goes out).
    int sent(const QString& path) const {
        // The log holds masked paths, so the path looked for is masked the same way before
        // comparing. Calling log_->clear() starts the count again.
        int count = 0;
        for (const QString& line : log_->linesContaining(QStringLiteral("发送请求：")))
            if (line.contains(maskUrlText(path))) ++count;
        return count;
    }

    // The seconds the reconnect timer was armed with; 0 when it is not armed.
    int armedSeconds() const {
        // The cast cuts off fractions of a second, so 1500 ms would read as 1.
        const ManualTicker* timer = reconnectTimer();
        return timer->isActive()
                   ? int(std::chrono::duration_cast<std::chrono::seconds>(timer->period()).count())
                   : 0;
    }

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        tickers_ = std::make_unique<ManualTickerFactory>();
        lifecycle_ = std::make_unique<FakeAppLifecycle>();
        // Set before the socket exists, so that the tests start in the foreground, where
        // connecting is allowed.
        lifecycle_->setState(AppLifecycleState::resumed);
        useLifecycle_ = std::make_unique<ScopedOverride<AppLifecycle>>(*lifecycle_);
        clock_ = std::make_unique<FakeClock>();
        useClock_ = std::make_unique<ScopedOverride<Clock>>(*clock_);
        deletions_.clear();
        // Takes the place of the application's reaction to a deleted account: the notice is
        // recorded and nothing else happens, so a test can go on using the connection after an
        // account_deleted frame.
        AppContext::instance().bind(
            {.onAccountDeleted = [this](QString message, QPointer<QObject>) -> QCoro::Task<> {
                deletions_ << message;
                co_return;
            }});
        // The badge is the sum of both counts, so a successful read gives 2 + 1 = 3.
        service_->on("GET", kMessageSocketMessageCount, messageSocketCounted(2));
        service_->on("GET", kMessageSocketServiceCount, messageSocketCounted(1));
    }

    // Reverse order of init(). The socket goes before the count it refers to, and an override goes
    // before the fake it points to, so neither outlives what it uses. The environment, set up
    // first, goes last.
    void cleanup() {
        socket_.reset();
        unread_.reset();
        useClock_.reset();
        clock_.reset();
        useLifecycle_.reset();
        lifecycle_.reset();
        tickers_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    // The token signIn() stores by default is acc, and its expiry lies two hours ahead of the
    // clock, so it is presented unchanged and no renewal is requested.
    void registersThePhoneWithTheStoredToken() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        QCOMPARE(connection->path(), kMessageSocketSocketPath);
        QCOMPARE(connection->header("Authorization"), QByteArray("Bearer acc"));
        QCOMPARE(connection->received().first(),
                 QStringLiteral(R"({"type":"register","phone":"13800138000"})"));
        QCOMPARE(service_->countOf("POST", kMessageSocketRefreshPath), 0);
        QCOMPARE(socket_->retryCount(), 0);
        QVERIFY(!socket_->isConnecting());
        // A second call while the socket is open opens no other.
        socket_->connectWebSocket();
        QCOMPARE(service_->upgradeRequests().size(), 1);
    }

    // The token is renewed before connecting only when its stored expiry is empty, past or
    // unreadable; whatever the renewal came to, the token the session then holds is presented.
    void tokenPresented_data() {
        QTest::addColumn<QString>("expire");
        QTest::addColumn<QString>("storedToken");
        QTest::addColumn<QString>("storedRefresh");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<bool>("warned");
        // The clock stands at 09:30 on 2026-12-14, so 11:30 lies ahead and 09:29 has passed.
        QTest::newRow("later today, space between date and time")
            << kLaterToday << "acc"
            << "ref" << 0 << QByteArray("Bearer acc") << false;
        QTest::newRow("later today, ISO form") << "2026-12-14T11:30:00.000"
                                               << "acc"
                                               << "ref" << 0 << QByteArray("Bearer acc") << false;
        QTest::newRow("a minute ago") << "2026-12-14 09:29:00"
                                      << "acc"
                                      << "ref" << 1 << QByteArray("Bearer acc-new") << false;
        QTest::newRow("empty") << ""
                               << "acc"
                               << "ref" << 1 << QByteArray("Bearer acc-new") << false;
        // An expiry that cannot be read is logged and then treated like a past one.
        QTest::newRow("unreadable") << "明天"
                                    << "acc"
                                    << "ref" << 1 << QByteArray("Bearer acc-new") << true;
        // With no refresh token there is nothing to renew with, so no request goes out and the
        // handshake carries no Authorization header.
        QTest::newRow("no token, no refresh token") << ""
                                                    << ""
                                                    << "" << 0 << QByteArray() << false;
    }
    void tokenPresented() {
        QFETCH(QString, expire);
        QFETCH(QString, storedToken);
        QFETCH(QString, storedRefresh);
        QFETCH(int, refreshes);
        QFETCH(QByteArray, authorization);
        QFETCH(bool, warned);
        signIn(manager(), kMessageSocketPhone,
               {.accessToken = storedToken, .accessTokenExpire = expire, .refreshToken = storedRefresh});
        service_->on("POST", kMessageSocketRefreshPath,
                     FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                                {"refresh_token", "ref-new"},
                                                {"access_token_expire", "2026-12-14 11:30:00"},
                                                {"refresh_token_expire", "2027-01-14 09:30:00"}}));
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        QCOMPARE(service_->countOf("POST", kMessageSocketRefreshPath), refreshes);
        QCOMPARE(connection->header("Authorization"), authorization);
        // An empty value alone would not show whether the header was left out or sent blank; this
        // check does.
        QCOMPARE(connection->socket()->request().hasRawHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(log_->linesContaining(kMessageSocketOptionalFailure).size(), warned ? 1 : 0);
    }

    void noPhoneNoSocketEver() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        // The wildcard accepts whatever phone the path ends with, so a connection attempted
        // without one would show up instead of being turned away.
        service_->onWebSocket(QStringLiteral("/mosstally/ws/message/*"));
        MessageSocket& socket = makeSocket(QString());
        socket.connectWebSocket();
        // A trip to the background and back makes a socket with a phone connect again; here it
        // must not.
        lifecycle_->setState(AppLifecycleState::paused);
        lifecycle_->setState(AppLifecycleState::resumed);
        QVERIFY(!socket.hasChannel());
        QVERIFY(!socket.isConnecting());
        QVERIFY(!reconnectTimer()->isActive());
        QVERIFY(service_->upgradeRequests().isEmpty());
    }

    // What each pushed frame makes the client do: read the badge again, make the message tab
    // reload, both, or nothing. A frame that is not a JSON object is logged and the socket stays.
    void pushedFrames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("badgeReads");
        QTest::addColumn<int>("tabTicks");
        QTest::addColumn<bool>("warned");
        QTest::newRow("new message") << R"({"type":"new_message","id":7})" << 1 << 1 << false;
        QTest::newRow("registered") << R"({"type":"registered"})" << 1 << 0 << false;
        QTest::newRow("customer service message")
            << R"({"type":"customer_service_message"})" << 1 << 1 << false;
        QTest::newRow("unknown type") << R"({"type":"ping"})" << 0 << 0 << false;
        // An object whose type is a number is ignored in silence like an unknown type; the two
        // rows below, which are not objects, are logged.
        QTest::newRow("type not a text") << R"({"type":1})" << 0 << 0 << false;
        QTest::newRow("not JSON") << "hello" << 0 << 0 << true;
        QTest::newRow("a JSON list") << R"([{"type":"new_message"}])" << 0 << 0 << true;
    }
    void pushedFrames() {
        QFETCH(QString, text);
        QFETCH(int, badgeReads);
        QFETCH(int, tabTicks);
        QFETCH(bool, warned);
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        QSignalSpy ticks(socket_.get(), &MessageSocket::messageTabTickRaised);
        // Drops the lines of the connecting phase, so that sent() and the warning count cover what
        // is pushed from here on.
        log_->clear();

        connection->send(text);
        // Frames are handled in order: once this one has come through, so has the one before.
        connection->sendJson({{"type", "account_deleted"}, {"message", "sentinel"}});
        QTRY_COMPARE(deletions_, QStringList{QStringLiteral("sentinel")});
        // The request goes out while the frame is handled, so it is logged by the time the
        // sentinel arrives; its answer takes longer, which is why the count below is waited for.
        QCOMPARE(sent(kMessageSocketMessageCount), badgeReads);
        QCOMPARE(ticks.size(), tabTicks);
        if (badgeReads > 0) QTRY_COMPARE(unread_->count(), 3);
        // Where no read is expected the count keeps its initial 0, which also shows that
        // connecting and registering do not read the badge by themselves.
        QCOMPARE(unread_->count(), badgeReads > 0 ? 3 : 0);
        const QStringList warnings = log_->linesContaining(kMessageSocketOptionalFailure);
        QCOMPARE(warnings.size(), warned ? 1 : 0);
        if (warned) QVERIFY(warnings.first().contains(QStringLiteral("\"logger\":\"app\"")));
        QVERIFY(connection->isOpen());
        QVERIFY(socket_->isOpen());
    }

    void aBinaryFrameIsLoggedAndTheSocketStays() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        // The bytes are JSON that would refresh the badge as a text frame; sent as binary they are
        // not acted on, and no count is requested.
        connection->socket()->sendBinaryMessage(QByteArrayLiteral(R"({"type":"new_message"})"));
        QTRY_COMPARE(log_->linesContaining(kMessageSocketOptionalFailure).size(), 1);
        QCOMPARE(sent(kMessageSocketMessageCount), 0);
        QVERIFY(socket_->isOpen());
    }

    // The frame the service sends in the same breath as its handshake answer is heard: the
    // socket listens before it opens.
    void aFrameRightAfterTheHandshakeIsNotLost() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath, [](FakeWebSocketConnection& connection) {
            connection.sendJson(frame("new_message"));
        });
        makeSocket().connectWebSocket();
        // Installing the spy after the call is early enough: network data reaches the socket
        // through the event loop, which runs again in QTRY_COMPARE.
        QSignalSpy ticks(socket_.get(), &MessageSocket::messageTabTickRaised);
        QTRY_COMPARE(ticks.size(), 1);
        // The badge shows what the service counts once the push came.
        QTRY_COMPARE(unread_->count(), 3);
    }

    // A missing or null message falls back to the built-in notice. A message of another type
    // yields no notice at all and is logged, so the account is not reported as deleted.
    void accountDeletedNotice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<bool>("warned");
        QTest::newRow("with a message") << R"({"type":"account_deleted","message":"已于今日注销"})"
                                        << QStringList{QStringLiteral("已于今日注销")} << false;
        QTest::newRow("without a message")
            << R"({"type":"account_deleted"})" << QStringList{MessageSocket::kAccountDeletedNotice} << false;
        QTest::newRow("message null") << R"({"type":"account_deleted","message":null})"
                                      << QStringList{MessageSocket::kAccountDeletedNotice} << false;
        QTest::newRow("message not a text")
            << R"({"type":"account_deleted","message":3})" << QStringList{} << true;
    }
    void accountDeletedNotice() {
        QFETCH(QString, text);
        QFETCH(QStringList, notices);
        QFETCH(bool, warned);
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        connection->send(text);
        // Serves as a marker: frames are handled in order, so once its tick arrives the
        // account_deleted frame has been dealt with, even in the row that expects no notice.
        connection->sendJson(frame("new_message"));
        QSignalSpy ticks(socket_.get(), &MessageSocket::messageTabTickRaised);
        QTRY_COMPARE(ticks.size(), 1);
        QCOMPARE(deletions_, notices);
        QCOMPARE(log_->linesContaining(kMessageSocketOptionalFailure).size(), warned ? 1 : 0);
        // The socket is left to the screen that owns it.
        QVERIFY(connection->isOpen());
    }

    // After a connection that completed its handshake, each failed attempt waits longer: 1, 2, 4,
    // 8, 16 and then 30 s; a refused handshake waits 30 s every time; a completed handshake starts
    // again at 1 s. Each failure is reported twice by the socket (error and close) and counts once.
    void backOff() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        // The refusal is in place before the close, so the first reconnect already meets the 503.
        service_->refuseWebSockets(kMessageSocketSocketPath, 503);
        connection->close();
        QList<int> waits;
        for (int attempt = 1; attempt <= 7; ++attempt) {
            QTRY_VERIFY(reconnectTimer()->isActive());
            QVERIFY(!socket_->hasChannel());
            waits << armedSeconds();
            reconnectTimer()->fire();
            QTRY_COMPARE(service_->upgradeRequests().size(), 1 + attempt);
        }
        // The close of a working connection gives 1 s, and the refusals that follow double it: 2,
        // 4, 8, 16. The next step would be 32, which is capped at 30.
        QCOMPARE(waits, (QList<int>{1, 2, 4, 8, 16, 30, 30}));
        QTRY_VERIFY(reconnectTimer()->isActive());
        QCOMPARE(armedSeconds(), 30);
        // Seven refused attempts, one line each. The orderly close at the start armed the timer
        // without a warning, or there would be eight.
        QCOMPARE(log_->linesContaining(kDropWarning).size(), 7);
        QVERIFY(log_->linesContaining(kDropWarning).first().contains(QStringLiteral("\"logger\":\"ws\"")));
        QCOMPARE(log_->linesContaining(kMessageSocketAuthWarning).size(), 0);

        // A completed handshake starts the back-off again.
        service_->refuseWebSockets(kMessageSocketSocketPath, 0);
        reconnectTimer()->fire();
        awaitRegistered()->close();
        // Checked before the client has heard of the close, which reaches it through the event
        // loop: it is the completed handshake that sets the counter back.
        QCOMPARE(socket_->retryCount(), 0);
        QTRY_VERIFY(reconnectTimer()->isActive());
        QCOMPARE(armedSeconds(), 1);
    }

    void refusedHandshake_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    // A 401 or 403 skips the doubling and waits 30 s from the first failure on. It has its own
    // warning in place of the general one, and it does not trigger a token renewal while the
    // stored expiry lies ahead.
    void refusedHandshake() {
        QFETCH(int, status);
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        service_->refuseWebSockets(kMessageSocketSocketPath, status);
        makeSocket().connectWebSocket();
        QList<int> waits;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QTRY_VERIFY(reconnectTimer()->isActive());
            waits << armedSeconds();
            reconnectTimer()->fire();
            QTRY_COMPARE(service_->upgradeRequests().size(), 1 + attempt);
        }
        QCOMPARE(waits, (QList<int>{30, 30, 30}));
        // The first attempt and the three the timer made.
        QTRY_COMPARE(log_->linesContaining(kMessageSocketAuthWarning).size(), 4);
        QVERIFY(log_->linesContaining(kMessageSocketAuthWarning)
                    .first()
                    .contains(QStringLiteral("status code: %1").arg(status)));
        QCOMPARE(log_->linesContaining(kDropWarning).size(), 0);
        QVERIFY(service_->webSockets().isEmpty());
        // No refresh of its own: the stored expiry still lies ahead.
        QCOMPARE(service_->countOf("POST", kMessageSocketRefreshPath), 0);
    }

    // A handshake that does not complete within 15 s is given up and retried.
    void aHangingHandshakeIsGivenUp() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        // The operating system completes the TCP connection for a listening socket, but nobody
        // reads the upgrade request, so the handshake neither succeeds nor fails by itself.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        SilentSettings pointed(silent.serverPort());
        makeSocket().connectWebSocket();
        QTRY_VERIFY(silent.hasPendingConnections());
        QVERIFY(socket_->isConnecting());
        QVERIFY(connectLimit()->isActive());
        QCOMPARE(connectLimit()->period(), std::chrono::milliseconds(15000));
        // Firing the limit stands for 15 s going by. The attempt is dropped at once, and as an
        // ordinary failure it starts the back-off at 1 s with one warning.
        connectLimit()->fire();
        QVERIFY(!socket_->hasChannel());
        QVERIFY(!socket_->isConnecting());
        QCOMPARE(armedSeconds(), 1);
        QCOMPARE(log_->linesContaining(kDropWarning).size(), 1);
        // The client must also let go of the TCP connection. The accepted socket is a child of the
        // server; the pointer is declared after the server, so it deletes the socket first and no
        // double deletion follows.
        std::unique_ptr<QTcpSocket> accepted(silent.nextPendingConnection());
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    }

    void backgroundCancelsAPendingReconnect() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->refuseWebSockets(kMessageSocketSocketPath, 503);
        makeSocket().connectWebSocket();
        QTRY_VERIFY(reconnectTimer()->isActive());
        lifecycle_->setState(AppLifecycleState::hidden);
        QVERIFY(!reconnectTimer()->isActive());
        QVERIFY(!socket_->isForeground());
        // Asking directly makes no difference in the background: the request count stays at the
        // one refused attempt.
        socket_->connectWebSocket();
        QCOMPARE(service_->upgradeRequests().size(), 1);

        // Back in the foreground it connects at once.
        service_->refuseWebSockets(kMessageSocketSocketPath, 0);
        service_->onWebSocket(kMessageSocketSocketPath);
        // Nobody fires the timer here, so the second request comes from the change of state
        // itself.
        lifecycle_->setState(AppLifecycleState::resumed);
        awaitRegistered();
        QCOMPARE(service_->upgradeRequests().size(), 2);
    }

    // A close the client makes itself is not a drop: no warning and no reconnect. The channel is
    // gone as soon as the state changes, while the service learns of it later, so the spy has to
    // be in place beforehand.
    void backgroundClosesTheSocket() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        QSignalSpy gone(connection, &FakeWebSocketConnection::disconnected);
        lifecycle_->setState(AppLifecycleState::paused);
        QVERIFY(!socket_->hasChannel());
        QVERIFY(gone.wait(moss::testing::kFailureWaitMs));
        QVERIFY(!reconnectTimer()->isActive());
        QCOMPARE(service_->upgradeRequests().size(), 1);
        QCOMPARE(log_->linesContaining(kDropWarning).size(), 0);
    }

    // Between resumed and inactive nothing changes: both count as the foreground.
    void inactiveIsStillTheForeground() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        lifecycle_->setState(AppLifecycleState::inactive);
        lifecycle_->setState(AppLifecycleState::resumed);
        QVERIFY(socket_->isOpen());
        QVERIFY(connection->isOpen());
        QCOMPARE(service_->upgradeRequests().size(), 1);
    }

    // A quick trip to the background and back, while the socket opens or while the token is
    // renewed, leaves one socket, never two.
    void quickBackgroundAndBackKeepsOneSocket_data() {
        QTest::addColumn<bool>("duringRefresh");
        QTest::newRow("during the handshake") << false;
        QTest::newRow("during the token's renewal") << true;
    }
    void quickBackgroundAndBackKeepsOneSocket() {
        QFETCH(bool, duringRefresh);
        // The empty expiry forces a renewal, and its held reply keeps the client in that phase
        // until release() is called.
        signIn(manager(), kMessageSocketPhone,
               {.accessTokenExpire = duringRefresh ? QString() : kLaterToday});
        service_->on("POST", kMessageSocketRefreshPath,
                     FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                                {"refresh_token", "ref-new"},
                                                {"access_token_expire", "2026-12-14 11:30:00"},
                                                {"refresh_token_expire", "2027-01-14 09:30:00"}})
                         .held(QStringLiteral("refresh")));
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        if (duringRefresh) {
            // Makes sure the renewal is really under way before the state changes; in the other
            // row the channel exists as soon as connectWebSocket() returns.
            QTRY_COMPARE(service_->heldCount(QStringLiteral("refresh")), 1);
        } else {
            QVERIFY(socket_->hasChannel());
        }
        lifecycle_->setState(AppLifecycleState::paused);
        lifecycle_->setState(AppLifecycleState::resumed);
        service_->release(QStringLiteral("refresh"));
        awaitRegistered();
        // Whatever was left of the first attempt has settled: one socket on each side.
        QTRY_COMPARE(socket_->findChildren<QWebSocket*>().size(), 1);
        QTRY_COMPARE(openConnections().size(), 1);
        QVERIFY(!reconnectTimer()->isActive());
        // Returning to the foreground joins the renewal in progress and does not ask for a second
        // one.
        QCOMPARE(service_->countOf("POST", kMessageSocketRefreshPath), duringRefresh ? 1 : 0);
        // One attempt all along while the token was renewed.
        if (duringRefresh) QCOMPARE(service_->upgradeRequests().size(), 1);
    }

    // Going to the background while the token is renewed: no socket is opened there.
    void noSocketOpensInTheBackground() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = QString()});
        // The held reply keeps the renewal open while the application goes to the background. When
        // it is released the attempt has to end without a connection, though the path would accept
        // one.
        service_->on("POST", kMessageSocketRefreshPath,
                     FakeReply::envelope(3107, nullptr, QString(), 401).held(QStringLiteral("refresh")));
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        QTRY_COMPARE(service_->heldCount(QStringLiteral("refresh")), 1);
        lifecycle_->setState(AppLifecycleState::paused);
        service_->release(QStringLiteral("refresh"));
        // The attempt counts as connecting until the renewal has settled; checking for a channel
        // earlier would pass without proving anything.
        QTRY_VERIFY(!socket_->isConnecting());
        QVERIFY(!socket_->hasChannel());
        QVERIFY(service_->upgradeRequests().isEmpty());
    }

    // The screen went: its socket closes and nothing of it fires afterwards.
    void destroyingClosesTheSocket() {
        signIn(manager(), kMessageSocketPhone, {.accessTokenExpire = kLaterToday});
        service_->onWebSocket(kMessageSocketSocketPath);
        makeSocket().connectWebSocket();
        FakeWebSocketConnection* connection = awaitRegistered();
        // Watched on the service's side, as the client object is gone by the time the close
        // arrives.
        QSignalSpy gone(connection, &FakeWebSocketConnection::disconnected);
        socket_.reset();
        QVERIFY(gone.wait(moss::testing::kFailureWaitMs));
        QCOMPARE(service_->upgradeRequests().size(), 1);
        QCOMPARE(log_->linesContaining(kDropWarning).size(), 0);
    }
};

// The class declares Q_OBJECT in a .cpp file, so the moc output has to be included after it.
MOSS_TEST(TestMessageSocket, unit)
#include "test_message_socket.moc"
