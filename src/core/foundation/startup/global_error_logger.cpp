#include "core/foundation/startup/global_error_logger.h"

#include "base/app_error.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "core/foundation/startup/startup.h"

#include <cstdio>
#include <exception>

namespace {
bool installed = false;
int installs = 0;

[[noreturn]] void onTerminate() {
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            GlobalErrorLogger::reportAsyncError(e);
        } catch (...) {
        }
    }
    std::abort();
}
}  // namespace

void GlobalErrorLogger::init() {
    if (installed) return;
    installed = true;
    ++installs;
    std::set_terminate(onTerminate);
}

bool GlobalErrorLogger::isInstalled() {
    return installed;
}
int GlobalErrorLogger::installCount() {
    return installs;
}

void GlobalErrorLogger::reportFrameworkError(const std::exception& error) {
    const QByteArray dump =
        "Qt has caught an exception thrown from an event handler: " + QByteArray(error.what()) + '\n';
    std::fwrite(dump.constData(), 1, size_t(dump.size()), stderr);
    Logger::logError(
        QStringLiteral("Qt框架未捕获异常：") + errorText(error),
        {.error = errorText(error), .logger = log_names::kSystem, .stackTrace = exceptionTrace(error)});
}

void GlobalErrorLogger::reportAsyncError(const std::exception& error) {
    Logger::logError(
        QStringLiteral("异步未捕获异常：") + errorText(error),
        {.error = errorText(error), .logger = log_names::kSystem, .stackTrace = exceptionTrace(error)});
}
