/*
 * Walks one account through its life against a running service process: registration, a refused
 * second registration, a password reset, then sign-in. The service is started once for the whole
 * class while the page test bed is rebuilt for each test, so accounts and sent codes outlive the
 * pages that made them. That makes the order of the slots matter, since the reset test needs the
 * account and password left by the registration test, and Qt Test runs slots in the order they are
 * declared. Codes and stored values are read from the service itself, and plain login calls
 * confirm which password is in force.
 */
#include "core/account/sign_in_rules.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/register_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

const QString kSignInPagesE2ePhone = QStringLiteral("13712345678");
const QString kFirstPassword = QStringLiteral("Qinghe#2026");
// Both passwords have to satisfy the sign-in password policy or the pages would not submit them.
// Here the space serves as the special character, next to a capital, small letters and a digit.
const QString kNewPassword = QStringLiteral("Moss tally 9");

// Gives the text of the first visible banner of this kind, or a null string when there is none, so
// a QTRY comparison can keep calling it until the banner appears.
QString signInPagesE2eBannerText(const QWidget* page, BottomBanner::Kind kind) {
    for (const BottomBanner* banner : page->findChildren<BottomBanner*>())
        if (banner->kind() == kind && banner->isVisible()) return banner->text();
    return QString();
}

// Signs in by calling the service directly, without a page, and gives back just the reply's code.
// The password is hashed first because the login call takes the hashed form.
qint64 loginCode(const QString& phone, const QString& password) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["password"] = json::str(hashPasswordForApi(password));
    body["app_version"] = "1.13.10";
    return awaitTask(callService(ServiceMethod::post, QStringLiteral("/mosstally/api/login"), body)).code;
}

}  // namespace

// A new user registers through the registration page with the code from the service's outbox,
// resets the password through the forgotten-password page, and signs in with the new one.
class TestSignInPagesE2e : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    // Held in an optional so that each test gets a new bed while service_ keeps running.
    std::optional<PageTestBed> bed_;

    // Opens a legal document from its link, scrolls to the end, lets the required stay pass and
    // goes back. True means the document was shown and the starting page is on top again.
    bool readDocument(QWidget* page, const QString& link) {
        childOf<QPushButton>(page, link)->click();
        auto* doc = qobject_cast<LegalDocumentPage*>(bed_->navigator()->top());
        // The first frame has to be done before the scroll bar is used, because its maximum
        // depends on the laid-out text.
        if (!doc || !QTest::qWaitFor([doc] { return doc->firstFrameDone(); }, 5000)) return false;
        QScrollBar* bar = doc->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // The stay is passed by firing the tickers by hand with the page's own constant, so nobody
        // waits in real time and a changed stay length needs no edit here.
        bed_->tickers().fireAll(LegalDocumentPage::kStaySeconds);
        bed_->navigator()->pop();
        return bed_->navigator()->top() == page;
    }

private slots:
    // If the service does not start, its own output becomes the failure message.
    void initTestCase() { QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output())); }

    void init() {
        bed_.emplace();
        // The bed learns the service's address before it opens, and the pages are pushed only
        // after that.
        bed_->pointAt(service_);
        SignInTimings::closeDelay = 20ms;
        QVERIFY(bed_->open());
    }

    void cleanup() { bed_.reset(); }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void registerThroughThePage() {
        auto* page = bed_->push(new RegisterPage());
        QVERIFY(readDocument(page, QStringLiteral("agreementLink")));
        QVERIFY(readDocument(page, QStringLiteral("privacyLink")));
        // Consent is clicked only after both documents have been read.
        childOf<QToolButton>(page, QStringLiteral("agreeCircle"))->click();
        childOf<QPushButton>(page, QStringLiteral("ageAdult"))->click();

        childOf<SignInField>(page, QStringLiteral("phoneField"))->setText(kSignInPagesE2ePhone);
        childOf<QPushButton>(page, QStringLiteral("codeButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(signInPagesE2eBannerText(page, BottomBanner::Kind::success),
                                  QStringLiteral("验证码已发送到手机 13712345678"), 10000);
        // Read only once the success banner is up, since before that the service may not have put
        // the code in its outbox.
        const QString code = service_.lastCode(kSignInPagesE2ePhone, QStringLiteral("register"));
        QCOMPARE(code.size(), 6);

        childOf<SignInField>(page, QStringLiteral("passwordField"))->setText(kFirstPassword);
        childOf<SignInField>(page, QStringLiteral("confirmField"))->setText(kFirstPassword);
        childOf<SignInField>(page, QStringLiteral("codeField"))->setText(code);
        childOf<QPushButton>(page, QStringLiteral("registerButton"))->click();
        // A finished registration closes the page with the phone number as its result.
        QCOMPARE(awaitTask(bed_->resultOf(page)), QVariant(kSignInPagesE2ePhone));
        // Looks in the service's database to prove that the ageAdult choice travelled with the
        // registration.
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT age_group FROM users WHERE phone = ?"),
                                     {kSignInPagesE2ePhone}),
                 QVariant(QStringLiteral("adult")));

        // The number is taken now: asking again for a registration code is refused before sending.
        auto* again = bed_->push(new RegisterPage());
        childOf<SignInField>(again, QStringLiteral("phoneField"))->setText(kSignInPagesE2ePhone);
        childOf<QPushButton>(again, QStringLiteral("codeButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(signInPagesE2eBannerText(again, BottomBanner::Kind::error),
                                  QStringLiteral("该手机号已被注册"), 10000);
        // Still one message, the code from the first page, so the refused request sent nothing.
        QCOMPARE(service_.outboxCount(kSignInPagesE2ePhone, QStringLiteral("register")), 1);
        bed_->navigator()->pop();
        // A page popped without finishing gives an invalid QVariant, not a phone number.
        QCOMPARE(awaitTask(bed_->resultOf(again)), QVariant());
    }

    void resetThePasswordAndSignIn() {
        // Proves the first password works beforehand, so its refusal at the end can only come from
        // the reset.
        QCOMPARE(loginCode(kSignInPagesE2ePhone, kFirstPassword), 1000);
        // The login form's text as it was, spaces and all.
        auto* page = bed_->push(new ForgotPasswordPage(QStringLiteral(" ") + kSignInPagesE2ePhone));
        childOf<SignInField>(page, QStringLiteral("newPasswordField"))->setText(kNewPassword);
        childOf<SignInField>(page, QStringLiteral("confirmField"))->setText(kNewPassword);
        childOf<QPushButton>(page, QStringLiteral("codeButton"))->click();
        // The countdown label shows that the send request succeeded, which makes it time to read
        // the outbox.
        QTRY_COMPARE_WITH_TIMEOUT(childOf<QPushButton>(page, QStringLiteral("codeButton"))->text(),
                                  QStringLiteral("60s"), 10000);
        const QString code = service_.lastCode(kSignInPagesE2ePhone, QStringLiteral("reset_password"));
        QCOMPARE(code.size(), 6);

        // A wrong code is refused by the service and the page stays.
        childOf<SignInField>(page, QStringLiteral("codeField"))
            ->setText(code == u"000000" ? "111111" : "000000");
        childOf<QPushButton>(page, QStringLiteral("submitButton"))->click();
        // The button being enabled again marks the end of the refused attempt, so the page and
        // toast are checked after it.
        QTRY_VERIFY_WITH_TIMEOUT(childOf<QPushButton>(page, QStringLiteral("submitButton"))->isEnabled(),
                                 10000);
        QVERIFY(Navigator::isShown(page));
        QCOMPARE(bed_->toastText(), QStringLiteral("验证码不匹配"));

        // The real code still works after one wrong try.
        childOf<SignInField>(page, QStringLiteral("codeField"))->setText(code);
        childOf<QPushButton>(page, QStringLiteral("submitButton"))->click();
        // The result has no leading space although the page was opened with one.
        QCOMPARE(awaitTask(bed_->resultOf(page)), QVariant(kSignInPagesE2ePhone));

        QCOMPARE(loginCode(kSignInPagesE2ePhone, kNewPassword), 1000);
        // The old password must stop working, not merely be joined by the new one.
        QCOMPARE(loginCode(kSignInPagesE2ePhone, kFirstPassword), 3102);
    }
};

// The moc file is included below because a Q_OBJECT class defined in a .cpp needs its generated
// code in the same translation unit.
MOSS_GUI_TEST(TestSignInPagesE2e, e2e)
#include "test_sign_in_pages_e2e.moc"
