#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class LoginManager;
class Navigator;
class QLabel;
struct SplashGateHooks;

// The pages the first page leads to. The standard ones are the login page and the home screen;
// tests put their own in.
struct SplashGatePages {
    // The login page, with the phone to offer ("" for none), made inside `parent` (the page stack
    // that shows it), so that it is styled once, in its place.
    std::function<QWidget*(LoginManager& loginManager, const QString& phone, QWidget* parent)> login;
    // The signed-in home screen of `phone`, made inside `parent` (the page stack that shows it), so
    // that it is styled once, in its place.
    std::function<QWidget*(const QString& phone, LoginManager& loginManager, QWidget* parent)> home;

    static SplashGatePages standard();
};

// The application's first page. It installs the session hooks of the HTTP client, restores the
// stored session (renewing it first when a refresh token is stored) and then puts the home
// screen or the login page in its own place on the page stack; until then it shows a progress
// indicator with what it is doing.
//
// The hooks outlive the gate, for the life of the window: notices of the HTTP client show as
// 4-second toasts on the window, an invalid session clears the session and replaces the whole
// page stack by the login page with the phone, once per expiry, and a deleted account shows its
// notice until confirmed, then clears the session and replaces the stack by the login page
// without a phone.
class SplashGate : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCheckingText = QStringLiteral("正在检查登录状态...");
    static inline const QString kRestoringText = QStringLiteral("正在恢复登录状态...");
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    // Uses the application's one LoginManager (held by AppContext). The hooks are installed
    // and the check starts from the event loop, once the gate is on the page stack (and after a
    // headless start has installed its own hooks, which the gate's replace).
    explicit SplashGate(SplashGatePages pages = SplashGatePages::standard(), QWidget* parent = nullptr);
    ~SplashGate() override;

    QString statusText() const { return statusText_; }
    bool isChecking() const { return checking_; }
    bool isRestoring() const { return restoring_; }

private:
    void start();
    void initTokenAuth();
    QCoro::Task<> checkLoginStatus();
    QCoro::Task<> doTokenAutoLogin();
    // The gate's page gives way to the home screen of phone_, or to the login page.
    void showHome();
    void showLogin();
    void setStatus(const QString& text);
    QString sessionPhone() const;

    QPointer<LoginManager> loginManager_;
    SplashGatePages pages_;
    std::shared_ptr<SplashGateHooks> hooks_;
    bool checking_ = true;
    bool restoring_ = false;
    QString statusText_ = kCheckingText;
    QString phone_;
    QLabel* status_;
};
