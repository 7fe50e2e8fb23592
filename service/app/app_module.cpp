// The client itself: the reachability check, device reports, the update check and the update
// packages.
//
// A release is offered by putting its package and a release file, latest.json, into the folder
// releases/ of the data folder. The file holds the keys of the update check's answer, with
// "download_url" naming the package's file in releases/; it is read on every check, so a release
// is published or withdrawn without a restart.

#include "base/log_names.h"
#include "base/logger.h"
#include "service/app/device_store.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVersionNumber>
#include <memory>
#include <optional>

namespace app::routes {

namespace {

const QString& kAppModuleLogger = log_names::kService;
const QString kReleasesFolder = QStringLiteral("releases");
const QString kReleaseFile = QStringLiteral("latest.json");
const QString kDownloadPrefix = QStringLiteral("/mosstally/download/");
// A release file is a few lines; anything far larger is not one.
constexpr qint64 kMaxReleaseFileBytes = 1024 * 1024;

// One name of a file directly inside the releases folder: no separators, not hidden, not "..".
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

// The package file of that name when it lies inside `folder` itself (a link that leads out of it
// does not count); nothing otherwise.
std::optional<QString> packageFile(const QString& folder, const QString& name) {
    if (!isPlainFileName(name) || name == kReleaseFile) return std::nullopt;
    const QFileInfo info(QDir(folder).filePath(name));
    if (!info.isFile()) return std::nullopt;
    const QString inside = QDir(folder).canonicalPath();
    if (inside.isEmpty() || QFileInfo(info.canonicalFilePath()).absolutePath() != inside) return std::nullopt;
    return info.canonicalFilePath();
}

// The release on offer.
struct Release {
    QVersionNumber version;
    QString latestVersion;
    QString package;
    // The optional members as the file has them (absent ones stay absent).
    Json updateType;
    Json changelog;
    Json fileMd5;
    Json fileSize;
    Json releaseTime;
};

// A reason why the release file cannot be used (thrown inside readRelease only).
struct Unusable {
    QString reason;
};

// An optional text member: absent or null stays absent; another type makes the file unusable.
Json appModuleOptionalText(const Json& file, const char* key) {
    const Json& value = json::member(file, key);
    if (value.is_null()) return nullptr;
    if (!value.is_string()) throw Unusable{QStringLiteral("%1 不是文本").arg(QLatin1String(key))};
    return value;
}

// The release described by releases/latest.json; nothing when there is no such file. A file that
// cannot be used is logged and counts as no release.
std::optional<Release> readRelease(const QString& folder) {
    const QString path = QDir(folder).filePath(kReleaseFile);
    if (!QFileInfo::exists(path)) return std::nullopt;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw Unusable{file.errorString()};
        if (file.size() > kMaxReleaseFileBytes) throw Unusable{QStringLiteral("文件过大")};
        const std::optional<Json> parsed = json::parse(file.readAll());
        if (!parsed || !parsed->is_object()) throw Unusable{QStringLiteral("不是 JSON 对象")};
        const Json& content = *parsed;

        Release release;
        const Json& version = json::member(content, "latest_version");
        if (!version.is_string()) throw Unusable{QStringLiteral("latest_version 不是文本")};
        release.latestVersion = json::text(version).trimmed();
        release.version = QVersionNumber::fromString(release.latestVersion);
        if (release.version.isNull()) throw Unusable{QStringLiteral("latest_version 不是版本号")};

        const Json& url = json::member(content, "download_url");
        if (!url.is_string()) throw Unusable{QStringLiteral("download_url 不是文本")};
        const std::optional<QString> package = packageFile(folder, json::text(url));
        if (!package) throw Unusable{QStringLiteral("download_url 不是 releases 中的安装包文件")};
        release.package = QFileInfo(*package).fileName();

        release.updateType = appModuleOptionalText(content, "update_type");
        release.changelog = appModuleOptionalText(content, "changelog");
        release.fileMd5 = appModuleOptionalText(content, "file_md5");
        release.releaseTime = appModuleOptionalText(content, "release_time");
        const Json& size = json::member(content, "file_size");
        if (!size.is_null() && !(size.is_number_integer() && size.get<qint64>() >= 0))
            throw Unusable{QStringLiteral("file_size 不是非负整数")};
        release.fileSize = size;
        return release;
    } catch (const Unusable& unusable) {
        Logger::logWarn(QStringLiteral("发布文件无法使用，按无更新答复"),
                        {.ctx = {{QStringLiteral("file"), kReleasesFolder + u'/' + kReleaseFile}},
                         .error = unusable.reason,
                         .logger = kAppModuleLogger});
        return std::nullopt;
    }
}

// The package's address on this service, as the request reached it (scheme and port).
QString downloadAddress(const Request& request, const QString& package) {
    QUrl url;
    url.setScheme(request.head().tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(request.head().serverPort);
    url.setPath(kDownloadPrefix + package);
    return url.toString(QUrl::FullyEncoded);
}

QByteArray packageContentType(const QString& name) {
    if (name.endsWith(QLatin1String(".apk"), Qt::CaseInsensitive))
        return QByteArrayLiteral("application/vnd.android.package-archive");
    return QByteArrayLiteral("application/octet-stream");
}

// What the client's routes are given: the service context and the folder of releases.
struct AppModule {
    ServiceContext& ctx;
    QString releases;
};

// The bare prefix: whether the service answers at all, asked before queued records go up.
Reply reachable(AppModule&, Request&) {
    return Reply::ok();
}

Reply deviceReport(AppModule& module, Request& request) {
    validate::phoneField(request);
    const QString model = validate::string(request, "device_model");
    const QString os = validate::string(request, "os_version");
    const QString brand = validate::string(request, "device_brand");
    // A client without a version leaves it out.
    const QString version = validate::optionalString(request, "app_version").value_or(QStringLiteral(""));
    addDeviceReport(module.ctx.db, {request.caller().userId, model, os, brand, version, nowText()});
    return Reply::ok();
}

// Without a usable release file there is no update. A release is new when its version is above
// the asked one; an older or equal one is described with has_update false.
Reply updateCheck(AppModule& module, Request& request) {
    const QString asked = request.query(QStringLiteral("version"));
    const std::optional<Release> release = readRelease(module.releases);
    Json data = Json::object();
    if (!release) {
        data["has_update"] = false;
        data["latest_version"] = json::str(asked);
        return Reply::ok(std::move(data));
    }
    data["has_update"] = QVersionNumber::compare(release->version, QVersionNumber::fromString(asked)) > 0;
    data["latest_version"] = json::str(release->latestVersion);
    if (!release->updateType.is_null()) data["update_type"] = release->updateType;
    if (!release->changelog.is_null()) data["changelog"] = release->changelog;
    data["download_url"] = json::str(downloadAddress(request, release->package));
    if (!release->fileMd5.is_null()) data["file_md5"] = release->fileMd5;
    if (!release->fileSize.is_null()) data["file_size"] = release->fileSize;
    if (!release->releaseTime.is_null()) data["release_time"] = release->releaseTime;
    return Reply::ok(std::move(data));
}

// Packages are public, like any download page: no token.
Reply packageDownload(AppModule& module, Request& request) {
    const std::optional<QString> package = packageFile(module.releases, request.arg());
    if (!package) refuse(codes::kNotFound, 404);
    return Reply::sendFile(*package, packageContentType(*package));
}

constexpr RouteRow<AppModule> kRoutes[] = {
    getRoute("/mosstally", Access::open, &reachable),
    postRoute("/mosstally/api/device/report", Access::owner, &deviceReport),
    getRoute("/mosstally/api/app/update", Access::open, &updateCheck),
    getRoute("/mosstally/download/{id}", Access::open, &packageDownload),
};

}  // namespace

}  // namespace app::routes

void registerAppModule(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes,
                  std::make_shared<app::routes::AppModule>(
                      app::routes::AppModule{ctx, QDir(ctx.dataDir).filePath(app::routes::kReleasesFolder)}),
                  app::routes::kRoutes);
}
