/*
 * Runs the phone sign-in screen, from building its widgets to handing over to the home screen.
 * Button presses start coroutines through spawn, and each wait on a request goes through a page
 * guard, apart from the session saves and the profile read. A sign-in goes from handleLogin, which
 * validates and locks the form, to runLogin, which talks to the service and returns an AfterLogin
 * value that decides between home, the deletion dialog and staying. The mode flag passwordMode_
 * decides which secret field is visible, checked and sent. Registration and password reset are
 * pushed pages that hand a phone number back to the form.
 */
#include "ui/account/login_page.h"

#include "base/app_settings.h"
#include "base/error_code.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/account/account_requests.h"
#include "core/account/sign_in_rules.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/security/password_hasher.h"
#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "core/ui/failure_text.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/pending_deletion_dialog.h"
#include "ui/account/register_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/home_pages.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shared by the code request and the code sign-in, so that both refuse an unknown number in the
// same words.
const QString kNotRegistered = QStringLiteral("该手机号尚未注册，请先注册");
// Prefix for a failed profile read after sign-in, which is logged and otherwise leaves the sign-in
// to go on.
const QString kLoginPageOptionalFailure = QStringLiteral("登录页可选操作失败（已忽略）：");
// Where the un-awaited work of this page logs what escaped it.
const QString kLoginPageWhere = QStringLiteral("登录页");

// The round badge above the title: a receipt on a green disc.
class LoginBadge : public QWidget {
public:
    explicit LoginBadge(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("loginBadge"));
        setFixedSize(80, 80);
    }

protected:
    // Paints from back to front, shadow, disc, sheet and text lines, because each shape covers
    // part of the one before. Everything is measured from the disc, so the fixed 80 by 80 size
    // gives a 72 by 72 disc centred on (40, 40).
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withAlpha(AppColors::kPrimary, 40));
        // The shadow is the full widget circle moved down by 2 without being resized, so it shows
        // as a faint rim around the disc and a little more below it.
        p.drawEllipse(QRectF(rect()).adjusted(0, 2, 0, 2));
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        fill.setColorAt(0, AppColors::kPrimaryLight);
        fill.setColorAt(1, AppColors::kPrimary);
        p.setBrush(fill);
        p.drawEllipse(disc);

        // The receipt: a sheet with a zigzag foot and three lines of text.
        const QPointF c = disc.center();
        const qreal w = 28, h = 34;
        // With the centre at (40, 40) the sheet spans x from 26 to 54 and y from 23 to 57.
        const qreal left = c.x() - w / 2, top = c.y() - h / 2, right = left + w, bottom = top + h;
        QPainterPath sheet;
        sheet.moveTo(left, top + 3);
        sheet.quadTo(left, top, left + 3, top);
        sheet.lineTo(right - 3, top);
        sheet.quadTo(right, top, right, top + 3);
        sheet.lineTo(right, bottom);
        const int teeth = 4;
        // Walks the foot from right to left, 28 / 4 = 7 pixels a tooth. The first tooth starts at
        // (54, 57), rises to (50.5, 53) and comes down at (47, 57); the fourth ends at x = 26, the
        // left edge, from where closeSubpath draws the left side. The width has to stay divided by
        // the tooth count for the two to meet.
        for (int i = 0; i < teeth; ++i) {
            const qreal x0 = right - (w / teeth) * i;
            sheet.lineTo(x0 - w / teeth / 2, bottom - 4);
            sheet.lineTo(x0 - w / teeth, bottom);
        }
        sheet.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(sheet);
        // Up to here there was no pen, which keeps the shapes free of outlines; strokes need one.
        p.setPen(QPen(AppColors::kPrimary, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(left + 6, top + 8), QPointF(right - 6, top + 8));
        p.drawLine(QPointF(left + 6, top + 14), QPointF(right - 6, top + 14));
        // Ends at x = 42 instead of 48, so it looks like the short last line of a text.
        p.drawLine(QPointF(left + 6, top + 20), QPointF(right - 12, top + 20));
    }
};

// The button has no parent yet; the layout it is added to gives it one. The dynamic property
// "link" is something a style sheet can select on, so its name is part of the look.
QPushButton* loginPageLinkButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("link", true);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The order matters: buildCard creates the fields and buttons that the calls at the end
// dereference without a null check, and updateCodeButton also reads countdown_. A new step that
// touches a field belongs after buildCard.
LoginPage::LoginPage(LoginManager& loginManager, const QString& phone, QWidget* parent)
    : QWidget(parent), loginManager_(loginManager) {
    setObjectName(QStringLiteral("loginPage"));
    // Its backdrop spans the window; its column keeps its own width.
    setPageLaysOutOwnWidth(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new SignInBackdrop();
    outer->addWidget(backdrop);
    auto* backdropLayout = new QVBoxLayout(backdrop);
    backdropLayout->setContentsMargins(0, 0, 0, 0);

    // The column fills the window and scrolls when the window is lower than the form.
    auto* scroll = new ScrollColumn();
    scroll->setObjectName(QStringLiteral("loginScroll"));
    backdropLayout->addWidget(scroll);

    QVBoxLayout* layout = scroll->column();
    layout->setContentsMargins(20, 32, 20, 16);
    layout->setSpacing(0);
    // Spare height is shared 2 to 3 between the space above the header and the space below the
    // card. With 100 pixels to spare, 40 go above and 60 below, which keeps the form a little
    // higher than the middle.
    layout->addStretch(2);
    layout->addWidget(buildHeader());
    layout->addSpacing(28);
    layout->addWidget(buildCard());
    layout->addStretch(3);
    layout->addSpacing(24);
    layout->addWidget(buildFooter());

    banner_ = new BottomBanner(this, BottomBanner::Kind::error, SignInTimings::messageLife);
    countdown_ = new CodeCountdown(this);
    connect(countdown_, &CodeCountdown::changed, this, &LoginPage::updateCodeButton);

    if (!phone.isEmpty()) phoneField_->setText(phone);
    // These two calls give the mode and code buttons their first texts, as both are created blank.
    applyMode();
    updateCodeButton();
}

// Widgets in the build methods are created without a parent; adding them to a layout passes them
// to the widget that owns the layout, and the returned widget goes to the page's column in the
// same way.
QWidget* LoginPage::buildHeader() {
    auto* header = new QWidget();
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new LoginBadge(), 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    auto* title = new QLabel(QStringLiteral("青禾簿"));
    title->setObjectName(QStringLiteral("loginTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(28);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("轻松记账，一目了然"));
    subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    return header;
}

// Fills the field and button members as it goes. Both secret fields are always created and
// applyMode shows one of them, so switching modes never rebuilds the card.
QWidget* LoginPage::buildCard() {
    auto* card = new Card();
    card->setObjectName(QStringLiteral("card"));
    QVBoxLayout* body = card->body();
    body->setContentsMargins(22, 24, 22, 22);
    body->setSpacing(6);

    phoneField_ = new SignInField({.hint = QStringLiteral("请输入手机号"),
                                   .maxLength = SignInRules::kPhoneLength,
                                   .showCounter = true,
                                   .inputHints = Qt::ImhDialableCharactersOnly});
    phoneField_->setObjectName(QStringLiteral("loginPhone"));
    body->addWidget(phoneField_);

    passwordField_ = new SignInField({.hint = QStringLiteral("请输入密码"), .secret = true});
    passwordField_->setObjectName(QStringLiteral("loginPassword"));
    body->addWidget(passwordField_);

    // Created ahead of the code field because it is handed to that field as its trailing widget.
    codeButton_ = new QPushButton();
    codeButton_->setObjectName(QStringLiteral("codeButton"));
    codeField_ = new SignInField({.hint = QStringLiteral("验证码"),
                                  .maxLength = SignInRules::kCodeMaxLength,
                                  .inputHints = Qt::ImhDigitsOnly,
                                  .trailing = codeButton_});
    codeField_->setObjectName(QStringLiteral("loginCode"));
    body->addWidget(codeField_);

    auto* links = new QHBoxLayout();
    links->setContentsMargins(0, 0, 0, 0);
    forgotButton_ = loginPageLinkButton(QStringLiteral("忘记密码？"), QStringLiteral("loginForgot"));
    modeButton_ = loginPageLinkButton(QString(), QStringLiteral("loginModeSwitch"));
    links->addWidget(forgotButton_);
    links->addStretch(1);
    links->addWidget(modeButton_);
    body->addLayout(links);
    body->addSpacing(10);

    loginButton_ = primaryButton(QStringLiteral("登  录"));
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setMinimumHeight(44);
    body->addWidget(loginButton_);

    // A clicked slot cannot wait for a coroutine, so the tasks are spawned, with the page's name
    // for the log. Whatever stops a second press has to sit in the coroutine itself, as
    // codeRequestInFlight_ and busy_ do.
    connect(codeButton_, &QPushButton::clicked, this,
            [this] { spawn(sendVerificationCode(), kLoginPageWhere); });
    connect(forgotButton_, &QPushButton::clicked, this,
            [this] { spawn(handleForgotPassword(), kLoginPageWhere); });
    connect(modeButton_, &QPushButton::clicked, this, &LoginPage::toggleAuthMode);
    connect(loginButton_, &QPushButton::clicked, this, [this] { spawn(handleLogin(), kLoginPageWhere); });
    // Enter in the last field signs in, as the button would.
    for (SignInField* field : {phoneField_, passwordField_, codeField_})
        connect(field->edit(), &QLineEdit::returnPressed, loginButton_, [this] {
            // All three fields are connected, so Enter in the phone field submits as well and an
            // incomplete form gets its field errors. Going through click() keeps a single path
            // into handleLogin.
            if (loginButton_->isEnabled()) loginButton_->click();
        });
    return card;
}

QWidget* LoginPage::buildFooter() {
    auto* footer = new QWidget();
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto* question = new QLabel(QStringLiteral("还没有账号？"));
    question->setObjectName(QStringLiteral("loginFooterText"));
    layout->addWidget(question);
    auto* registration = loginPageLinkButton(QStringLiteral("立即注册"), QStringLiteral("loginRegister"));
    connect(registration, &QPushButton::clicked, this,
            [this] { spawn(openRegistration(), kLoginPageWhere); });
    layout->addWidget(registration);
    layout->addStretch(1);
    return footer;
}

// Qt sends a show event each time the page becomes visible again, for example after a pushed page
// closes. The flag limits the deletion check to the first one.
void LoginPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (entryChecked_) return;
    entryChecked_ = true;
    // After the first frame, so that the dialog opens over a drawn page.
    QTimer::singleShot(0, this, [this] { spawn(checkPendingDeletionOnEntry(), kLoginPageWhere); });
}

// Empties both secret fields so that a half-typed password or code does not wait unseen in the
// hidden one. The phone number stays, since both modes use it.
void LoginPage::toggleAuthMode() {
    passwordMode_ = !passwordMode_;
    passwordField_->setText(QString());
    codeField_->setText(QString());
    applyMode();
}

// Derives everything that depends on the mode from passwordMode_, so a change of the flag must be
// followed by this call. The switch button names the mode it leads to, not the current one.
void LoginPage::applyMode() {
    passwordField_->setVisible(passwordMode_);
    codeField_->setVisible(!passwordMode_);
    forgotButton_->setVisible(passwordMode_);
    modeButton_->setText(passwordMode_ ? QStringLiteral("使用验证码登录") : QStringLiteral("使用密码登录"));
}

// Runs on every change of the countdown. The button works again when less than one second remains:
// at 1 it is still disabled, at 0 it is enabled. The code edit is passed along for the focus,
// which a widget loses when it is disabled.
void LoginPage::updateCodeButton() {
    codeButton_->setText(countdown_->buttonText());
    setEnabledKeepingFocus(codeButton_, countdown_->remaining() < 1, codeField_->edit());
}

// Keeps the flag and the button in step: handleLogin tests the flag, the user sees the button.
void LoginPage::setBusy(bool busy) {
    busy_ = busy;
    setSignInButtonBusy(loginButton_, busy);
}

// Called after waits, when another page may be on top or this one may have left the stack; the
// message is then dropped.
void LoginPage::setErrorText(const QString& text) {
    if (!Navigator::isShown(this)) return;
    banner_->showMessage(text);
}

// Checks the number's format, then that it is registered, and only then asks for a code. A refusal
// at either check leaves the countdown unstarted, so the user can correct the number and press
// again at once.
QCoro::Task<> LoginPage::sendVerificationCode() {
    // Covers the time of the registration check, when the countdown has not started and the button
    // is still enabled. Without it a double click would send two requests.
    if (codeRequestInFlight_) co_return;
    const QString phone = phoneField_->text();
    if (!SignInRules::isPhoneNumber(phone)) {
        showSignInError(this, QStringLiteral("请先输入正确的手机号"));
        co_return;
    }
    const PageGuard page = guardPage(this);
    codeRequestInFlight_ = true;
    const bool registered = co_await page(checkPhoneRegistered(phone));
    // Reset before the answer is looked at, so that the early return for an unregistered number
    // does not leave the button dead. From the next step on, the countdown blocks further presses.
    codeRequestInFlight_ = false;
    if (!registered) {
        showSignInError(this, kNotRegistered);
        co_return;
    }
    // The wait runs from the moment the request goes out, whatever it brings back.
    countdown_->start();
    const ServiceStatus reply = co_await page(requestVerificationCode(QString(), phone));
    const SendCodeFeedback feedback = sendCodeFeedback(reply, phone);
    if (feedback.kind == SendCodeFeedback::Kind::success)
        showSignInSuccess(this, feedback.text);
    else
        showSignInError(this, feedback.text);
}

// The phone is taken by value because the coroutine is suspended during the request; a reference
// could outlive the caller's string. The same holds for the other coroutines here with string
// parameters.
QCoro::Task<bool> LoginPage::checkPhoneRegistered(QString phone) {
    const PhoneRegistrationCheck check = co_await guardPage(this)(checkPhoneRegistration(phone));
    co_return registeredForLogin(check);
}

// Copies phone, mode and secret before the first wait, then validates, sends and acts on those
// copies. The fields and the mode switch can change while the request runs, and one attempt must
// not mix two states of the form.
QCoro::Task<> LoginPage::handleLogin() {
    if (busy_) co_return;
    const QString phone = phoneField_->text();
    const bool passwordMode = passwordMode_;
    const QString secret = passwordMode ? passwordField_->text() : codeField_->text();
    // In the lines below, setError stands left of && on purpose: it then runs even if the phone
    // was already refused, so both fields show their errors after one press. With the operands
    // swapped, a bad phone would hide the error of the second field.
    bool valid = phoneField_->setError(SignInRules::validatePhone(phone));
    if (passwordMode)
        valid = passwordField_->setError(SignInRules::validatePassword(secret)) && valid;
    else
        valid = codeField_->setError(SignInRules::validateCode(secret)) && valid;
    if (!valid) {
        // The fields are given in the order they stand on the card, the phone first.
        focusFirstError({phoneField_, passwordMode ? passwordField_ : codeField_});
        co_return;
    }

    const PageGuard page = guardPage(this);
    setBusy(true);
    const AfterLogin next = co_await page(runLogin(phone, passwordMode, secret));
    // Unlocked before the result is handled, because the deletion dialog can close without a
    // choice and the user then needs a working button.
    setBusy(false);
    // The home screen and the session are for the number that signed in, even if the field was
    // edited while the request ran.
    switch (next) {
        case AfterLogin::home:
            navigateToHome(phone);
            break;
        case AfterLogin::pendingDeletion:
            co_await showCancelDeletionDialog(phone);
            break;
        case AfterLogin::stay:
            break;
    }
}

// Returns what to do next instead of navigating itself, so handleLogin can unlock the form first.
// Each failure shows its own message and returns stay. Waits through the guard belong to the page;
// the saves and the profile read are awaited without it, so that they finish even when the page
// has gone.
QCoro::Task<LoginPage::AfterLogin> LoginPage::runLogin(QString phone, bool passwordMode, QString secret) {
    const PageGuard page = guardPage(this);
    // The manager outlives the page; what is stored goes on after the page has gone.
    LoginManager& manager = loginManager_;

    // Declared outside the try block so that the handler can still see a reply that arrived before
    // a later step failed.
    std::optional<ServiceStatus> reply;
    try {
        LoginAttempt attempt =
            co_await page(requestLogin(phone, passwordMode, secret, AppSettings::appVersion()));
        reply = attempt.status;
        // A timeout gets its own message and has to be tested before the general test for an
        // unanswered request.
        if (reply->timedOut()) {
            showSignInError(this, QStringLiteral("网络连接超时，请稍后重试"));
            co_return AfterLogin::stay;
        }
        // An unanswered request leaves by exception, so nothing below reads a code or a session
        // from it.
        if (!reply->answered())
            throw AppError(reply->error.isEmpty() ? QStringLiteral("登录响应无法解析") : reply->error);

        if (!reply->isOk()) {
            // Only a wrong password in password mode is worth a second request, which tells a
            // mistyped password from a number without an account. In the other cases true stands
            // in and the hint rests on code, message and mode.
            bool registered = true;
            if (reply->code == codes::kWrongPassword && passwordMode)
                registered = co_await page(checkPhoneRegistered(phone));
            const QString hint = ErrorCode::resolveLoginFailureHint(reply->message, int(reply->code),
                                                                    passwordMode, registered);
            Logger::logError(QStringLiteral("❌ 登录业务失败: code=%1, msg=%2").arg(reply->code).arg(hint));
            setErrorText(hint);
            co_return AfterLogin::stay;
        }

        // An accepted code is not enough: the number must also be registered. This comes before
        // the first save, so a refused number leaves no stored session.
        if (!passwordMode) {
            const bool registered = co_await page(checkPhoneRegistered(phone));
            if (!registered) {
                showSignInError(this, kNotRegistered);
                co_return AfterLogin::stay;
            }
        }

        // Read now because the session is moved into the manager next and must not be used after
        // that. A reply without the flag counts as no pending deletion.
        const bool pendingDeletion = attempt.session.pendingDeletion.value_or(false);
        // The session is stored before the profile is read: the profile request needs the new
        // access token, and without one the client would take the sign-in for an expired session.
        co_await manager.saveLoginState(phone, std::move(attempt.session));

        // Both stay empty if the profile read fails or the page is no longer shown, and the second
        // save is then skipped. One value is enough for it: a nickname without an avatar is still
        // saved.
        QString avatarUrl;
        QString nickname;
        const SignInProfile profile = co_await fetchSignInProfile(phone);
        if (profile.status.isFailed()) {
            Logger::logWarn(kLoginPageOptionalFailure + profile.status.error);
        } else if (page.shown() && profile.status.isOk()) {
            avatarUrl = profile.avatarUrl;
            nickname = profile.nickname;
        }
        if (!avatarUrl.isEmpty() || !nickname.isEmpty())
            co_await manager.saveLoginState(phone, {.avatarUrl = avatarUrl, .nickname = nickname});

        // Not awaited, so a slow report does not hold up the sign-in. It comes before page.check()
        // because it has to go out whether or not the page is still there.
        spawn(DeviceInfoReporter::report(phone), kLoginPageWhere);
        page.check();
        // Returns ahead of the ledger fetch; cancelDeletion does that fetch itself once the
        // deletion has been withdrawn.
        if (pendingDeletion) co_return AfterLogin::pendingDeletion;

        co_await page(manager.fetchCurrentLedgerFromServer(phone));
        co_return AfterLogin::home;
    } catch (const std::exception&) {
        // The handler is about to use the banner, so the page is checked before anything else.
        page.check();
        // The network text is the fallback. For example, a reply with kOk followed by a failed
        // ledger fetch keeps it, since the success code explains nothing; a reply with another
        // code replaces it.
        QString text = kCheckNetworkFailures.network;
        // A reply that did come, with a code of its own, says more than the failure after it.
        if (reply && reply->answered() && reply->hasCode && reply->code != codes::kOk)
            text = ErrorCode::resolveLoginFailureMessage(int(reply->code), reply->message);
        setErrorText(text);
    }
    co_return AfterLogin::stay;
}

// Handles a session already in the manager when the page opens, where no login attempt would lead
// to the dialog. The page may have been covered between the show event and this call, hence the
// first test.
QCoro::Task<> LoginPage::checkPendingDeletionOnEntry() {
    if (!Navigator::isShown(this)) co_return;
    const auto& session = loginManager_.session();
    if (!session || !session->pendingDeletion) co_return;
    co_await showCancelDeletionDialog(phoneField_->text());
}

// Reached from a fresh sign-in and from the check on entry. Closing the dialog without a choice
// keeps the user on this page; choosing later goes home with the deletion still pending.
QCoro::Task<> LoginPage::showCancelDeletionDialog(QString phone) {
    const std::optional<PendingDeletionChoice> choice =
        co_await guardPage(this)(showPendingDeletionDialog(this));
    if (!choice) co_return;
    if (*choice == PendingDeletionChoice::later)
        navigateToHome(phone);
    else
        co_await cancelDeletion(phone);
}

// Withdraws the deletion and then does what runLogin left out for such an account: fetch the
// ledger and go home. The local mark is cleared only after the service has agreed, so a failed
// request leaves it in place.
QCoro::Task<> LoginPage::cancelDeletion(QString phone) {
    const PageGuard page = guardPage(this);
    LoginManager& manager = loginManager_;

    const ServiceStatus reply = co_await page(requestDeletionCancel(phone));
    if (!reply.answered()) {
        // Two cases end here, a request that failed with its own error and a reply that could not
        // be read. The log keeps them apart while the user gets one text asking to try again.
        const QString error = reply.isFailed() ? reply.error : QStringLiteral("响应体不是 JSON 对象");
        Logger::logError(QStringLiteral("❌ 取消注销请求失败: ") + error);
        setErrorText(kRetryLaterFailures.network);
        co_return;
    }
    // 3601: the account is not pending deletion (any more), which is what was asked for.
    if (!reply.isOk() && reply.code != codes::kNotPendingDeletion) {
        setErrorText(SignInRules::messageForCode(reply.code));
        co_return;
    }
    co_await page(manager.clearPendingDeletion());
    co_await page(manager.fetchCurrentLedgerFromServer(phone));
    navigateToHome(phone);
}

// Does nothing if the page has no navigator or is no longer shown, so a late result cannot replace
// pages the user has opened since.
void LoginPage::navigateToHome(const QString& phone) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !Navigator::isShown(this)) return;
    // The whole stack goes: going back never returns to the login page.
    navigator->replaceAll(HomePages::home(phone, loginManager_));
}

// Waits until the registration page closes and takes its result as the phone number. Going back
// without a result gives an empty string, and the form stays as it was.
QCoro::Task<> LoginPage::openRegistration() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await guardPage(this)(navigator->push(new RegisterPage()));
    const QString phone = result.toString();
    if (phone.isEmpty()) co_return;
    phoneField_->setText(phone);
    clearFieldErrors();
}

// Passing no error clears a field's message. The hidden secret field is included, as its old
// message would otherwise reappear with the next mode switch.
void LoginPage::clearFieldErrors() {
    // Messages of a press made before the number came back are about a form that has changed.
    for (SignInField* field : {phoneField_, passwordField_, codeField_}) field->setError(std::nullopt);
}

// Works like openRegistration, but starts the reset page with the number already typed and
// confirms the reset with a toast.
QCoro::Task<> LoginPage::handleForgotPassword() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result =
        co_await guardPage(this)(navigator->push(new ForgotPasswordPage(phoneField_->text())));
    const QString phone = result.toString();
    if (phone.isEmpty()) co_return;
    phoneField_->setText(phone);
    clearFieldErrors();
    // A floating toast, which replaces whatever toast is still up.
    showSignInToast(this, QStringLiteral("密码重置成功，请使用新密码登录"),
                    {.backgroundColor = SignInColors::kSuccess, .duration = SignInTimings::messageLife});
}
