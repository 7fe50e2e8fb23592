#include "core/foundation/session/avatar_local_cache.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "base/serial_gate.h"

#include <QCryptographicHash>
#include <QSaveFile>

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

QCoro::Task<std::optional<QString>> AvatarLocalCache::updateFromFile(QString address, QString localFile) {
    static SerialGate writes;
    auto turn = writes.acquire();
    const SerialGate::Hold hold = co_await turn;
    try {
        QFile source(localFile);
        if (!source.exists() || source.size() == 0) co_return std::nullopt;
        if (!source.open(QIODevice::ReadOnly)) throw AppError(source.errorString());
        const QByteArray bytes = source.readAll();
        source.close();
        if (bytes.isEmpty()) co_return std::nullopt;
        QDir dir(directory());
        if (!dir.exists() && !QDir().mkpath(dir.path())) throw AppError(QStringLiteral("无法创建目录 ") + dir.path());
        // The next version after the one the description names.
        qint64 version = 0;
        QFile meta(dir.filePath(QStringLiteral("meta.json")));
        if (meta.open(QIODevice::ReadOnly)) {
            if (const std::optional<Json> read = json::parse(meta.readAll())) version = json::integerOr(*read, "version", 0);
            meta.close();
        }
        ++version;
        const QString name = QStringLiteral("avatar_v") + QString::number(version);
        const QString temporary = dir.filePath(name + QStringLiteral(".tmp"));
        {
            QFile out(temporary);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
                throw AppError(out.errorString());
        }
        QFile::remove(dir.filePath(name));
        if (!QFile::rename(temporary, dir.filePath(name))) {
            QFile::remove(temporary);
            throw AppError(QStringLiteral("无法重命名头像副本"));
        }
        Json description = Json::object();
        description["md5"] = json::str(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        description["size"] = bytes.size();
        description["url"] = json::str(address);
        description["version"] = version;
        QSaveFile metaOut(dir.filePath(QStringLiteral("meta.json")));
        if (!metaOut.open(QIODevice::WriteOnly)) throw AppError(metaOut.errorString());
        metaOut.write(json::dumpBytes(description));
        if (!metaOut.commit()) throw AppError(metaOut.errorString());
        for (const QString& other : dir.entryList({QStringLiteral("avatar_v*")}, QDir::Files))
            if (other != name) QFile::remove(dir.filePath(other));
        co_return dir.filePath(name);
    } catch (const std::exception& e) {
        logFailure(QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}
