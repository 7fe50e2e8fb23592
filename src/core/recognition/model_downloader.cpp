/*
 * Fetches the speech model's file list from the service and brings the local model directory in
 * line with it. download() guards against a second run and turns exceptions into false; run()
 * checks the list, counts what is already on disk, and calls downloadFileWithResume() for each
 * file that does not verify. Bytes go to a ".part" file, which is moved to its final name only
 * after size and MD5 match, so an interrupted transfer can be resumed. Cancelling works through a
 * shared flag plus a pointer to the transfer in progress. isReady() and clearLocalModels() work on
 * the same directory without the network.
 */
#include "core/recognition/model_downloader.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/logger.h"
#include "base/test_reset.h"
#include "base/ticker.h"
#include "core/foundation/files/file_digest.h"
#include "core/foundation/files/streamed_download.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kInfoPath = u"/mosstally/api/model/info"_s;
const QString kModel = u"model.onnx"_s;
const QString kTokens = u"tokens.txt"_s;
const QString kVersion = u"version.txt"_s;
constexpr int kAttempts = 3;
// Lower bounds for isReady(), which judges by size alone; the exact sizes come from the service's
// list and are checked in verify().
constexpr qint64 kMinModelBytes = 1024 * 1024;
constexpr qint64 kMinTokensBytes = 10;

// Names from the list are joined to the model directory, so a separator or a bare ".." could lead
// out of it. An empty name passes here.
bool modelDownloaderIsPlainName(const QString& name) {
    return !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

// A manifest address the client fetches: empty (the service's own route), http or https.
bool isFetchableUrl(const QString& url) {
    if (url.isEmpty()) return true;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString md5Text(const ModelFileInfo& file) {
    return file.md5.value_or(u"null"_s);
}

// Waits `seconds` on a ticker of the factory (tests fire it by hand).
QCoro::Task<> waitSeconds(int seconds) {
    // Created without a parent, so the unique_ptr is the owner. It lives in the coroutine frame
    // and keeps the ticker alive while the wait is suspended.
    const std::unique_ptr<Ticker> ticker(TickerFactory::instance().create(nullptr));
    ticker->start(std::chrono::seconds(seconds));
    co_await qCoro(ticker.get(), &Ticker::ticked);
    ticker->stop();
}

// The file checked against its entry (size, then MD5 off the event loop).
QCoro::Task<bool> verify(QString path, ModelFileInfo file) {
    try {
        // Without a size and a digest there is nothing to compare with, so the file counts as bad.
        // The later uses of *file.md5 rely on this check.
        if (file.size <= 0 || file.md5.value_or(QString()).isEmpty()) {
            Logger::logWarn(
                u"⚠️ 模型信息不完整（size=%1 md5=%2），校验失败: "_s.arg(file.size).arg(
                    md5Text(file)) +
                file.name);
            co_return false;
        }
        // The size is compared first because it is cheap and spares reading a large file. A
        // missing file has size 0 and fails here too.
        const qint64 length = QFileInfo(path).size();
        if (length != file.size) {
            Logger::logWarn(u"⚠️ 大小不符: "_s + file.name +
                            u" 期望 %1 实际 %2"_s.arg(file.size).arg(length));
            co_return false;
        }
        const FileDigest digest = co_await digestFileAsync(path);
        if (!digest.error.isEmpty()) throw AppError(digest.error);
        const QString actual = digest.hex();
        if (actual != file.md5->toLower()) {
            Logger::logWarn(u"⚠️ MD5 不符: "_s + file.name + u" 期望 "_s + *file.md5 + u" 实际 "_s +
                            actual);
            co_return false;
        }
        co_return true;
    } catch (const std::exception& e) {
        Logger::logWarn(u"⚠️ 校验过程异常: "_s + errorText(e));
        co_return false;
    }
}

// Moves the partial file into place.
bool finalize(const QString& part, const QString& target) {
    // QFile::rename does not overwrite an existing file, so the old target has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        Logger::logWarn(u"⚠️ 落盘失败: 无法替换 "_s + target);
        return false;
    }
    if (!QFile::rename(part, target)) {
        Logger::logWarn(u"⚠️ 落盘失败: 无法移动 "_s + part);
        return false;
    }
    return true;
}

}  // namespace

ModelInfo ModelInfo::fromJson(const Json& data) {
    if (!data.is_object()) throw FormatError(u"模型信息不是对象"_s);
    ModelInfo info;
    const Json& version = json::member(data, "version");
    if (!version.is_null()) info.version = json::text(version);
    const Json& files = json::member(data, "files");
    // A missing or malformed "files" reads as an empty list, and entries that are not objects are
    // skipped; run() then rejects a list without the required names.
    for (const Json& entry : files.is_array() ? files : Json::array()) {
        if (!entry.is_object()) continue;
        ModelFileInfo file;
        file.name = json::text(entry, "name");
        file.url = json::text(entry, "url");
        const Json& size = json::member(entry, "size");
        // A size sent as a floating-point number, such as 2048.0, is accepted and cut to a whole
        // number; a value that is no number leaves the field's default.
        if (size.is_number())
            file.size = size.is_number_integer() ? size.get<qint64>() : qint64(size.get<double>());
        const Json& md5 = json::member(entry, "md5");
        if (!md5.is_null()) file.md5 = json::text(md5);
        info.files.append(file);
    }
    return info;
}

QString speechModelDirPath() {
    return QDir(AppPaths::instance().documentsDir()).filePath(u"models/sense-voice"_s);
}

// The run's progress: bytes on disk of every file against the declared total.
struct ModelDownloader::Progress {
    qint64 total = 0;
    // Sum of the sizes of verified final files and of the bytes counted for partial files.
    qint64 done = 0;
    // Bytes counted for each file's ".part" file.
    QHash<QString, qint64> counted;
    std::function<void(double)> report;

    void emitNow() const {
        // An unknown total reports 0 instead of dividing by zero. The clamp matters when a
        // leftover partial file is larger than its declared size and pushes `done` past `total`.
        if (report) report(total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0);
    }
    // The partial file of `name` now holds `have` bytes.
    void partHas(const QString& name, qint64 have, bool report = true) {
        // Adds only the difference to what was counted before: a file that goes from 300 to 500
        // bytes adds 200. A name not seen yet counts as 0, and repeating the same size changes
        // nothing.
        done += have - counted.value(name);
        counted.insert(name, have);
        if (report) emitNow();
    }
    void partEmptied(const QString& name) {
        // take() also forgets the entry, so a second call for the same file finds 0 and returns; a
        // reset followed by a restart callback does not subtract the bytes twice.
        const qint64 was = counted.take(name);
        if (was <= 0) return;
        done = std::max<qint64>(0, done - was);
        emitNow();
    }
};

namespace {

// A failed removal is logged and otherwise ignored.
void resetPart(const QString& part) {
    QFile file(part);
    if (file.exists() && !file.remove())
        Logger::logWarn(u"模型文件清理失败（已忽略）："_s + file.errorString());
}

}  // namespace

ModelDownloader& ModelDownloader::instance() {
    static ModelDownloader downloader;
    return downloader;
}

// Each failure is logged here and ends in nullopt, so the caller learns only that there is no
// information.
QCoro::Task<std::optional<ModelInfo>> ModelDownloader::fetchModelInfo() {
    ServiceCallOptions options;
    options.requiresAuth = true;
    options.reading.successFlagCounts = false;
    const ServiceResult reply = co_await callService(ServiceMethod::get, kInfoPath, nullptr, options);
    if (reply.isFailed()) {
        Logger::logError(u"❌ 获取模型信息失败: "_s + reply.error);
        co_return std::nullopt;
    }
    // Tested before the readability of the body, so an error page with another status is logged by
    // its status code and not as unreadable data.
    if (reply.httpStatus != 200) {
        Logger::logWarn(u"⚠️ 模型信息接口状态码: "_s + QString::number(reply.httpStatus));
        co_return std::nullopt;
    }
    if (reply.isUnreadable()) {
        Logger::logError(u"❌ 获取模型信息失败: "_s + reply.error);
        co_return std::nullopt;
    }
    if (!reply.isOk()) {
        Logger::logWarn(u"⚠️ 模型信息接口业务码: "_s + QString::number(reply.code));
        co_return std::nullopt;
    }
    try {
        co_return ModelInfo::fromJson(reply.data);
    } catch (const std::exception& e) {
        Logger::logError(u"❌ 获取模型信息失败: "_s + errorText(e));
        co_return std::nullopt;
    }
}

// Both steps are needed: the pointer stops a transfer that is under way, while the flag covers the
// stretches without one, such as verifying or waiting between attempts. Called with no run active
// it has no effect on the next one, since download() clears the flag at its start.
void ModelDownloader::cancel() {
    cancelRequested_ = true;
    if (control_) control_->cancel();
}

QCoro::Task<bool> ModelDownloader::download(std::function<void(double)> onProgress,
                                            std::function<void(QString name)> onFile) {
    // A call during a run returns false at once and leaves that run's lastError_ and cancel flag
    // alone.
    if (busy_) co_return false;
    busy_ = true;
    cancelRequested_ = false;
    lastError_.reset();
    // Its destructor restores the idle state on every way out, exceptions included; a busy_ left
    // true would block all later downloads. It runs after the result has been worked out, so run()
    // still sees the cancel flag.
    struct Running {
        ModelDownloader& downloader;
        ~Running() {
            downloader.busy_ = false;
            downloader.cancelRequested_ = false;
            downloader.control_ = nullptr;
        }
    } running{*this};
    try {
        // Awaited inside the try block so that exceptions from run() arrive in the catch below.
        co_return co_await run(std::move(onProgress), std::move(onFile));
    } catch (const std::exception& e) {
        lastError_ = u"模型下载异常"_s;
        Logger::logError(u"❌ 模型下载异常: "_s + errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> ModelDownloader::run(std::function<void(double)> onProgress,
                                       std::function<void(QString name)> onFile) {
    const std::optional<ModelInfo> info = co_await fetchModelInfo();
    if (!info) {
        lastError_ = u"获取模型信息失败"_s;
        Logger::logError(u"❌ 未获取到模型信息，无法下载"_s);
        co_return false;
    }
    QStringList names;
    for (const ModelFileInfo& file : info->files) names << file.name;
    if (!names.contains(kModel) || !names.contains(kTokens)) {
        lastError_ = u"模型文件清单缺少必要文件（model.onnx / tokens.txt）"_s;
        Logger::logError(u"❌ "_s + *lastError_ + u": "_s + names.join(u", "_s));
        co_return false;
    }
    // The whole list is checked before the directory is touched, so one unusable entry ends the
    // run before the first file is fetched.
    const bool complete = std::all_of(info->files.begin(), info->files.end(), [](const ModelFileInfo& file) {
        return file.size > 0 && !file.md5.value_or(QString()).isEmpty() &&
               modelDownloaderIsPlainName(file.name) && isFetchableUrl(file.url);
    });
    if (!complete) {
        lastError_ = u"语音模型文件未就绪，请稍后重试或联系客服"_s;
        QStringList entries;
        for (const ModelFileInfo& file : info->files)
            entries << file.name + u" size=%1 md5="_s.arg(file.size) + md5Text(file);
        Logger::logError(u"❌ "_s + *lastError_ + u": "_s + entries.join(u", "_s));
        co_return false;
    }

    const QString dir = speechModelDirPath();
    if (!QDir().mkpath(dir)) throw AppError(u"无法创建目录："_s + dir);

    Progress progress;
    progress.report = std::move(onProgress);
    for (const ModelFileInfo& file : info->files) progress.total += file.size;
    for (const ModelFileInfo& file : info->files) {
        const QFileInfo part(QDir(dir).filePath(file.name + u".part"_s));
        // Bytes left by an earlier run count from the start. Reporting is held back until the
        // final files are checked too, so the first value shown already includes both.
        if (!file.name.isEmpty() && part.isFile()) progress.partHas(file.name, part.size(), false);
    }
    // Final files that verify now are not downloaded again (nor read twice).
    QStringList verified;
    for (const ModelFileInfo& file : info->files) {
        const QString target = QDir(dir).filePath(file.name);
        // Existing files are checked by content and not just by presence, so a changed model on
        // the service leads to a new download.
        if (!file.name.isEmpty() && QFileInfo(target).isFile() && co_await verify(target, file)) {
            progress.done += file.size;
            verified << file.name;
        }
    }
    progress.emitNow();

    for (const ModelFileInfo& file : info->files) {
        if (cancelRequested_) break;
        if (file.name.isEmpty()) continue;
        if (verified.contains(file.name)) continue;
        if (onFile) onFile(file.name);
        bool done = false;
        // Attempts build on each other: the partial file normally stays, and the next attempt goes
        // on from where it ended.
        for (int attempt = 1; attempt <= kAttempts && !cancelRequested_; ++attempt) {
            const FileDownloadResult result = co_await downloadFileWithResume(file, &progress, dir);
            if (result == FileDownloadResult::success) {
                done = true;
                break;
            }
            if (result == FileDownloadResult::cancel || cancelRequested_) break;
            Logger::logWarn(u"🔄 "_s + file.name + u" 第 %1 次失败，稍后重试..."_s.arg(attempt));
            // The pause grows with the attempt number: 1 second after the first failure, 3 after
            // the second.
            co_await waitSeconds(2 * attempt - 1);
        }
        if (!done) {
            lastError_ = u"模型文件下载失败："_s + file.name;
            Logger::logError(u"❌ 模型文件下载失败（已重试 %1 次）: "_s.arg(kAttempts) + file.name);
            co_return false;
        }
    }

    QFile version(QDir(dir).filePath(kVersion));
    // The exception is caught in download(), which returns false with its general error text; the
    // details go to the log.
    if (!version.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        version.write(info->version.toUtf8()) < 0)
        throw AppError(u"无法写入 version.txt："_s + version.errorString());
    version.close();
    Logger::logInfo(u"🎙️ 模型下载完成，版本 "_s + info->version);
    co_return !cancelRequested_;
}

// One attempt at one file: reuse the partial file, stream the rest, verify, then move it into
// place. `retry` asks run() for another attempt, and `cancel` ends the attempts. `progress`
// belongs to run()'s frame, which stays alive because run() awaits this call.
QCoro::Task<ModelDownloader::FileDownloadResult> ModelDownloader::downloadFileWithResume(ModelFileInfo file,
                                                                                         Progress* progress,
                                                                                         QString dir) {
    const QString part = QDir(dir).filePath(file.name + u".part"_s);
    const QString target = QDir(dir).filePath(file.name);
    const auto reset = [&] {
        resetPart(part);
        progress->partEmptied(file.name);
    };
    const auto finalizeOr = [&] {
        // If the move fails, the verified partial file remains, and the next attempt can move it
        // without downloading again.
        return finalize(part, target) ? FileDownloadResult::success : FileDownloadResult::retry;
    };

    qint64 existing = QFileInfo(part).isFile() ? QFileInfo(part).size() : 0;
    // A partial file longer than the declared size cannot be the beginning of this file, so
    // resuming from it makes no sense.
    if (existing > file.size) {
        reset();
        existing = 0;
    }
    // All bytes may be there already, for instance after a move that failed. An empty partial file
    // does not match, because run() admits only sizes above 0.
    if (existing == file.size) {
        if (co_await verify(part, file)) co_return finalizeOr();
        reset();
        existing = 0;
    }

    StreamedDownload job;
    // An empty address in the list means the service's own route, built from the base URL and the
    // file name.
    job.url = QUrl(file.url.isEmpty() ? ApiConfig::baseUrl() + u"/mosstally/models/sense-voice/"_s + file.name
                                      : file.url);
    job.partialPath = part;
    job.headTimeout = std::chrono::seconds(30);
    job.acceptUnaskedPart = true;
    // The name is copied into the callbacks, while `progress` stays a pointer so that they update
    // the one count shared by all files.
    job.onRestart = [progress, name = file.name] { progress->partEmptied(name); };
    job.progress = [progress, name = file.name](qint64 have) { progress->partHas(name, have); };

    DownloadControl control;
    // A cancel that came while the partial file was being verified found no control to act on and
    // set only the flag; it is passed on here, before the transfer starts.
    if (cancelRequested_) control.cancel();
    control_ = &control;
    // control_ points to a local variable, so it has to be cleared on every return; otherwise a
    // later cancel() would use a dead object. Being declared after `control`, this guard is
    // destroyed before it.
    struct Forget {
        DownloadControl*& slot;
        ~Forget() { slot = nullptr; }
    } forget{control_};

    // Limits the loop to one fresh start: a second 416 ends the attempt instead of asking forever.
    bool restarted = false;
    StreamedDownloadResult result;
    for (;;) {
        result = co_await streamToPartialFile(job, &control);
        if (result.status != StreamedDownloadStatus::rangeNotSatisfiable) break;
        // Nothing past the partial file: it may be whole already.
        if (file.size > 0 && result.size >= file.size && co_await verify(part, file)) co_return finalizeOr();
        // Asked again from the start and still refused: this attempt ends.
        if (restarted || result.restarted) {
            Logger::logWarn(u"⚠️ 下载 "_s + file.name + u" 状态码: 416"_s);
            co_return FileDownloadResult::retry;
        }
        // Drops the partial file and its counted bytes together, so the next request starts from
        // zero and the progress agrees with the disk.
        reset();
        restarted = true;
    }

    switch (result.status) {
        case StreamedDownloadStatus::complete:
        // The loop above does not leave with this status; the case is listed so that the switch
        // names it.
        case StreamedDownloadStatus::rangeNotSatisfiable:
            break;
        case StreamedDownloadStatus::cancelled:
            co_return FileDownloadResult::cancel;
        case StreamedDownloadStatus::unreachable:
            Logger::logWarn(u"⚠️ 连接失败 "_s + file.name + u"（.part 已保留可续传）: "_s +
                            result.error);
            co_return FileDownloadResult::retry;
        case StreamedDownloadStatus::refused:
            Logger::logWarn(u"⚠️ 下载 "_s + file.name + u" 状态码: "_s +
                            QString::number(result.httpStatus));
            co_return FileDownloadResult::retry;
        // No reset here: the bytes received remain valid as a beginning, and the next attempt
        // resumes from them.
        case StreamedDownloadStatus::interrupted:
        case StreamedDownloadStatus::tooLarge:
            Logger::logWarn(u"⚠️ 下载中断 "_s + file.name + u"（.part 已保留，下次续传）: "_s +
                            result.error);
            co_return FileDownloadResult::retry;
    }
    // A cancel can arrive just as the stream completes. The partial file is kept, and a later run
    // can verify and move it without a transfer.
    if (cancelRequested_) co_return FileDownloadResult::cancel;
    if (co_await verify(part, file)) co_return finalizeOr();
    Logger::logError(u"❌ 校验失败 "_s + file.name + u"，删除断点从头重下"_s);
    // The transfer finished but the content is wrong, and resuming could not repair that, so the
    // next attempt has to start from nothing.
    reset();
    co_return FileDownloadResult::retry;
}

// A quick test without network or digest: both files must exist and reach their minimum size. A
// model of exactly 1048576 bytes passes, one byte less does not.
bool ModelDownloader::isReady() {
    const QDir dir(speechModelDirPath());
    const QFileInfo model(dir.filePath(kModel));
    const QFileInfo tokens(dir.filePath(kTokens));
    if (!model.isFile() || !tokens.isFile()) return false;
    if (model.size() < kMinModelBytes) {
        Logger::logWarn(u"⚠️ model.onnx 大小异常（<1MB），视为未就绪"_s);
        return false;
    }
    if (tokens.size() < kMinTokensBytes) {
        Logger::logWarn(u"⚠️ tokens.txt 大小异常（<10B），视为未就绪"_s);
        return false;
    }
    return true;
}

bool ModelDownloader::clearLocalModels() {
    const QDir dir(speechModelDirPath());
    // Files that do not exist are skipped. The first failed removal ends the loop with false, so
    // names further on in the list are left as they are.
    for (const QString& name : {kModel, kTokens, kVersion, kModel + u".part"_s, kTokens + u".part"_s}) {
        QFile file(dir.filePath(name));
        if (!file.exists()) continue;
        if (!file.remove()) {
            Logger::logError(u"❌ 清理本地模型失败: "_s + file.errorString());
            return false;
        }
        Logger::logInfo(u"🗑️ 已清理本地模型文件: "_s + name);
    }
    return true;
}

void ModelDownloader::resetForTesting() {
    // instance() returns the same static object for the whole process, so its fields are cleared
    // in place.
    ModelDownloader& downloader = instance();
    downloader.busy_ = false;
    downloader.cancelRequested_ = false;
    downloader.lastError_.reset();
    downloader.control_ = nullptr;
}

MOSS_TEST_RESET(ModelDownloader::resetForTesting)
