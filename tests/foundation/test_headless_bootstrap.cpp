#include "core/app/app_context.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/app/headless_bootstrap.h"
#include "core/foundation/startup/home_prewarm.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCoro/QCoroFuture>
#include <QTest>

namespace {

const QString kHeadlessBootstrapPhone = QStringLiteral("13800138000");
const QString kHeadlessBootstrapRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");
const QString kHeadlessBootstrapMessageCount = QStringLiteral("/mosstally/message/unread/count/13800138000");
const QString kHeadlessBootstrapServiceCount =
    QStringLiteral("/mosstally/customer_service/unread/count/13800138000");

// A signed-in session in the login cache, as a sign-in leaves it.
void storeSession(bool withRefreshToken = true, bool pendingDeletion = false) {
    LoginManager writer;
    awaitTask(writer.saveLoginState(kHeadlessBootstrapPhone,
                                    {.accessToken = QStringLiteral("acc-old"),
                                     .accessTokenExpire = QStringLiteral("2099-01-01 08:00:00"),
                                     .refreshToken = withRefreshToken ? QStringLiteral("ref-old") : QString(),
                                     .refreshTokenExpire = QStringLiteral("2099-01-30 08:00:00"),
                                     .pendingDeletion = pendingDeletion}));
}

FakeReply refreshed() {
    return FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                      {"refresh_token", "ref-new"},
                                      {"access_token_expire", "2099-01-01 10:00:00"},
                                      {"refresh_token_expire", "2099-02-01 08:00:00"}});
}

void runToEnd() {
    awaitTask(HeadlessBootstrap::instance().ensureSessionRestored());
}

}  // namespace

class TestHeadlessBootstrap : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<LogCapture> log_;

    LoginManager& manager() { return AppContext::instance().loginManager(); }

private slots:
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        log_ = std::make_unique<LogCapture>(LogLevel::info);
        AutoBookkeepingManager::instance().setAppForeground(true);
        service_->on("GET", kHeadlessBootstrapMessageCount, FakeReply::envelope(1000, {{"count", 2}}));
        service_->on("GET", kHeadlessBootstrapServiceCount, FakeReply::envelope(1000, {{"count", 3}}));
    }

    void cleanup() {
        log_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void windowedStartAnswersFalseAtOnce() {
        storeSession();
        QCoro::Task<bool> restored = HeadlessBootstrap::instance().ensureSessionRestored();
        // No run was started: the answer is there without a turn of the event loop.
        QVERIFY(restored.isReady());
        QCOMPARE(awaitTask(std::move(restored)), false);
        QVERIFY(!manager().session());
        QVERIFY(service_->requests().isEmpty());
    }

    void restoresRenewsBindsAndWarms() {
        storeSession();
        service_->on("POST", kHeadlessBootstrapRefreshPath, refreshed());
        HeadlessBootstrap& bootstrap = HeadlessBootstrap::instance();
        const QFuture<void> first = bootstrap.start();
        const QFuture<void> second = bootstrap.start();
        QCOMPARE(awaitTask(bootstrap.ensureSessionRestored()), true);
        QVERIFY(first.isFinished() && second.isFinished());
        QCOMPARE(service_->countOf("POST", kHeadlessBootstrapRefreshPath), 1);

        // The renewed tokens reached the session through the installed hooks, and the request
        // token hook reads them.
        QCOMPARE(manager().session()->accessToken, QStringLiteral("acc-new"));
        QCOMPARE(HttpService::accessTokenProvider().value_or(QString()), QStringLiteral("acc-new"));
        QCOMPARE(HttpService::refreshTokenProvider().value_or(QString()), QStringLiteral("ref-new"));
        LoginManager reader;
        QVERIFY(awaitTask(reader.loadLoginState()));
        QCOMPARE(reader.session()->refreshToken, QStringLiteral("ref-new"));

        AutoBookkeepingManager& autoBookkeeping = AutoBookkeepingManager::instance();
        QCOMPARE(autoBookkeeping.session(), &manager());
        QVERIFY(!autoBookkeeping.isAppForeground());
        QCOMPARE(log_->linesContaining(QStringLiteral("无界面启动：静默登录完成，已绑定悬浮记账球后台会话"))
                     .size(),
                 1);

        // The prewarm runs without being awaited, system messages first.
        QTRY_VERIFY(HomePrewarm::instance().ready());
        QCOMPARE(HomePrewarm::instance().unreadTotal(), 5);
        const QList<FakeRequest> requests = service_->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[1].path, kHeadlessBootstrapMessageCount);
        QCOMPARE(requests[2].path, kHeadlessBootstrapServiceCount);
        QCOMPARE(requests[2].header("Authorization"), QByteArray("Bearer acc-new"));

        // Later calls share the finished run.
        bootstrap.start();
        QCOMPARE(awaitTask(bootstrap.ensureSessionRestored()), true);
        QCOMPARE(service_->countOf("POST", kHeadlessBootstrapRefreshPath), 1);
    }

    void runsThatBindNothing_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("pendingDeletion");
        QTest::addColumn<QString>("message");
        QTest::newRow("no session") << false << false
                                    << QStringLiteral("无界面启动：无有效登录会话，等待用户打开应用后登录");
        QTest::newRow("pending deletion")
            << true << true << QStringLiteral("无界面启动：账号处于待注销等待期，跳过后台会话绑定");
    }
    void runsThatBindNothing() {
        QFETCH(bool, stored);
        QFETCH(bool, pendingDeletion);
        QFETCH(QString, message);
        if (stored) storeSession(true, pendingDeletion);
        HeadlessBootstrap::instance().start();
        runToEnd();
        QCOMPARE(HeadlessBootstrap::instance().restored(), false);
        QCOMPARE(log_->linesContaining(message).size(), 1);
        QVERIFY(!AutoBookkeepingManager::instance().session());
        QVERIFY(service_->requests().isEmpty());
    }

    void refusedRefreshTokenClearsTheSession() {
        storeSession();
        service_->on("POST", kHeadlessBootstrapRefreshPath,
                     FakeReply::envelope(3107, nullptr, QString(), 401));
        HeadlessBootstrap::instance().start();
        runToEnd();
        QCOMPARE(HeadlessBootstrap::instance().restored(), false);
        QVERIFY(!manager().session()->isLoggedIn);
        QCOMPARE(manager().session()->phone, kHeadlessBootstrapPhone);
        QVERIFY(manager().session()->refreshToken.isEmpty());
        QCOMPARE(
            log_->linesContaining(QStringLiteral("无界面启动：Refresh Token 失效，已清除本地会话")).size(),
            1);
        QVERIFY(!AutoBookkeepingManager::instance().session());
        // The next load finds no session either.
        LoginManager reader;
        QCOMPARE(awaitTask(reader.loadLoginState()), false);
    }

    void boundWithStoredTokensWhenTheRefreshCannotAnswer_data() {
        QTest::addColumn<bool>("withRefreshToken");
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("connection dropped") << true << FakeReply::dropped();
        QTest::newRow("service unavailable") << true << FakeReply::envelope(5001, nullptr, QString(), 500);
        QTest::newRow("no refresh token") << false << FakeReply::dropped();
    }
    void boundWithStoredTokensWhenTheRefreshCannotAnswer() {
        QFETCH(bool, withRefreshToken);
        QFETCH(FakeReply, reply);
        storeSession(withRefreshToken);
        service_->on("POST", kHeadlessBootstrapRefreshPath, reply);
        HeadlessBootstrap::instance().start();
        runToEnd();
        QCOMPARE(HeadlessBootstrap::instance().restored(), true);
        QCOMPARE(manager().session()->accessToken, QStringLiteral("acc-old"));
        QCOMPARE(AutoBookkeepingManager::instance().session(), &manager());
        // (The network layer may resend once on a dropped connection.)
        QCOMPARE(service_->countOf("POST", kHeadlessBootstrapRefreshPath) > 0, withRefreshToken);
    }

    void sessionExpiryOnlyClearsTheSession() {
        storeSession();
        service_->on("POST", kHeadlessBootstrapRefreshPath, refreshed());
        HeadlessBootstrap::instance().start();
        runToEnd();
        QVERIFY(HttpService::onSessionExpired);
        awaitTask(HttpService::onSessionExpired());
        QVERIFY(!manager().session()->isLoggedIn);
        QCOMPARE(manager().session()->phone, kHeadlessBootstrapPhone);
    }

    void aRunPastItsLimitIsReportedAndGoesOn() {
        storeSession();
        service_->on("POST", kHeadlessBootstrapRefreshPath, refreshed().held(QStringLiteral("refresh")));
        startHeadlessBootstrapWatched(std::chrono::milliseconds(50));
        const QString warning =
            QStringLiteral("无界面启动：静默恢复登录会话超时，已跳过（打开应用后会正常登录）");
        QTRY_COMPARE(log_->linesContaining(warning).size(), 1);
        QVERIFY(log_->linesContaining(warning).first().contains(QStringLiteral("\"logger\":\"auto\"")));
        QVERIFY(!HeadlessBootstrap::instance().restored());
        service_->release(QStringLiteral("refresh"));
        // The run was not stopped: waiting for it gives its real end.
        QCOMPARE(awaitTask(HeadlessBootstrap::instance().ensureSessionRestored()), true);
    }

    void aRunWithinItsLimitIsNotReported() {
        storeSession();
        service_->on("POST", kHeadlessBootstrapRefreshPath, refreshed());
        startHeadlessBootstrapWatched(std::chrono::milliseconds(2000));
        runToEnd();
        // The watch hears of the end on the event loop.
        QCoreApplication::processEvents();
        QVERIFY(log_->linesContaining(QStringLiteral("静默恢复登录会话超时")).isEmpty());
    }
};

MOSS_GUI_TEST(TestHeadlessBootstrap, unit)
#include "test_headless_bootstrap.moc"
