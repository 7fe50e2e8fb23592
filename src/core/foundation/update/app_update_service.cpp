/*
 * Checks for a newer client and downloads its package so that an interrupted transfer can
 * continue. checkUpdate turns the service's reply into an AppUpdateInfo; downloadApk vets that
 * info, marks the service busy and hands over to download. There the bytes go to a ".part" file
 * while a running MD5 is fed, and only a file with matching size and MD5 is renamed to the
 * package's name. The busy flag, the cancel flag and the wake hook are shared between a running
 * download and cancel, and are cleared when the download ends.
 */
#include "core/foundation/update/app_update_service.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/app_settings.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "base/seam.h"
#include "base/test_reset.h"
#include "base/ticker.h"
#include "core/foundation/files/file_digest.h"
#include "core/foundation/files/streamed_download.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/update/app_update_wire.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

using AppUpdateServiceSlot = SeamSlot<AppUpdateService, AppUpdateService>;

AppUpdateService& AppUpdateService::instance() {
    return AppUpdateServiceSlot::get();
}

AppUpdateService* AppUpdateService::setInstance(AppUpdateService* fake) {
    return AppUpdateServiceSlot::set(fake);
}

void AppUpdateService::resetForTesting() {
    AppUpdateService& real = AppUpdateServiceSlot::get();
    real.downloading_ = false;
    real.cancelRequested_ = false;
    real.wakeDownload_ = nullptr;
}

MOSS_TEST_RESET(AppUpdateService::resetForTesting)

namespace {

const QString kAppUpdateServiceUpdatePath = QStringLiteral("/mosstally/api/app/update");
const QString kPlatform = QStringLiteral("android");

ApkDownloadResult failed(const QString& message) {
    return {ApkDownloadStatus::failed, QString(), message};
}

ApkDownloadResult succeeded(const QString& path) {
    return {ApkDownloadStatus::success, path, QString()};
}

// A JSON value as the log shows it: text as it is, null and absent as "null".
QString shown(const Json& value) {
    return value.is_null() ? QStringLiteral("null") : json::text(value);
}

// A package may come over https from anywhere, and over plain http only from the service's own
// host (the local service speaks http); never by another scheme.
bool isAllowedPackageUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    if (scheme != u"http") return false;
    const QString serviceHost = QUrl(ApiConfig::baseUrl()).host();
    // Only the hosts are compared, not the ports. If the base URL has no host, no http address
    // passes and https alone remains.
    return !serviceHost.isEmpty() && url.host().compare(serviceHost, Qt::CaseInsensitive) == 0;
}

QString hexOf(const QCryptographicHash& hash) {
    return QString::fromLatin1(hash.result().toHex());
}

bool sizeMatches(qint64 actual, const AppUpdateInfo& info) {
    // An announced size of 0 or less means unknown and accepts any length.
    if (info.fileSize > 0 && actual != info.fileSize) {
        Logger::logWarn(
            QStringLiteral("⚠️ 大小不符: 期望 %1 实际 %2").arg(info.fileSize).arg(actual));
        return false;
    }
    return true;
}

// Blanks around the announced MD5 and the case of its letters do not count.
bool md5Matches(const QString& actual, const AppUpdateInfo& info) {
    const QString expected = info.fileMd5.value_or(QString()).trimmed();
    // No announced MD5 counts as a match here; downloadApk turns such packages away before any
    // check gets this far.
    if (expected.isEmpty()) return true;
    if (actual.compare(expected, Qt::CaseInsensitive) != 0) {
        Logger::logWarn(QStringLiteral("⚠️ MD5 不符: 期望 ") + expected + QStringLiteral(" 实际 ") +
                        actual);
        return false;
    }
    return true;
}

// Puts the verified partial file in the package's place in one step, replacing an older package.
bool finalizePackage(const QString& partial, const QString& package) {
    std::error_code error;
    // This rename replaces an existing target, which QFile::rename refuses to do. The paths go
    // over as UTF-16 so that the Chinese file name survives, and the error_code form reports a
    // failure without throwing.
    std::filesystem::rename(std::filesystem::path(partial.toStdU16String()),
                            std::filesystem::path(package.toStdU16String()), error);
    if (error) {
        Logger::logWarn(QStringLiteral("⚠️ 落盘失败: ") + QString::fromLocal8Bit(error.message()));
        return false;
    }
    return true;
}

void deleteQuietly(const QString& path) {
    QFile file(path);
    if (!file.exists()) return;
    if (!file.remove())
        Logger::logWarn(QStringLiteral("更新检查或临时文件清理失败（已忽略）：") + file.errorString());
}

}  // namespace

AppUpdateInfo appUpdateInfoFromJson(const Json& data) {
    AppUpdateInfo info;
    if (data.is_null()) return info;
    if (!data.is_object()) throw FormatError(QStringLiteral("data 不是对象"));
    const Json& hasUpdate = json::member(data, "has_update");
    if (!hasUpdate.is_null()) {
        if (!hasUpdate.is_boolean()) throw FormatError(QStringLiteral("has_update 不是布尔值"));
        info.hasUpdate = hasUpdate.get<bool>();
    }
    info.latestVersion = json::text(data, "latest_version");
    // An absent type must not be read as text, or it would overwrite the default "normal".
    if (const Json& type = json::member(data, "update_type"); !type.is_null())
        info.updateType = json::text(type);
    info.changelog = json::text(data, "changelog");
    info.downloadUrl = json::text(data, "download_url");
    if (const Json& md5 = json::member(data, "file_md5"); !md5.is_null()) info.fileMd5 = json::text(md5);
    const Json& size = json::member(data, "file_size");
    // Unsigned has to be asked first, because is_number_integer is true for unsigned values too. A
    // value above the qint64 maximum is capped there instead of wrapping to a negative size.
    if (size.is_number_unsigned()) {
        info.fileSize = qint64(std::min<quint64>(size.get<quint64>(), std::numeric_limits<qint64>::max()));
    } else if (size.is_number_integer()) {
        info.fileSize = size.get<qint64>();
    } else if (size.is_number_float()) {
        // The fraction is dropped, so 1048576.9 becomes 1048576. The bound of 9.0e18 lies below
        // 2^63 (about 9.22e18), which keeps the cast in range; infinity and NaN are refused as
        // well.
        const double value = std::trunc(size.get<double>());
        if (!std::isfinite(value) || std::abs(value) >= 9.0e18)
            throw FormatError(QStringLiteral("file_size 超出范围"));
        info.fileSize = qint64(value);
    } else if (!size.is_null()) {
        throw FormatError(QStringLiteral("file_size 不是数字"));
    }
    info.releaseTime = json::text(data, "release_time");
    return info;
}

QString AppUpdateService::safeVersion(const QString& version) {
    static const QRegularExpression unsafe(QStringLiteral("[^0-9A-Za-z._-]"));
    // Slashes are replaced too, so a version cannot add a folder to the package path: "1.2/3 beta"
    // becomes "1.2_3_beta".
    return QString(version).replace(unsafe, QStringLiteral("_"));
}

QString AppUpdateService::packagePath(const QString& version) {
    return AppPaths::instance().documentsDir() + QStringLiteral("/apk/青禾簿_v") + safeVersion(version) +
           QStringLiteral(".apk");
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkUpdate() {
    // The client sends its own version and takes has_update from the reply; it compares no
    // versions itself.
    const ServiceResult result = co_await callService(
        ServiceMethod::get, kAppUpdateServiceUpdatePath, nullptr,
        {.reading = {.codeForm = CodeForm::anyNumber, .successFlagCounts = false},
         .query = QList<QPair<QString, QString>>{{QStringLiteral("platform"), kPlatform},
                                                 {QStringLiteral("version"), AppSettings::appVersion()}},
         .requiresAuth = false});
    if (result.isFailed()) {
        Logger::logError(QStringLiteral("❌ 版本检查失败: ") + result.error);
        co_return std::nullopt;
    }
    if (result.httpStatus != 200) {
        Logger::logWarn(QStringLiteral("⚠️ 版本检查接口状态码: ") +
                        QString::number(result.httpStatus));
        co_return std::nullopt;
    }
    if (!result.answered()) {
        Logger::logError(QStringLiteral("❌ 版本检查失败: ") + result.error);
        co_return std::nullopt;
    }
    // Only the number 1000 counts: "1000" as text does not. The log shows the code as it came.
    if (!result.isOk()) {
        Logger::logWarn(QStringLiteral("⚠️ 版本检查业务码: ") +
                        shown(json::member(result.body, "code")));
        co_return std::nullopt;
    }
    AppUpdateInfo info;
    try {
        info = appUpdateInfoFromJson(result.data);
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("❌ 版本检查失败: ") + errorText(e));
        co_return std::nullopt;
    }
    // The version names the package file, so an update without one could not be stored.
    if (info.hasUpdate && info.latestVersion.isEmpty()) {
        Logger::logWarn(QStringLiteral("⚠️ 版本检查返回异常（has_update 但缺版本号）"));
        co_return std::nullopt;
    }
    co_return info;
}

void AppUpdateService::cancel() {
    // The flag covers a cancel that comes while existing files are still being checked, before the
    // hook is set; download looks at it once its control exists. Without a running download the
    // flag has no effect, since downloadApk clears it at the start.
    cancelRequested_ = true;
    if (wakeDownload_) wakeDownload_();
}

QCoro::Task<bool> AppUpdateService::verify(QString path, AppUpdateInfo info) {
    try {
        const QFileInfo file(path);
        // Thrown only to reach the handler below: a missing or unreadable file is logged and
        // counts as not verified.
        if (!file.isFile()) throw AppError(QStringLiteral("文件不存在：") + path);
        // A file of the wrong length is refused without reading it.
        if (!sizeMatches(file.size(), info)) co_return false;
        const FileDigest digest = co_await digestFileAsync(path);
        if (!digest.error.isEmpty()) throw AppError(digest.error);
        // The size is compared again with the bytes really read, as the file may have changed
        // since its length was taken.
        co_return sizeMatches(digest.size, info) && md5Matches(hexOf(*digest.hash), info);
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("⚠️ 校验过程异常: ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<ApkDownloadResult> AppUpdateService::downloadApk(AppUpdateInfo info,
                                                             ApkDownloadProgress progress) {
    // This test must stay ahead of the Running guard: a refused second call that owned a guard
    // would clear the flags and the hook of the first. Nothing suspends between the test and the
    // assignment, so two calls on the event loop cannot both pass.
    if (downloading_) co_return failed(QStringLiteral("已有下载任务进行中"));
    downloading_ = true;
    cancelRequested_ = false;
    // Every exit from here on leaves no download running and no cancel pending.
    struct Running {
        // The destructor also runs on early returns and exceptions. It writes through this
        // reference, so the service must outlive the coroutine.
        AppUpdateService& service;
        ~Running() {
            service.downloading_ = false;
            service.cancelRequested_ = false;
            service.wakeDownload_ = nullptr;
        }
    } running{*this};

    const QString address = info.downloadUrl.trimmed();
    if (address.isEmpty()) co_return failed(QStringLiteral("下载地址为空"));
    const QUrl url(address, QUrl::StrictMode);
    if (!isAllowedPackageUrl(url))
        co_return failed(QStringLiteral("安装包下载地址不安全，已停止下载以保证安全"));
    if (!info.fileMd5 || info.fileMd5->trimmed().isEmpty())
        co_return failed(QStringLiteral("安装包缺少完整性校验信息（MD5），已拒绝下载"));
    // Blanks turn into "_" like other unsuitable characters, so only an empty version is refused
    // here.
    if (safeVersion(info.latestVersion).trimmed().isEmpty())
        co_return failed(QStringLiteral("版本号非法，已拒绝下载"));

    try {
        // Awaited inside the try block, so that what download throws is caught here and becomes a
        // failed result.
        co_return co_await download(url, info, packagePath(info.latestVersion), std::move(progress));
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("❌ APK 下载异常: ") + errorText(e));
        co_return failed(QStringLiteral("下载失败，请稍后重试"));
    }
}

QCoro::Task<ApkDownloadResult> AppUpdateService::download(QUrl url, AppUpdateInfo info, QString package,
                                                          ApkDownloadProgress progress) {
    const QString partial = package + QStringLiteral(".part");
    const QString folder = QFileInfo(package).absolutePath();
    if (!QDir().mkpath(folder)) throw AppError(QStringLiteral("无法创建目录：") + folder);
    const qint64 expected = info.fileSize > 0 ? info.fileSize : 0;  // 0: unknown

    // A package already in place is used again after a full check, without a request to the
    // server. One that does not match stays until the final rename replaces it.
    if (QFileInfo(package).isFile() && co_await verify(package, info)) {
        Logger::logInfo(QStringLiteral("✅ APK 已存在且校验通过: ") + package);
        co_return succeeded(package);
    }

    qint64 have = QFileInfo(partial).isFile() ? QFileInfo(partial).size() : 0;
    // With 1000 bytes announced, a partial file of 1200 is dropped here, one of 1000 is verified
    // and put in place below without a transfer, and one of 400 is continued.
    if (expected > 0 && have > expected) {
        deleteQuietly(partial);
        have = 0;
    }
    if (expected > 0 && have == expected) {
        if (co_await verify(partial, info)) {
            if (!finalizePackage(partial, package)) co_return failed(QStringLiteral("文件落盘失败"));
            co_return succeeded(package);
        }
        deleteQuietly(partial);
        have = 0;
    }

    // The MD5 is fed while the body is written; a partial file from an earlier attempt is read into
    // it first. One that cannot be read is not worth continuing.
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Md5);
    if (have > 0) {
        const FileDigest prefix = co_await digestFileAsync(partial);
        if (prefix.error.isEmpty()) {
            // Taking over the digest's hash has to happen before the job's callbacks are set up,
            // because they copy this pointer.
            hash = prefix.hash;
            have = prefix.size;
        } else {
            deleteQuietly(partial);
            have = 0;
        }
    }

    DownloadControl control;
    // The hook points into this coroutine's frame. ForgetCancel is declared after the control and
    // is therefore destroyed first, so cancel cannot reach a control that is gone.
    wakeDownload_ = [&control] { control.cancel(); };
    // The hook must not outlive the control it points to.
    struct ForgetCancel {
        std::function<void()>& hook;
        ~ForgetCancel() { hook = nullptr; }
    } forgetCancel{wakeDownload_};
    // Picks up a cancel that arrived during the checks above, when there was no hook to call.
    if (cancelRequested_) control.cancel();

    auto cancelled = [] {
        Logger::logInfo(QStringLiteral("⏸️ 用户取消下载，保留 .part 可续传"));
        return ApkDownloadResult{ApkDownloadStatus::cancelled, QString(), QString()};
    };

    StreamedDownload job;
    job.url = url;
    job.partialPath = partial;
    job.headTimeout = kHeadTimeout;
    job.stallTimeout = kStallTimeout;
    job.acceptUnaskedPart = true;
    job.onPiece = [hash](QByteArrayView piece) { hash->addData(piece); };
    // A body that starts again from its first byte must not be added to the digest of the old
    // beginning.
    job.onRestart = [hash] { hash->reset(); };
    job.progress = [&progress, expected](qint64 bytes) {
        // 250 of 1000 bytes give 0.25. More bytes than announced stay at 1.0, and with an unknown
        // size each report is 0.0 until the final one.
        if (progress) progress(expected > 0 ? std::clamp(double(bytes) / double(expected), 0.0, 1.0) : 0.0);
    };
    bool restarted = false;
    StreamedDownloadResult result;
    // Runs at most twice: every status but rangeNotSatisfiable leaves the loop, and a second one
    // of that kind ends in a return.
    for (;;) {
        result = co_await streamToPartialFile(job, &control);
        if (result.status != StreamedDownloadStatus::rangeNotSatisfiable) break;
        // Nothing past the partial file: it may be whole already.
        if (expected > 0 && result.size >= expected && co_await verify(partial, info)) {
            if (!finalizePackage(partial, package)) co_return failed(QStringLiteral("文件落盘失败"));
            co_return succeeded(package);
        }
        // A restart made by the transfer itself counts like the one made here, so the file is not
        // fetched from the start again and again.
        if (restarted || result.restarted) co_return failed(QStringLiteral("检查更新失败，请稍后重试"));
        // The server cannot continue what is on disk: once, from the start.
        deleteQuietly(partial);
        // The hash still holds the deleted bytes; without the reset the new body could not match
        // the announced MD5.
        hash->reset();
        restarted = true;
    }

    switch (result.status) {
    case StreamedDownloadStatus::complete:
    // The loop does not let this status out; it is listed to keep the switch complete.
    case StreamedDownloadStatus::rangeNotSatisfiable:
        break;
    case StreamedDownloadStatus::cancelled:
        co_return cancelled();
    case StreamedDownloadStatus::unreachable:
        Logger::logWarn(QStringLiteral("⚠️ 连接失败（.part 已保留可续传）: ") + result.error);
        co_return failed(QStringLiteral("网络连接失败，请稍后重试"));
    case StreamedDownloadStatus::refused:
        Logger::logWarn(QStringLiteral("⚠️ 下载 APK 状态码: ") + QString::number(result.httpStatus));
        co_return failed(QStringLiteral("检查更新失败，请稍后重试"));
    case StreamedDownloadStatus::interrupted:
    // Nothing is deleted here. The next call looks at the length first and drops a partial file
    // beyond the announced size.
    case StreamedDownloadStatus::tooLarge:
        Logger::logWarn(QStringLiteral("⚠️ 下载中断（.part 已保留，下次续传）: ") + result.error);
        co_return failed(QStringLiteral("下载中断，请稍后重试"));
    }
    // The length comes from the disk and the MD5 from the running hash, so the file is not read
    // again. After a mismatch the partial file must go, or the next attempt would continue from
    // wrong bytes.
    if (!sizeMatches(QFileInfo(partial).size(), info) || !md5Matches(hexOf(*hash), info)) {
        Logger::logError(QStringLiteral("❌ APK 校验失败，删除断点可重下"));
        deleteQuietly(partial);
        co_return failed(QStringLiteral("安装包校验失败，请重新下载"));
    }
    // If the rename fails, the verified partial file stays, and with a known size the next call
    // only has to verify and rename it.
    if (!finalizePackage(partial, package)) co_return failed(QStringLiteral("文件落盘失败"));
    // Reported only once the package is in place; with an unknown size this is the first value
    // above 0.0.
    if (progress) progress(1.0);
    Logger::logInfo(QStringLiteral("✅ APK 下载完成: ") + package);
    co_return succeeded(package);
}
