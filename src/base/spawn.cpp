/*
 * Moves a task into a wrapper coroutine whose frame keeps it alive until it ends, after the caller
 * has returned.
 */
#include "base/spawn.h"

namespace {
QCoro::Task<> runLogged(QCoro::Task<> task, QString where) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        Logger::logWarn(where + QStringLiteral("可选操作失败（已忽略）：") + errorText(e));
    } catch (const OwnerGone&) {
    }
}
}  // namespace

void spawn(QCoro::Task<> task, const QString& where) { runLogged(std::move(task), where); }
