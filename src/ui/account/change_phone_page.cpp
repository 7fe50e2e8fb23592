/*
 * Builds the form that moves an account from oldPhone_ to a new number and runs its two requests.
 * sendVerificationCode first asks whether the new number is registered and then requests a code
 * for it; handleChangePhone validates the form, submits the change and on success lets closeWith
 * close the page after a delay. codeInFlight_ and busy_ guard the two coroutines separately.
 * redraw deals with the code button alone, so the submit button is not tied to the fields and the
 * checks happen on the click.
 */
#include "ui/account/change_phone_page.h"

#include "base/spawn.h"
#include "base/ticker.h"
#include "core/account/account_requests.h"
#include "core/account/sign_in_rules.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString kChangePhonePageNetworkFailure = QStringLiteral("网络连接失败，请检查网络状态");

// Accepts eleven ASCII digits and nothing around them; it does not judge whether such a number can
// exist. The expression is static, so it is built once.
bool isElevenDigits(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{11}$"));
    return digits.match(text).hasMatch();
}

bool isSixDigits(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{6}$"));
    return digits.match(text).hasMatch();
}

// A bold heading above a field: the fields of this page are created without a label of their own.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("fieldCaption"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

// Creates the fields, the box with the current number and the buttons, then connects them. code_
// is made in the body because it takes codeButton_ as its trailing widget, so the button has to
// exist first.
ChangePhonePage::ChangePhonePage(const QString& oldPhone, QWidget* parent)
    : QWidget(parent),
      oldPhone_(oldPhone),
      newPhone_(new SignInField({.hint = QStringLiteral("请输入新手机号"),
                                 .maxLength = SignInRules::kPhoneLength,
                                 .inputHints = Qt::ImhDialableCharactersOnly})),
      codeButton_(makeCodeButton()),
      submitButton_(primaryButton(QStringLiteral("确认换绑"))),
      countdown_(new CodeCountdown(this)) {
    setObjectName(QStringLiteral("changePhonePage"));
    code_ = new SignInField({.hint = QStringLiteral("请输入6位验证码"),
                             .maxLength = SignInRules::kCodeMaxLength,
                             .inputHints = Qt::ImhDigitsOnly,
                             .trailing = codeButton_});
    newPhone_->setObjectName(QStringLiteral("newPhoneField"));
    code_->setObjectName(QStringLiteral("codeField"));
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setMinimumHeight(46);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("换绑手机号")));
    auto* scroll = new ScrollColumn();
    scroll->setObjectName(QStringLiteral("changePhoneScroll"));
    scroll->column()->setContentsMargins(20, 16, 20, 24);
    scroll->column()->setSpacing(10);

    auto* info = new QFrame();
    info->setObjectName(QStringLiteral("currentPhoneBox"));
    auto* infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(14, 12, 14, 12);
    infoLayout->setSpacing(8);
    auto* mark = new QLabel();
    mark->setPixmap(material_icons::icon(u"info", AppColors::kTeal).pixmap(20, 20));
    infoLayout->addWidget(mark);
    auto* current = new QLabel(QStringLiteral("当前手机号：") + maskedPhone(oldPhone_));
    current->setObjectName(QStringLiteral("currentPhone"));
    // QLabel guesses the format by default; this keeps the number from being read as rich text.
    current->setTextFormat(Qt::PlainText);
    infoLayout->addWidget(current, 1);
    scroll->column()->addWidget(info);
    scroll->column()->addSpacing(8);
    scroll->column()->addWidget(caption(QStringLiteral("新手机号")));
    scroll->column()->addWidget(newPhone_);
    scroll->column()->addWidget(caption(QStringLiteral("验证码")));
    scroll->column()->addWidget(code_);
    scroll->column()->addSpacing(8);
    scroll->column()->addWidget(submitButton_);
    scroll->column()->addStretch(1);
    outer->addWidget(scroll, 1);

    connect(newPhone_->edit(), &QLineEdit::textChanged, this, &ChangePhonePage::redraw);
    connect(code_->edit(), &QLineEdit::textChanged, this, &ChangePhonePage::redraw);
    connect(countdown_, &CodeCountdown::changed, this, &ChangePhonePage::redraw);
    connect(codeButton_, &QPushButton::clicked, this, [this] { spawn(sendVerificationCode(), this, [] {}); });
    connect(submitButton_, &QPushButton::clicked, this, [this] { spawn(handleChangePhone(), this, [] {}); });
    redraw();
}

// Hides the fourth to seventh characters: "12345678901" becomes "123****8901". A text shorter than
// 11 is returned whole, as there would be too little left around the stars. Characters past the
// eleventh stay visible.
QString ChangePhonePage::maskedPhone(const QString& phone) {
    if (phone.size() < 11) return phone;
    return phone.left(3) + QStringLiteral("****") + phone.mid(7);
}

// Returns the first rule that the text breaks, or nothing when it is fine. The order gives the
// message its point: an empty text, a wrong length, a character that is no digit, and last the
// number already in use. Blanks count as characters here, since nothing is trimmed.
std::optional<QString> ChangePhonePage::validateNewPhone(const QString& text) const {
    if (text.isEmpty()) return QStringLiteral("请输入新手机号");
    if (text.size() != SignInRules::kPhoneLength) return QStringLiteral("手机号必须为11位数字");
    if (!isElevenDigits(text)) return QStringLiteral("手机号格式不正确");
    if (text == oldPhone_) return QStringLiteral("新手机号不能与旧手机号相同");
    return std::nullopt;
}

// Call it after each change of codeInFlight_; the countdown's changes arrive through its signal.
// The button is enabled when no request is under way and no seconds are left.
void ChangePhonePage::redraw() {
    codeButton_->setText(countdown_->buttonText());
    setEnabledKeepingFocus(codeButton_, !codeInFlight_ && countdown_->remaining() <= 0, code_->edit());
}

void ChangePhonePage::startCountdown() {
    countdown_->start();
}

// Works on a copy of the number taken at the click, so the registration check and the code request
// concern the same number even if the field is edited between them.
QCoro::Task<> ChangePhonePage::sendVerificationCode() {
    const QString phone = newPhone_->text();
    if (phone.size() != SignInRules::kPhoneLength || !isElevenDigits(phone)) {
        showSignInError(this, QStringLiteral("请先输入正确的新手机号"));
        co_return;
    }
    if (phone == oldPhone_) {
        showSignInError(this, QStringLiteral("新手机号不能与旧手机号相同"));
        co_return;
    }
    // Covers the registration check as well as the code request, which together form one run.
    if (codeInFlight_) co_return;
    codeInFlight_ = true;
    redraw();
    const PageGuard page = guardPage(this);
    const PhoneRegistrationCheck check = co_await page(checkPhoneRegistration(phone));
    // Stops only on a definite answer that the number is registered. When the check itself fails,
    // the code is requested all the same and the service has the last word.
    if (check.status.isOk() && confirmedRegistered(check)) {
        // Released before the early return; otherwise the button would stay disabled. The
        // countdown has not started yet, so another number can be tried at once.
        codeInFlight_ = false;
        redraw();
        showSignInError(this, QStringLiteral("该手机号已被注册，不能换绑到已注册的号码"));
        co_return;
    }
    // As on the login and registration pages, the countdown runs whatever the request brings.
    startCountdown();
    const ServiceStatus reply =
        co_await page(requestVerificationCode(QStringLiteral("/change_phone"), phone));
    if (reply.isOk()) {
        showSignInSuccess(this, QStringLiteral("验证码已发送到 ") + phone);
    } else if (reply.answered()) {
        showSignInError(this, SignInRules::messageForCode(reply.code));
    } else {
        showSignInError(this, kChangePhonePageNetworkFailure);
    }
    // Clears the flag for all three outcomes, though the button stays disabled until the countdown
    // started above runs out.
    codeInFlight_ = false;
    redraw();
}

// Validates, submits, and reports by toast. A bad phone is marked at its field and gets the focus;
// a bad code is reported by a toast alone.
QCoro::Task<> ChangePhonePage::handleChangePhone() {
    if (busy_) co_return;
    if (!newPhone_->setError(validateNewPhone(newPhone_->text()))) {
        newPhone_->edit()->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    const QString newPhone = newPhone_->text().trimmed();
    // Trimmed before the check, so " 123456" is accepted and sent as "123456".
    const QString code = code_->text().trimmed();
    if (!isSixDigits(code)) {
        showSignInError(this, QStringLiteral("请输入正确的6位验证码"));
        co_return;
    }
    // Set before the wait, so a second click during the request returns at the top.
    busy_ = true;
    setSignInButtonBusy(submitButton_, true);
    const PageGuard page = guardPage(this);
    const ServiceStatus reply = co_await page(requestPhoneChange(oldPhone_, newPhone, code));
    if (reply.isOk()) {
        showSignInSuccess(this, QStringLiteral("手机号更换成功"));
        // Returns immediately: it just starts a ticker, and the page closes later from the event
        // loop with the new number as its result.
        closeWith(newPhone);
    } else if (reply.answered()) {
        showSignInError(this, SignInRules::messageForCode(reply.code));
    } else {
        showSignInError(this, kChangePhonePageNetworkFailure);
    }
    busy_ = false;
    setSignInButtonBusy(submitButton_, false);
    redraw();
}

// Closes the page with `newPhone` after closeDelay, which leaves the success message on screen for
// a while first. The ticker is created on first use and kept for later calls.
void ChangePhonePage::closeWith(const QString& newPhone) {
    if (!closeTicker_) closeTicker_ = TickerFactory::instance().create(this);
    // Removes the handler of an earlier call. Without this a second call would leave two handlers
    // connected, the older one still holding the previous number.
    disconnect(closeTicker_, nullptr, this, nullptr);
    connect(closeTicker_, &Ticker::ticked, this, [this, newPhone] {
        // Stops ahead of the test below, so one start leads to one attempt to close, even when the
        // page is not shown and nothing is popped.
        closeTicker_->stop();
        if (!Navigator::isShown(this)) return;
        if (Navigator* navigator = Navigator::of(this)) navigator->popPage(this, newPhone);
    });
    closeTicker_->start(closeDelay);
}
