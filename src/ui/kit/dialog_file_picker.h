#pragma once

#include "platform/file_picker.h"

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
