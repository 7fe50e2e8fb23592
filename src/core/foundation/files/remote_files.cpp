/*
 * Brings a remote file to a local path in three steps: check the address, stream into a partial
 * file beside the destination, rename it over the destination. fetchToPrivateCopy does this for
 * the temporary folder, openRemoteFile hands that copy to the desktop, and saveRemoteFileAs uses a
 * place the user picks. The address is checked before a request or dialog starts. A failed
 * transfer or rename surfaces as an exception, after an attempt to remove the partial file.
 */
#include "core/foundation/files/remote_files.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/logger.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "platform/file_picker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>

namespace {

// How often a transfer that broke off is continued from its bytes on disk.
constexpr int kResumeAttempts = 3;

int remoteFilesPortOf(const QUrl& url) {
    // Fills in the scheme's default port, so https without a port and https with 443 written out
    // compare equal.
    return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool remoteFilesIsServiceOrigin(const QUrl& url) {
    const QUrl base(ApiConfig::baseUrl());
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           remoteFilesPortOf(url) == remoteFilesPortOf(base);
}

// The address of a source, or AppError when it is neither a service path nor trusted.
QUrl remoteFilesAddressOf(const QString& source) {
    const QString text = source.trimmed();
    // Two leading slashes would name a host and not a path, so such text has to pass the trust
    // check instead.
    if (text.startsWith(u'/') && !text.startsWith(u"//")) {
        const QUrl url(ApiConfig::baseUrl() + text, QUrl::StrictMode);
        // The joined address is parsed and checked again, because the origin must hold for the
        // final URL. A failed check drops through to the throw at the end.
        if (url.isValid() && remoteFilesIsServiceOrigin(url) && url.userInfo().isEmpty()) return url;
    } else if (isTrustedRemoteAssetUrl(text)) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.userInfo().isEmpty()) return url;
    }
    throw AppError(QStringLiteral("文件地址不在服务主机上：") + text);
}

QList<QPair<QByteArray, QByteArray>> headersFor(const QUrl& url) {
    // An empty list means that no token is sent, and download reads it as having no session to
    // refresh.
    if (!remoteFilesIsServiceOrigin(url) || !HttpService::accessTokenProvider) return {};
    const QString token = HttpService::accessTokenProvider().value_or(QString());
    if (token.isEmpty()) return {};
    return {{QByteArray("Authorization"), "Bearer " + token.toUtf8()}};
}

void removeQuietly(const QString& path) {
    QFile file(path);
    if (file.exists() && !file.remove())
        Logger::logWarn(QStringLiteral("下载的临时文件无法删除（已忽略）：") + file.errorString());
}

// Streams `url` into `partial` (started afresh), continuing a transfer that breaks off; after a
// 401 of the service, one refresh of the session and one more try. Throws as fetchToPrivateCopy;
// the partial file is gone on every failure.
QCoro::Task<> download(QUrl url, QString partial, RemoteFileOptions options) {
    // streamToPartialFile continues from the bytes it finds on disk, so a leftover file would
    // become the beginning of this one.
    removeQuietly(partial);
    bool refreshed = false;
    int resumes = 0;
    for (;;) {
        StreamedDownload job;
        job.url = url;
        // Built anew in each round, so that a token refreshed after a 401 is the one sent next.
        job.headers = headersFor(url);
        job.partialPath = partial;
        job.maxBytes = options.maxBytes;
        job.progress = options.progress;
        const StreamedDownloadResult result = co_await streamToPartialFile(job, options.control);
        using Status = StreamedDownloadStatus;
        switch (result.status) {
        case Status::complete:
            co_return;
        case Status::interrupted:
            // The count covers the whole transfer and is not reset by progress: the first three
            // interruptions continue and the fourth throws. With nothing on disk there is nothing
            // to continue, so the first one already throws.
            if (++resumes <= kResumeAttempts && QFileInfo(partial).size() > 0) {
                Logger::logWarn(QStringLiteral("下载中断，从已收到的字节处续传：") + result.error);
                continue;
            }
            removeQuietly(partial);
            throw NetworkError(QStringLiteral("下载中断：") + result.error);
        case Status::refused:
            // A refresh helps only if a token was sent, and `refreshed` stops a second 401 from
            // looping. The partial file is kept across the retry, so a transfer refused while
            // resuming goes on from its bytes.
            if (result.httpStatus == 401 && !refreshed && !job.headers.isEmpty()) {
                refreshed = true;
                const RefreshStatus refresh = co_await HttpService::refreshSession();
                if (refresh == RefreshStatus::success) continue;
                // Only a token found invalid ends the session; after other refresh failures just
                // the 401 is reported.
                if (refresh == RefreshStatus::invalidToken && HttpService::onSessionExpired)
                    co_await HttpService::onSessionExpired();
            }
            removeQuietly(partial);
            throw NetworkError(QStringLiteral("下载未成功：HTTP ") + QString::number(result.httpStatus));
        case Status::rangeNotSatisfiable:
            removeQuietly(partial);
            throw NetworkError(QStringLiteral("下载未成功：HTTP 416"));
        case Status::unreachable:
            removeQuietly(partial);
            throw NetworkError(QStringLiteral("网络连接失败：") + result.error);
        case Status::tooLarge:
            removeQuietly(partial);
            throw AppError(QStringLiteral("文件过大：") + result.error);
        case Status::cancelled:
            removeQuietly(partial);
            throw AppError(QStringLiteral("下载已取消"));
        }
    }
}

// A partial file beside `target` that no other transfer uses.
QString partialBeside(const QString& target) {
    // The number is padded to eight hexadecimal digits: 42 gives the ending ".0000002a.part".
    // Staying in the target's folder lets the later rename work within one file system. arg
    // applies to the literal alone, so a percent sign in `target` is left as it is.
    return target + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Puts the whole file in place of `target`, replacing what was there in one step.
void putInPlace(const QString& partial, const QString& target) {
    std::error_code error;
    // The overload with an error code does not throw on a failed rename, which leaves room to
    // remove the partial file before the AppError.
    std::filesystem::rename(std::filesystem::path(partial.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error) {
        removeQuietly(partial);
        throw AppError(QStringLiteral("文件无法保存：") + QString::fromLocal8Bit(error.message()));
    }
}

}  // namespace

QCoro::Task<QString> fetchToPrivateCopy(QString source, QString name, RemoteFileOptions options) {
    const QUrl url = remoteFilesAddressOf(source);
    const QString fileName = safeTempFileName(name, QStringLiteral("download"));
    const QString target = QDir(privateTempDir()).filePath(fileName);
    const QString partial = partialBeside(target);
    co_await download(url, partial, std::move(options));
    putInPlace(partial, target);
    co_return target;
}

QCoro::Task<bool> openRemoteFile(QString source, QString name, RemoteFileOptions options) {
    const QString path = co_await fetchToPrivateCopy(std::move(source), std::move(name), std::move(options));
    co_return co_await openFileWithSystemApp(path, true);
}

QCoro::Task<std::optional<QString>> saveRemoteFileAs(QString source, QString suggestedName,
                                                     RemoteFileOptions options) {
    // Checked before the dialog, so the user is not asked for a place when the address is refused.
    const QUrl url = remoteFilesAddressOf(source);
    const QString suggested = QDir(AppPaths::instance().downloadsDir())
                                  .filePath(safeTempFileName(suggestedName, QStringLiteral("download")));
    const std::optional<QString> chosen = co_await FilePicker::instance().saveFile(suggested);
    // An empty path counts as a cancel.
    if (!chosen || chosen->isEmpty()) co_return std::nullopt;
    // Placed beside the chosen file, which keeps its old content until the rename.
    const QString partial = partialBeside(*chosen);
    co_await download(url, partial, std::move(options));
    putInPlace(partial, *chosen);
    // The answer is ignored: the file is saved even if the file manager cannot show it.
    co_await acctDesktopRevealInFolder(*chosen);
    co_return chosen;
}
