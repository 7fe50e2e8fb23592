// The speech model files the client downloads for on-device recognition: whatever the operator
// placed in the data folder's "models/sense-voice/" (nothing is bundled or fetched), listed with
// their sizes and MD5 digests, and served with ranges so a cut download resumes.

#include "base/result_codes.h"
#include "service/server/envelope.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace models::routes {

namespace {

const QString kModelFolder = QStringLiteral("models/sense-voice");
const QString kVersionFile = QStringLiteral("version.txt");

// A name of a file directly inside the folder: no separators, not hidden, not the version file.
bool isServedName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0)) && name != kVersionFile;
}

// The file of that name when it is a regular file inside `folder` itself (a link that leads out
// of it does not count); nothing otherwise.
std::optional<QString> servedFile(const QString& folder, const QString& name) {
    if (!isServedName(name)) return std::nullopt;
    const QFileInfo info(QDir(folder).filePath(name));
    if (!info.isFile()) return std::nullopt;
    const QString inside = QDir(folder).canonicalPath();
    if (inside.isEmpty() || QFileInfo(info.canonicalFilePath()).absolutePath() != inside) return std::nullopt;
    return info.canonicalFilePath();
}

QString md5Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// The digests of the model files, each computed once per size and modification time on a thread
// of its own (a model is hundreds of megabytes); requests that ask while it runs wait for the same
// result. Safe from any request thread.
class DigestCache {
public:
    QString md5(const QString& path, qint64 size, const QDateTime& modified) {
        std::shared_future<QString> digest;
        {
            const std::lock_guard lock(mutex_);
            Entry& entry = entries_[path];
            if (!entry.digest.valid() || entry.size != size || entry.modified != modified) {
                entry.size = size;
                entry.modified = modified;
                entry.digest = std::async(std::launch::async, md5Of, path).share();
            }
            digest = entry.digest;
        }
        return digest.get();
    }

private:
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        std::shared_future<QString> digest;
    };
    std::mutex mutex_;
    std::map<QString, Entry> entries_;
};

QString versionOf(const QString& folder) {
    QFile file(QDir(folder).filePath(kVersionFile));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("1.0");
    const QString first = QString::fromUtf8(file.readLine(4096)).trimmed();
    return first.isEmpty() ? QStringLiteral("1.0") : first;
}

// What the model routes are given: the folder of model files and their digests.
struct ModelFiles {
    QString folder;
    std::shared_ptr<DigestCache> digests;
};

// "url" stays empty: the client takes its own base address and the file route below.
Reply modelInfo(ModelFiles& model, Request&) {
    Json files = Json::array();
    const QDir dir(model.folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const std::optional<QString> path = servedFile(model.folder, name);
        if (!path) continue;
        const QFileInfo info(*path);
        const QString md5 = model.digests->md5(*path, info.size(), info.lastModified());
        if (md5.isEmpty()) continue;
        Json file = Json::object();
        file["name"] = json::str(name);
        file["url"] = "";
        file["size"] = info.size();
        file["md5"] = json::str(md5);
        files.push_back(std::move(file));
    }
    Json data = Json::object();
    data["version"] = json::str(versionOf(model.folder));
    data["files"] = std::move(files);
    return Reply::ok(std::move(data));
}

// Open like any download: the client sends no token for it.
Reply modelFile(ModelFiles& model, Request& request) {
    const std::optional<QString> path = servedFile(model.folder, request.arg());
    if (!path) refuse(codes::kNotFound, 404);
    return Reply::sendFile(*path, QByteArrayLiteral("application/octet-stream"));
}

constexpr RouteRow<ModelFiles> kRoutes[] = {
    getRoute("/mosstally/api/model/info", Access::owner, &modelInfo),
    getRoute("/mosstally/models/sense-voice/{id}", Access::open, &modelFile),
};

}  // namespace

}  // namespace models::routes

void registerModelModule(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes,
                  std::make_shared<models::routes::ModelFiles>(
                      models::routes::ModelFiles{QDir(ctx.dataDir).filePath(models::routes::kModelFolder),
                                                 std::make_shared<models::routes::DigestCache>()}),
                  models::routes::kRoutes);
}
