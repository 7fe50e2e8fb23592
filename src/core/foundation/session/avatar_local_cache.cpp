#include "core/foundation/session/avatar_local_cache.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "base/serial_gate.h"

#include <QCryptographicHash>
#include <QSaveFile>

#include "base/app_paths.h"
#include "base/logger.h"

#include "core/foundation/net/http_service.h"
#include "core/foundation/net/trusted_remote_asset.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>
#include <memory>

namespace {

void logFailure(const QString& error) {
    Logger::logWarn(QStringLiteral("头像缓存操作失败（已忽略）：") + error);
}

// Stores of the copy go one after another: two from one version would write one temporary name.
SerialGate& writes() {
    static SerialGate gate;
    return gate;
}

struct Meta {
    QString url;
    qint64 size = -1;
    QString md5;
    qint64 version = 0;
};

Meta readMeta(const QDir& dir) {
    Meta meta;
    QFile file(dir.filePath(QStringLiteral("meta.json")));
    if (!file.open(QIODevice::ReadOnly)) return meta;
    const std::optional<Json> read = json::parse(file.readAll());
    if (!read || !read->is_object()) return meta;
    meta.url = json::text(*read, "url");
    meta.size = json::integerOr(*read, "size", -1);
    meta.md5 = json::text(*read, "md5");
    meta.version = std::max<qint64>(0, json::integerOr(*read, "version", 0));
    return meta;
}

void writeMeta(const QDir& dir, const QString& md5, qint64 size, const QString& url, qint64 version) {
    Json description = Json::object();
    description["md5"] = json::str(md5);
    description["size"] = size;
    description["url"] = json::str(url);
    description["version"] = version;
    QSaveFile out(dir.filePath(QStringLiteral("meta.json")));
    if (!out.open(QIODevice::WriteOnly)) throw AppError(out.errorString());
    out.write(json::dumpBytes(description));
    if (!out.commit()) throw AppError(out.errorString());
}

QString fileOf(const QDir& dir, qint64 version) {
    return dir.filePath(QStringLiteral("avatar_v") + QString::number(version));
}

// The body of a plain GET of `url`; none for any status but 200, a failure or 15 s without an end.
QCoro::Task<std::optional<QByteArray>> download(QUrl url) {
    std::unique_ptr<QNetworkAccessManager> manager(NetworkAccessFactory::instance().create());
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager->get(serviceRequest(url, {})), [](QNetworkReply* r) { r->deleteLater(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    limit.start(15000);
    co_await reply.get();
    const bool timedOut = !limit.isActive();
    limit.stop();
    if (timedOut || reply->error() != QNetworkReply::NoError) co_return std::nullopt;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return std::nullopt;
    co_return reply->readAll();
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

std::optional<QString> AvatarLocalCache::cachedAvatarPath() const {
    const QDir dir(directory());
    const Meta meta = readMeta(dir);
    if (meta.version < 1 || !QFile::exists(fileOf(dir, meta.version))) return std::nullopt;
    return fileOf(dir, meta.version);
}

QCoro::Task<std::optional<QString>> AvatarLocalCache::ensureAvatar(QString address, bool forceVerify) {
    if (address.isEmpty()) co_return std::nullopt;
    const QDir dir(directory());
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        throw AppError(QStringLiteral("无法创建目录 ") + dir.path());
    Meta meta = readMeta(dir);
    const auto current = [&]() -> std::optional<QString> {
        if (meta.version >= 1 && QFile::exists(fileOf(dir, meta.version))) return fileOf(dir, meta.version);
        return std::nullopt;
    };
    if (!forceVerify && meta.url == address && current()) co_return current();
    // The token and the address go only to the service's own hosts.
    if (!isTrustedRemoteAssetUrl(address)) co_return current();
    const std::optional<QByteArray> body = co_await download(QUrl(address));
    auto turn = writes().acquire();
    const SerialGate::Hold hold = co_await turn;
    meta = readMeta(dir);
    if (!body) co_return current();
    try {
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(*body, QCryptographicHash::Md5).toHex());
        if (current() && meta.size == body->size() && meta.md5 == md5) {
            writeMeta(dir, md5, body->size(), address, meta.version);
            co_return current();
        }
        const qint64 version = meta.version + 1;
        const QString name = fileOf(dir, version);
        {
            QFile out(name + QStringLiteral(".tmp"));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*body) != body->size())
                throw AppError(out.errorString());
            out.flush();
        }
        QFile::remove(name);
        if (!QFile::rename(name + QStringLiteral(".tmp"), name))
            throw AppError(QStringLiteral("无法重命名头像副本"));
        writeMeta(dir, md5, body->size(), address, version);
        const QString kept = QFileInfo(name).fileName();
        for (const QString& other : dir.entryList({QStringLiteral("avatar_v*")}, QDir::Files))
            if (other != kept && !QFile::remove(dir.filePath(other))) {
                logFailure(other);
                break;
            }
        co_return name;
    } catch (const std::exception& e) {
        logFailure(QString::fromUtf8(e.what()));
    }
    co_return current();
}

QCoro::Task<std::optional<QString>> AvatarLocalCache::updateFromFile(QString address, QString localFile) {
    auto turn = writes().acquire();
    const SerialGate::Hold hold = co_await turn;
    try {
        QFile source(localFile);
        if (!source.exists() || source.size() == 0) co_return std::nullopt;
        if (!source.open(QIODevice::ReadOnly)) throw AppError(source.errorString());
        const QByteArray bytes = source.readAll();
        source.close();
        if (bytes.isEmpty()) co_return std::nullopt;
        QDir dir(directory());
        if (!dir.exists() && !QDir().mkpath(dir.path()))
            throw AppError(QStringLiteral("无法创建目录 ") + dir.path());
        // The next version after the one the description names.
        qint64 version = 0;
        QFile meta(dir.filePath(QStringLiteral("meta.json")));
        if (meta.open(QIODevice::ReadOnly)) {
            if (const std::optional<Json> read = json::parse(meta.readAll()))
                version = json::integerOr(*read, "version", 0);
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
        description["md5"] =
            json::str(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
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
