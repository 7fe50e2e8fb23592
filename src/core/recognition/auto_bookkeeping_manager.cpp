#include "core/recognition/auto_bookkeeping_manager.h"

#include "base/app_error.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/test_reset.h"
#include "platform/platform_channel.h"

namespace {
const QString& kLogger = log_names::kAuto;
}

AutoBookkeepingManager& AutoBookkeepingManager::instance() {
    static AutoBookkeepingManager* manager = new AutoBookkeepingManager();
    return *manager;
}

void AutoBookkeepingManager::resetForTesting() {
    AutoBookkeepingManager& m = instance();
    m.initialized_ = false;
    m.foreground_ = false;
    m.session_ = nullptr;
    m.presenter_ = nullptr;
    m.pendingCaptures_.clear();
}

QCoro::Task<bool> AutoBookkeepingManager::isHeadlessLaunchRequested() {
    co_return false;
}

QCoro::Task<> AutoBookkeepingManager::init() {
    if (initialized_) co_return;
    initialized_ = true;
    try {
        co_await loadState();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账状态加载失败：") + errorText(e), {.logger = kLogger});
    }
    PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
        .setMethodCallHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            throw PlatformChannelError(PlatformErrorKind::notImplemented, QStringLiteral("notImplemented"),
                                       method);
            co_return QVariant();
        });
    try {
        co_await takeLeftoverCaptures();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账截屏文件补捞不可用：") + errorText(e), {.logger = kLogger});
    }
}

QCoro::Task<> AutoBookkeepingManager::loadState() {
    // The screenshot-bookkeeping state file arrives with screenshot bookkeeping itself; a missing
    // file is the normal first-run case.
    co_return;
}

QCoro::Task<> AutoBookkeepingManager::takeLeftoverCaptures() {
    const QVariant reply = co_await PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
                               .invokeMethod(QStringLiteral("takeCaptureFiles"));
    QStringList files;
    for (const QVariant& v : reply.toList()) {
        const QString path = v.toString();
        if (!path.isEmpty()) files << path;
    }
    // Only the latest two are worth recognising.
    if (files.size() > 2) files = files.mid(files.size() - 2);
    pendingCaptures_ += files;
    runPendingQueue();
}

void AutoBookkeepingManager::runPendingQueue() {
    // Recognition of queued captures needs a signed-in session in the foreground; the pipeline
    // that consumes the queue arrives with screenshot bookkeeping.
}

void AutoBookkeepingManager::setAppForeground(bool foreground) {
    if (foreground_ == foreground) return;
    foreground_ = foreground;
    emit foregroundChanged(foreground);
    if (foreground) runPendingQueue();
}

void AutoBookkeepingManager::bindSession(LoginManager* session) {
    session_ = session;
    runPendingQueue();
}

void AutoBookkeepingManager::unbindSession(bool) {
    session_ = nullptr;
}

void AutoBookkeepingManager::registerPresenter(QObject* presenter) {
    presenter_ = presenter;
}

void AutoBookkeepingManager::unregisterPresenter(QObject* presenter) {
    if (presenter_ == presenter) presenter_ = nullptr;
}

MOSS_TEST_RESET(AutoBookkeepingManager::resetForTesting)
