/*
 * Keeps one picture on disk as a versioned file, with "meta.json" recording its address, size, MD5
 * and version. ensureAvatar answers from that record when the address matches; otherwise it
 * downloads the picture, compares it with the record and hands new bytes to updateFromFile. That
 * method writes the picture first, the description second and deletes old versions last, so the
 * description never moves on to a picture that has not been written.
 */
#include "core/foundation/session/avatar_local_cache.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "base/serial_gate.h"
#include "core/foundation/files/remote_files.h"

#include <QCryptographicHash>
#include <QSaveFile>

#include "base/app_paths.h"
#include "base/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void avatarLocalCacheLogFailure(const QString& error) {
    Logger::logWarn(QStringLiteral("头像缓存操作失败（已忽略）：") + error);
}

// What "meta.json" says; an empty object when it cannot be read.
Json readMeta(const QString& directory) {
    QFile meta(QDir(directory).filePath(QStringLiteral("meta.json")));
    if (!meta.open(QIODevice::ReadOnly)) return Json::object();
    std::optional<Json> read = json::parse(meta.readAll());
    // JSON that is not an object counts as unreadable, so callers can look up members directly.
    return read && read->is_object() ? std::move(*read) : Json::object();
}

// Gives a path only when the version is at least 1 and its file is there, so a description without
// its picture counts as no copy. Version 3 leads to "avatar_v3".
std::optional<QString> versionFile(const QString& directory, const Json& meta) {
    const std::optional<qint64> version = json::integer(meta, "version");
    if (!version || *version < 1) return std::nullopt;
    const QString path = QDir(directory).filePath(QStringLiteral("avatar_v") + QString::number(*version));
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path;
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
            // The prefix also matches temporary files left behind, such as "avatar_v4.tmp".
            if (!name.startsWith(QLatin1String("avatar_v")) && name != QLatin1String("meta.json")) continue;
            QFile file(dir.filePath(name));
            if (!file.remove()) avatarLocalCacheLogFailure(name + QStringLiteral("：") + file.errorString());
        }
    } catch (const std::exception& e) {
        avatarLocalCacheLogFailure(QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<std::optional<QString>> AvatarLocalCache::updateFromFile(QString address, QString localFile) {
    static SerialGate writes;
    auto turn = writes.acquire();
    // The hold lives until the coroutine returns, so the next call reads the version this one
    // wrote and does not pick the same number.
    const SerialGate::Hold hold = co_await turn;
    try {
        QFile source(localFile);
        if (!source.exists() || source.size() == 0) co_return std::nullopt;
        if (!source.open(QIODevice::ReadOnly)) throw AppError(source.errorString());
        const QByteArray bytes = source.readAll();
        source.close();
        // The size was tested above, but readAll also returns nothing when reading fails.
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
        // With no readable description the count starts from 0 and the first copy is "avatar_v1";
        // a description naming 4 leads to "avatar_v5".
        ++version;
        const QString name = QStringLiteral("avatar_v") + QString::number(version);
        const QString temporary = dir.filePath(name + QStringLiteral(".tmp"));
        {
            // The inner scope closes the file, which flushes its buffer, before the rename.
            QFile out(temporary);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
                throw AppError(out.errorString());
        }
        // QFile::rename does not overwrite, so a file left under this number by an update that
        // failed later must go first.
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
        // QSaveFile replaces the old description only on commit. If that fails, the old
        // description still names a picture that exists, because older versions are deleted only
        // after this step.
        QSaveFile metaOut(dir.filePath(QStringLiteral("meta.json")));
        if (!metaOut.open(QIODevice::WriteOnly)) throw AppError(metaOut.errorString());
        metaOut.write(json::dumpBytes(description));
        if (!metaOut.commit()) throw AppError(metaOut.errorString());
        // The pattern takes in leftover ".tmp" files as well. A file that cannot be removed is
        // passed over and stays until a later update or clear tries again.
        for (const QString& other : dir.entryList({QStringLiteral("avatar_v*")}, QDir::Files))
            if (other != name) QFile::remove(dir.filePath(other));
        co_return dir.filePath(name);
    } catch (const std::exception& e) {
        avatarLocalCacheLogFailure(QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

// Compares neither address nor MD5: the answer is whichever copy "meta.json" names.
std::optional<QString> AvatarLocalCache::cachedAvatarPath() const {
    return versionFile(directory(), readMeta(directory()));
}

QCoro::Task<std::optional<QString>> AvatarLocalCache::ensureAvatar(QString address, bool forceVerify) {
    if (address.isEmpty()) co_return std::nullopt;
    const Json meta = readMeta(directory());
    const std::optional<QString> current = versionFile(directory(), meta);
    if (!forceVerify && current && json::text(meta, "url") == address) co_return current;
    QString fetched;
    try {
        fetched = co_await fetchToPrivateCopy(address, QStringLiteral("avatar_download"));
    } catch (const std::exception& e) {
        avatarLocalCacheLogFailure(errorText(e));
        // The caller sees no error, only the earlier copy, which may have been kept for another
        // address.
        co_return current;
    }
    QFile file(fetched);
    QByteArray digest;
    // The -1 here and the -2 used below for a missing size differ on purpose: a download that
    // cannot be opened does not match a description without a size.
    qint64 size = -1;
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&file);
        digest = hash.result().toHex();
        size = file.size();
        file.close();
    }
    // Size and MD5 are compared with the description, so the stored picture itself is not read
    // again.
    if (current && size == json::integerOr(meta, "size", -2) &&
        QString::fromLatin1(digest) == json::text(meta, "md5")) {
        QFile::remove(fetched);
        // The same bytes: the copy stays, and the description follows the address.
        if (json::text(meta, "url") != address) {
            // Only the address changes, as size, MD5 and version still describe the same file. The
            // next unforced call for this address is then answered without a download.
            Json described = meta;
            described["url"] = json::str(address);
            QSaveFile out(QDir(directory()).filePath(QStringLiteral("meta.json")));
            // A failure here costs little: the copy remains usable, and the next call for this
            // address downloads again.
            if (!out.open(QIODevice::WriteOnly) || out.write(json::dumpBytes(described)) < 0 || !out.commit())
                avatarLocalCacheLogFailure(out.errorString());
        }
        co_return current;
    }
    const std::optional<QString> stored = co_await updateFromFile(address, fetched);
    // updateFromFile has written its own copy of the bytes, so the download can go whether or not
    // storing succeeded.
    QFile::remove(fetched);
    co_return stored ? stored : current;
}
