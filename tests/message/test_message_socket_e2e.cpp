#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/message_socket.h"
#include "core/message/unread_count.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/shell/splash_gate.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kMessageSocketE2eAuthWarning =
    QStringLiteral("WebSocket 鉴权失败（令牌无效或已过期），已降为低频重试");

class StandInLogin : public QLabel {
    Q_OBJECT
public:
    explicit StandInLogin(QString phone) : phone(std::move(phone)) {}
    const QString phone;
};

// The home screen as far as messages go: the badge and the socket, connected at its start.
class StandInHome : public QLabel {
    Q_OBJECT
public:
    StandInHome(const QString& phone, LoginManager& manager) : unread(phone), socket(phone, manager, unread) {
        socket.connectWebSocket();
    }
    UnreadCount unread;
    MessageSocket socket;
};

}  // namespace

// The message socket against the real local service over TLS: the handshake with the session's
// token, the registration, a pushed message raising the badge, an expired token refused before
// the upgrade, and a deleted account taking the user back to the login page.
class TestMessageSocketE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;

    // A new account signed in on the service, its session stored in the login cache, and the
    // window opened on the gate, which gives way to the stand-in home screen.
    StandInHome* signedInHome(const QString& phone) {
        StandInHome* home = nullptr;
        [&] {
            const ServiceReply login = service_.signInReply(phone);
            QCOMPARE(login.code(), 1000);
            LoginManager writer;
            signIn(writer, phone, TestSession::ofLoginReply(login.body));
            SplashGatePages pages{
                .login = [](LoginManager&, const QString& p, QWidget*) -> QWidget* {
                    return new StandInLogin(p);
                },
                .home = [](const QString& p, LoginManager& m, QWidget*) -> QWidget* {
                    return new StandInHome(p, m);
                },
            };
            QVERIFY(bed_->open(new SplashGate(pages)));
            QTRY_VERIFY(bed_->top<StandInHome>());
            home = bed_->top<StandInHome>();
        }();
        return home;
    }

    // The service has answered the socket's registration: the client reads the badge on it.
    void awaitRegistered(const QString& phone) {
        QTRY_VERIFY_WITH_TIMEOUT(
            bed_->sentCount(QStringLiteral("/mosstally/message/unread/count/") + phone) >= 1, 10000);
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        bed_->pointAt(service_);
    }
    void cleanup() {
        bed_.reset();
        service_.resetClock();
    }

    void aPushedMessageRaisesTheBadge() {
        const QString phone = QStringLiteral("13700000101");
        StandInHome* home = signedInHome(phone);
        awaitRegistered(phone);
        QSignalSpy ticks(&home->socket, &MessageSocket::messageTabTickRaised);
        const ServiceReply service =
            awaitTask(service_.pushMessage(phone, QStringLiteral("customer_service_message")));
        QCOMPARE(json::integerOr(service.data(), "delivered", -1), 1);
        QTRY_COMPARE(ticks.size(), 1);
        QCOMPARE(home->unread.count(), 0);

        const ServiceReply pushed = awaitTask(
            service_.pushMessage(phone, QStringLiteral("new_message"), QStringLiteral("本月账单已生成")));
        QCOMPARE(json::integerOr(pushed.data(), "delivered", -1), 1);
        QTRY_COMPARE(home->unread.count(), 1);
        QTRY_COMPARE(ticks.size(), 2);
        awaitTask(service_.pushMessage(phone, QStringLiteral("new_message"), QStringLiteral("第二条")));
        QTRY_COMPARE(home->unread.count(), 2);
        QVERIFY(bed_->log().linesContaining(QStringLiteral("WebSocket")).isEmpty());
    }

    // The service's clock passes the token's end while the client's stored expiry still lies
    // ahead; back from the background, the handshake is refused with 401 and the next attempt
    // waits 30 s.
    void anExpiredTokenIsRefusedAtTheHandshake() {
        const QString phone = QStringLiteral("13700000102");
        FakeAppLifecycle lifecycle;
        lifecycle.setState(AppLifecycleState::resumed);
        ScopedOverride<AppLifecycle> useLifecycle(lifecycle);
        StandInHome* home = signedInHome(phone);
        awaitRegistered(phone);
        lifecycle.setState(AppLifecycleState::paused);
        QVERIFY(!home->socket.hasChannel());
        service_.advanceClock(3LL * 60 * 60 * 1000);
        lifecycle.setState(AppLifecycleState::resumed);
        QTRY_COMPARE_WITH_TIMEOUT(bed_->log().linesContaining(kMessageSocketE2eAuthWarning).size(), 1, 10000);
        QVERIFY(!home->socket.isOpen());
        QVERIFY(!home->socket.hasChannel());
        auto* timer = home->socket.findChild<ManualTicker*>(MessageSocket::kReconnectTimerName);
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->period(), std::chrono::milliseconds(30000));
        QCOMPARE(home->socket.retryCount(), 5);
    }

    void aDeletedAccountReturnsToTheLoginPage() {
        const QString phone = QStringLiteral("13700000103");
        signedInHome(phone);
        awaitRegistered(phone);
        const QString token = bed_->loginManager().session()->accessToken;
        const ServiceReply pushed = awaitTask(service_.pushMessage(phone, QStringLiteral("account_deleted"),
                                                                   QStringLiteral("您的账号已完成注销")));
        QCOMPARE(json::integerOr(pushed.data(), "delivered", -1), 1);
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("accountDeletedDialog")));
        auto* dialog = bed_->find<AppDialog>(QStringLiteral("accountDeletedDialog"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("accountDeletedMessage"))->accessibleName(),
                 QStringLiteral("您的账号已完成注销"));
        // The service has ended the account's sessions.
        QCOMPARE(awaitTask(service_.get(QStringLiteral("/mosstally/user/info/") + phone, token)).status, 401);

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("accountDeletedConfirm")),
                          Qt::LeftButton);
        QTRY_VERIFY(bed_->top<StandInLogin>());
        QCOMPARE(bed_->top<StandInLogin>()->phone, QString());
        QCOMPARE(bed_->navigator()->depth(), 1);
        QVERIFY(!bed_->loginManager().session()->isLoggedIn);
    }
};

MOSS_GUI_TEST(TestMessageSocketE2e, e2e)
#include "test_message_socket_e2e.moc"
