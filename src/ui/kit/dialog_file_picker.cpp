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
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace {

// The one group of a pick of any type.
const QString kAnyFileLabel = QStringLiteral("任意文件");

// The places at the side as wide as their widest entry is drawn (icon, name and the item's
// padding), within a third of the dialog: no name cut, no scroll bar beside them.
void fitPlaces(QFileDialog* dialog) {
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!places || !places->model() || !splitter || splitter->count() != 2 || splitter->widget(0) != places)
        return;
    places->ensurePolished();
    const int entries = static_cast<const QAbstractItemView*>(places)->sizeHintForColumn(0);
    if (entries <= 0) return;
    const QScrollBar* bar = places->verticalScrollBar();
    // The frame on both sides, the vertical bar when it shows, and a little air after the name.
    const int wanted = std::min(
        entries + 2 * places->frameWidth() + (bar->isVisible() ? bar->width() : 0) + 8, dialog->width() / 3);
    const QList<int> sizes = splitter->sizes();
    if (sizes.value(0) >= wanted) return;
    const int total = sizes.value(0) + sizes.value(1);
    splitter->setSizes({wanted, std::max(0, total - wanted)});
}

// The detail view's columns fitted to what they show: size, type and 修改日期 each as wide as its
// widest value (or its header), the name taking all the width left, so no value is cut while
// room stays empty beside it.
void fitDetailColumns(QTreeView* details) {
    QHeaderView* header = details->header();
    const QAbstractItemModel* model = details->model();
    if (!model || header->count() == 0) return;
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(std::max(header->minimumSectionSize(), 40));
    const QFontMetrics metrics(header->font());
    for (int section = 1; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        const QString title = model->headerData(section, Qt::Horizontal).toString();
        // The sort mark and the section's margins beside the title.
        // The widest value as its cell draws it, and air before the next column.
        const int values = static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(section) + 12;
        const int wanted = std::max(metrics.horizontalAdvance(title) + 32, values);
        header->setSectionResizeMode(section, QHeaderView::Interactive);
        if (header->sectionSize(section) != wanted) header->resizeSection(section, wanted);
    }
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Room for what the dialog shows: a size a desktop file dialog opens with (within the screen), the
// places at the side wide enough for their names, and the detail view's columns fitted to their
// values. The views fill as the folder is read, and again for each folder entered: each change of
// what they list fits them again, once the change has settled.
void fitFileDialog(QFileDialog* dialog, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog->resize(std::min(880, room.width() * 9 / 10), std::min(560, room.height() * 9 / 10));
    auto* settle = new QTimer(dialog);
    settle->setSingleShot(true);
    settle->setInterval(0);
    QObject::connect(settle, &QTimer::timeout, dialog, [dialog] {
        fitPlaces(dialog);
        if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
            fitDetailColumns(details);
    });
    const auto refit = [settle] { settle->start(); };
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        details && details->model()) {
        const QAbstractItemModel* model = details->model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, settle, refit);
        QObject::connect(model, &QAbstractItemModel::dataChanged, settle, refit);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, settle, refit);
        QObject::connect(model, &QAbstractItemModel::modelReset, settle, refit);
    }
    if (auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar")); places && places->model()) {
        QObject::connect(places->model(), &QAbstractItemModel::rowsInserted, settle, refit);
        QObject::connect(places->model(), &QAbstractItemModel::dataChanged, settle, refit);
        QObject::connect(places->model(), &QAbstractItemModel::modelReset, settle, refit);
    }
    QObject::connect(dialog, &QFileDialog::directoryEntered, settle, refit);
    settle->start();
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
