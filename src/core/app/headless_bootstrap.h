#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

// On a launch without a window: restores the application's stored session (AppContext's manager)
// silently, renews it, binds it to screenshot bookkeeping and warms the home screen's unread count;
// the first page asks here whether that already happened.
class HeadlessBootstrap {
public:
    static HeadlessBootstrap& instance();

    // The first call starts the run; every call returns that same run. It never fails.
    QFuture<void> start();
    // Waits for a started run to end and tells whether it restored and bound the session; false at
    // once when no run was started (a start with a window).
    QCoro::Task<bool> ensureSessionRestored();
    bool restored() const { return restored_; }

    // No run, nothing restored.
    static void resetForTesting();

private:
    HeadlessBootstrap() = default;
    QCoro::Task<> run();

    std::optional<QFuture<void>> startResult_;
    bool restored_ = false;
};

// Starts the headless run and returns at once; when the run is still going after `limit`, says so
// in the log and lets it go on (the first page waits for its real end).
void startHeadlessBootstrapWatched(std::chrono::milliseconds limit = std::chrono::seconds(15));
