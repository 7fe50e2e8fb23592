#include "ui/kit/dialog_file_picker.h"

#include "base/app_error.h"
#include "base/fire_once.h"
#include "ui/kit/app_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace {

// The one group of a pick of any type.
const QString kAnyFileLabel = QStringLiteral("任意文件");

// Room for what the dialog shows: a size a desktop file dialog opens with (within the screen), the
// places at the side wide enough for their names, and every column of the detail view wide enough
// for its header ("修改日期").
void fitFileDialog(QFileDialog* dialog, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog->resize(std::min(880, room.width() * 9 / 10), std::min(560, room.height() * 9 / 10));
    const auto fit = [dialog = QPointer<QFileDialog>(dialog)] {
        if (!dialog) return;
        if (auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"))) {
            int widest = 0;
            const QFontMetrics metrics(places->font());
            for (int row = 0; places->model() && row < places->model()->rowCount(); ++row)
                widest = std::max(widest, metrics.horizontalAdvance(
                                              places->model()->index(row, 0).data().toString()));
            // The icon, its gap and the frame beside the name.
            const int wanted = std::min(widest + places->iconSize().width() + 36, dialog->width() / 3);
            if (auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
                splitter && splitter->count() == 2 && splitter->sizes().value(0) < wanted) {
                const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
                splitter->setSizes({wanted, std::max(0, total - wanted)});
            }
        }
        if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = details->header();
            const QFontMetrics metrics(header->font());
            for (int section = 0; details->model() && section < header->count(); ++section) {
                const QString title = details->model()->headerData(section, Qt::Horizontal).toString();
                // The sort mark and the section's margins beside the title.
                const int wanted = metrics.horizontalAdvance(title) + 32;
                if (header->sectionSize(section) < wanted) header->resizeSection(section, wanted);
            }
        }
    };
    // The views are filled once the dialog is shown.
    QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, fit);
    QTimer::singleShot(0, dialog, fit);
}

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
    fitFileDialog(dialog, parent);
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
