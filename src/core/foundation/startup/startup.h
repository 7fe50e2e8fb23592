#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <optional>

using StartupAction = std::function<QCoro::Task<QVariant>()>;

// Runs one named start-up step with a time limit. Gives the action's result, or nothing when it
// failed or overran; never throws. A failure is logged whenever it happens (also after the
// limit); a failure or overrun within the step is logged once more as skipped. An overrunning
// action is not cancelled.
QCoro::Task<std::optional<QVariant>> runStartupStep(
    QString name, StartupAction action, std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Wraps a task without a result as a step action.
template <class Fn>
StartupAction voidStep(Fn fn) {
    return [fn]() -> QCoro::Task<QVariant> {
        co_await fn();
        co_return QVariant(true);
    };
}

// A text for where an exception came from, used as the stack member of log records.
QString exceptionTrace(const std::exception& e);
