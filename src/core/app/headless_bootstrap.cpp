/*
 * Restores the saved login when the application starts without a window, and binds it to the
 * background bookkeeping. start() launches run() once and publishes its end as a QFuture, which
 * ensureSessionRestored() awaits before reading the `restored_` flag. Within run() the order
 * matters: the HTTP hooks are bound, the stored login is loaded, its tokens are refreshed, and
 * only then is the session bound and the flag set. startHeadlessBootstrapWatched adds a time limit
 * that logs but does not stop the run.
 */
#include "core/app/headless_bootstrap.h"

#include "base/app_error.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/signal_wait.h"
#include "base/spawn.h"
#include "base/test_reset.h"
#include "core/app/app_context.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/startup/home_prewarm.h"
#include "core/recognition/auto_bookkeeping_manager.h"

#include <QCoro/QCoroFuture>
#include <QFutureWatcher>
#include <QPromise>

namespace {

const QString& kHeadlessBootstrapLogger = log_names::kAuto;

QCoro::Task<> finishWhenDone(QCoro::Task<> run, std::shared_ptr<QPromise<void>> promise) {
    try {
        co_await std::move(run);
    } catch (...) {
        // The run logs its own failures; nothing may keep its waiters from waking.
    }
    // Reached after success and failure alike; without it, everyone awaiting the future would
    // hang.
    promise->finish();
}

QCoro::Task<> watchRun(QFuture<void> run, std::chrono::milliseconds limit) {
    if (run.isFinished()) co_return;
    // The watcher lives in the coroutine frame, so it survives the suspension below.
    QFutureWatcher<void> watcher;
    watcher.setFuture(run);
    const bool ended = co_await waitForSignal(&watcher, &QFutureWatcher<void>::finished, limit);
    // The second check avoids a false warning when the run ended just as the limit passed. After a
    // real timeout the run simply continues and may still restore the session.
    if (!ended && !run.isFinished())
        Logger::logWarn(QStringLiteral("无界面启动：静默恢复登录会话超时，已跳过（打开应用后会正常登录）"),
                        {.logger = kHeadlessBootstrapLogger});
}

}  // namespace

HeadlessBootstrap& HeadlessBootstrap::instance() {
    // Made once and never destroyed: the manager must outlive every page and hook that uses it.
    static HeadlessBootstrap* bootstrap = new HeadlessBootstrap();
    return *bootstrap;
}

void HeadlessBootstrap::resetForTesting() {
    HeadlessBootstrap& b = instance();
    b.startResult_.reset();
    b.restored_ = false;
}

QFuture<void> HeadlessBootstrap::start() {
    // Later calls get the same future, whether the run is still going or has ended, so the login
    // is not restored twice.
    if (startResult_) return *startResult_;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Kept before the run begins: a run that ends at once still finishes this same future.
    startResult_ = promise->future();
    spawn(finishWhenDone(run(), promise), QStringLiteral("无界面启动"));
    return *startResult_;
}

QCoro::Task<bool> HeadlessBootstrap::ensureSessionRestored() {
    // Answers false at once if start() was never called; this method does not start the run
    // itself.
    if (!startResult_) co_return false;
    // A copy, so that a reset of `startResult_` during the await does not take the future away.
    QFuture<void> run = *startResult_;
    if (!run.isFinished()) co_await run;
    co_return restored_;
}

QCoro::Task<> HeadlessBootstrap::run() {
    // Held weakly because resetForTesting of AppContext replaces the manager; it is therefore
    // checked again after the awaits that precede its use.
    QPointer<LoginManager> manager = &AppContext::instance().loginManager();
    try {
        // Without a window an expired session is only cleared.
        AppContext::instance().bind();

        const bool loggedIn = co_await manager->loadLoginState();
        if (!manager) co_return;
        if (!loggedIn) {
            Logger::logInfo(QStringLiteral("无界面启动：无有效登录会话，等待用户打开应用后登录"),
                            {.logger = kHeadlessBootstrapLogger});
            co_return;
        }
        // `restored_` stays false on this and the other early returns, so waiters learn that no
        // session was bound.
        if (manager->session()->pendingDeletion) {
            Logger::logInfo(QStringLiteral("无界面启动：账号处于待注销等待期，跳过后台会话绑定"),
                            {.logger = kHeadlessBootstrapLogger});
            co_return;
        }
        if (manager->hasRefreshToken()) {
            // Without network the stored tokens are bound as they are; only a refusal ends the session.
            const RefreshStatus status = co_await HttpService::refreshSession();
            if (!manager) co_return;
            // Any other status, a network failure for instance, falls through and the session is
            // bound with the tokens it has.
            if (status == RefreshStatus::invalidToken) {
                co_await manager->clearLoginState();
                Logger::logInfo(QStringLiteral("无界面启动：Refresh Token 失效，已清除本地会话"),
                                {.logger = kHeadlessBootstrapLogger});
                co_return;
            }
        }
        AutoBookkeepingManager& autoBookkeeping = AutoBookkeepingManager::instance();
        autoBookkeeping.setAppForeground(false);
        autoBookkeeping.bindSession(manager);
        // Set only after bindSession, so a waiter that sees true finds the session already bound.
        restored_ = true;
        Logger::logInfo(QStringLiteral("无界面启动：静默登录完成，已绑定悬浮记账球后台会话"),
                        {.logger = kHeadlessBootstrapLogger});
        // Spawned rather than awaited: the start future finishes without waiting for the
        // prewarming.
        spawn(HomePrewarm::instance().warm(*manager), QStringLiteral("首页数据预热"));
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("无界面启动：静默登录失败：") + errorText(e),
                        {.logger = kHeadlessBootstrapLogger});
    }
}

// Returns without waiting for the run; the limit is watched in a spawned task.
void startHeadlessBootstrapWatched(std::chrono::milliseconds limit) {
    spawn(watchRun(HeadlessBootstrap::instance().start(), limit), QStringLiteral("无界面启动"));
}

MOSS_TEST_RESET(HeadlessBootstrap::resetForTesting)
