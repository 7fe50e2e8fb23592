#include "core/app/app_context.h"
#include "core/foundation/startup/headless_bootstrap.h"
#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_type_store.h"
#include "core/foundation/session/login_manager.h"
#include "base/seam.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fakes.h"
#include "support/manual_ticker.h"
#include "support/service_process.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/login_page.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"
#include "ui/kit/navigator.h"
#include "ui/account/register_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/shell/splash_gate.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

const QString kPhone = QStringLiteral("13700000031");
const QString kPassword = QStringLiteral("Moss2026ok!");

// Where the pictures of each step go: $MOSS_SCREENSHOT_DIR, else the temporary directory.
QString screenshotDir() {
    const QString dir =
        qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::temp().filePath(QStringLiteral("moss_road")));
    QDir().mkpath(dir);
    return dir;
}

}  // namespace

// The first road of a new user, through the real pages against the real local service: the first
// start opens the login page, the user registers with the code the service printed, signs in,
// lands on the home screen, closes the application, starts it again and is still signed in.
class TestFirstLaunchRoadE2e : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    TestHome home_;
    FakeRegistryQuery registry_;
    FakeDeviceInfoSource device_;
    std::unique_ptr<ScopedOverride<RegistryQuery>> useRegistry_;
    std::unique_ptr<ScopedOverride<DeviceInfoSource>> useDevice_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    std::unique_ptr<MainApp> app_;

    Navigator* navigator() const { return app_->window()->navigator(); }
    template <class Page>
    Page* top() const {
        return qobject_cast<Page*>(navigator()->top());
    }
    QLineEdit* edit(const QString& field) const {
        auto* f = navigator()->top()->findChild<SignInField*>(field);
        return f ? f->edit() : nullptr;
    }
    template <class Button = QPushButton>
    Button* button(const QString& name) const {
        return navigator()->top()->findChild<Button*>(name);
    }
    // `settle`: let the last layout and paint finish first (a short-lived page is taken at once).
    void shoot(const QString& name, bool settle = true) {
        if (settle) QTest::qWait(50);
        const QString path = QDir(screenshotDir()).filePath(name);
        QVERIFY(app_->window()->grab().save(path));
        qInfo().noquote() << "screenshot:" << path;
    }
    // The code the service printed on its console for the phone and purpose, as a person reads it.
    QString consoleCode(const QString& purpose) const {
        const QRegularExpression line(QStringLiteral("验证码 %1 %2 (\\d{6})").arg(kPhone, purpose));
        QString code;
        for (auto it = line.globalMatch(service_.output()); it.hasNext();) code = it.next().captured(1);
        return code;
    }
    int devicesReported() const {
        return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM devices")).toInt();
    }

    // Starts the application as a new process would: a fresh login manager, no hooks, no caches
    // in memory; only the files in the application's home remain.
    // Gives the gate, the first page, while it is still there.
    QPointer<SplashGate> launch() {
        HttpService::resetForTesting();
        HeadlessBootstrap::resetForTesting();
        LedgerTypeStore::resetForTesting();
        app_ = std::make_unique<MainApp>();
        QPointer<SplashGate> gate = qobject_cast<SplashGate*>(navigator()->top());
        app_->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(app_->window())); }();
        return gate;
    }

    // Opens a legal document from the registration page, reads it to the end and stays until it
    // counts as read, then goes back.
    void readDocument(const QString& link, ManualTickerFactory& tickers) {
        QWidget* form = navigator()->top();
        button(link)->click();
        QTRY_VERIFY(navigator()->top() != form);
        auto* document = top<LegalDocumentPage>();
        QVERIFY(document);
        // The end counts only once the document has been laid out and drawn.
        QTRY_VERIFY(document->firstFrameDone());
        QScrollBar* bar = document->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        tickers.fireAll(LegalDocumentPage::kStaySeconds);
        QCOMPARE(document->statusText(), QStringLiteral("已阅读"));
        document->findChild<QToolButton*>(QStringLiteral("appBarBack"))->click();
        QTRY_COMPARE(navigator()->top(), form);
    }

private slots:
    void initTestCase() {
        MainApp::applyApplicationSettings(*qApp);
        Logger::instance().setConsoleWriter([](const QString&) {});
        useRegistry_ = std::make_unique<ScopedOverride<RegistryQuery>>(registry_);
        device_.details_.productName = QStringLiteral("测试机");
        useDevice_ = std::make_unique<ScopedOverride<DeviceInfoSource>>(device_);
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
    }

    void cleanupTestCase() {
        app_.reset();
        HttpService::resetForTesting();
        HeadlessBootstrap::resetForTesting();
        settings_.reset();
        awaitTask(service_.stop());
    }

    void registerSignInRestart() {
        ManualTickerFactory tickers;

        // First start: no session, so the gate gives way to the login page without a phone.
        launch();
        QTRY_VERIFY(top<LoginPage>());
        QCOMPARE(edit(QStringLiteral("loginPhone"))->text(), QString());
        shoot(QStringLiteral("01_first_start_login.png"));

        // Registration, with the code from the service's console.
        button(QStringLiteral("loginRegister"))->click();
        QTRY_VERIFY(top<RegisterPage>());
        QTest::keyClicks(edit(QStringLiteral("phoneField")), kPhone);
        QTest::keyClicks(edit(QStringLiteral("passwordField")), kPassword);
        QTest::keyClicks(edit(QStringLiteral("confirmField")), kPassword);
        button(QStringLiteral("codeButton"))->click();
        QTRY_VERIFY(!consoleCode(QStringLiteral("register")).isEmpty());
        QTest::keyClicks(edit(QStringLiteral("codeField")), consoleCode(QStringLiteral("register")));
        readDocument(QStringLiteral("agreementLink"), tickers);
        readDocument(QStringLiteral("privacyLink"), tickers);
        button<QToolButton>(QStringLiteral("agreeCircle"))->click();
        button(QStringLiteral("ageAdult"))->click();
        QPushButton* registerButton = button(QStringLiteral("registerButton"));
        QVERIFY(registerButton->isEnabled());
        shoot(QStringLiteral("02_registration_filled.png"));
        registerButton->click();

        // Back on the login page with the new number.
        QTRY_VERIFY(top<LoginPage>());
        QCOMPARE(edit(QStringLiteral("loginPhone"))->text(), kPhone);
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM users WHERE phone = ?"), {kPhone})
                     .toInt(),
                 1);
        QTest::keyClicks(edit(QStringLiteral("loginPassword")), kPassword);
        shoot(QStringLiteral("03_login_after_registration.png"));

        // Sign-in lands on the home screen; the session is in the login cache.
        button(QStringLiteral("loginButton"))->click();
        QTRY_VERIFY(top<HomePage>());
        QCOMPARE(top<HomePage>()->phone(), kPhone);
        QCOMPARE(navigator()->depth(), 1);
        QTRY_COMPARE(devicesReported(), 1);
        shoot(QStringLiteral("04_home_after_sign_in.png"));
        const QString firstRefreshToken =
            AppContext::instance().loginManager().session()->refreshToken;
        QVERIFY(!firstRefreshToken.isEmpty());

        // Close the application and start it again: the gate renews the stored session and opens
        // the home screen without asking for anything.
        app_.reset();
        QPointer<SplashGate> gate = launch();
        QVERIFY(gate);
        // The gate works until the service has renewed the session (a picture when it is still up).
        if (gate && Navigator::isShown(gate)) {
            QVERIFY(gate->isChecking() || gate->isRestoring());
            shoot(QStringLiteral("05_restart_gate.png"), false);
        }
        QTRY_VERIFY(top<HomePage>());
        QCOMPARE(top<HomePage>()->phone(), kPhone);
        shoot(QStringLiteral("06_home_after_restart.png"));
        const LoginManager& manager = AppContext::instance().loginManager();
        QVERIFY(manager.session()->isLoggedIn);
        QVERIFY(!manager.session()->refreshToken.isEmpty());
        QVERIFY(manager.session()->refreshToken != firstRefreshToken);
        // The automatic login is reported like a sign-in.
        QTRY_COMPARE(devicesReported(), 2);

        // The renewed session is good for the service.
        const HttpReply info = awaitTask(HttpService::get(QStringLiteral("/mosstally/user/info/") + kPhone));
        QCOMPARE(info.statusCode, 200);
        QCOMPARE(json::integerOr(json::parse(info.body).value_or(Json()), "code", -1), 1000);
    }
};

MOSS_GUI_TEST(TestFirstLaunchRoadE2e, e2e)
#include "test_first_launch_road_e2e.moc"
