#include "core/app/client_start.h"

#include "base/logger.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/startup/global_error_logger.h"
#include "core/foundation/startup/orientation_policy.h"
#include "core/foundation/startup/startup.h"
#include "core/recognition/auto_bookkeeping_manager.h"

QCoro::Task<bool> runClientStartSteps(bool savedSession) {
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();

    const auto headlessResult = co_await runStartupStep(
        QStringLiteral("无界面启动判定"),
        [&manager]() -> QCoro::Task<QVariant> {
            co_return QVariant(co_await manager.isHeadlessLaunchRequested());
        },
        std::chrono::seconds(2));
    const bool headless =
        headlessResult && headlessResult->typeId() == QMetaType::Bool && headlessResult->toBool();

    if (!headless)
        co_await runStartupStep(QStringLiteral("屏幕方向策略"),
                                voidStep([] { return applyStartupOrientationPolicy(); }));
    co_await runStartupStep(QStringLiteral("日志器初始化"), voidStep([] { return Logger::init(); }));
    GlobalErrorLogger::init();
    // OpenSSL's start and the service's authority file on a worker: at once when a saved session
    // will send its requests right after the first frame. The sign-in pages send nothing until the
    // user asks for something, and their first request waits for it on a worker then: a page that
    // is only looked at or typed into holds neither the library nor its thread.
    if (savedSession) prepareServiceTls();
    co_await runStartupStep(QStringLiteral("自动记账管理器初始化"),
                            voidStep([&manager] { return manager.init(); }), std::chrono::seconds(10));
    co_return headless;
}
