#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The one group of file types a pick offers: a label and the extensions it takes, without dots
// ("账单文件", {"xlsx", "xls", "txt"}). No extensions: any file.
struct FileTypeGroup {
    QString label;
    QStringList extensions;
};

// The system's open-file dialog. Reached through instance(): a test's override first, then the
// picker the user interface installs at start, then this default, which has no window to show a
// dialog on and picks nothing.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Lets the user choose one existing file, of the types of `types` (of any type when it names
    // none). Resolves with its path as chosen (no copy is made), or nothing when the user cancels.
    // Throws AppError when no dialog can be shown.
    virtual QCoro::Task<std::optional<QString>> pickFile(FileTypeGroup types = {});
    // Lets the user choose any number of existing files of any type. Resolves with their paths as
    // chosen, in the dialog's order; empty when the user cancels. Throws AppError when no dialog
    // can be shown.
    virtual QCoro::Task<QStringList> pickFiles();
    // Lets the user choose any number of existing files of the types of `types`, starting in
    // `startFolder` (the dialog's own choice when empty). Resolves as pickFiles.
    virtual QCoro::Task<QStringList> pickFilesOfTypes(FileTypeGroup types, QString startFolder);
    // Lets the user choose where to save a file, starting from `suggestedPath` (a folder and a
    // name). Resolves with the chosen path, or nothing when the user cancels. Throws AppError when
    // no dialog can be shown.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedPath);
    // Lets the user choose where to save a file of the types of `types`, suggesting the name
    // `suggestedName` as given. Resolves with the path as chosen (no extension is added), or nothing
    // when the user cancels. Throws AppError when no dialog can be shown.
    virtual QCoro::Task<std::optional<QString>> saveFile(FileTypeGroup types, QString suggestedName);

    static FilePicker& instance();
    static FilePicker* setInstance(FilePicker* fake);
    // The picker of the application's windows; it must live as long as the process.
    static void installApplicationPicker(FilePicker* picker);
};
