#pragma once

// The application context: the one LoginManager of the process and the one place that wires the
// HTTP client's session hooks to it. Everything that starts a session (the headless bootstrap,
// the splash gate, tests) calls bind() instead of setting hooks of its own.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class LoginManager;

// What the user interface adds to the wiring; both may be empty (a launch without a window).
struct AppBindings {
    // The session was refused (refresh answered 3107/3108 or 401). Empty: the session is cleared.
    std::function<QCoro::Task<>()> onSessionExpired;
    // A notice of the HTTP client for the user (the read-only write guard's text). Empty: dropped.
    std::function<void(const QString& text)> onNotice;
    // The service said the account has been deleted: `message` is the notice to show. The user
    // interface shows it until confirmed, clears the session and returns to the login page (without
    // a phone) unless `screen`, the screen that heard it, has gone meanwhile. Empty: the session is
    // cleared.
    std::function<QCoro::Task<>(QString message, QPointer<QObject> screen)> onAccountDeleted;
};

class AppContext {
public:
    static AppContext& instance();

    // The application's one LoginManager; it outlives every page and hook that uses it.
    LoginManager& loginManager() const { return *loginManager_; }

    // Installs every hook of HttpService, replacing earlier ones: the access and refresh tokens of
    // the manager's session ("" without one), refreshed tokens stored through updateTokens, the
    // session's read-only judgements (current ledger, by name and by id through LedgerTypeStore),
    // the ledger write guard, and the two bindings. The hooks hold the manager weakly. The
    // manager's shared current ledger follows the ledger lists read from then on.
    void bind(AppBindings bindings = {});

    // Hands the notice of a deleted account to the bound user interface (see
    // AppBindings::onAccountDeleted); completes when it is done. Never throws.
    QCoro::Task<> accountDeleted(QString message, QPointer<QObject> screen);

    // A fresh manager and no hooks.
    static void resetForTesting();

private:
    AppContext();

    std::unique_ptr<LoginManager> loginManager_;
    std::function<QCoro::Task<>(QString message, QPointer<QObject> screen)> onAccountDeleted_;
};
