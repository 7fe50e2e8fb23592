/*
 * Collects the details for a new account and sends the registration. Two gates stand before the
 * request: redraw() enables the button only when canRegister() finds both documents read, the
 * circle ticked and an age group chosen, and validateForm() checks the four text fields on the
 * click. Handlers change one piece of state and then call redraw(), which derives the buttons,
 * marks and hint from it. Asking for a verification code runs separately, held back by
 * codeInFlight_ and the countdown, while busy_ guards the registration itself. On success the page
 * closes with the phone number as its result.
 */
#include "ui/account/register_page.h"

#include "base/spawn.h"
#include "base/ticker.h"
#include "core/account/account_requests.h"
#include "core/account/sign_in_rules.h"
#include "core/foundation/net/api_config.h"
#include "core/ui/failure_text.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kRegisterPageWhere = QStringLiteral("注册页");

// One age group: a check mark or an empty circle, the group and its second line, in a box whose
// border lights up when chosen.
QPushButton* ageOption(const QString& objectName, const QString& title, const QString& detail) {
    auto* button = new QPushButton();
    button->setObjectName(objectName);
    button->setProperty("ageOption", true);
    // A click flips the checked state before clicked is emitted, so redraw() sets both options
    // again from ageGroup_. Clicking the chosen group a second time thus leaves it chosen, and no
    // automatic exclusivity is needed.
    button->setCheckable(true);
    button->setAutoExclusive(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(58);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    auto* mark = new QLabel();
    mark->setObjectName(QStringLiteral("ageMark"));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("ageTitle"));
    auto* detailLabel = new QLabel(detail);
    detailLabel->setObjectName(QStringLiteral("ageDetail"));
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    // The labels lie on top of the button and would otherwise receive the mouse events meant for
    // it.
    for (QLabel* label : {mark, titleLabel, detailLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark);
    row->addLayout(texts, 1);
    return button;
}

// `option` must come from ageOption(): the mark is looked up by its object name and used without a
// null check.
void showAgeChoice(QPushButton* option, bool chosen) {
    option->setChecked(chosen);
    auto* mark = option->findChild<QLabel*>(QStringLiteral("ageMark"));
    mark->setPixmap(signInIcon(chosen ? SignInIcon::checkFilled : SignInIcon::circleEmpty,
                               chosen ? AppColors::kPrimary : AppColors::kDisabledGrey, 20)
                        .pixmap(20, 20));
}

QPushButton* registerPageLinkButton(const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setProperty("link", true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

}  // namespace

RegisterPage::RegisterPage(QWidget* parent)
    : QWidget(parent),
      phone_(new SignInField({.hint = QStringLiteral("请输入手机号"),
                              .maxLength = SignInRules::kPhoneLength,
                              .showCounter = true,
                              .inputHints = Qt::ImhDialableCharactersOnly})),
      password_(new SignInField({.hint = QStringLiteral("请设置密码"), .secret = true})),
      confirm_(new SignInField({.hint = QStringLiteral("请再次输入密码"), .secret = true})),
      unmet_(new UnmetPasswordConditions()),
      mismatch_(signInIssueLine(QStringLiteral("密码不一致"))),
      codeButton_(makeCodeButton()),
      countdown_(new CodeCountdown(this)),
      adultOption_(ageOption(QStringLiteral("ageAdult"), QStringLiteral("已满14周岁"),
                             QStringLiteral("正常使用全部功能"))),
      childOption_(ageOption(QStringLiteral("ageChild"), QStringLiteral("未满14周岁"),
                             QStringLiteral("需取得监护人同意"))),
      registerButton_(primaryButton(QStringLiteral("注  册"))),
      agreeCircle_(new QToolButton()),
      hint_(new QLabel()),
      errorBanner_(new BottomBanner(this, BottomBanner::Kind::error, SignInTimings::messageLife,
                                    &TickerFactory::instance())),
      successBanner_(new BottomBanner(this, BottomBanner::Kind::success, SignInTimings::messageLife,
                                      &TickerFactory::instance())) {
    setObjectName(QStringLiteral("registerPage"));
    // Its backdrop spans the window; its column keeps its own width.
    setPageLaysOutOwnWidth(this);
    // Created here because it takes codeButton_ as its trailing widget, so that button has to
    // exist first.
    code_ = new SignInField({.hint = QStringLiteral("验证码"),
                             .maxLength = SignInRules::kCodeMaxLength,
                             .inputHints = Qt::ImhDigitsOnly,
                             .trailing = codeButton_});
    phone_->setObjectName(QStringLiteral("phoneField"));
    password_->setObjectName(QStringLiteral("passwordField"));
    confirm_->setObjectName(QStringLiteral("confirmField"));
    code_->setObjectName(QStringLiteral("codeField"));
    mismatch_->setObjectName(QStringLiteral("mismatchLine"));
    // Room only for what is shown: hidden while the two passwords match or the confirmation is
    // empty, the line takes none.
    registerButton_->setObjectName(QStringLiteral("registerButton"));
    hint_->setObjectName(QStringLiteral("registerHint"));

    auto* backdrop = new SignInBackdrop();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(backdrop);
    auto* column = new QVBoxLayout(backdrop);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new AppBar(QStringLiteral("注册账号"));
    header->setProperty("transparent", true);
    column->addWidget(header);

    auto* scroll = new ScrollColumn();
    scroll->setObjectName(QStringLiteral("signInScroll"));
    QVBoxLayout* body = scroll->column();
    body->setContentsMargins(20, 8, 20, 24);
    body->setSpacing(14);
    body->addWidget(buildCard());
    body->addWidget(buildAgreementRow());
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setTextFormat(Qt::PlainText);
    body->addWidget(hint_);
    body->addStretch(1);
    column->addWidget(scroll, 1);

    // The phone and code fields are not connected: nothing redraw() shows depends on their text.
    // The two passwords are, for the unmet conditions and the mismatch line.
    connect(password_, &SignInField::textChanged, this, &RegisterPage::redraw);
    connect(confirm_, &SignInField::textChanged, this, &RegisterPage::redraw);
    connect(countdown_, &CodeCountdown::changed, this, &RegisterPage::redraw);
    connect(codeButton_, &QPushButton::clicked, this,
            [this] { spawn(sendVerificationCode(), kRegisterPageWhere); });
    connect(registerButton_, &QPushButton::clicked, this,
            [this] { spawn(handleRegister(), kRegisterPageWhere); });
    connect(adultOption_, &QPushButton::clicked, this, [this] { chooseAgeGroup(QStringLiteral("adult")); });
    connect(childOption_, &QPushButton::clicked, this, [this] { chooseAgeGroup(QStringLiteral("child")); });
    connect(agreeCircle_, &QToolButton::clicked, this, &RegisterPage::toggleAgree);
    redraw();
}

QWidget* RegisterPage::buildCard() {
    auto* card = new Card();
    card->body()->setContentsMargins(18, 18, 18, 18);
    card->body()->setSpacing(12);
    card->body()->addWidget(phone_);
    card->body()->addWidget(password_);
    card->body()->addWidget(unmet_);
    card->body()->addWidget(confirm_);
    card->body()->addWidget(mismatch_);
    card->body()->addWidget(code_);
    auto* ageLabel = new QLabel(QStringLiteral("年龄段"));
    ageLabel->setObjectName(QStringLiteral("ageLabel"));
    card->body()->addSpacing(2);
    card->body()->addWidget(ageLabel);
    card->body()->addWidget(adultOption_);
    card->body()->addWidget(childOption_);
    card->body()->addSpacing(6);
    card->body()->addWidget(registerButton_);
    registerButton_->setMinimumHeight(46);
    return card;
}

QWidget* RegisterPage::buildAgreementRow() {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("agreementRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    agreeCircle_->setObjectName(QStringLiteral("agreeCircle"));
    agreeCircle_->setAutoRaise(true);
    agreeCircle_->setCursor(Qt::PointingHandCursor);
    agreeCircle_->setIconSize(QSize(20, 20));
    agreeCircle_->setToolTip(QStringLiteral("同意《服务协议》和《隐私政策》"));
    auto* agreement = registerPageLinkButton(QStringLiteral("agreementLink"), QStringLiteral("《服务协议》"));
    auto* privacy = registerPageLinkButton(QStringLiteral("privacyLink"), QStringLiteral("《隐私政策》"));
    connect(agreement, &QPushButton::clicked, this, &RegisterPage::openAgreement);
    connect(privacy, &QPushButton::clicked, this, &RegisterPage::openPrivacyPolicy);
    auto* lead = new QLabel(QStringLiteral("注册即表示同意"));
    auto* joiner = new QLabel(QStringLiteral("和"));
    for (QLabel* label : {lead, joiner}) label->setObjectName(QStringLiteral("agreementText"));
    layout->addStretch(1);
    layout->addWidget(agreeCircle_);
    layout->addSpacing(4);
    layout->addWidget(lead);
    layout->addWidget(agreement);
    layout->addWidget(joiner);
    layout->addWidget(privacy);
    layout->addStretch(1);
    return row;
}

// The text fields are left out on purpose of this test: an empty phone number does not disable the
// button, it gets its message from validateForm() after the click.
bool RegisterPage::canRegister() const {
    return agreementRead_ && privacyRead_ && agreed_ && ageGroup_.has_value();
}

// Derives the changeable parts of the page from the current state and can be called at any time,
// in any number. It changes none of the flags it reads, so a handler sets its flag first and calls
// this afterwards.
void RegisterPage::redraw() {
    codeButton_->setText(countdown_->buttonText());
    setEnabledKeepingFocus(codeButton_, countdown_->remaining() < 1, code_->edit());
    unmet_->setPassword(password_->text());
    // With the password "abc", an empty confirmation shows no line, "ab" shows it and "abc" hides
    // it again.
    mismatch_->setVisible(!confirm_->text().isEmpty() && confirm_->text() != password_->text());
    agreeCircle_->setIcon(signInIcon(agreed_ ? SignInIcon::checkFilled : SignInIcon::circleEmpty,
                                     agreed_ ? AppColors::kPrimary : AppColors::kHintGrey, 20));
    // An empty ageGroup_ equals neither text, so both options start unchosen.
    showAgeChoice(adultOption_, ageGroup_ == u"adult");
    showAgeChoice(childOption_, ageGroup_ == u"child");
    // During a request the button's state belongs to setSignInButtonBusy(), and a countdown tick
    // or an edit that lands here must not enable it again.
    if (!busy_) registerButton_->setEnabled(canRegister());

    // One missing step is named at a time, in the order the user can take them: reading comes
    // before the circle, because toggleAgree() refuses until both documents are read. When nothing
    // is missing the hint is hidden.
    QString hint;
    if (!agreementRead_ || !privacyRead_)
        hint = QStringLiteral("请阅读《服务协议》和《隐私政策》（完整阅读并停留15秒）");
    else if (!agreed_)
        hint = QStringLiteral("请勾选左侧圆圈同意《服务协议》与《隐私政策》");
    else if (!ageGroup_)
        hint = QStringLiteral("请选择年龄段（已满14周岁 / 未满14周岁需监护人同意）");
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());
}

// busy_ has to change before redraw() runs. When it is cleared, redraw() comes last and sets the
// button from canRegister() once more.
void RegisterPage::setBusy(bool busy) {
    busy_ = busy;
    setSignInButtonBusy(registerButton_, busy);
    redraw();
}

void RegisterPage::setErrorText(const QString& text) {
    if (Navigator::isShown(this)) errorBanner_->showMessage(text);
}

void RegisterPage::setSuccessText(const QString& text) {
    if (Navigator::isShown(this)) successBanner_->showMessage(text);
}

void RegisterPage::toggleAgree() {
    // Both flags are needed; with only one document read, the circle keeps its state and the toast
    // explains why.
    if (agreementRead_ && privacyRead_) {
        agreed_ = !agreed_;
        redraw();
        return;
    }
    showSignInToast(this, QStringLiteral("请先完整阅读《服务协议》和《隐私政策》"),
                    {.backgroundColor = SignInColors::kWarning,
                     .centered = true,
                     .duration = SignInTimings::messageLife});
}

// The result of the pushed page is ignored: reading is reported through the callback, so going
// back before it is called leaves agreementRead_ false. The callback belongs to another page and
// may be called after this one is gone, hence the QPointer in place of a captured `this`.
void RegisterPage::openAgreement() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    QPointer<RegisterPage> self(this);
    auto* page = new ServiceAgreementPage(
        [self] {
            if (!self || !Navigator::isShown(self)) return;
            self->agreementRead_ = true;
            self->redraw();
        },
        true);
    spawn(navigator->push(page), this, [](const QVariant&) {});
}

// Works like openAgreement() but sets its own flag, so reading one document does not count for the
// other.
void RegisterPage::openPrivacyPolicy() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    QPointer<RegisterPage> self(this);
    auto* page = new PrivacyPolicyPage(
        [self] {
            if (!self || !Navigator::isShown(self)) return;
            self->privacyRead_ = true;
            self->redraw();
        },
        true);
    spawn(navigator->push(page), this, [](const QVariant&) {});
}

// The value is kept as text: "adult" or "child" is what redraw() compares and what
// handleRegister() puts into the request.
void RegisterPage::chooseAgeGroup(const QString& value) {
    ageGroup_ = value;
    redraw();
}

// An empty confirmation is tested first to get its own message; otherwise it would be reported as
// a mismatch with any password that is not empty.
std::optional<QString> RegisterPage::validateConfirmPassword(const QString& text) const {
    if (text.isEmpty()) return QStringLiteral("请确认密码");
    if (text != password_->text()) return QStringLiteral("两次输入的密码不一致");
    return std::nullopt;
}

bool RegisterPage::validateForm() {
    // Every field shows its message, not only the first one that fails.
    bool ok = phone_->setError(SignInRules::validatePhone(phone_->text()));
    // setError() stands to the left of && so that it is called even when ok is already false; the
    // other way round, the first failure would skip the messages of the fields after it.
    ok = password_->setError(SignInRules::validatePassword(password_->text())) && ok;
    ok = confirm_->setError(validateConfirmPassword(confirm_->text())) && ok;
    ok = code_->setError(SignInRules::validateCode(code_->text())) && ok;
    // The list follows the order of the fields on the card.
    if (!ok) focusFirstError({phone_, password_, confirm_, code_});
    return ok;
}

// The number is copied once, so the registration check, the code request and the feedback all
// concern the same phone even if the field is edited during the waits.
QCoro::Task<> RegisterPage::sendVerificationCode() {
    const QString phone = phone_->text();
    if (!SignInRules::isPhoneNumber(phone)) {
        showSignInError(this, QStringLiteral("请先输入正确的手机号"));
        co_return;
    }
    // The countdown starts only after the registration check, so the button is still enabled while
    // that check runs; this flag drops a second click in the meantime.
    if (codeInFlight_) co_return;
    codeInFlight_ = true;
    const PageGuard page = guardPage(this);

    const PhoneRegistrationCheck check = co_await page(checkPhoneRegistration(phone));
    // Only a confirmed registration stops here; any other outcome of the check goes on to request
    // the code. The countdown has not started yet, so another number can be tried at once,
    // provided the flag is cleared.
    if (confirmedRegistered(check)) {
        codeInFlight_ = false;
        setErrorText(QStringLiteral("该手机号已被注册"));
        co_return;
    }

    // The wait runs from the moment the code is asked for, whatever the answer.
    countdown_->start();
    const ServiceStatus reply = co_await page(requestVerificationCode(QStringLiteral("/register"), phone));
    codeInFlight_ = false;
    const SendCodeFeedback feedback = sendCodeFeedback(reply, phone);
    // Success and refusal use the page's banners, the remaining kind the error display of
    // showSignInError().
    switch (feedback.kind) {
        case SendCodeFeedback::Kind::success:
            setSuccessText(feedback.text);
            break;
        case SendCodeFeedback::Kind::refusal:
            setErrorText(feedback.text);
            break;
        case SendCodeFeedback::Kind::errorToast:
            showSignInError(this, feedback.text);
            break;
    }
}

// busy_ is tested first, so a second call during a request does not touch the fields' messages.
// The agreements and the age group are not checked here: that rests on redraw() keeping the button
// disabled until canRegister() holds.
QCoro::Task<> RegisterPage::handleRegister() {
    if (busy_ || !validateForm()) co_return;
    setBusy(true);
    const PageGuard page = guardPage(this);

    const ServiceStatus reply = co_await page(requestRegistration({.phone = phone_->text(),
                                                                   .password = password_->text(),
                                                                   .code = code_->text(),
                                                                   .ageGroup = ageGroup_}));
    // Three outcomes are told apart: accepted, answered with another code, which is turned into a
    // message, and no answer at all, which is reported as a network failure.
    if (reply.isOk()) {
        setSuccessText(QStringLiteral("注册成功"));
        // The delay leaves the success banner visible before the page closes. With `this` as
        // context the timer does nothing once the page is destroyed, and the isShown() test covers
        // a page that was left in the meantime.
        QTimer::singleShot(SignInTimings::closeDelay, this, [this] {
            if (Navigator* navigator = Navigator::of(this); navigator && Navigator::isShown(this))
                navigator->popPage(this, phone_->text());
        });
    } else if (reply.answered()) {
        setErrorText(SignInRules::messageForCode(reply.code));
    } else {
        setErrorText(kCheckNetworkFailures.network);
    }
    setBusy(false);
}
