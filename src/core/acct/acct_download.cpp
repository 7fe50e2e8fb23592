/*
 * Fetches a file from the service and brings it to the user's disk. downloadAcctFile reduces the
 * address to a path, requests it, checks status and body, derives a safe name, writes a private
 * temporary file and then copies that into Downloads. When the copy cannot be made, the temporary
 * path is passed on and the download still counts as a success. The open and share variants run
 * this same path first, return its failure unchanged, and otherwise act on the path it answers.
 */
#include "core/acct/acct_download.h"

#include "base/app_paths.h"
#include "base/clock.h"
#include "base/json_util.h"
#include "base/logger.h"
#include "core/ai/content/share_out.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/http_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace {

const AcctDownloadResult kAddressInvalid{false, QStringLiteral("下载地址无效，请重新导出"), QString()};
const AcctDownloadResult kEmptyFile{false, QStringLiteral("文件内容为空，请重新导出"), QString()};
const AcctDownloadResult kAcctDownloadNetworkFailure{false, QStringLiteral("网络连接失败，请检查网络后重试"),
                                                     QString()};

// Counts UTF-16 units of the stem alone; the extension comes on top of it.
constexpr qsizetype kMaxStemLength = 150;

// Stem and extension: split at the last dot unless that dot is the first character.
std::pair<QString, QString> splitName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return {name, QString()};
    // The dot stays with the extension, so stem + extension rebuilds the name: "a.tar.gz" splits
    // into "a.tar" and ".gz".
    return {name.left(dot), name.mid(dot)};
}

// Copies the temporary file into Downloads under a free name; the temporary path when there is no
// Downloads folder or the copy fails.
QCoro::Task<QString> keepDownloadedFileOnDesktop(QString temporary, QString safeName) {
    std::optional<QString> directory;
    try {
        directory = co_await acctDesktopDownloadsDirectory();
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("落盘到「下载」目录失败（按临时目录继续）"), {.error = QString::fromUtf8(e.what())});
        co_return temporary;
    }
    if (!directory || directory->isEmpty()) co_return temporary;
    // The name is free only at the moment of the check. If another file takes it before the copy,
    // the copy fails and the temporary path is answered.
    const QString target = acct_download::_uniquePathIn(*directory, safeName, Clock::instance().nowMs());
    // QFile::copy never replaces an existing file.
    if (!QFile::copy(temporary, target)) {
        Logger::logError(QStringLiteral("落盘到「下载」目录失败（按临时目录继续）"),
                         {.error = QStringLiteral("无法复制到 ") + target});
        co_return temporary;
    }
    Logger::logInfo(QStringLiteral("合规导出文件已落盘到「下载」目录: ") + target);
    co_return target;
}

}  // namespace

namespace acct_download {

QString _apiPathOf(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return QString();
    // Only these two schemes count as web addresses; other text is treated as a service path.
    if (trimmed.startsWith(u"http://", Qt::CaseInsensitive) || trimmed.startsWith(u"https://", Qt::CaseInsensitive)) {
        // Strict parsing rejects a malformed address instead of repairing it, and the caller then
        // reports an invalid address.
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid()) return QString();
        const QString path = url.path(QUrl::FullyEncoded);
        if (path.isEmpty()) return QString();
        return path.startsWith(u'/') ? path : u'/' + path;
    }
    return trimmed.startsWith(u'/') ? trimmed : u'/' + trimmed;
}

std::optional<QString> _fileNameFromHeader(const QString& header) {
    const QString value = header.trimmed();
    if (value.isEmpty()) return std::nullopt;
    // The value runs up to the next semicolon, and only the UTF-8 form with an empty language tag
    // matches.
    static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*UTF-8''([^;]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch star = extended.match(value);
    if (star.hasMatch()) {
        const QByteArray encoded = star.captured(1).trimmed().toLatin1();
        const QByteArray decoded = QByteArray::fromPercentEncoding(encoded);
        // Stateless decoding reports a sequence cut off at the end as an error instead of waiting
        // for more bytes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Assigning to a QString runs the conversion, so this has to come before hasError() is
        // asked.
        const QString name = utf8(decoded);
        // A badly encoded or empty extended name is not returned; the plain form below gets its
        // turn.
        if (!utf8.hasError() && !name.isEmpty()) return name;
    }
    // The star in "filename*=" keeps this pattern from matching the extended parameter, so a
    // rejected extended value is not picked up again here.
    static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*\"?([^\";]*)\"?"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = plain.match(value);
    if (match.hasMatch()) return match.captured(1).trimmed();
    return std::nullopt;
}

QString _safeFileName(const QString& name, const QString& contentType, qint64 nowMs) {
    QString safe;
    for (const QChar c : name.trimmed()) {
        static const QString unsafe = QStringLiteral("<>:\"/\\|?*");
        // Each unsafe character is replaced one for one, so "a/b:c" becomes "a_b_c" and no folder
        // separator survives.
        safe.append(c.unicode() < 0x20 || unsafe.contains(c) ? QChar(u'_') : c);
    }
    // Trailing dots and blanks vanish on some file systems; a name of dots names a folder.
    while (!safe.isEmpty() && (safe.endsWith(u'.') || safe.endsWith(u' '))) safe.chop(1);
    if (!safe.isEmpty()) {
        auto [stem, extension] = splitName(safe);
        if (stem.size() > kMaxStemLength) {
            stem.truncate(kMaxStemLength);
            // The cut can fall inside a surrogate pair; the lone first half is dropped so that the
            // name stays valid UTF-16.
            if (stem.back().isHighSurrogate()) stem.chop(1);
        }
        static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                               QRegularExpression::CaseInsensitiveOption);
        // The stem is compared without its extension and in any case, so "con.txt" becomes
        // "_con.txt" while "console.txt" is left alone.
        if (device.match(stem).hasMatch()) stem.prepend(u'_');
        return stem + extension;
    }
    // Nothing of the offered name is left here, so the type decides the extension; an empty or
    // unknown content type ends as ".json".
    const QString extension = contentType.contains(u"pdf")    ? QStringLiteral(".pdf")
                              : contentType.contains(u"html") ? QStringLiteral(".html")
                                                              : QStringLiteral(".json");
    return QStringLiteral("moss_tally_") + QString::number(nowMs) + extension;
}

QString _uniquePathIn(const QString& directory, const QString& name, qint64 nowMs) {
    const QDir dir(directory);
    const auto [stem, extension] = splitName(name);
    QString path = dir.filePath(name);
    // With "a.pdf" taken, the next tries are "a(2).pdf", "a(3).pdf" and so on. The loop stops at
    // the first free path or after 99, whichever comes first.
    for (int n = 2; QFileInfo::exists(path) && n <= 99; ++n)
        path = dir.filePath(stem + u'(' + QString::number(n) + u')' + extension);
    // Tests the path left by the loop above once more, so it changes the name only when even
    // stem(99) is taken.
    for (qint64 ms = nowMs; QFileInfo::exists(path); ++ms)
        path = dir.filePath(stem + u'_' + QString::number(ms) + extension);
    return path;
}

QString _errorMessageOf(int httpStatus, const QByteArray& replyText) {
    // Matches no case below, so a reply that is not a JSON object or has no numeric code falls
    // through to the HTTP status.
    qint64 code = -1;
    QString message;
    const std::optional<Json> parsed = json::parse(replyText);
    if (parsed && parsed->is_object()) {
        const Json& value = json::member(*parsed, "code");
        if (value.is_number()) {
            const double number = value.get<double>();
            // The bound keeps the conversion to qint64 defined for huge or non-finite numbers; a
            // code of 3821.7 counts as 3821.
            if (std::isfinite(number) && std::fabs(number) < 1e15) code = qint64(std::trunc(number));
            // The service's own message is taken only next to a numeric code, so other JSON bodies
            // do not reach the user.
            message = json::text(*parsed, "message").trimmed();
        }
    }
    // A known code decides first, even under a 5xx status. After that a 5xx gets the fixed service
    // text, and only other statuses show the service's message.
    switch (code) {
        case 2310: return QStringLiteral("无权访问该文件");
        case 3107: return QStringLiteral("登录已过期，请重新登录后再试");
        case 3821: return QStringLiteral("下载链接已过期，请重新导出");
        case 3822: return QStringLiteral("下载链接已使用过，请重新导出");
        case 4001: return QStringLiteral("文件已不可用，请重新导出");
        default: break;
    }
    if (httpStatus >= 500) return QStringLiteral("服务暂时不可用，请稍后重试；若反复失败请联系客服");
    if (!message.isEmpty()) return message;
    return QStringLiteral("下载失败，请稍后重试");
}

}  // namespace acct_download

QCoro::Task<std::optional<QString>> desktopDownloadsDirectorySystemDefault() {
    QString directory;
    try {
        directory = AppPaths::instance().downloadsDir();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("读取系统「下载」目录失败，按用户目录推算"), {.error = QString::fromUtf8(e.what())});
    }
    // An exception above leaves the directory empty, so it leads to the same guess from HOME as an
    // empty answer does.
    if (!directory.isEmpty()) co_return directory;
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) co_return std::nullopt;
    const QString candidate = QDir(home).filePath(QStringLiteral("Downloads"));
    // The guessed folder is used only when it exists; it is not created here.
    if (QFileInfo(candidate).isDir()) co_return candidate;
    co_return std::nullopt;
}

QCoro::Task<AcctDownloadResult> downloadAcctFile(QString address, QString fallbackName) {
    const QString path = acct_download::_apiPathOf(address);
    if (path.isEmpty()) co_return kAddressInvalid;
    try {
        const HttpReply reply = co_await HttpService::get(path);
        if (reply.statusCode != 200)
            co_return AcctDownloadResult{false, acct_download::_errorMessageOf(reply.statusCode, reply.body), QString()};
        // A 200 without content is a failure too, caught before an empty file is written.
        if (reply.body.isEmpty()) co_return kEmptyFile;
        const QString offered =
            acct_download::_fileNameFromHeader(QString::fromUtf8(reply.header("content-disposition"))).value_or(fallbackName);
        // The offered name comes from a header, so it is cleaned before it becomes part of a path;
        // both the temporary file and the kept copy use the result.
        const QString safeName = acct_download::_safeFileName(
            offered, QString::fromUtf8(reply.header("content-type")), Clock::instance().nowMs());
        const QString temporary = co_await writePrivateTempFile(safeName, reply.body);
        const QString kept = co_await keepDownloadedFileOnDesktop(temporary, safeName);
        co_return AcctDownloadResult{true, QStringLiteral("已下载：") + safeName, kept};
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("合规文件下载失败"), {.error = QString::fromUtf8(e.what())});
    }
    // Reached only after the catch: an exception from the request, the temporary file or the copy
    // step ends in this one text.
    co_return kAcctDownloadNetworkFailure;
}

QCoro::Task<AcctDownloadResult> downloadAndOpenAcctFile(QString address, QString fallbackName) {
    const AcctDownloadResult fetched = co_await downloadAcctFile(std::move(address), std::move(fallbackName));
    if (!fetched.success) co_return fetched;
    // Failing to show the file changes only the message; the result stays a success because the
    // file is on disk.
    const bool revealed = co_await acctDesktopRevealInFolder(fetched.path);
    co_return AcctDownloadResult{
        true,
        revealed ? QStringLiteral("文件已保存到「下载」文件夹，并已在文件资源管理器中定位")
                 : QStringLiteral("文件已保存到「下载」文件夹，但未能在文件资源管理器中定位：请打开「下载」文件夹查看"),
        fetched.path};
}

QCoro::Task<AcctDownloadResult> downloadAndShareAcctFile(QString address, QString fallbackName) {
    // fallbackName is copied rather than moved because the share call below still needs it.
    const AcctDownloadResult fetched = co_await downloadAcctFile(std::move(address), fallbackName);
    if (!fetched.success) co_return fetched;
    const ShareOutResult shared = co_await shareOutFilesSilently({fetched.path}, fallbackName, fallbackName);
    // The file is already on disk, so each outcome, even a failed share, answers success with the
    // path and differs only in its text.
    switch (shared.status) {
        case ShareOutStatus::failed:
            Logger::logError(QStringLiteral("合规文件送出失败：既未能分享也未复制到剪贴板"));
            co_return AcctDownloadResult{true, QStringLiteral("文件已下载到本机，但分享与复制都未成功：请稍后重试"),
                                         fetched.path};
        case ShareOutStatus::copied:
        case ShareOutStatus::copiedTextFallback:
            co_return AcctDownloadResult{true, QStringLiteral("文件已下载并复制到剪贴板，可直接粘贴发送"), fetched.path};
        case ShareOutStatus::shared:
            break;
    }
    co_return AcctDownloadResult{true, QStringLiteral("文件已下载，请在分享面板中选择要分享的应用"), fetched.path};
}
