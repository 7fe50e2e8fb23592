#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// Files that the accounting service makes (report exports, archive items, receipts, backups),
// fetched through their one-time link with the user's session, kept in the Downloads folder under
// a safe name that never overwrites a file there, and then revealed or shared. Every failure ends
// in one user text; nothing throws.

struct AcctDownloadResult {
    bool success = false;
    // The text for a toast, set in every case.
    QString message;
    // The kept file; empty on failure.
    QString path;
    bool operator==(const AcctDownloadResult&) const = default;
};

// The folder where downloaded files are kept: AppPaths' downloads folder (the system's Downloads
// location), else $HOME/Downloads when it exists; none otherwise.
QCoro::Task<std::optional<QString>> desktopDownloadsDirectorySystemDefault();
// Replaceable (tests point it elsewhere).
inline std::function<QCoro::Task<std::optional<QString>>()> acctDesktopDownloadsDirectory =
    desktopDownloadsDirectorySystemDefault;

// Fetches the file at `address` (a service path, or an address of which only the path is used)
// and keeps it; `fallbackName` names it when the reply names nothing.
QCoro::Task<AcctDownloadResult> downloadAcctFile(QString address, QString fallbackName);
// The same, then shows the file in the file manager.
QCoro::Task<AcctDownloadResult> downloadAndOpenAcctFile(QString address, QString fallbackName);
// The same, then puts the file on the clipboard for sending elsewhere.
QCoro::Task<AcctDownloadResult> downloadAndShareAcctFile(QString address, QString fallbackName);

// The steps, pure where they can be.
namespace acct_download {

// The service path of an address: "" for blanks or an unreadable web address; a web address's
// path alone (its host is never asked); a path with "/" put in front when missing.
QString _apiPathOf(const QString& address);
// The name a Content-Disposition value offers: filename*=UTF-8''… (percent-decoded) first, then
// filename="…" or filename=…; none.
std::optional<QString> _fileNameFromHeader(const QString& header);
// A name safe in any folder: < > : " / \ | ? * and control characters made "_", trailing dots and
// blanks removed, device names (CON, NUL, COM1 …) given "_" in front, cut to 150 characters before
// the extension; a name left empty (or "." / "..") becomes "moss_tally_" + `nowMs` + ".pdf",
// ".html" or ".json" by the content type.
QString _safeFileName(const QString& name, const QString& contentType, qint64 nowMs);
// A path in `directory` that no file takes: the name, then stem(2) … stem(99), then the stem with
// `nowMs` (counting up) before the extension.
QString _uniquePathIn(const QString& directory, const QString& name, qint64 nowMs);
// The user text of a download that did not answer 200.
QString _errorMessageOf(int httpStatus, const QByteArray& replyText);

}  // namespace acct_download
