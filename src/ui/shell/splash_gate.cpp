#include "ui/shell/splash_gate.h"

#include "base/app_error.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/app/headless_bootstrap.h"
#include "core/foundation/net/session_refresh.h"
#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "ui/account/login_page.h"
#include "ui/home/account_deleted_dialog.h"
#include "ui/home/home_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/spinner.h"
#include "ui/shell/stats_loader.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// What the session hooks reach. The hooks hold this, not the gate, so they keep working after the
// gate's page has given way: the application's manager and the window's page stack, both weakly.
struct SplashGateHooks {
    QPointer<LoginManager> loginManager;
    QPointer<Navigator> navigator;
    SplashGatePages pages;
    // An expiry is being handled: further reports of it (other requests that failed with it) are
    // dropped.
    bool handlingExpiry = false;
    // The notice of a deleted account is up: a second report shows no second notice, and an
    // expiry (the service has ended the account's sessions) waits for the notice's own road.
    bool handlingDeletion = false;
};

namespace {

QString phoneOf(const LoginManager* manager) {
    return manager && manager->session() ? manager->session()->phone : QString();
}

// An invalid session, wherever the user is: clear it and start again at the login page with the
// phone. Several requests refused together report it several times; only the first acts, and one
// that arrives after the session was cleared finds nothing to expire (it would otherwise throw
// away a login page the user is typing in).
QCoro::Task<> handleSessionExpired(std::shared_ptr<SplashGateHooks> hooks) {
    QPointer<LoginManager> manager = hooks->loginManager;
    if (hooks->handlingExpiry || hooks->handlingDeletion || !manager || !manager->session() ||
        !manager->session()->isLoggedIn)
        co_return;
    hooks->handlingExpiry = true;
    const QString phone = manager->session()->phone;
    co_await manager->clearLoginState();
    hooks->handlingExpiry = false;
    if (!manager || !hooks->navigator) co_return;
    hooks->navigator->replaceAll(hooks->pages.login(*manager, phone, hooks->navigator));
}

// The account was deleted: the notice until it is confirmed, then a signed-out session and the
// login page without a phone, unless the screen that heard it has gone meanwhile.
QCoro::Task<> handleAccountDeleted(std::shared_ptr<SplashGateHooks> hooks, QString message,
                                   QPointer<QObject> screen) {
    if (hooks->handlingDeletion) co_return;
    hooks->handlingDeletion = true;
    QPointer<Navigator> navigator = hooks->navigator;
    if (navigator) co_await showAccountDeletedDialog(navigator, message);
    QPointer<LoginManager> manager = hooks->loginManager;
    if (manager) co_await manager->clearLoginState();
    hooks->handlingDeletion = false;
    if (!manager || !navigator || !screen) co_return;
    navigator->replaceAll(hooks->pages.login(*manager, QString(), navigator));
}

void showNotice(const std::shared_ptr<SplashGateHooks>& hooks, const QString& text) {
    // Without a known page stack the toast goes to the application's main window.
    showAppToast(hooks->navigator.data(), text, {.duration = SplashGate::kNoticeDuration});
}

}  // namespace

SplashGatePages SplashGatePages::standard() {
    return {
        .login = [](LoginManager& manager, const QString& phone, QWidget* parent) -> QWidget* {
            return new LoginPage(manager, phone, parent);
        },
        .home = [](const QString& phone, LoginManager& manager, QWidget* parent) -> QWidget* {
            return new HomePage(phone, manager, parent);
        },
    };
}

SplashGate::SplashGate(SplashGatePages pages, QWidget* parent)
    : QWidget(parent),
      loginManager_(&AppContext::instance().loginManager()),
      pages_(std::move(pages)),
      hooks_(std::make_shared<SplashGateHooks>()),
      status_(new QLabel(statusText_)) {
    setObjectName(QStringLiteral("splashGate"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* spinner = new Spinner(this, Spinner::Tone::accent, 36);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    status_->setObjectName(QStringLiteral("splashStatus"));
    status_->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_);
    layout->addStretch(1);

    // From the event loop: the gate is on the page stack by then, and every step of the check
    // asks whether it still is.
    QTimer::singleShot(0, this, [this] { start(); });
}

SplashGate::~SplashGate() = default;

void SplashGate::start() {
    initTokenAuth();
    spawn(checkLoginStatus(), QStringLiteral("启动页"));
}

void SplashGate::initTokenAuth() {
    hooks_->loginManager = loginManager_;
    hooks_->navigator = Navigator::of(this);
    hooks_->pages = pages_;
    std::shared_ptr<SplashGateHooks> hooks = hooks_;
    AppContext::instance().bind({.onSessionExpired = [hooks] { return handleSessionExpired(hooks); },
                                 .onNotice = [hooks](const QString& text) { showNotice(hooks, text); },
                                 .onAccountDeleted =
                                     [hooks](QString message, QPointer<QObject> screen) {
                                         return handleAccountDeleted(hooks, std::move(message),
                                                                     std::move(screen));
                                     }});
}

QString SplashGate::sessionPhone() const {
    return phoneOf(loginManager_);
}

void SplashGate::setStatus(const QString& text) {
    statusText_ = text;
    status_->setText(text);
}

QCoro::Task<> SplashGate::checkLoginStatus() {
    const PageGuard page = guardPage(this);
    try {
        const bool restored = co_await page(HeadlessBootstrap::instance().ensureSessionRestored());
        if (restored) {
            phone_ = sessionPhone();
            showHome();
            co_return;
        }
        if (!loginManager_) throw AppError(QStringLiteral("登录管理器不可用"));
        const bool loggedIn = co_await page(loginManager_->loadLoginState());
        if (loggedIn && loginManager_ && loginManager_->hasRefreshToken()) {
            // The home screen most likely follows the renewal: its statistics library loads on a
            // worker meanwhile instead of in the turn that builds the home.
            preloadStatsLibrary();
            co_await doTokenAutoLogin();
            co_return;
        }
        // No valid session, or one that cannot be renewed: the login page, without a request.
        showLogin();
    } catch (const std::exception&) {
        page.check();
        showLogin();
    }
}

QCoro::Task<> SplashGate::doTokenAutoLogin() {
    const PageGuard page = guardPage(this);
    try {
        restoring_ = true;
        setStatus(kRestoringText);
        const RefreshStatus status = co_await page(refreshStoredSession());
        if (!loginManager_) co_return;
        switch (status) {
            case RefreshStatus::success:
                phone_ = sessionPhone();
                spawn(DeviceInfoReporter::report(phone_), QStringLiteral("设备信息上报"));
                if (loginManager_->session() && loginManager_->session()->pendingDeletion)
                    showLogin();
                else
                    showHome();
                break;
            case RefreshStatus::invalidToken:
                co_await page(loginManager_->clearLoginState());
                showLogin();
                break;
            case RefreshStatus::networkError:
            case RefreshStatus::serverUnavailable:
                // The stored session stays; the application works on until the service answers.
                phone_ = sessionPhone();
                showHome();
                break;
        }
    } catch (const std::exception&) {
        page.check();
        showLogin();
    }
}

void SplashGate::showHome() {
    checking_ = false;
    restoring_ = false;
    if (Navigator* navigator = Navigator::of(this); navigator && loginManager_)
        navigator->replace(pages_.home(phone_, *loginManager_, navigator));
}

void SplashGate::showLogin() {
    checking_ = false;
    restoring_ = false;
    if (Navigator* navigator = Navigator::of(this); navigator && loginManager_)
        navigator->replace(pages_.login(*loginManager_, sessionPhone(), navigator));
}
