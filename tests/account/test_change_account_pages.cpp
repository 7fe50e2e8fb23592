/*
 * Checks the change-password and change-phone pages from the outside: input goes into the widgets,
 * a fake service answers, and toasts, field errors, recorded requests and the page's result are
 * compared. Both classes build a new bed for each row and put the request limits under manual
 * control. The password page is pushed in init(), while the phone tests call open() themselves.
 * toastAfter() is the usual way to press a button and read the outcome. Countdowns and the delayed
 * close move when a test fires the bed's tickers, so they take no real time.
 */
#include "core/account/sign_in_rules.h"
#include "core/app/app_context.h"
#include "core/foundation/security/password_hasher.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/change_password_page.h"
#include "ui/account/change_phone_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kChangeAccountPagesPhone = QStringLiteral("13800138000");
const QString kNewPhone = QStringLiteral("13912345678");
const QString kChangeAccountPagesPassword = QStringLiteral("Abcdefg1!");
const QString kChangeAccountPagesSendPath = QStringLiteral("/mosstally/api/send_code");
const QString kChangePasswordPath = QStringLiteral("/mosstally/api/change_password");
// Ends in the digits of kNewPhone, because the check puts the number into the path. Change both
// together, or the registered reply no longer matches the request.
const QString kChangeAccountPagesCheckPath = QStringLiteral("/mosstally/api/check_phone/13912345678");
const QString kSendChangePhonePath = QStringLiteral("/mosstally/api/send_code/change_phone");
const QString kChangePhonePath = QStringLiteral("/mosstally/api/change_phone");

// A file that can't be opened gives an empty array, just like an empty file. A caller that
// compares two readings has to check first that there are bytes at all.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// "修改密码": the buttons follow the input, the requests carry no token, and a change leaves the
// stored session as it was.
class TestChangePasswordPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // No reply here hangs: a request's time limit never passes, so a late reply is never overtaken.
    std::optional<ManualRequestLimits> limits_;
    // Points at the page of the current row; init() sets it again after the bed has been rebuilt.
    ChangePasswordPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    SignInField* field(const QString& name) const { return childOf<SignInField>(page_, name); }
    QPushButton* codeButton() const { return childOf<QPushButton>(page_, QStringLiteral("codeButton")); }
    QPushButton* submitButton() const { return childOf<QPushButton>(page_, QStringLiteral("submitButton")); }
    // The password goes in first because the page reacts to each change: the confirmation is
    // enabled and compared according to the password already there.
    void fill(const QString& password, const QString& confirm, const QString& code) {
        field(QStringLiteral("newPasswordField"))->setText(password);
        field(QStringLiteral("confirmField"))->setText(confirm);
        field(QStringLiteral("codeField"))->setText(code);
    }
    // Presses `button` and waits for the toast it brings.
    QString toastAfter(QPushButton* button) {
        // An older toast would end the wait at once, and its text would pass for the answer to
        // this press.
        if (AppToast* shown = bed_->toast()) shown->dismiss();
        button->click();
        // The wait runs the event loop for up to five seconds. The marker returned after a timeout
        // equals no expected text, so the caller's QCOMPARE fails and prints it.
        if (!QTest::qWaitFor([this] { return bed_->toast() != nullptr; }, 5000))
            return QStringLiteral("<no toast>");
        return bed_->toastText();
    }

private slots:
    void init() {
        bed_.emplace();
        AppContext::instance().bind();
        bed_->signIn(kChangeAccountPagesPhone, QStringLiteral("旅行"));
        QVERIFY(bed_->open());
        // In place before the page is pushed, so that it covers the requests the page sends.
        limits_.emplace();
        page_ = bed_->push(new ChangePasswordPage(kChangeAccountPagesPhone));
    }
    void cleanup() {
        // The bed goes first, so its page is gone while the limits still hold.
        bed_.reset();
        limits_.reset();
    }

    void buttonsFollowTheInput_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("confirmEnabled");
        QTest::addColumn<bool>("codeEnabled");
        QTest::addColumn<bool>("submitEnabled");
        QTest::newRow("empty") << QString() << QString() << QString() << false << false << false;
        // Five characters with both cases, a digit and a special character, so just the length
        // fails. In this row and the next four the confirmation matches and the code has six
        // digits; the password alone keeps the buttons disabled.
        QTest::newRow("short") << "Abc1!"
                               << "Abc1!"
                               << "123456" << false << false << false;
        QTest::newRow("no digit") << "Abcdefg!"
                                  << "Abcdefg!"
                                  << "123456" << false << false << false;
        QTest::newRow("no upper") << "abcdefg1!"
                                  << "abcdefg1!"
                                  << "123456" << false << false << false;
        QTest::newRow("no lower") << "ABCDEFG1!"
                                  << "ABCDEFG1!"
                                  << "123456" << false << false << false;
        QTest::newRow("no special") << "Abcdefg1"
                                    << "Abcdefg1"
                                    << "123456" << false << false << false;
        // From here on the password meets every condition, which is enough to enable the
        // confirmation. The code button also needs a match, and submit needs the match and a
        // six-digit code.
        QTest::newRow("all met, no confirmation") << kChangeAccountPagesPassword << ""
                                                  << "123456" << true << false << false;
        QTest::newRow("confirmation differs") << kChangeAccountPagesPassword << "Abcdefg1?"
                                              << "123456" << true << false << false;
        QTest::newRow("match, no code")
            << kChangeAccountPagesPassword << kChangeAccountPagesPassword << "" << true << true << false;
        QTest::newRow("match, 5 digits")
            << kChangeAccountPagesPassword << kChangeAccountPagesPassword << "12345" << true << true << false;
        // Eight characters with the spaces but six digits once trimmed, which is enough for
        // submit.
        QTest::newRow("match, 6 after trimming") << kChangeAccountPagesPassword << kChangeAccountPagesPassword
                                                 << " 123456 " << true << true << true;
        // The code needs exactly six digits: five and seven both leave submit disabled.
        QTest::newRow("match, 7 digits") << kChangeAccountPagesPassword << kChangeAccountPagesPassword
                                         << "1234567" << true << true << false;
    }
    void buttonsFollowTheInput() {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, code);
        QFETCH(bool, confirmEnabled);
        QFETCH(bool, codeEnabled);
        QFETCH(bool, submitEnabled);
        fill(password, confirm, code);
        QCOMPARE(field(QStringLiteral("confirmField"))->edit()->isEnabled(), confirmEnabled);
        QCOMPARE(codeButton()->isEnabled(), codeEnabled);
        QCOMPARE(submitButton()->isEnabled(), submitEnabled);
    }

    // The unmet conditions are listed once the password was typed; the confirmation checks itself.
    void checklistAndConfirmation() {
        auto* unmet = childOf<UnmetPasswordConditions>(page_, QStringLiteral("unmetConditions"));
        // isVisibleTo(page_) asks whether the list would show if the page were shown, so the
        // result does not depend on the state of the window around it.
        QVERIFY(!unmet->isVisibleTo(page_));
        field(QStringLiteral("newPasswordField"))->setText(QStringLiteral("Abcdefg1"));
        QVERIFY(unmet->isVisibleTo(page_));
        // Abcdefg1 has eight characters, both cases and a digit, so a single condition is left in
        // the list.
        QCOMPARE(unmet->labels(), QStringList{QStringLiteral("包含特殊字符")});
        field(QStringLiteral("newPasswordField"))->setText(kChangeAccountPagesPassword);
        QLineEdit* confirm = field(QStringLiteral("confirmField"))->edit();
        // The confirmation checks itself while it is typed: Abc differs from the password and
        // brings the error, and the six characters that follow complete it and take the error
        // away.
        QTest::keyClicks(confirm, QStringLiteral("Abc"));
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QStringLiteral("两次输入的新密码不一致"));
        QTest::keyClicks(confirm, QStringLiteral("defg1!"));
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QString());
        confirm->selectAll();
        QTest::keyClick(confirm, Qt::Key_Backspace);
        // A confirmation emptied by the user asks for input instead of reporting a mismatch.
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QStringLiteral("请确认新密码"));
    }

    // Taking the new password away leaves nothing to confirm: the confirmation, disabled, is empty
    // and silent, and checks itself again once a new password meets every condition.
    void clearingTheNewPasswordEmptiesTheConfirmation() {
        QLineEdit* password = field(QStringLiteral("newPasswordField"))->edit();
        QLineEdit* confirm = field(QStringLiteral("confirmField"))->edit();
        QTest::keyClicks(password, kChangeAccountPagesPassword);
        // Differs from the password in its last character only, so it is enough to bring the
        // mismatch message.
        QTest::keyClicks(confirm, QStringLiteral("Abcdefg1?"));
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QStringLiteral("两次输入的新密码不一致"));
        // One character less: the conditions fail, the confirmation is disabled and says nothing.
        QTest::keyClick(password, Qt::Key_Backspace);
        QVERIFY(!confirm->isEnabled());
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QString());
        // A password that merely stops meeting the conditions leaves the confirmation's text
        // alone. Only emptying the password, as the next step does, clears it.
        QCOMPARE(confirm->text(), QStringLiteral("Abcdefg1?"));
        password->selectAll();
        QTest::keyClick(password, Qt::Key_Backspace);
        QVERIFY(!confirm->isEnabled());
        QCOMPARE(confirm->text(), QString());
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QString());
        // The password is incomplete for the first eight key presses. The ninth adds the special
        // character, and with it the confirmation is enabled again.
        QTest::keyClicks(password, kChangeAccountPagesPassword);
        QVERIFY(confirm->isEnabled());
        // The page emptied this field, not the user, so it stays silent. In
        // checklistAndConfirmation() the user empties it and is asked to fill it.
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QString());
        QTest::keyClicks(confirm, kChangeAccountPagesPassword);
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QString());
        // One character too many: Abcdefg1!x starts with the right password but is compared as a
        // whole.
        QTest::keyClicks(confirm, QStringLiteral("x"));
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QStringLiteral("两次输入的新密码不一致"));
    }

    // The code goes to the general send path with the signed-in number and no token; the
    // countdown starts after the success.
    void sendsTheCodeWithoutToken() {
        service().on("POST", kChangeAccountPagesSendPath, FakeReply::envelope(1000));
        // No code is filled in; a password that meets the conditions and a matching confirmation
        // are enough for the code button.
        fill(kChangeAccountPagesPassword, kChangeAccountPagesPassword, QString());
        QCOMPARE(toastAfter(codeButton()), QStringLiteral("验证码已发送到手机 13800138000"));
        // Success stays for two seconds; the failures further down stay for three.
        QCOMPARE(bed_->toast()->bar().duration, 2000ms);
        const auto sent = service().requestsTo(kChangeAccountPagesSendPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, QByteArray("{\"phone\":\"13800138000\"}"));
        QVERIFY(!sent.first().hasHeader("Authorization"));
        // On this page the button itself shows the countdown, and it has to be disabled while that
        // runs.
        QCOMPARE(codeButton()->text(), QStringLiteral("60s"));
        QVERIFY(!codeButton()->isEnabled());
    }

    void sendFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << FakeReply::envelope(3101) << QStringLiteral("用户不存在");
        // With status 429 the expected toast is the general text for a failed send.
        QTest::newRow("too often") << FakeReply::envelope(3002).withStatus(429)
                                   << QStringLiteral("验证码发送失败");
        // An answer did arrive but is not JSON, so the text differs from the one for a dropped
        // connection.
        QTest::newRow("not json") << FakeReply::raw("<html/>", "text/html")
                                  << QStringLiteral("发送验证码失败，请稍后重试");
        QTest::newRow("dropped") << FakeReply::dropped() << QStringLiteral("网络连接失败，请检查网络状态");
    }
    void sendFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        service().on("POST", kChangeAccountPagesSendPath, reply);
        fill(kChangeAccountPagesPassword, kChangeAccountPagesPassword, QString());
        QCOMPARE(toastAfter(codeButton()), text);
        QCOMPARE(bed_->toast()->bar().duration, 3000ms);
        // The colour is compared as an optional because a toast may leave it unset; here the error
        // colour must be given.
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(SignInColors::kError));
        // No countdown: the code may be asked for again at once.
        QTRY_VERIFY(codeButton()->isEnabled());
        // With a countdown running the caption would show the seconds, so the first caption shows
        // that none was started.
        QCOMPARE(codeButton()->text(), QStringLiteral("获取验证码"));
    }

    void changeFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong code") << FakeReply::envelope(3003) << QStringLiteral("验证码不匹配");
        QTest::newRow("expired") << FakeReply::envelope(3001) << QStringLiteral("验证码无效或已过期");
        QTest::newRow("locked") << FakeReply::envelope(3106).withStatus(429)
                                << QStringLiteral("修改密码失败");
        // The body is JSON but carries no code to look up, so the toast falls back to the text for
        // an unknown error.
        QTest::newRow("no code") << FakeReply::json({{"success", false}}) << QStringLiteral("未知错误");
        // The status is 502 and the body can't be parsed; the user is told that the service is
        // unavailable, not that the connection failed.
        QTest::newRow("not json") << FakeReply::raw("oops", "text/plain", 502)
                                  << QStringLiteral("服务暂时不可用，请稍后重试");
        QTest::newRow("dropped") << FakeReply::dropped() << QStringLiteral("网络连接失败，请检查网络状态");
    }
    void changeFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        service().on("POST", kChangePasswordPath, reply);
        // The input is complete in each row, so submit is enabled and the reply is the one thing
        // that varies.
        fill(kChangeAccountPagesPassword, kChangeAccountPagesPassword, QStringLiteral("123456"));
        QCOMPARE(toastAfter(submitButton()), text);
        QCOMPARE(bed_->toast()->bar().duration, 3000ms);
        // The toast may appear before the button is enabled again, so this check waits instead of
        // looking once.
        QTRY_VERIFY(submitButton()->isEnabled());
        // The code stays in its field, so the user can submit again without typing it a second
        // time.
        QCOMPARE(field(QStringLiteral("codeField"))->text(), QStringLiteral("123456"));
        QCOMPARE(bed_->navigator()->top(), page_);
    }

    // Success closes the page with true; the body carries both hashes and the trimmed code, no
    // token; the stored session is byte for byte as it was.
    void successLeavesTheSessionAlone() {
        service().on("POST", kChangePasswordPath, FakeReply::envelope(1000));
        const QByteArray cacheBefore = fileBytes(LoginManager::cacheFilePath());
        // fileBytes() gives nothing for a missing file, and two missing files would compare as
        // equal. This line rules that out before the comparison at the end.
        QVERIFY(!cacheBefore.isEmpty());
        // The outer spaces must not reach the service: the body below carries 654321.
        fill(kChangeAccountPagesPassword, kChangeAccountPagesPassword, QStringLiteral(" 654321 "));
        submitButton()->click();
        // Waits until the page has closed; by then the request has been answered and can be read
        // from the records.
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant(true));
        const auto changes = service().requestsTo(kChangePasswordPath);
        QCOMPARE(changes.size(), 1);
        // The hash is computed here with hashPasswordForApi(), so the test fixes where it stands
        // in the body, not its value. Both password keys carry the same hash and the plain
        // password appears in neither.
        const QByteArray hash = hashPasswordForApi(kChangeAccountPagesPassword).toLatin1();
        QCOMPARE(changes.first().body, "{\"phone\":\"13800138000\",\"new_password\":\"" + hash +
                                           "\",\"confirm_password\":\"" + hash + "\",\"code\":\"654321\"}");
        QVERIFY(!changes.first().hasHeader("Authorization"));
        QCOMPARE(fileBytes(LoginManager::cacheFilePath()), cacheBefore);
        QVERIFY(bed_->loginManager().session().has_value());
    }
};

// "换绑手机号": the check before the code, the countdown, the change with the token and the
// delayed close with the new number.
class TestChangePhonePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // No reply here hangs: a request's time limit never passes, so a late reply is never overtaken.
    std::optional<ManualRequestLimits> limits_;
    // Set by open() and not by init(), so that a test can register replies or choose the old
    // number before the page exists.
    ChangePhonePage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    SignInField* field(const QString& name) const { return childOf<SignInField>(page_, name); }
    QPushButton* codeButton() const { return childOf<QPushButton>(page_, QStringLiteral("codeButton")); }
    QPushButton* submitButton() const { return childOf<QPushButton>(page_, QStringLiteral("submitButton")); }
    // The old number is a parameter for the sake of maskedOldNumber(), which also passes one with
    // ten digits. The other tests use the signed-in number.
    void open(const QString& oldPhone = kChangeAccountPagesPhone) {
        page_ = bed_->push(new ChangePhonePage(oldPhone));
    }
    // Dismisses a toast left from an earlier press, clicks and waits for the new one. The marker
    // text comes back if none appears in five seconds, and makes the caller's comparison fail.
    QString toastAfter(QPushButton* button) {
        if (AppToast* shown = bed_->toast()) shown->dismiss();
        button->click();
        if (!QTest::qWaitFor([this] { return bed_->toast() != nullptr; }, 5000))
            return QStringLiteral("<no toast>");
        return bed_->toastText();
    }

private slots:
    void init() {
        bed_.emplace();
        AppContext::instance().bind();
        bed_->signIn(kChangeAccountPagesPhone);
        QVERIFY(bed_->open());
        // Set here, before open() can push a page that sends requests.
        limits_.emplace();
    }
    void cleanup() {
        bed_.reset();
        limits_.reset();
    }

    void maskedOldNumber_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        // The first three and the last four digits stay and the four between them are masked: 138
        // 0013 8000 becomes 138****8000.
        QTest::newRow("11") << "13800138000"
                            << "当前手机号：138****8000";
        // Ten digits are shown whole; the mask is meant for a number of eleven.
        QTest::newRow("10") << "1380013800"
                            << "当前手机号：1380013800";
    }
    void maskedOldNumber() {
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        open(phone);
        QCOMPARE(childOf<QLabel>(page_, QStringLiteral("currentPhone"))->text(), shown);
    }

    void codeButtonPreChecks_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << ""
                               << "请先输入正确的新手机号";
        QTest::newRow("ten digits") << "1391234567"
                                    << "请先输入正确的新手机号";
        // Eleven characters but only ten digits, so a check of the length alone would let it
        // through.
        QTest::newRow("letter") << "1391234567a"
                                << "请先输入正确的新手机号";
        // A well-formed number, so it gets past the format check and is refused for being the old
        // one.
        QTest::newRow("same as old") << kChangeAccountPagesPhone << "新手机号不能与旧手机号相同";
    }
    void codeButtonPreChecks() {
        QFETCH(QString, phone);
        QFETCH(QString, text);
        open();
        field(QStringLiteral("newPhoneField"))->setText(phone);
        QCOMPARE(toastAfter(codeButton()), text);
        // Not even the registration check goes out: these refusals come before the first request.
        QCOMPARE(bed_->sentCount(), 0);
    }

    // A registered new number is refused before any code is sent; the countdown does not start.
    void registeredNumberRefused() {
        service().on("GET", kChangeAccountPagesCheckPath, FakeReply::envelope(1000, {{"registered", true}}));
        // This reply would let the send succeed, so the count of zero below shows that the page
        // itself stopped after the check.
        service().on("POST", kSendChangePhonePath, FakeReply::envelope(1000));
        open();
        field(QStringLiteral("newPhoneField"))->setText(kNewPhone);
        QCOMPARE(toastAfter(codeButton()), QStringLiteral("该手机号已被注册，不能换绑到已注册的号码"));
        QCOMPARE(service().countOf("POST", kSendChangePhonePath), 0);
        QCOMPARE(codeButton()->text(), QStringLiteral("获取验证码"));
        // The button stays usable, so the user can enter another number and ask again at once.
        QVERIFY(codeButton()->isEnabled());
    }

    // A check that fails says nothing: the code is still asked for. The countdown starts before
    // the send and runs on after its failure.
    void countdownStartsBeforeTheSend() {
        service().on("GET", kChangeAccountPagesCheckPath, FakeReply::dropped());
        // The reply is held until release(), which gives the test a moment when the send is under
        // way but unanswered. It is a refusal, to show what the countdown does after a failure.
        service().on("POST", kSendChangePhonePath, FakeReply::envelope(3103).held(QStringLiteral("send")));
        open();
        field(QStringLiteral("newPhoneField"))->setText(kNewPhone);
        codeButton()->click();
        // Once the request is held it has reached the service. A countdown seen now can't have
        // been started by its reply.
        QTRY_COMPARE(service().heldCount(QStringLiteral("send")), 1);
        QCOMPARE(codeButton()->text(), QStringLiteral("60s"));
        QVERIFY(!codeButton()->isEnabled());
        QCOMPARE(service().requestsTo(kSendChangePhonePath).first().body,
                 QByteArray("{\"phone\":\"13912345678\"}"));
        service().release(QStringLiteral("send"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("该手机号已被注册"));
        // One tick takes the caption from 60 to 59, so the refusal neither stopped the countdown
        // nor set it back.
        bed_->tickers().fireAll();
        QCOMPARE(codeButton()->text(), QStringLiteral("59s"));
        QVERIFY(!codeButton()->isEnabled());
    }

    void sendSucceeds() {
        // The check answers that the number is free, so the page goes on to the send, unlike in
        // registeredNumberRefused().
        service().on("GET", kChangeAccountPagesCheckPath, FakeReply::envelope(1000, {{"registered", false}}));
        service().on("POST", kSendChangePhonePath, FakeReply::envelope(1000));
        open();
        field(QStringLiteral("newPhoneField"))->setText(kNewPhone);
        QCOMPARE(toastAfter(codeButton()), QStringLiteral("验证码已发送到 13912345678"));
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(SignInColors::kSuccess));
        QCOMPARE(bed_->toast()->bar().duration, 2000ms);
    }

    // Each row fills either fieldError or toast: a fault in the number shows at its field, a fault
    // in the code shows in a toast.
    void submitChecks_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fieldError");
        QTest::addColumn<QString>("toast");
        QTest::newRow("same as old") << kChangeAccountPagesPhone << "123456"
                                     << "新手机号不能与旧手机号相同"
                                     << "";
        QTest::newRow("short number") << "139123"
                                      << "123456"
                                      << "手机号必须为11位数字"
                                      << "";
        // The number is valid in this row and the next, so the checks get as far as the code.
        QTest::newRow("five digits") << kNewPhone << "12345"
                                     << ""
                                     << "请输入正确的6位验证码";
        QTest::newRow("letter in code") << kNewPhone << "12345a"
                                        << ""
                                        << "请输入正确的6位验证码";
    }
    void submitChecks() {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, fieldError);
        QFETCH(QString, toast);
        open();
        field(QStringLiteral("newPhoneField"))->setText(phone);
        field(QStringLiteral("codeField"))->setText(code);
        if (!toast.isEmpty()) {
            QCOMPARE(toastAfter(submitButton()), toast);
        } else {
            // No toast is expected here, and toastAfter() would wait its full five seconds for
            // one.
            submitButton()->click();
        }
        // Compared in each row: where the code is at fault, the number's field has to stay without
        // an error.
        QCOMPARE(field(QStringLiteral("newPhoneField"))->error(), fieldError);
        QCOMPARE(bed_->sentCount(), 0);
    }

    // The change goes with the token; "手机号更换成功" stays while the page waits 800 ms, then the
    // page closes with the new number.
    void changeAndClose() {
        service().on("POST", kChangePhonePath, FakeReply::envelope(1000));
        open();
        field(QStringLiteral("newPhoneField"))->setText(kNewPhone);
        field(QStringLiteral("codeField"))->setText(QStringLiteral("123456"));
        QCOMPARE(toastAfter(submitButton()), QStringLiteral("手机号更换成功"));
        const auto changes = service().requestsTo(kChangePhonePath);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(
            changes.first().body,
            QByteArray("{\"old_phone\":\"13800138000\",\"new_phone\":\"13912345678\",\"code\":\"123456\"}"));
        QCOMPARE(changes.first().header("Authorization"), QByteArray("Bearer acc"));
        // The page must still be on top after the success toast, because it closes only when the
        // wait is over.
        QCOMPARE(bed_->navigator()->top(), page_);
        // The single ticker is the wait before closing. No code was asked for in this test, so no
        // countdown is running beside it.
        QCOMPARE(bed_->tickers().active().size(), 1);
        QCOMPARE(bed_->tickers().active().first()->period(), 800ms);
        // Ends the wait by hand. The page then closes, and its result is the new number as a
        // string.
        bed_->tickers().fireAll();
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant(kNewPhone));
        // The page stores nothing: the session keeps its number until the opener changes it.
        QCOMPARE(bed_->loginManager().session()->phone, kChangeAccountPagesPhone);
    }

    void leavingDuringTheWait() {
        service().on("POST", kChangePhonePath, FakeReply::envelope(1000));
        // A page underneath makes a second close visible: if the old wait still popped something,
        // this page would no longer be on top.
        auto* below = bed_->push(new QWidget());
        open();
        field(QStringLiteral("newPhoneField"))->setText(kNewPhone);
        field(QStringLiteral("codeField"))->setText(QStringLiteral("123456"));
        QCOMPARE(toastAfter(submitButton()), QStringLiteral("手机号更换成功"));
        bed_->navigator()->pop();
        // A page left by pop() gives an empty result and not the new number, even though the
        // service has accepted the change.
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant());
        // Fires whatever is still active; the wait of a page that has been left must not close
        // another one.
        bed_->tickers().fireAll();
        QCOMPARE(bed_->navigator()->top(), below);
    }

    void changeFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("taken") << FakeReply::envelope(3103) << QStringLiteral("该手机号已被注册");
        QTest::newRow("expired") << FakeReply::envelope(3001) << QStringLiteral("验证码无效或已过期");
        QTest::newRow("no code") << FakeReply::json({{"success", false}}) << QStringLiteral("未知错误");
        // No status is given here, and the toast is the same as for a dropped connection. The 502
        // row in the password class expects a different text.
        QTest::newRow("not json") << FakeReply::raw("oops", "text/plain")
                                  << QStringLiteral("网络连接失败，请检查网络状态");
        QTest::newRow("dropped") << FakeReply::dropped() << QStringLiteral("网络连接失败，请检查网络状态");
    }
    void changeFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        service().on("POST", kChangePhonePath, reply);
        open();
        field(QStringLiteral("newPhoneField"))->setText(kNewPhone);
        field(QStringLiteral("codeField"))->setText(QStringLiteral("123456"));
        QCOMPARE(toastAfter(submitButton()), text);
        // The button may come back a little after the toast, hence the wait.
        QTRY_VERIFY(submitButton()->isEnabled());
        QCOMPARE(field(QStringLiteral("codeField"))->text(), QStringLiteral("123456"));
        // No active ticker means that the delayed close was never started, so the page stays open
        // after a failure.
        QCOMPARE(bed_->tickers().active().size(), 0);
    }
};

// Both classes carry Q_OBJECT inside a .cpp, so the .moc include has to follow their definitions
// for Qt to find the test slots.
MOSS_GUI_TEST(TestChangePasswordPage, ui)
MOSS_GUI_TEST(TestChangePhonePage, ui)
#include "test_change_account_pages.moc"
