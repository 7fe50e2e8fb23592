// The client, moss_tally.

#include "base/app_error.h"
#include "base/app_settings.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/app/client_start.h"
#include "core/app/headless_bootstrap.h"
#include "core/foundation/session/login_manager.h"
#include "platform/native_host.h"
#include "ui/shell/main_app.h"
#include "ui/shell/start_fonts.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTimer>

namespace {

QCoro::Task<> start(std::unique_ptr<MainApp>& root, bool savedSession) {
    const bool headless = co_await runClientStartSteps(savedSession);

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
    // First of all: the fonts are read beside the start until the first window needs them.
    StartFonts::begin();
    MossApplication app(argc, argv);
    StartFonts::made();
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
    // The fonts' thread has long ended when the window was made; a start that never made one ends
    // it here, while the application still stands.
    StartFonts::await();
    return code;
}
