#pragma once

// Local files and the desktop: opening a file with the system's default application, showing it
// in the file manager, the open-file dialog, the removal of pickers' temporary copies, and the
// private folder where temporary copies are written.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// Opens or reveals a file; resolves true when the desktop took it. Never throws.
using DesktopFileAction = std::function<QCoro::Task<bool>(QString path)>;

// The action through which openFileWithSystemApp opens files: openFileOnDesktopSystemDefault.
extern DesktopFileAction acctDesktopFileOpener;
// The action through which accounting downloads show a file: revealFileInFolderSystemDefault.
extern DesktopFileAction acctDesktopRevealInFolder;

// Hands the file at `path` to the system's default application: false (with the log line) when no
// file is there, otherwise what acctDesktopFileOpener answers. `readOnly` has no effect on this
// platform. Never throws.
QCoro::Task<bool> openFileWithSystemApp(QString path, bool readOnly = true);

// Opens the file through the system shell. A program is never started: executables and launchers
// (by content, by the run bit, or by a launcher extension) are refused with false. Never throws.
QCoro::Task<bool> openFileOnDesktopSystemDefault(QString path);
// Shows the file selected in the file manager (or its folder). Never throws.
QCoro::Task<bool> revealFileInFolderSystemDefault(QString path);

// The open-file dialog: one file of any type, its path as chosen, or nothing when the user
// cancelled or no dialog could be shown. Never throws.
QCoro::Task<std::optional<QString>> pickFilePath();

// Deletes `path` only when it lies inside the application's own folder of picked copies
// (pickedFilesDir(), compared on canonical paths); any other file, a user's own one included, is
// left alone. Never fails.
QCoro::Task<> deletePickedFile(QString path);

// Why the file at `path` must not be handed to the system: "content" (sniffed as a program or
// script), "exec_bit" (the run bit is set) or "extension" (a launcher's extension); nothing when
// it may be opened.
std::optional<QString> launchableFileReason(const QString& path);
