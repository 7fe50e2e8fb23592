/*
 * Runs a start-up action under a time limit and keeps its failure or delay away from the caller.
 * runStartupStep starts watch as a coroutine of its own, and the two share one StepState: watch
 * records the outcome there and emits done, while runStartupStep waits for that signal or the
 * limit and then reads the flags. Shared ownership keeps the state alive for an action that ends
 * after the step was given up.
 */
#include "core/foundation/startup/startup.h"

#include "base/app_error.h"
#include "base/log_names.h"
#include "base/logger.h"

#include <cxxabi.h>
#include <QObject>
#include <memory>
#include "base/signal_wait.h"

namespace {

class StepState : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    bool failed = false;
    QVariant value;
    QString error;

signals:
    void done();
};

// Runs the action to its end, whenever that is, and records its outcome.
QCoro::Task<> watch(StartupAction action, std::shared_ptr<StepState> state, QString name) {
    try {
        QVariant value = co_await action();
        state->value = std::move(value);
        state->finished = true;
    } catch (const std::exception& e) {
        state->failed = true;
        state->error = errorText(e);
        Logger::logWarn(QStringLiteral("启动步骤「%1」在超时后返回失败：%2").arg(name, state->error),
                        {.logger = log_names::kSystem, .stackTrace = exceptionTrace(e)});
    }
    emit state->done();
}

}  // namespace

QString exceptionTrace(const std::exception& e) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString type =
        status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(typeid(e).name());
    // The demangled name is a malloc buffer that belongs to the caller; it was copied into the
    // QString above, and free accepts null.
    std::free(demangled);
    return type + QStringLiteral(": ") + errorText(e);
}

QCoro::Task<std::optional<QVariant>> runStartupStep(QString name, StartupAction action,
                                                    std::chrono::milliseconds timeout) {
    auto state = std::make_shared<StepState>();
    watch(std::move(action), state, name);
    // An action that never suspends has already emitted done by now, so waiting without this check
    // would use up the whole limit.
    if (!state->finished && !state->failed) co_await waitForSignal(state.get(), &StepState::done, timeout);
    if (state->finished) co_return state->value;

    // Whole seconds, rounded down: a limit of 1500 ms is logged as 1.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    const QString error = state->failed ? state->error : QStringLiteral("等待超时（%1 秒）").arg(seconds);
    Logger::logWarn(
        QStringLiteral("启动步骤「%1」未在 %2 秒内完成，已跳过：%3").arg(name).arg(seconds).arg(error),
        {.logger = log_names::kSystem});
    co_return std::nullopt;
}

#include "startup.moc"
