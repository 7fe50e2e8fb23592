#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_type_store.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/security/password_hasher.h"
#include "base/seam.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/home/home_page.h"
#include "ui/account/login_page.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"
#include "ui/kit/navigator.h"
#include "ui/account/sign_in_widgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kPhone = QStringLiteral("13600000021");
const QString kPassword = QStringLiteral("Abcdefg1!");

}  // namespace

// The login page against the real local service: both sign-in modes land on the home screen, the
// login cache then restores the session, and a pending deletion is withdrawn on the service.
class TestLoginPageE2e : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    TestHome home_;
    FakeRegistryQuery registry_;
    FakeDeviceInfoSource device_;
    std::unique_ptr<ScopedOverride<RegistryQuery>> useRegistry_;
    std::unique_ptr<ScopedOverride<DeviceInfoSource>> useDevice_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    std::unique_ptr<LoginManager> manager_;
    std::unique_ptr<MainWindow> window_;

    void pointAtService() {
        settings_.reset();
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::resetForTesting();
    }

    // The session hooks of the HTTP client, bound to the manager as the application binds them.
    void bindHooks() {
        LoginManager* manager = manager_.get();
        HttpService::accessTokenProvider = [manager]() -> std::optional<QString> {
            return manager->session() ? manager->session()->accessToken : QString();
        };
        HttpService::refreshTokenProvider = [manager]() -> std::optional<QString> {
            return manager->session() ? manager->session()->refreshToken : QString();
        };
        HttpService::onTokensRefreshed = [manager](const Json& data) -> QCoro::Task<> {
            return manager->updateTokens(
                json::text(data, "access_token"), json::text(data, "access_token_expire"),
                json::text(data, "refresh_token"), json::text(data, "refresh_token_expire"));
        };
        HttpService::onSessionExpired = [manager]() -> QCoro::Task<> { return manager->clearLoginState(); };
    }

    QWidget* openLoginPage() {
        window_ = std::make_unique<MainWindow>(new LoginPage(*manager_));
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get())) return nullptr;
        return window_->navigator()->top();
    }
    HomePage* homePage() const { return qobject_cast<HomePage*>(window_->navigator()->top()); }
    QLineEdit* edit(const QString& field) const { return window_->findChild<SignInField*>(field)->edit(); }
    QPushButton* button(const QString& name) const { return window_->findChild<QPushButton*>(name); }
    QString toastText() const {
        AppToastHost* host = AppToastHost::existing(window_.get());
        return host && host->current() ? host->current()->text() : QString();
    }
    int devicesReported() const {
        return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM devices")).toInt();
    }

private slots:
    void initTestCase() {
        MainApp::applyApplicationSettings(*qApp);
        Logger::instance().setConsoleWriter([](const QString&) {});
        useRegistry_ = std::make_unique<ScopedOverride<RegistryQuery>>(registry_);
        device_.details_.productName = QStringLiteral("测试机");
        useDevice_ = std::make_unique<ScopedOverride<DeviceInfoSource>>(device_);
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        pointAtService();

        // An account to sign in with, made through the service's own registration.
        QCOMPARE(awaitTask(service_.registerAccount(kPhone, hashPasswordForApi(kPassword))).code(),
                 1000);
    }

    void init() {
        QFile::remove(LoginManager::cacheFilePath());
        LedgerTypeStore::resetForTesting();
        HttpService::resetForTesting();
        manager_ = std::make_unique<LoginManager>();
        bindHooks();
    }

    void cleanup() {
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HttpService::resetForTesting();
        manager_.reset();
    }

    void cleanupTestCase() {
        settings_.reset();
        useDevice_.reset();
        useRegistry_.reset();
        LedgerTypeStore::resetForTesting();
        Logger::resetForTesting();
        awaitTask(service_.stop());
    }

    void passwordSignInLandsOnHomeAndTheCacheRestoresIt() {
        const int reportsBefore = devicesReported();
        QVERIFY(openLoginPage());
        QTest::keyClicks(edit(QStringLiteral("loginPhone")), kPhone);
        QTest::keyClicks(edit(QStringLiteral("loginPassword")), kPassword);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(homePage(), 10000);
        QCOMPARE(homePage()->phone(), kPhone);
        QCOMPARE(window_->navigator()->depth(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(devicesReported(), reportsBefore + 1, 10000);

        // What the page stored is a working session, and it comes back from the cache on disk.
        const LoginSession session = *manager_->session();
        QVERIFY(session.isLoggedIn);
        QCOMPARE(session.phone, kPhone);
        QVERIFY(!session.accessToken.isEmpty());
        QVERIFY(!session.registerDate.isEmpty());
        QCOMPARE(session.currentLedger, QStringLiteral("私人"));
        LoginManager restored;
        QCOMPARE(awaitTask(restored.loadLoginState()), true);
        QCOMPARE(restored.session(), manager_->session());
        const ServiceReply info =
            awaitTask(service_.get(ApiConfig::userInfoPath(kPhone), session.accessToken));
        QCOMPARE(info.code(), 1000);
    }

    void codeSignInLandsOnHome() {
        QVERIFY(openLoginPage());
        QTest::mouseClick(button(QStringLiteral("loginModeSwitch")), Qt::LeftButton);
        QTest::keyClicks(edit(QStringLiteral("loginPhone")), kPhone);
        QTest::mouseClick(button(QStringLiteral("codeButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("验证码已发送到手机 ") + kPhone, 10000);
        const QString code = service_.lastCode(kPhone, QStringLiteral("general"));
        QCOMPARE(code.size(), 6);
        QTest::keyClicks(edit(QStringLiteral("loginCode")), code);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(homePage(), 10000);
        QVERIFY(manager_->session()->isLoggedIn);
    }

    void pendingDeletionIsWithdrawnOnTheService() {
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            QStringLiteral("UPDATE users SET pending_deletion = 1, nickname = ? WHERE phone = ?"),
            {QStringLiteral("小禾"), kPhone}));
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        pointAtService();
        bindHooks();

        QVERIFY(openLoginPage());
        QTest::keyClicks(edit(QStringLiteral("loginPhone")), kPhone);
        QTest::keyClicks(edit(QStringLiteral("loginPassword")), kPassword);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        AppDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = window_->findChild<AppDialog*>(QStringLiteral("pendingDeletionDialog"))), 10000);
        QVERIFY(manager_->session()->pendingDeletion);
        // The profile was read with the new session's token.
        QCOMPARE(manager_->session()->nickname, QStringLiteral("小禾"));

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pendingDeletionUndo")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(homePage(), 10000);
        QCOMPARE(
            service_
                .queryValue(QStringLiteral("SELECT pending_deletion FROM users WHERE phone = ?"), {kPhone})
                .toInt(),
            0);
        LoginManager restored;
        QCOMPARE(awaitTask(restored.loadLoginState()), true);
        QCOMPARE(restored.session()->pendingDeletion, false);
        QCOMPARE(restored.session()->accessToken, manager_->session()->accessToken);
    }
};

MOSS_GUI_TEST(TestLoginPageE2e, e2e)
#include "test_login_page_e2e.moc"
