#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

class LoginManager;

// Binds the token hooks of the HTTP client to `manager`: the access and refresh tokens of its
// session ("" without one), and refreshed tokens stored through updateTokens. The hooks hold the
// manager weakly and answer "" once it is gone.
void installTokenHooks(QPointer<LoginManager> manager);

// Owns the application's one LoginManager, in every launch. On a launch without a window it
// restores the stored session silently, renews it, binds it to screenshot bookkeeping and warms
// the home screen's unread count; the first page asks here whether that already happened.
class HeadlessBootstrap {
public:
    static HeadlessBootstrap& instance();

    LoginManager& loginManager() const { return *loginManager_; }

    // The first call starts the run; every call returns that same run. It never fails.
    QFuture<void> start();
    // Waits for a started run to end and tells whether it restored and bound the session; false at
    // once when no run was started (a start with a window).
    QCoro::Task<bool> ensureSessionRestored();
    bool restored() const { return restored_; }

    // A fresh manager, no run, nothing restored.
    static void resetForTesting();

private:
    HeadlessBootstrap();
    QCoro::Task<> run();

    std::unique_ptr<LoginManager> loginManager_;
    std::optional<QFuture<void>> startResult_;
    bool restored_ = false;
};

// Starts the headless run and returns at once; when the run is still going after `limit`, says so
// in the log and lets it go on (the first page waits for its real end).
void startHeadlessBootstrapWatched(std::chrono::milliseconds limit = std::chrono::seconds(15));
