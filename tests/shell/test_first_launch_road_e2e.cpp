#include "core/app/app_context.h"
#include "core/app/headless_bootstrap.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/message/message_socket.h"
#include "core/message/unread_count.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_process.h"
#include "support/test_registry.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/login_page.h"
#include "ui/account/register_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/record_page.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"
#include "ui/stats/stats_tab.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

const QString kFirstLaunchRoadE2ePhone = QStringLiteral("13700000031");
// Steps that wait for the real service (TLS, password hashing) get longer than a page alone.
constexpr int kServiceWaitMs = 20000;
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
    std::optional<PageTestBed> bed_;

    Navigator* navigator() const { return bed_->navigator(); }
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
        if (settle) settleWindow(bed_->window());
        const QString path = QDir(screenshotDir()).filePath(name);
        QVERIFY(bed_->window()->grab().save(path));
        qInfo().noquote() << "screenshot:" << path;
    }
    // The code the service printed on its console for the phone and purpose, as a person reads it.
    QString consoleCode(const QString& purpose) const {
        const QRegularExpression line(
            QStringLiteral("验证码 %1 %2 (\\d{6})").arg(kFirstLaunchRoadE2ePhone, purpose));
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
        bed_->close();
        AppContext::resetForTesting();
        HttpService::resetForTesting();
        HeadlessBootstrap::resetForTesting();
        LedgerTypeStore::resetForTesting();
        QPointer<SplashGate> gate = new SplashGate();
        [&] { QVERIFY(bed_->open(gate)); }();
        return gate;
    }

    // Opens a legal document from the registration page, reads it to the end and stays until it
    // counts as read, then goes back.
    void readDocument(const QString& link) {
        QWidget* form = navigator()->top();
        button(link)->click();
        QTRY_VERIFY(navigator()->top() != form);
        auto* document = bed_->top<LegalDocumentPage>();
        QVERIFY(document);
        // The end counts only once the document has been laid out and drawn.
        QTRY_VERIFY(document->firstFrameDone());
        QScrollBar* bar = document->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        bed_->tickers().fireAll(LegalDocumentPage::kStaySeconds);
        QCOMPARE(document->statusText(), QStringLiteral("已阅读"));
        document->findChild<QToolButton*>(QStringLiteral("appBarBack"))->click();
        QTRY_COMPARE(navigator()->top(), form);
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output())); }

    void init() {
        bed_.emplace();
        bed_->device().details_.productName = QStringLiteral("测试机");
        bed_->pointAt(service_);
    }

    void cleanup() { bed_.reset(); }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void registerSignInRestart() {
        // First start: no session, so the gate gives way to the login page without a phone.
        launch();
        QTRY_VERIFY_WITH_TIMEOUT(bed_->top<LoginPage>(), kServiceWaitMs);
        QCOMPARE(edit(QStringLiteral("loginPhone"))->text(), QString());
        shoot(QStringLiteral("01_first_start_login.png"));

        // Registration, with the code from the service's console.
        button(QStringLiteral("loginRegister"))->click();
        QTRY_VERIFY(bed_->top<RegisterPage>());
        QTest::keyClicks(edit(QStringLiteral("phoneField")), kFirstLaunchRoadE2ePhone);
        QTest::keyClicks(edit(QStringLiteral("passwordField")), kPassword);
        QTest::keyClicks(edit(QStringLiteral("confirmField")), kPassword);
        button(QStringLiteral("codeButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!consoleCode(QStringLiteral("register")).isEmpty(), kServiceWaitMs);
        QTest::keyClicks(edit(QStringLiteral("codeField")), consoleCode(QStringLiteral("register")));
        readDocument(QStringLiteral("agreementLink"));
        readDocument(QStringLiteral("privacyLink"));
        button<QToolButton>(QStringLiteral("agreeCircle"))->click();
        button(QStringLiteral("ageAdult"))->click();
        QPushButton* registerButton = button(QStringLiteral("registerButton"));
        QVERIFY(registerButton->isEnabled());
        shoot(QStringLiteral("02_registration_filled.png"));
        registerButton->click();

        // Back on the login page, which fills in the new number once the registration's result
        // reaches it from the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(bed_->top<LoginPage>(), kServiceWaitMs);
        QTRY_COMPARE(edit(QStringLiteral("loginPhone"))->text(), kFirstLaunchRoadE2ePhone);
        QCOMPARE(service_
                     .queryValue(QStringLiteral("SELECT COUNT(*) FROM users WHERE phone = ?"),
                                 {kFirstLaunchRoadE2ePhone})
                     .toInt(),
                 1);
        QTest::keyClicks(edit(QStringLiteral("loginPassword")), kPassword);
        shoot(QStringLiteral("03_login_after_registration.png"));

        // Sign-in lands on the home screen; the session is in the login cache.
        button(QStringLiteral("loginButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(bed_->top<HomePage>(), kServiceWaitMs);
        QCOMPARE(bed_->top<HomePage>()->phone(), kFirstLaunchRoadE2ePhone);
        QCOMPARE(navigator()->depth(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(devicesReported(), 1, kServiceWaitMs);
        // The home screen opens on the statistics tab and reads its start data from the service:
        // a new user has no earliest record, no leaderboard consent and nothing unread. The unread
        // counts are read once, at the start: the message socket's first registration leaves them
        // alone.
        HomePage* home = bed_->top<HomePage>();
        QCOMPARE(home->currentTab(), int(HomePage::kChartTab));
        QVERIFY(home->statsTab()->isVisible());
        QVERIFY(home->tabBar()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(
            bed_->sentCount(QStringLiteral("/mosstally/ranking/authorization/") + kFirstLaunchRoadE2ePhone),
            1, kServiceWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            bed_->sentCount(QStringLiteral("/mosstally/record/earliest/") + kFirstLaunchRoadE2ePhone), 1,
            kServiceWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(home->messageSocket().isOpen(), kServiceWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            bed_->sentCount(QStringLiteral("/mosstally/customer_service/unread/count/") +
                            kFirstLaunchRoadE2ePhone),
            1, kServiceWaitMs);
        QVERIFY(!home->earliestDate());
        QVERIFY(!home->rankingAuthorized());
        QCOMPARE(home->unreadCount().count(), 0);
        shoot(QStringLiteral("04_home_after_sign_in.png"));
        // The records tab is the one of the ledgers, on today.
        QTest::mouseClick(home->tabBar()->button(HomePage::kRecordTab), Qt::LeftButton);
        QCOMPARE(home->currentTab(), int(HomePage::kRecordTab));
        QVERIFY(qobject_cast<RecordPage*>(home->tabPage(HomePage::kRecordTab))->isVisible());
        home->dismissToast();
        shoot(QStringLiteral("04b_home_records_tab.png"));
        const QString firstRefreshToken = AppContext::instance().loginManager().session()->refreshToken;
        QVERIFY(!firstRefreshToken.isEmpty());

        // Close the application and start it again: the gate renews the stored session and opens
        // the home screen without asking for anything.
        QPointer<SplashGate> gate = launch();
        QVERIFY(gate);
        // The gate works until the service has renewed the session (a picture when it is still up).
        if (gate && Navigator::isShown(gate)) {
            QVERIFY(gate->isChecking() || gate->isRestoring());
            shoot(QStringLiteral("05_restart_gate.png"), false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(bed_->top<HomePage>(), kServiceWaitMs);
        QCOMPARE(bed_->top<HomePage>()->phone(), kFirstLaunchRoadE2ePhone);
        shoot(QStringLiteral("06_home_after_restart.png"));
        const LoginManager& manager = AppContext::instance().loginManager();
        QVERIFY(manager.session()->isLoggedIn);
        QVERIFY(!manager.session()->refreshToken.isEmpty());
        QVERIFY(manager.session()->refreshToken != firstRefreshToken);
        // The automatic login is reported like a sign-in.
        QTRY_COMPARE_WITH_TIMEOUT(devicesReported(), 2, kServiceWaitMs);

        // The renewed session is good for the service.
        const HttpReply info =
            awaitTask(HttpService::get(QStringLiteral("/mosstally/user/info/") + kFirstLaunchRoadE2ePhone));
        QCOMPARE(info.statusCode, 200);
        QCOMPARE(json::integerOr(json::parse(info.body).value_or(Json()), "code", -1), 1000);
    }
};

MOSS_GUI_TEST(TestFirstLaunchRoadE2e, e2e)
#include "test_first_launch_road_e2e.moc"
