#include "base/app_settings.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/app/headless_bootstrap.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/startup/global_error_logger.h"
#include "core/foundation/startup/orientation_policy.h"
#include "core/foundation/startup/startup.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/native_host.h"
#include "ui/shell/fontconfig_start.h"
#include "ui/shell/main_app.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTimer>

namespace {

QCoro::Task<> start(std::unique_ptr<MainApp>& root, bool savedSession) {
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

    // The window-switcher label; setting it cannot fail here, but a failure would only be noted.
    try {
        QGuiApplication::setApplicationDisplayName(MainApp::kTitle);
    } catch (const std::exception& e) {
        Logger::logDebug(QStringLiteral("设置多任务名称失败（忽略）：") + errorText(e),
                         {.logger = log_names::kSystem});
    }

    // The window is made in this turn and shown in the next, before anything its first page has
    // posted: making it (its widgets, the first font) and showing it (the native window, the first
    // frame) are two turns of the event loop rather than one twice as long.
    QTimer::singleShot(0, qApp, [&root] {
        if (root) root->show();
    });
    root = std::make_unique<MainApp>();

    // Not awaited: a slow silent restore is logged at its limit and left running; the first page
    // waits for its real end.
    if (headless) startHeadlessBootstrapWatched();
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: fontconfig is read beside the start until the first window needs a font.
    const FontconfigStart fontconfig;
    MossApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quillmere"));
    QCoreApplication::setApplicationName(QStringLiteral("moss_tally"));
    QCoreApplication::setApplicationVersion(AppSettings::appVersion());
    // A saved session goes on to the home screen, which sends its requests right after the first
    // frame; the sign-in pages send nothing until the user acts.
    const bool savedSession = QFile::exists(LoginManager::cacheFilePath());
    MainApp::applyApplicationSettings(app);
    NativeHost::install();

    std::unique_ptr<MainApp> root;
    QTimer::singleShot(0, &app,
                       [&root, savedSession] { spawn(start(root, savedSession), QStringLiteral("启动")); });
    const int code = app.exec();
    root.reset();
    return code;
}
