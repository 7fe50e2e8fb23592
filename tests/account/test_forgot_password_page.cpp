/*
 * Drives the forgot-password page through its widgets against a fake HTTP service and compares
 * toasts, field errors, request bodies and the page's result with literal expectations. A test
 * scripts replies with service().on, opens the page with a starting number, fills fields by object
 * name and clicks the code or submit button. The test bed and the time limits are rebuilt by init
 * for each run, while the page pointer is set by open, so open must come before any field or
 * button helper. Countdowns and time limits move only when a test moves them, so those cases need
 * no real waiting.
 */
#include "core/account/sign_in_rules.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The same digits are written out in the check path and in the expected toast and bodies of
// resetsWithTheTrimmedNumber, so a change here must be made there too.
const QString kForgotPasswordPagePhone = QStringLiteral("13800138000");
// Passes the page's password rules, so tests that use it for both fields reach the steps behind
// those checks.
const QString kForgotPasswordPagePassword = QStringLiteral("Abcdefg1!");
const QString kForgotPasswordPageCheckPath = QStringLiteral("/mosstally/api/check_phone/13800138000");
const QString kForgotPasswordPageSendPath = QStringLiteral("/mosstally/api/send_code/reset_password");
const QString kResetPath = QStringLiteral("/mosstally/api/change_password");

// The check's answer for a number with an account. Code 1000 with registered false, or code 3101,
// leads to the not-registered message instead.
FakeReply forgotPasswordPageRegistered() {
    return FakeReply::envelope(1000, {{"registered", true}});
}

}  // namespace

// Qt Test runs the private slots in turn and feeds a slot with the rows of its _data namesake; the
// helpers before the slots are not run as tests. One object serves the whole run, so members
// outlive a single test unless init and cleanup renew them.
class TestForgotPasswordPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // A request's time limit passes only when a test passes it (passOnceAt).
    std::optional<ManualRequestLimits> limits_;
    // Meaningful only after open in the running test: cleanup does not clear it, so until then it
    // still holds the page of the previous test.
    ForgotPasswordPage* page_ = nullptr;

    // Goes through bed_, so it may be used only between init and cleanup.
    FakeService& service() { return bed_->service(); }
    // Keeps the pointer that push gives back; the helpers search it for child widgets, and
    // resultOf uses it to find the page's result.
    void open(const QString& initialPhone) { page_ = bed_->push(new ForgotPasswordPage(initialPhone)); }
    // Widgets are looked up by object name, so these strings must match the names the page gives
    // its children.
    SignInField* field(const QString& name) const { return childOf<SignInField>(page_, name); }
    QPushButton* codeButton() const { return childOf<QPushButton>(page_, QStringLiteral("codeButton")); }
    QPushButton* submitButton() const { return childOf<QPushButton>(page_, QStringLiteral("submitButton")); }
    PasswordChecklistView* checklist() const {
        return childOf<PasswordChecklistView>(page_, QStringLiteral("passwordChecklist"));
    }
    // The texts are set directly and not typed, because a weak password keeps the confirmation
    // field disabled and a disabled widget ignores key presses.
    void setPasswords(const QString& password, const QString& confirm) {
        field(QStringLiteral("newPasswordField"))->setText(password);
        field(QStringLiteral("confirmField"))->setText(confirm);
    }
    // Presses the code button and waits until the page has answered with a toast; with `hanging`,
    // the send goes unanswered until its time limit passes.
    QString pressCodeButton(bool hanging = false) {
        // A toast left from an earlier step has to go first, or the wait below would end at once
        // and return the old text.
        if (AppToast* shown = bed_->toast()) shown->dismiss();
        codeButton()->click();
        // The time limit can pass only for a request that has been made, hence after the click.
        // The bracketed return values match no expected message, so a failed comparison in the
        // caller shows which step was not reached.
        if (hanging && !limits_->passOnceAt(service(), "POST", kForgotPasswordPageSendPath))
            return QStringLiteral("<no send>");
        // Waiting runs the event loop, which lets the check and the send proceed; the 5000 ms are
        // an upper bound and not a fixed delay.
        if (!QTest::qWaitFor([this] { return bed_->toast() != nullptr; }, 5000))
            return QStringLiteral("<no toast>");
        return bed_->toastText();
    }

private slots:
    // Runs before each test function and each data row, so every row gets a new bed and new time
    // limits. If the check fails here, Qt Test skips the test itself.
    void init() {
        bed_.emplace();
        limits_.emplace();
        QVERIFY(bed_->open());
    }
    // Undoes init in reverse order: the bed goes while the limits still exist.
    void cleanup() {
        bed_.reset();
        limits_.reset();
    }

    // The number is shown as given, sent trimmed to both requests, and handed back trimmed.
    void resetsWithTheTrimmedNumber() {
        open(QStringLiteral(" 13800138000 "));
        QCOMPARE(field(QStringLiteral("phoneField"))->text(), QStringLiteral(" 13800138000 "));
        service().on("GET", kForgotPasswordPageCheckPath, forgotPasswordPageRegistered());
        service().on("POST", kForgotPasswordPageSendPath, FakeReply::envelope(1000));
        service().on("POST", kResetPath, FakeReply::envelope(1000));
        // With a token on offer, the loop at the end proves something: the check, the send and the
        // reset must all leave out the Authorization header even though a token could be had.
        HttpService::accessTokenProvider = [] { return QStringLiteral("stale-token"); };
        setPasswords(kForgotPasswordPagePassword, kForgotPasswordPagePassword);

        QCOMPARE(pressCodeButton(), QStringLiteral("验证码已发送到手机 13800138000"));
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(SignInColors::kSuccess));
        // Success is shown for 2000 ms; the refusals in the tests below are expected to stay for
        // 3000 ms.
        QCOMPARE(bed_->toast()->bar().duration, 2000ms);
        QCOMPARE(service().requestsTo(kForgotPasswordPageSendPath).first().body,
                 QByteArray("{\"phone\":\"13800138000\"}"));
        // No ticker has been fired yet, so the countdown still shows its starting value.
        QCOMPARE(codeButton()->text(), QStringLiteral("60s"));

        // The trailing space must be gone in the body below, where the code is 12345.
        field(QStringLiteral("codeField"))->setText(QStringLiteral("12345 "));
        submitButton()->click();
        // A successful reset closes the page with the trimmed number as its result, which the
        // caller can tell from the empty result of backReturnsNothing.
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant(kForgotPasswordPagePhone));
        const auto resets = service().requestsTo(kResetPath);
        QCOMPARE(resets.size(), 1);
        // Both password fields of the body carry this one hash, so hashPasswordForApi must give
        // the same text for the same password. The body is compared as bytes, which fixes the
        // order of its keys as well.
        const QByteArray hash = hashPasswordForApi(kForgotPasswordPagePassword).toLatin1();
        QCOMPARE(resets.first().body, "{\"phone\":\"13800138000\",\"new_password\":\"" + hash +
                                          "\",\"confirm_password\":\"" + hash + "\",\"code\":\"12345\"}");
        for (const FakeRequest& request : service().requests()) QVERIFY(!request.hasHeader("Authorization"));
    }

    // Each row spoils one stage before the send (number, registration check, new password or
    // confirmation) and keeps the stages before it valid, so the message shows which stage
    // refused.
    void codeButtonPreChecks_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<FakeReply>("check");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("short number")
            << QStringLiteral("1380013800") << forgotPasswordPageRegistered() << kForgotPasswordPagePassword
            << kForgotPasswordPagePassword << QStringLiteral("请输入正确的11位手机号");
        // The code button answers an empty number like a malformed one, whereas submitting with an
        // empty number asks for a number (see submitValidation_data).
        QTest::newRow("empty number")
            << QString() << forgotPasswordPageRegistered() << kForgotPasswordPagePassword
            << kForgotPasswordPagePassword << QStringLiteral("请输入正确的11位手机号");
        // Eleven characters, so the length is right and only the letter can cause the refusal.
        QTest::newRow("letter") << QStringLiteral("1380013800a") << forgotPasswordPageRegistered()
                                << kForgotPasswordPagePassword << kForgotPasswordPagePassword
                                << QStringLiteral("请输入正确的11位手机号");
        QTest::newRow("not registered")
            << kForgotPasswordPagePhone << FakeReply::envelope(1000, {{"registered", false}})
            << kForgotPasswordPagePassword << kForgotPasswordPagePassword
            << QStringLiteral("该手机号尚未注册，请先注册账号");
        // Here 3101 reads as not registered; the same code in answer to the reset gives a
        // different message (see resetRefusals_data).
        QTest::newRow("3101") << kForgotPasswordPagePhone << FakeReply::envelope(3101)
                              << kForgotPasswordPagePassword << kForgotPasswordPagePassword
                              << QStringLiteral("该手机号尚未注册，请先注册账号");
        // A check that got no answer says nothing about the number: the failure is reported as
        // such, never as "not registered" to a user who is.
        QTest::newRow("service unreachable")
            << kForgotPasswordPagePhone << FakeReply::dropped() << kForgotPasswordPagePassword
            << kForgotPasswordPagePassword << QStringLiteral("网络连接失败，请检查网络状态");
        // A body that is not JSON is reported like a lost connection, whatever its HTTP status
        // says.
        QTest::newRow("check not json")
            << kForgotPasswordPagePhone << FakeReply::raw("<html/>", "text/html", 404)
            << kForgotPasswordPagePassword << kForgotPasswordPagePassword
            << QStringLiteral("网络连接失败，请检查网络状态");
        // Both fields are empty, yet the message is about the new password: that one is judged
        // before the confirmation.
        QTest::newRow("no password") << kForgotPasswordPagePhone << forgotPasswordPageRegistered()
                                     << QString() << QString() << QStringLiteral("请输入新密码");
        // The text lacks a symbol as well as a digit, but one message is expected, the one about
        // the digit.
        QTest::newRow("weak password")
            << kForgotPasswordPagePhone << forgotPasswordPageRegistered() << QStringLiteral("abcdefgh")
            << QStringLiteral("abcdefgh") << QStringLiteral("密码必须包含数字");
        // Both texts are nine characters long and differ only in the last, so a comparison of
        // length or beginning would not notice.
        QTest::newRow("confirmation differs")
            << kForgotPasswordPagePhone << forgotPasswordPageRegistered() << kForgotPasswordPagePassword
            << QStringLiteral("Abcdefg1?") << QStringLiteral("两次输入的新密码不一致");
    }
    void codeButtonPreChecks() {
        QFETCH(QString, phone);
        QFETCH(FakeReply, check);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        open(phone);
        service().on("GET", kForgotPasswordPageCheckPath, check);
        // The send is scripted to succeed, so a page that skipped a check would show the wrong
        // toast and be counted below.
        service().on("POST", kForgotPasswordPageSendPath, FakeReply::envelope(1000));
        setPasswords(password, confirm);
        QCOMPARE(pressCodeButton(), message);
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(SignInColors::kError));
        QCOMPARE(bed_->toast()->bar().duration, 3000ms);
        QCOMPARE(service().countOf("POST", kForgotPasswordPageSendPath), 0);
        // The button keeps its first text, which shows that a refusal starts no countdown.
        QCOMPARE(codeButton()->text(), QStringLiteral("获取验证码"));
    }

    void codeReplies_data() {
        QTest::addColumn<FakeReply>("send");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("buttonText");
        QTest::newRow("refused") << FakeReply::envelope(3002) << QStringLiteral("验证码发送失败")
                                 << QStringLiteral("获取验证码");
        // The code missing here is the reply's own result code, not the verification code: JSON
        // without it is an unknown error and not a network failure.
        QTest::newRow("no code") << FakeReply::json({{"success", false}}) << QStringLiteral("未知错误")
                                 << QStringLiteral("获取验证码");
        QTest::newRow("not json") << FakeReply::raw("<html/>", "text/html", 404)
                                  << QStringLiteral("网络连接失败，请检查网络状态")
                                  << QStringLiteral("获取验证码");
        QTest::newRow("time-out") << FakeReply::hanging() << QStringLiteral("网络连接失败，请检查网络状态")
                                  << QStringLiteral("获取验证码");
    }
    void codeReplies() {
        QFETCH(FakeReply, send);
        QFETCH(QString, message);
        QFETCH(QString, buttonText);
        open(kForgotPasswordPagePhone);
        service().on("GET", kForgotPasswordPageCheckPath, forgotPasswordPageRegistered());
        service().on("POST", kForgotPasswordPageSendPath, send);
        setPasswords(kForgotPasswordPagePassword, kForgotPasswordPagePassword);
        // Only the time-out row has hang set; there the request is ended by passing its time
        // limit, and the other rows are answered directly.
        QCOMPARE(pressCodeButton(send.hang), message);
        QCOMPARE(bed_->toast()->bar().duration, 3000ms);
        // Waited for, since a visible toast does not by itself show that the button has been
        // enabled again.
        QTRY_VERIFY(codeButton()->isEnabled());
        QCOMPARE(codeButton()->text(), buttonText);
        // No ticker may be left running: a failed send must not start the countdown, so the user
        // can ask again at once.
        QVERIFY(bed_->tickers().active().isEmpty());
    }

    // The running countdown leaves the button usable; a new successful send starts it again at 60.
    void countdownDoesNotDisableTheButton() {
        open(kForgotPasswordPagePhone);
        service().on("GET", kForgotPasswordPageCheckPath, forgotPasswordPageRegistered());
        // The reply is held under a name until release, which keeps the request in flight long
        // enough to look at the button.
        service().on("POST", kForgotPasswordPageSendPath,
                     FakeReply::envelope(1000).held(QStringLiteral("send")));
        setPasswords(kForgotPasswordPagePassword, kForgotPasswordPagePassword);
        codeButton()->click();
        QTRY_COMPARE(service().heldCount(QStringLiteral("send")), 1);
        // While the request runs the button is disabled.
        QVERIFY(!codeButton()->isEnabled());
        service().release(QStringLiteral("send"));
        // The second send gets a reply that is not held, so it completes without another release.
        service().on("POST", kForgotPasswordPageSendPath, FakeReply::envelope(1000));
        QTRY_COMPARE(codeButton()->text(), QStringLiteral("60s"));
        QVERIFY(codeButton()->isEnabled());
        // Each firing takes one second off: 60 - 18 = 42.
        bed_->tickers().fireAll(18);
        QCOMPARE(codeButton()->text(), QStringLiteral("42s"));
        QVERIFY(codeButton()->isEnabled());
        codeButton()->click();
        QTRY_COMPARE(service().countOf("POST", kForgotPasswordPageSendPath), 2);
        QTRY_COMPARE(codeButton()->text(), QStringLiteral("60s"));
        // The second press repeats the registration check too, so there is one check for each
        // send.
        QCOMPARE(service().countOf("GET", kForgotPasswordPageCheckPath), 2);
        // Sixty firings take the restarted countdown from 60 to zero, where the first text
        // returns.
        bed_->tickers().fireAll(60);
        QCOMPARE(codeButton()->text(), QStringLiteral("获取验证码"));
    }

    void checklistAndConfirmation() {
        open(QString());
        auto* newPassword = field(QStringLiteral("newPasswordField"));
        auto* confirm = field(QStringLiteral("confirmField"));
        // isHidden reports the widget's own hidden state and does not depend on whether its
        // parents are on screen, as isVisible would.
        QVERIFY(checklist()->isHidden());
        QVERIFY(!confirm->edit()->isEnabled());

        // Typed as keys, as a user would do it, to exercise the page's reaction to each edit.
        QTest::keyClicks(newPassword->edit(), QStringLiteral("abcdefgh"));
        QVERIFY(!checklist()->isHidden());
        QCOMPARE(checklist()->checklist(), PasswordChecklist::of(QStringLiteral("abcdefgh")));
        QVERIFY(!confirm->edit()->isEnabled());
        // The field now holds abcdefghA1!, which meets all conditions and so unlocks the
        // confirmation.
        QTest::keyClicks(newPassword->edit(), QStringLiteral("A1!"));
        QVERIFY(checklist()->checklist().allMet());
        QVERIFY(confirm->edit()->isEnabled());

        QTest::keyClicks(confirm->edit(), QStringLiteral("abc"));
        // Once the confirmation is being typed, the checklist gives way even though the password
        // has not changed.
        QVERIFY(checklist()->isHidden());
        // Breaking a condition disables the confirmation but keeps its text.
        QTest::keyClick(newPassword->edit(), Qt::Key_Backspace);
        // Backspace took off the exclamation mark; abcdefghA1 misses a condition, so the checklist
        // comes back.
        QVERIFY(!checklist()->isHidden());
        QVERIFY(!confirm->edit()->isEnabled());
        QCOMPARE(confirm->text(), QStringLiteral("abc"));
    }

    // The errors stand in the order phone, new password, confirmation, code, the order in which
    // submitValidation collects them; an empty string means no error.
    void submitValidation_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("empty") << QString() << QString() << QString() << QString()
                               << QStringList{QStringLiteral("请输入手机号"), QStringLiteral("请输入新密码"),
                                              QStringLiteral("请确认新密码"), QStringLiteral("请输入验证码")};
        // Three spaces count as no number at all and not as a malformed one, so the number is
        // trimmed before it is judged.
        QTest::newRow("blank phone") << QStringLiteral("   ") << kForgotPasswordPagePassword
                                     << kForgotPasswordPagePassword << QStringLiteral("1")
                                     << QStringList{QStringLiteral("请输入手机号"), QString(), QString(),
                                                    QString()};
        // Two errors are expected at once: submitting checks all fields and does not stop at the
        // first failure.
        QTest::newRow("short phone, differing confirmation")
            << QStringLiteral("123") << kForgotPasswordPagePassword << QStringLiteral("x")
            << QStringLiteral("1")
            << QStringList{QStringLiteral("请输入正确的11位手机号"), QString(),
                           QStringLiteral("两次密码不一致"), QString()};
        QTest::newRow("weak password")
            << kForgotPasswordPagePhone << QStringLiteral("Abcdefgh") << QStringLiteral("Abcdefgh")
            << QStringLiteral("1")
            << QStringList{QString(), QStringLiteral("密码必须包含数字"), QString(), QString()};
    }
    void submitValidation() {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, code);
        QFETCH(QStringList, errors);
        open(phone);
        setPasswords(password, confirm);
        field(QStringLiteral("codeField"))->setText(code);
        submitButton()->click();
        // The extra parentheses are needed because the commas inside the braces would otherwise
        // split the macro's arguments.
        QCOMPARE((QStringList{field(QStringLiteral("phoneField"))->error(),
                              field(QStringLiteral("newPasswordField"))->error(),
                              field(QStringLiteral("confirmField"))->error(),
                              field(QStringLiteral("codeField"))->error()}),
                 errors);
        QCOMPARE(bed_->sentCount(), 0);
        // Runs work the click may have queued, so that a request sent with a delay would also be
        // noticed.
        QCoreApplication::processEvents();
        QVERIFY(service().requests().isEmpty());
    }

    void codeOfSpacesIsRefused() {
        open(kForgotPasswordPagePhone);
        setPasswords(kForgotPasswordPagePassword, kForgotPasswordPagePassword);
        field(QStringLiteral("codeField"))->setText(QStringLiteral("      "));
        submitButton()->click();
        // Spaces pass the field's own check for emptiness, so no error stands at the field; the
        // refusal comes as a toast, still before any request.
        QCOMPARE(field(QStringLiteral("codeField"))->error(), QString());
        QCOMPARE(bed_->toastText(), QStringLiteral("请输入验证码"));
        QCOMPARE(bed_->sentCount(), 0);
        QCoreApplication::processEvents();
        QVERIFY(service().requests().isEmpty());
    }

    void resetRefusals_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("3001") << FakeReply::envelope(3001) << QStringLiteral("验证码无效或已过期");
        QTest::newRow("3003") << FakeReply::envelope(3003) << QStringLiteral("验证码不匹配");
        QTest::newRow("3101") << FakeReply::envelope(3101) << QStringLiteral("用户不存在");
        QTest::newRow("3106") << FakeReply::envelope(3106) << QStringLiteral("修改密码失败");
        QTest::newRow("no code") << FakeReply::json({{"message", "?"}}) << QStringLiteral("未知错误");
        QTest::newRow("not json") << FakeReply::raw("bad gateway", "text/plain", 502)
                                  << QStringLiteral("网络连接失败，请检查网络状态");
        QTest::newRow("time-out") << FakeReply::hanging() << QStringLiteral("网络连接失败，请检查网络状态");
    }
    // Only the reset is scripted: submitting does not require the code button to have been pressed
    // on this page.
    void resetRefusals() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        open(kForgotPasswordPagePhone);
        service().on("POST", kResetPath, reply);
        setPasswords(kForgotPasswordPagePassword, kForgotPasswordPagePassword);
        field(QStringLiteral("codeField"))->setText(QStringLiteral("123456"));
        submitButton()->click();
        // Checked with no event processing after the click, so the page must turn busy within the
        // click itself.
        QVERIFY(isSignInButtonBusy(submitButton()));
        if (reply.hang) QVERIFY(limits_->passOnceAt(service(), "POST", kResetPath));
        QTRY_COMPARE(bed_->toastText(), message);
        QCOMPARE(bed_->toast()->bar().duration, 3000ms);
        QVERIFY(!bed_->toast()->bar().centered);
        // After a refusal the page stays open, the button works again and the entries are kept, so
        // the user can correct the code and retry.
        QVERIFY(Navigator::isShown(page_));
        QVERIFY(!isSignInButtonBusy(submitButton()));
        QCOMPARE(submitButton()->text(), QStringLiteral("重置密码"));
        QCOMPARE(field(QStringLiteral("codeField"))->text(), QStringLiteral("123456"));
        QCOMPARE(field(QStringLiteral("confirmField"))->text(), kForgotPasswordPagePassword);
    }

    void backReturnsNothing() {
        open(kForgotPasswordPagePhone);
        bed_->navigator()->pop();
        // Going back gives an invalid QVariant, not an empty string.
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant());
    }
};

// The .moc include after this line is needed because a Q_OBJECT class defined in a .cpp has its
// meta-object code, which lists the test slots, compiled in with it.
MOSS_GUI_TEST(TestForgotPasswordPage, ui)
#include "test_forgot_password_page.moc"
