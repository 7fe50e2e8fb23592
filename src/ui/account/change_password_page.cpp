/*
 * Builds the password form and keeps its controls in step with what is typed. Each edit ends in
 * redraw, which derives the enabled and visible states from conditions_, the match of the two
 * passwords, countdown_ and codeInFlight_. This leads the user through an order: a new password
 * that meets the conditions, its confirmation, a code, and then the submit. sendVerificationCode
 * and handleChangePassword are the two coroutines behind the buttons, guarded by codeInFlight_ and
 * busy_, and both report failures as toasts.
 */
#include "ui/account/change_password_page.h"

#include "base/spawn.h"
#include "core/account/account_requests.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// An error stays a second longer than a success message.
constexpr std::chrono::milliseconds kErrorLife = 3000ms;
constexpr std::chrono::milliseconds kSuccessLife = 2000ms;
// Shared by redraw, which enables the submit button, and handleChangePassword, which checks again;
// the two must agree on the length.
constexpr int kCodeLength = 6;
const QString kChangePasswordPageNetworkFailure = QStringLiteral("网络连接失败，请检查网络状态");

}  // namespace

// Creates the fields, stacks them in one card and connects them. code_ is built in the body
// because its trailing widget holds codeButton_ and codeSpinner_, which are declared after it and
// would still be unset in an initializer.
ChangePasswordPage::ChangePasswordPage(const QString& phone, QWidget* parent)
    : QWidget(parent),
      phone_(phone),
      newPassword_(new SignInField(
          {.label = QStringLiteral("新密码"), .hint = QStringLiteral("请输入新密码"), .secret = true})),
      unmet_(new UnmetPasswordConditions()),
      confirm_(new SignInField({.label = QStringLiteral("确认新密码"),
                                .hint = QStringLiteral("请再次输入新密码"),
                                .secret = true})),
      codeButton_(makeCodeButton()),
      codeSpinner_(new Spinner(nullptr, Spinner::Tone::accent, 18)),
      submitButton_(primaryButton(QStringLiteral("确认修改"))),
      countdown_(new CodeCountdown(this)) {
    setObjectName(QStringLiteral("changePasswordPage"));
    // Holds the code button and the spinner in the same place; redraw swaps them according to
    // codeInFlight_.
    auto* trailing = new QWidget();
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->addWidget(codeButton_);
    trailingLayout->addWidget(codeSpinner_, 0, Qt::AlignCenter);
    codeSpinner_->setObjectName(QStringLiteral("codeSpinner"));
    codeSpinner_->hide();
    code_ = new SignInField({.label = QStringLiteral("验证码"),
                             .hint = QStringLiteral("请输入6位验证码"),
                             .inputHints = Qt::ImhDigitsOnly,
                             .trailing = trailing});
    newPassword_->setObjectName(QStringLiteral("newPasswordField"));
    confirm_->setObjectName(QStringLiteral("confirmField"));
    code_->setObjectName(QStringLiteral("codeField"));
    unmet_->setObjectName(QStringLiteral("unmetConditions"));
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setMinimumHeight(46);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("修改密码")));
    auto* card = new Card();
    card->body()->setContentsMargins(18, 18, 18, 20);
    card->body()->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("修改密码"));
    heading->setObjectName(QStringLiteral("resetHeading"));
    auto* subtitle = new QLabel(QStringLiteral("请验证身份后设置新密码"));
    subtitle->setObjectName(QStringLiteral("resetSubtitle"));
    card->body()->addWidget(heading);
    card->body()->addWidget(subtitle);
    card->body()->addSpacing(4);
    card->body()->addWidget(newPassword_);
    card->body()->addWidget(unmet_);
    card->body()->addWidget(confirm_);
    card->body()->addWidget(code_);
    card->body()->addSpacing(4);
    card->body()->addWidget(submitButton_);
    auto* scroll = new ScrollColumn();
    scroll->setObjectName(QStringLiteral("changePasswordScroll"));
    scroll->column()->setContentsMargins(20, 12, 20, 24);
    scroll->column()->addWidget(card);
    scroll->column()->addStretch(1);
    outer->addWidget(scroll, 1);

    connect(newPassword_->edit(), &QLineEdit::textChanged, this,
            &ChangePasswordPage::updatePasswordConditions);
    // The confirmation checks itself as the user types, while it can be typed in.
    connect(confirm_, &SignInField::textChanged, this, [this] {
        // Passing no error clears an earlier one. That is the case while the new password falls
        // short, including when updatePasswordConditions empties this field itself.
        confirm_->setError(conditions_.allMet() ? validateConfirm() : std::nullopt);
        redraw();
    });
    connect(code_->edit(), &QLineEdit::textChanged, this, &ChangePasswordPage::redraw);
    connect(countdown_, &CodeCountdown::changed, this, &ChangePasswordPage::redraw);
    connect(codeButton_, &QPushButton::clicked, this, [this] { spawn(sendVerificationCode(), this, [] {}); });
    connect(submitButton_, &QPushButton::clicked, this,
            [this] { spawn(handleChangePassword(), this, [] {}); });
    // Without this first call the buttons and the confirmation would stay enabled on an empty
    // form.
    redraw();
}

// Runs on each change of the new password and brings the confirmation into line with it, since a
// confirmation that matched a moment ago may no longer do so.
void ChangePasswordPage::updatePasswordConditions() {
    const QString text = newPassword_->text();
    // Must be updated before the confirmation is cleared below: clear() emits textChanged at once,
    // and that handler reads conditions_.
    conditions_ = PasswordChecklist::of(text);
    // With the new password gone there is nothing to confirm: the confirmation empties with it.
    if (text.isEmpty() && !confirm_->text().isEmpty()) confirm_->edit()->clear();
    // A disabled confirmation says nothing; it checks itself again once the new password meets
    // every condition.
    if (!conditions_.allMet())
        confirm_->setError(std::nullopt);
    else if (!confirm_->text().isEmpty())
        confirm_->setError(validateConfirm());
    redraw();
}

// An empty confirmation is no match, even against an empty new password.
bool ChangePasswordPage::isPasswordMatch() const {
    return !confirm_->text().isEmpty() && confirm_->text() == newPassword_->text();
}

// Compares the texts exactly, with case and blanks as typed. Emptiness is tested first, so an
// empty field asks for input instead of reporting a mismatch.
std::optional<QString> ChangePasswordPage::validateConfirm() const {
    if (confirm_->text().isEmpty()) return QStringLiteral("请确认新密码");
    if (confirm_->text() != newPassword_->text()) return QStringLiteral("两次输入的新密码不一致");
    return std::nullopt;
}

void ChangePasswordPage::redraw() {
    // Shown only while it lists something: once all five conditions hold it takes no room.
    unmet_->setPassword(newPassword_->text());
    // Both password fields must be in order before a code can be requested, so no message is spent
    // on a form that could not be submitted yet.
    const bool ready = conditions_.allMet() && isPasswordMatch();
    confirm_->edit()->setEnabled(conditions_.allMet());
    codeButton_->setText(countdown_->buttonText());
    codeButton_->setVisible(!codeInFlight_);
    codeSpinner_->setVisible(codeInFlight_);
    // Needs three things: no request under way, a countdown that has run out, and `ready`. Qt
    // takes the focus off a widget that is disabled while holding it, which is why the helper is
    // also given the code edit.
    setEnabledKeepingFocus(codeButton_, !codeInFlight_ && countdown_->remaining() <= 0 && ready,
                           code_->edit());
    // While a change is being submitted the button belongs to setSignInButtonBusy. The countdown
    // still calls redraw in that time and would otherwise enable the button in mid-request. The
    // code is measured trimmed: " 123456 " counts as 6 characters and passes, "12345" does not.
    if (!busy_)
        setEnabledKeepingFocus(submitButton_, ready && code_->text().trimmed().size() == kCodeLength,
                               code_->edit());
}

void ChangePasswordPage::startCodeCountdown() {
    countdown_->start();
}

// Drops the toasts already there, so the new message replaces them instead of joining them. A page
// that is not shown stays silent.
void ChangePasswordPage::showError(const QString& message) {
    if (!Navigator::isShown(this)) return;
    if (AppToastHost* host = AppToastHost::existing(this)) host->clear();
    showSignInToast(this, message, {.backgroundColor = SignInColors::kError, .duration = kErrorLife});
}

void ChangePasswordPage::showSuccess(const QString& message) {
    if (!Navigator::isShown(this)) return;
    if (AppToastHost* host = AppToastHost::existing(this)) host->clear();
    showSignInToast(this, message, {.backgroundColor = SignInColors::kSuccess, .duration = kSuccessLife});
}

// Sends the code to phone_, the number the page was opened with. The flag is set before the wait,
// and redraw then hides the button behind the spinner.
QCoro::Task<> ChangePasswordPage::sendVerificationCode() {
    if (phone_.isEmpty()) {
        showError(QStringLiteral("手机号不能为空"));
        co_return;
    }
    codeInFlight_ = true;
    redraw();
    const PageGuard page = guardPage(this);
    const ServiceStatus reply = co_await page(requestVerificationCode(QString(), phone_));
    // The countdown starts on success alone, so after a failure the button is usable again once
    // the flag is cleared. An unreadable reply has its own text, as the network did deliver
    // something.
    if (reply.isOk()) {
        startCodeCountdown();
        showSuccess(SignInRules::codeSentMessage(phone_));
    } else if (reply.answered()) {
        showError(SignInRules::messageForCode(reply.code));
    } else if (reply.isUnreadable()) {
        showError(QStringLiteral("发送验证码失败，请稍后重试"));
    } else {
        showError(kChangePasswordPageNetworkFailure);
    }
    codeInFlight_ = false;
    redraw();
}

// Repeats the checks behind the enabled button and marks the fields, then sends the change. busy_
// turns away a second run.
QCoro::Task<> ChangePasswordPage::handleChangePassword() {
    if (busy_) co_return;
    bool ok = newPassword_->setError(
        SignInRules::validatePassword(newPassword_->text(), QStringLiteral("请输入新密码")));
    // `ok` comes last in the && so that each field is checked and marked in one pass, not just the
    // first one that fails.
    ok = confirm_->setError(validateConfirm()) && ok;
    // Trimmed once and used for both the check and the request, so blanks around a pasted code do
    // no harm. The passwords are sent as typed.
    const QString code = code_->text().trimmed();
    // Stays empty for a code of the right length, and setError then clears an older message.
    std::optional<QString> codeRule;
    if (code.isEmpty()) {
        codeRule = QStringLiteral("请输入验证码");
    } else if (code.size() != kCodeLength) {
        codeRule = QStringLiteral("验证码为6位数字");
    }
    ok = code_->setError(codeRule) && ok;
    if (!ok) co_return;

    busy_ = true;
    setSignInButtonBusy(submitButton_, true);
    const PageGuard page = guardPage(this);
    const ServiceStatus reply =
        co_await page(requestPasswordChange(phone_, newPassword_->text(), confirm_->text(), code));
    if (reply.isOk()) {
        // Closing with true tells the opener that the password was changed. The page stays busy,
        // as it is on its way out.
        if (Navigator* navigator = Navigator::of(this)) navigator->popPage(this, true);
        co_return;
    }
    if (reply.answered()) {
        showError(SignInRules::messageForCode(reply.code));
    } else if (reply.isUnreadable()) {
        showError(QStringLiteral("服务暂时不可用，请稍后重试"));
    } else {
        showError(kChangePasswordPageNetworkFailure);
    }
    // busy_ has to be false before redraw runs, or redraw would skip the submit button and not
    // judge it by the fields again.
    busy_ = false;
    setSignInButtonBusy(submitButton_, false);
    redraw();
}
