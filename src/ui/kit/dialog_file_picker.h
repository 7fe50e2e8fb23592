#pragma once

#include "platform/file_picker.h"

#include <QString>

class QFileSystemModel;
class QModelIndex;

// What the dialogs' detail view shows in a file's size, type or 修改日期 column (1, 2, 3): as a
// Chinese desktop writes them, whatever the system's own locale ("1 字节", "41.03 KB", "文件夹",
// "2026/12/18 11:16"); the model's own text for a type other than a folder and for other columns.
QString fileDialogDetailText(const QFileSystemModel& files, const QModelIndex& index);

// The platform's file picker for the application's windows: the toolkit's open-file dialog over
// the active window: one file of the asked types ("账单文件 (*.xlsx *.xls *.txt)"), or of any type, or
// several of any type ("任意文件 (*)"), and the save-file dialog. MainApp installs it at start.
class DialogFilePicker : public FilePicker {
public:
    // Throws AppError without a widget application.
    QCoro::Task<std::optional<QString>> pickFile(FileTypeGroup types = {}) override;
    QCoro::Task<QStringList> pickFiles() override;
    QCoro::Task<QStringList> pickFilesOfTypes(FileTypeGroup types, QString startFolder) override;
    // The save-file dialog, asking before it replaces a file.
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedPath) override;
    QCoro::Task<std::optional<QString>> saveFile(FileTypeGroup types, QString suggestedName) override;

    // Makes it the application's picker (once per process).
    static void install();
};
