#include "ui/kit/dialog_file_picker.h"

#include "base/app_error.h"
#include "base/fire_once.h"
#include "ui/kit/app_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace {

// The one group of a pick of any type.
const QString kAnyFileLabel = QStringLiteral("任意文件");

// The open-file dialog in `mode`, offering `types` (any file when it names none), or the save-file
// dialog starting at `savePath`: the files chosen, none when cancelled.
QCoro::Task<QStringList> pickWithDialog(QFileDialog::FileMode mode, FileTypeGroup types,
                                        std::optional<QString> savePath = std::nullopt,
                                        QString startFolder = QString()) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw AppError(QStringLiteral("没有可显示对话框的窗口环境"));
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : currentAppWindow();
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(savePath ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (savePath) dialog->selectFile(*savePath);
    if (!startFolder.isEmpty()) dialog->setDirectory(startFolder);
    // Always one filter of our own: without it the dialog offers the toolkit's "所有文件 (*)".
    QStringList patterns;
    for (const QString& extension : types.extensions) patterns << QStringLiteral("*.") + extension;
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    const QString label = types.extensions.isEmpty() ? kAnyFileLabel : types.label;
    dialog->setNameFilter(label + QStringLiteral(" (") + patterns.join(u' ') + u')');
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Fires once when the dialog has finished or gone, whichever comes first.
    FireOnce end;
    QStringList chosen;
    // Read at once: the dialog deletes itself after it closes.
    QObject::connect(dialog, &QDialog::finished, &end, [&end, &chosen, dialog](int code) {
        if (code == QDialog::Accepted && dialog) chosen = dialog->selectedFiles();
        end.fire();
    });
    QObject::connect(dialog, &QObject::destroyed, &end, &FireOnce::fire);
    dialog->open();
    co_await end.wait();
    co_return chosen;
}

}  // namespace

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(FileTypeGroup types) {
    const QStringList chosen = co_await pickWithDialog(QFileDialog::ExistingFile, std::move(types));
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<QStringList> DialogFilePicker::pickFiles() {
    co_return co_await pickWithDialog(QFileDialog::ExistingFiles, {});
}

QCoro::Task<QStringList> DialogFilePicker::pickFilesOfTypes(FileTypeGroup types, QString startFolder) {
    co_return co_await pickWithDialog(QFileDialog::ExistingFiles, std::move(types), std::nullopt,
                                      std::move(startFolder));
}

QCoro::Task<std::optional<QString>> DialogFilePicker::saveFile(QString suggestedPath) {
    const QStringList chosen = co_await pickWithDialog(QFileDialog::AnyFile, {}, std::move(suggestedPath));
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> DialogFilePicker::saveFile(FileTypeGroup types, QString suggestedName) {
    const QStringList chosen =
        co_await pickWithDialog(QFileDialog::AnyFile, std::move(types), std::move(suggestedName));
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return chosen.first();
}

void DialogFilePicker::install() {
    static DialogFilePicker picker;
    FilePicker::installApplicationPicker(&picker);
}
