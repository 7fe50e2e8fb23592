/*
 * Drives the login page by key presses and mouse clicks against a service process that runs for
 * the whole suite, then checks the outcome in three places: the page on top of the navigator, the
 * service's database and the login cache. One account is registered before the first test and
 * shared by them all, so rows written by one test are still there for the next. The page bed, in
 * contrast, is built anew for each test and has to be pointed at the service before a page is
 * opened.
 */
#include "core/app/app_context.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/security/password_hasher.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/test_registry.h"
#include "ui/account/login_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/home/home_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kLoginPageE2ePhone = QStringLiteral("13600000021");
const QString kLoginPageE2ePassword = QStringLiteral("Abcdefg1!");

}  // namespace

// The login page against the real local service: both sign-in modes land on the home screen, the
// login cache then restores the session, and a pending deletion is withdrawn on the service.
class TestLoginPageE2e : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    std::optional<PageTestBed> bed_;

    // Gives nullptr when the bed cannot open the page, so the tests wrap the call in QVERIFY and
    // stop before they look up any field.
    QWidget* openLoginPage() {
        return bed_->open(new LoginPage(bed_->loginManager())) ? bed_->navigator()->top() : nullptr;
    }
    HomePage* homePage() const { return bed_->top<HomePage>(); }
    LoginManager& manager() const { return bed_->loginManager(); }
    QLineEdit* edit(const QString& field) const { return bed_->find<SignInField>(field)->edit(); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }
    // Reads the service's own table. Rows pile up over the suite, so compare a count with an
    // earlier one, not with a fixed number.
    int devicesReported() const {
        return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM devices")).toInt();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        // An account to sign in with, made through the service's own registration.
        QCOMPARE(
            awaitTask(service_.registerAccount(kLoginPageE2ePhone, hashPasswordForApi(kLoginPageE2ePassword)))
                .code(),
            1000);
    }

    void init() {
        bed_.emplace();
        bed_->device().details_.productName = QStringLiteral("测试机");
        bed_->pointAt(service_);
        AppContext::instance().bind();
    }

    void cleanup() { bed_.reset(); }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void passwordSignInLandsOnHomeAndTheCacheRestoresIt() {
        // Taken before the sign-in, because other tests may already have added rows: with 2 rows
        // before, the check below waits for 3.
        const int reportsBefore = devicesReported();
        QVERIFY(openLoginPage());
        QTest::keyClicks(edit(QStringLiteral("loginPhone")), kLoginPageE2ePhone);
        QTest::keyClicks(edit(QStringLiteral("loginPassword")), kLoginPageE2ePassword);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(homePage(), 10000);
        QCOMPARE(homePage()->phone(), kLoginPageE2ePhone);
        QCOMPARE(bed_->navigator()->depth(), 1);
        // Polled, since the device row need not be there yet when the home page appears.
        QTRY_COMPARE_WITH_TIMEOUT(devicesReported(), reportsBefore + 1, 10000);

        // What the page stored is a working session, and it comes back from the cache on disk.
        const LoginSession session = *manager().session();
        QVERIFY(session.isLoggedIn);
        QCOMPARE(session.phone, kLoginPageE2ePhone);
        QVERIFY(!session.accessToken.isEmpty());
        QVERIFY(!session.registerDate.isEmpty());
        QCOMPARE(session.currentLedger, QStringLiteral("私人"));
        // A second manager starts without the session held in memory by the first, so an equal
        // session can only have come through loadLoginState().
        LoginManager restored;
        QCOMPARE(awaitTask(restored.loadLoginState()), true);
        QCOMPARE(restored.session(), manager().session());
        // A stored token could be non-empty and still be worthless; this request shows that the
        // service accepts it.
        const ServiceReply info =
            awaitTask(service_.get(ApiConfig::userInfoPath(kLoginPageE2ePhone), session.accessToken));
        QCOMPARE(info.code(), 1000);
    }

    void codeSignInLandsOnHome() {
        QVERIFY(openLoginPage());
        // The page opens in password mode, so the switch comes before the code field is used.
        QTest::mouseClick(button(QStringLiteral("loginModeSwitch")), Qt::LeftButton);
        QTest::keyClicks(edit(QStringLiteral("loginPhone")), kLoginPageE2ePhone);
        QTest::mouseClick(button(QStringLiteral("codeButton")), Qt::LeftButton);
        // The toast is the sign that the request has been answered. Asking the service for the
        // code any earlier could find none.
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(),
                                  QStringLiteral("验证码已发送到手机 ") + kLoginPageE2ePhone, 10000);
        const QString code = service_.lastCode(kLoginPageE2ePhone, QStringLiteral("general"));
        QCOMPARE(code.size(), 6);
        QTest::keyClicks(edit(QStringLiteral("loginCode")), code);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(homePage(), 10000);
        QVERIFY(manager().session()->isLoggedIn);
    }

    void pendingDeletionIsWithdrawnOnTheService() {
        // The row is changed behind the service's back, so the service is stopped for the write
        // and started again after it.
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            QStringLiteral("UPDATE users SET pending_deletion = 1, nickname = ? WHERE phone = ?"),
            {QStringLiteral("小禾"), kLoginPageE2ePhone}));
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        // init() pointed the bed at the service before the restart, so it is done again for the
        // new run.
        bed_->pointAt(service_);

        QVERIFY(openLoginPage());
        QTest::keyClicks(edit(QStringLiteral("loginPhone")), kLoginPageE2ePhone);
        QTest::keyClicks(edit(QStringLiteral("loginPassword")), kLoginPageE2ePassword);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        AppDialog* dialog = nullptr;
        // The assignment inside the polled condition keeps the pointer for the steps below; the
        // extra parentheses make it one tested expression.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = bed_->find<AppDialog>(QStringLiteral("pendingDeletionDialog"))),
                                 10000);
        QVERIFY(manager().session()->pendingDeletion);
        // The profile was read with the new session's token.
        QCOMPARE(manager().session()->nickname, QStringLiteral("小禾"));

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pendingDeletionUndo")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(homePage(), 10000);
        // Asks the database, not the page, so a dialog that merely closed without telling the
        // service would fail here.
        QCOMPARE(service_
                     .queryValue(QStringLiteral("SELECT pending_deletion FROM users WHERE phone = ?"),
                                 {kLoginPageE2ePhone})
                     .toInt(),
                 0);
        // The withdrawal must also have reached the cache on disk. The token is unchanged, so the
        // session that was opened before the dialog is still the one in use.
        LoginManager restored;
        QCOMPARE(awaitTask(restored.loadLoginState()), true);
        QCOMPARE(restored.session()->pendingDeletion, false);
        QCOMPARE(restored.session()->accessToken, manager().session()->accessToken);
    }
};

MOSS_GUI_TEST(TestLoginPageE2e, e2e)
#include "test_login_page_e2e.moc"
