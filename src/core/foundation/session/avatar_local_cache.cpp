#include "core/foundation/session/avatar_local_cache.h"

#include "base/app_paths.h"
#include "base/logger.h"

#include <QDir>
#include <QFile>

namespace {

void logFailure(const QString& error) {
    Logger::logWarn(QStringLiteral("头像缓存操作失败（已忽略）：") + error);
}

}  // namespace

AvatarLocalCache& AvatarLocalCache::instance() {
    static AvatarLocalCache cache;
    return cache;
}

QString AvatarLocalCache::directory() const {
    return QDir(AppPaths::instance().documentsDir()).filePath(QStringLiteral("avatar_cache"));
}

QCoro::Task<> AvatarLocalCache::clear() {
    try {
        const QDir dir(directory());
        if (!dir.exists()) co_return;
        // Files directly in the folder only: subfolders are not the avatar copy's.
        const QStringList names = dir.entryList(QDir::Files);
        for (const QString& name : names) {
            if (!name.startsWith(QLatin1String("avatar_v")) && name != QLatin1String("meta.json")) continue;
            QFile file(dir.filePath(name));
            if (!file.remove()) logFailure(name + QStringLiteral("：") + file.errorString());
        }
    } catch (const std::exception& e) {
        logFailure(QString::fromUtf8(e.what()));
    }
    co_return;
}
