/*
 * Builds the password-reset form and runs its two network actions as coroutines: asking for an SMS
 * code and submitting the new password together with that code. Edits to the password fields
 * change conditions_ and checklistShown_, and redraw() then brings the checklist, the confirmation
 * field and the code button in line with the page's state. Problems found while asking for a code
 * appear as toasts, whereas submitting first marks the fields themselves through validateForm(). A
 * failed submit leaves the page open for another try.
 */
#include "ui/account/forgot_password_page.h"

#include "base/spawn.h"
#include "core/account/account_requests.h"
#include "core/ui/failure_text.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

const QString kForgotPasswordPageWhere = QStringLiteral("忘记密码页");
constexpr std::chrono::milliseconds kErrorToastLife = 3000ms;
const QString& kForgotPasswordPageNetworkFailure = kCheckNetworkFailures.network;

}  // namespace

// The fields, checklist and buttons start without a parent and get one when the layouts below take
// them in; countdown_ is no widget in a layout, so the page is its parent from the start.
ForgotPasswordPage::ForgotPasswordPage(const QString& initialPhone, QWidget* parent)
    : QWidget(parent),
      phone_(new SignInField({.label = QStringLiteral("手机号"),
                              .hint = QStringLiteral("请输入已注册的手机号"),
                              .maxLength = SignInRules::kPhoneLength,
                              .inputHints = Qt::ImhDialableCharactersOnly})),
      newPassword_(new SignInField(
          {.label = QStringLiteral("新密码"), .hint = QStringLiteral("请输入新密码"), .secret = true})),
      confirm_(new SignInField({.label = QStringLiteral("确认新密码"),
                                .hint = QStringLiteral("请再次输入新密码"),
                                .secret = true})),
      checklist_(new PasswordChecklistView()),
      codeButton_(makeCodeButton()),
      submitButton_(primaryButton(QStringLiteral("重置密码"))),
      countdown_(new CodeCountdown(this)) {
    setObjectName(QStringLiteral("forgotPasswordPage"));
    // Its backdrop spans the window; its column keeps its own width.
    setPageLaysOutOwnWidth(this);
    // Created here and not in the initializer list because it needs codeButton_ as its trailing
    // widget. Members are initialized in the order the class declares them, and code_ comes before
    // codeButton_ there, so the list would read a pointer not yet set.
    code_ = new SignInField({.label = QStringLiteral("验证码"),
                             .hint = QStringLiteral("请输入6位验证码"),
                             .maxLength = SignInRules::kCodeMaxLength,
                             .inputHints = Qt::ImhDigitsOnly,
                             .trailing = codeButton_});
    phone_->setObjectName(QStringLiteral("phoneField"));
    newPassword_->setObjectName(QStringLiteral("newPasswordField"));
    confirm_->setObjectName(QStringLiteral("confirmField"));
    code_->setObjectName(QStringLiteral("codeField"));
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setMinimumHeight(46);
    // The initial number exactly as the login form held it; the requests trim it.
    phone_->setText(initialPhone);

    // The look of the other sign-in pages: the gradient, a clear bar, one centred column.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new SignInBackdrop();
    outer->addWidget(backdrop);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new AppBar(QStringLiteral("忘记密码"));
    header->setProperty("transparent", true);
    layout->addWidget(header);

    auto* card = new Card();
    card->body()->setContentsMargins(18, 18, 18, 20);
    card->body()->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("重置密码"));
    heading->setObjectName(QStringLiteral("resetHeading"));
    auto* subtitle = new QLabel(QStringLiteral("通过短信验证码重新设置密码"));
    subtitle->setObjectName(QStringLiteral("resetSubtitle"));
    card->body()->addWidget(heading);
    card->body()->addWidget(subtitle);
    card->body()->addSpacing(4);
    card->body()->addWidget(phone_);
    card->body()->addWidget(newPassword_);
    // The checklist's room stays taken while it is hidden, so it never moves what is below.
    QSizePolicy keepRoom = checklist_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    checklist_->setSizePolicy(keepRoom);
    card->body()->addWidget(checklist_);
    card->body()->addWidget(confirm_);
    card->body()->addWidget(code_);
    card->body()->addSpacing(4);
    card->body()->addWidget(submitButton_);

    // The scroll column takes all the height left under the bar, and the stretch below the card
    // keeps the card at the top when the window is taller than the form.
    auto* scroll = new ScrollColumn();
    scroll->setObjectName(QStringLiteral("signInScroll"));
    scroll->column()->setContentsMargins(20, 8, 20, 24);
    scroll->column()->addWidget(card);
    scroll->column()->addStretch(1);
    layout->addWidget(scroll, 1);

    // Text and cursor changes of the new password show the checklist again; any change of the
    // confirmation hides it.
    connect(newPassword_->edit(), &QLineEdit::textChanged, this,
            &ForgotPasswordPage::updatePasswordConditions);
    // Typing usually fires both signals, so the slot can run twice for one key. It recomputes from
    // the current text, so the second run gives the same result.
    connect(newPassword_->edit(), &QLineEdit::cursorPositionChanged, this,
            &ForgotPasswordPage::updatePasswordConditions);
    // Only visibility changes here. conditions_ stays as it was, so hiding the checklist does not
    // disable the confirmation field being edited.
    const auto hideChecklist = [this] {
        checklistShown_ = false;
        redraw();
    };
    connect(confirm_->edit(), &QLineEdit::textChanged, this, hideChecklist);
    connect(confirm_->edit(), &QLineEdit::cursorPositionChanged, this, hideChecklist);
    connect(countdown_, &CodeCountdown::changed, this, &ForgotPasswordPage::redraw);
    connect(codeButton_, &QPushButton::clicked, this,
            [this] { spawn(sendVerificationCode(), kForgotPasswordPageWhere); });
    connect(submitButton_, &QPushButton::clicked, this,
            [this] { spawn(handleSubmit(), kForgotPasswordPageWhere); });
    // The connections above fire only on later changes, so this call sets the first state:
    // checklist hidden, code button text taken from the countdown.
    redraw();
}

// An empty text does not bring the checklist up, but it does not hide it either: clearing the
// field after typing leaves the list visible, now judged against the empty text.
void ForgotPasswordPage::updatePasswordConditions() {
    const QString text = newPassword_->text();
    conditions_ = PasswordChecklist::of(text);
    if (!text.isEmpty()) checklistShown_ = true;
    redraw();
}

void ForgotPasswordPage::buildPasswordStrength() {
    checklist_->setChecklist(conditions_);
    checklist_->setVisible(checklistShown_);
}

// The one place that turns state into widget state. It can be called at any time and as often as
// needed; code that changes conditions_, checklistShown_ or codeInFlight_ must call it afterwards,
// or the screen keeps showing the old state.
void ForgotPasswordPage::redraw() {
    buildPasswordStrength();
    // The confirmation keeps its text while it is disabled.
    confirm_->edit()->setEnabled(conditions_.allMet());
    codeButton_->setText(countdown_->buttonText());
    // Unlike the other sign-in pages, a running countdown does not disable the button.
    setEnabledKeepingFocus(codeButton_, !codeInFlight_, code_->edit());
}

void ForgotPasswordPage::startCodeCountdown() {
    countdown_->start();
}

void ForgotPasswordPage::showError(const QString& message) {
    showSignInToast(this, message, {.backgroundColor = SignInColors::kError, .duration = kErrorToastLife});
}

void ForgotPasswordPage::showSuccess(const QString& message) {
    showSignInToast(this, message,
                    {.backgroundColor = SignInColors::kSuccess, .duration = SignInTimings::messageLife});
}

// busy_ is what handleSubmit() tests, and the button shows the same state, so change both through
// this method.
void ForgotPasswordPage::setBusy(bool busy) {
    busy_ = busy;
    setSignInButtonBusy(submitButton_, busy);
}

// Trims before both tests, so a text of spaces alone gets the message for a missing number, and a
// valid number with spaces around it passes.
std::optional<QString> ForgotPasswordPage::validatePhone(const QString& text) {
    const QString phone = text.trimmed();
    if (phone.isEmpty()) return QStringLiteral("请输入手机号");
    if (!SignInRules::isPhoneNumber(phone)) return QStringLiteral("请输入正确的11位手机号");
    return std::nullopt;
}

std::optional<QString> ForgotPasswordPage::validatePassword(const QString& text) {
    return SignInRules::validatePassword(text, QStringLiteral("请输入新密码"));
}

// Compares the texts exactly, without trimming: "abc1" and "abc1 " do not match. It reads
// newPassword_, which is why it is not static like the two validators above.
std::optional<QString> ForgotPasswordPage::validateConfirmPassword(const QString& text) const {
    if (text.isEmpty()) return QStringLiteral("请确认新密码");
    if (text != newPassword_->text()) return QStringLiteral("两次密码不一致");
    return std::nullopt;
}

// Each setError() call stands to the left of "&& ok", so it runs even after an earlier field has
// failed and every field gets its own message. With a bad phone and a good password, the second
// line gives true && false, and ok stays false. Swapping the operands would skip the later fields.
bool ForgotPasswordPage::validateForm() {
    bool ok = phone_->setError(validatePhone(phone_->text()));
    ok = newPassword_->setError(validatePassword(newPassword_->text())) && ok;
    ok = confirm_->setError(validateConfirmPassword(confirm_->text())) && ok;
    ok = code_->setError(SignInRules::validateCode(code_->text())) && ok;
    if (!ok) focusFirstError({phone_, newPassword_, confirm_, code_});
    return ok;
}

// The phone is taken by value because a coroutine copies its parameters into its frame; a
// reference could dangle once the caller's argument is gone during the wait.
QCoro::Task<ForgotPasswordPage::PhoneCheck> ForgotPasswordPage::checkPhoneRegistered(QString phone) {
    const PhoneRegistrationCheck check = co_await checkPhoneRegistration(phone);
    // A check that got no readable answer says nothing about the number: telling a registered
    // user to register would be wrong, so it is reported as the failure it is.
    if (!check.status.answered()) co_return PhoneCheck::unreachable;
    // Any readable answer that does not confirm the registration counts as notRegistered.
    co_return confirmedRegistered(check) ? PhoneCheck::registered : PhoneCheck::notRegistered;
}

// Checks run in a fixed order: number format, registration, password rule, matching confirmation.
// The code is requested only when all four pass, and the first failure ends the run with one
// toast.
QCoro::Task<> ForgotPasswordPage::sendVerificationCode() {
    // Read once before the waits, so the number that was checked is also the one that gets the
    // code, even if the field is edited meanwhile.
    const QString phone = phone_->text().trimmed();
    if (!SignInRules::isPhoneNumber(phone)) {
        showError(QStringLiteral("请输入正确的11位手机号"));
        co_return;
    }
    // Created before the first wait and used for both waits below, because the lines after each of
    // them touch the page's members.
    const PageGuard page = guardPage(this);
    switch (co_await page(checkPhoneRegistered(phone))) {
        case PhoneCheck::registered:
            break;
        case PhoneCheck::notRegistered:
            showError(QStringLiteral("该手机号尚未注册，请先注册账号"));
            co_return;
        case PhoneCheck::unreachable:
            showError(kForgotPasswordPageNetworkFailure);
            co_return;
    }
    // The passwords are read after the registration answer, so these checks see what the fields
    // hold at that moment.
    if (const auto message = validatePassword(newPassword_->text())) {
        showError(*message);
        co_return;
    }
    if (newPassword_->text() != confirm_->text()) {
        showError(QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }

    // The flag alone does not change the button; redraw() disables it. All three outcomes below
    // reach the matching reset at the end, so none of them may return early.
    codeInFlight_ = true;
    redraw();
    const ServiceStatus reply =
        co_await page(requestVerificationCode(QStringLiteral("/reset_password"), phone));
    // Three outcomes: success starts the countdown, an answered refusal shows the message for its
    // code, and no readable answer shows the network text.
    if (reply.isOk()) {
        startCodeCountdown();
        showSuccess(SignInRules::codeSentMessage(phone));
    } else if (reply.answered()) {
        showError(SignInRules::messageForCode(reply.code));
    } else {
        showError(kForgotPasswordPageNetworkFailure);
    }
    codeInFlight_ = false;
    redraw();
}

// busy_ is tested first, so a click during a pending submit does not run the validation again or
// move the focus.
QCoro::Task<> ForgotPasswordPage::handleSubmit() {
    if (busy_ || !validateForm()) co_return;
    const QString code = code_->text().trimmed();
    if (code.isEmpty()) {
        showError(QStringLiteral("请输入验证码"));
        code_->edit()->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // The phone and the code are sent trimmed, while both passwords go out exactly as typed, as
    // the validators compared them.
    const QString phone = phone_->text().trimmed();
    setBusy(true);
    const PageGuard page = guardPage(this);

    const ServiceStatus reply =
        co_await page(requestPasswordChange(phone, newPassword_->text(), confirm_->text(), code));
    // busy_ stays set on success, so a further click while the page is closing ends at the first
    // line of this method.
    if (reply.isOk()) {
        if (Navigator* navigator = Navigator::of(this)) navigator->popPage(this, phone);
        co_return;
    }
    // Clearing the busy state comes after the failure message and lets the user correct the
    // fields, which keep their contents, and submit again.
    showError(reply.answered() ? SignInRules::messageForCode(reply.code) : kForgotPasswordPageNetworkFailure);
    setBusy(false);
}
