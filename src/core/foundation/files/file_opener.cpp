/*
 * Passes local files to the desktop through two replaceable actions, and picks files or deletes
 * picked copies. An open goes from openFileWithSystemApp, which checks that a file is there, to
 * acctDesktopFileOpener. The default opener asks launchableFileReason before the system shell sees
 * the path; an action put in its place does not inherit that check. Shell failures, dialog errors
 * and failed deletions end in a log line rather than an exception.
 */
#include "core/foundation/files/file_opener.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/test_reset.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/upload_content_guard.h"
#include "platform/file_picker.h"
#include "platform/system_shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Extensions whose files the desktop would run, install or follow rather than show.
const QSet<QString> kLauncherExtensions = {
    QStringLiteral("exe"), QStringLiteral("com"),      QStringLiteral("bat"), QStringLiteral("cmd"),
    QStringLiteral("msi"), QStringLiteral("ps1"),      QStringLiteral("vbs"), QStringLiteral("js"),
    QStringLiteral("wsf"), QStringLiteral("scr"),      QStringLiteral("lnk"), QStringLiteral("url"),
    QStringLiteral("hta"), QStringLiteral("jar"),      QStringLiteral("sh"),  QStringLiteral("desktop"),
    QStringLiteral("run"), QStringLiteral("appimage"), QStringLiteral("bin"), QStringLiteral("apk"),
};
constexpr qint64 kFileOpenerSniffBytes = 512;

// The header's extern declarations let this assign both variables ahead of their definitions
// below.
void resetDesktopFileActions() {
    acctDesktopFileOpener = openFileOnDesktopSystemDefault;
    acctDesktopRevealInFolder = revealFileInFolderSystemDefault;
}

}  // namespace

MOSS_TEST_RESET(resetDesktopFileActions)

DesktopFileAction acctDesktopFileOpener = openFileOnDesktopSystemDefault;
DesktopFileAction acctDesktopRevealInFolder = revealFileInFolderSystemDefault;

std::optional<QString> launchableFileReason(const QString& path) {
    const QFileInfo info(path);
    // A link is judged by its own name and by what it points to.
    const QString target = info.canonicalFilePath();
    // The canonical path is empty when the file is missing or a link leads nowhere, hence the
    // check for an empty name. A link notes.txt that points to setup.sh is caught by the second
    // name.
    for (const QString& name : {path, target}) {
        if (!name.isEmpty() && kLauncherExtensions.contains(extensionOfPath(name)))
            return QStringLiteral("extension");
    }
    // Folders normally carry the run bit as well, so it counts only for files.
    if (info.isFile() &&
        (info.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)))
        return QStringLiteral("exec_bit");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const std::optional<QString> kind = detectUploadKind(file.read(kFileOpenerSniffBytes));
        // Only kinds that start with "blocked:" count against the file; another kind, or none,
        // leaves it openable.
        if (kind && kind->startsWith(QLatin1String("blocked:"))) return QStringLiteral("content");
    }
    return std::nullopt;
}

QCoro::Task<bool> openFileWithSystemApp(QString path, bool readOnly) {
    Q_UNUSED(readOnly);
    if (!QFileInfo(path).isFile()) {
        Logger::logError(QStringLiteral("❌ 打开文件失败: 文件不存在 ") + path);
        co_return false;
    }
    // A copy: the action may be replaced while it runs.
    const DesktopFileAction opener = acctDesktopFileOpener;
    co_return co_await opener(path);
}

QCoro::Task<bool> openFileOnDesktopSystemDefault(QString path) {
    if (const std::optional<QString> reason = launchableFileReason(path)) {
        Logger::logError(QStringLiteral("❌ 桌面端打开文件失败: ") +
                             QStringLiteral("可执行文件或启动器不交系统打开 ") + path,
                         {.ctx = {{QStringLiteral("reason"), *reason}}});
        co_return false;
    }
    const SystemShellResult result = co_await SystemShell::instance().openFile(path);
    if (!result.ok) {
        Logger::logError(QStringLiteral("❌ 桌面端打开文件失败: ") + result.error);
        co_return false;
    }
    Logger::logInfo(QStringLiteral("📂 已交系统默认应用打开（桌面端）: ") + path);
    co_return true;
}

QCoro::Task<bool> revealFileInFolderSystemDefault(QString path) {
    const SystemShellResult result = co_await SystemShell::instance().revealFile(path);
    if (!result.ok) {
        Logger::logError(QStringLiteral("❌ 桌面端定位文件失败: ") + result.error);
        co_return false;
    }
    Logger::logInfo(QStringLiteral("📂 已在文件资源管理器中定位: ") + path);
    co_return true;
}

QCoro::Task<std::optional<QString>> pickFilePath() {
    std::optional<QString> picked;
    try {
        picked = co_await FilePicker::instance().pickFile();
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("❌ 打开系统文件对话框失败: ") + errorText(e));
    }
    co_return picked;
}

QCoro::Task<> deletePickedFile(QString path) {
    // A cheap first filter on the text of the path; the canonical comparison further down makes
    // the decision.
    if (!path.contains(QLatin1String("picked_files"))) co_return;
    try {
        const QFileInfo info(path);
        if (!info.isFile()) co_return;
        // Only the application's own copies: a user's folder that merely has the word in its name,
        // or a link out of the folder, is left alone.
        const QString folder = QDir(pickedFilesDir()).canonicalPath();
        const QString file = info.canonicalFilePath();
        // An empty folder path would turn the prefix into a bare slash, which matches any absolute
        // Unix path. The slash after the folder keeps out a sibling such as picked_files2. Links
        // are refused because `file` names their target, which would be deleted in their place.
        if (folder.isEmpty() || !file.startsWith(folder + u'/') || info.isSymLink()) co_return;
        QFile target(file);
        // Caught just below, so a failed removal is logged like the other errors and does not
        // reach the caller.
        if (!target.remove()) throw AppError(target.errorString());
        Logger::logInfo(QStringLiteral("🗑️ 已删除临时缓存文件: ") + path);
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("❌ 删除临时缓存文件失败: ") + errorText(e));
    }
}
