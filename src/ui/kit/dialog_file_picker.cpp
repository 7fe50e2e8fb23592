#include "ui/kit/dialog_file_picker.h"

#include "base/app_error.h"
#include "base/fire_once.h"
#include "ui/kit/app_window.h"
#include "ui/kit/elided_file_name.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// The one group of a pick of any type.
const QString kAnyFileLabel = QStringLiteral("任意文件");

// File names drawn shortened by elidedKeepingTheEnd, whole in their tooltip when shortened. What
// each name shares with the others of its folder is worked out once per listing (forget() drops it
// when the listing changes), not at every paint.
class NameKeepingItsEnd : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.text = shownText(item, index);
        item.textElideMode = Qt::ElideNone;
        const QWidget* widget = item.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            QStyleOptionViewItem item = option;
            initStyleOption(&item, index);
            if (shownText(item, index) != item.text) {
                QToolTip::showText(event->globalPos(), item.text, view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    void forget() { shared_.reset(); }

private:
    // The name as it fits the cell's text room (the style's text margins taken off).
    QString shownText(const QStyleOptionViewItem& item, const QModelIndex& index) const {
        const QWidget* widget = item.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width() - 2 * margin;
        if (item.fontMetrics.horizontalAdvance(item.text) <= room) return item.text;
        return elidedKeepingTheEnd(item.fontMetrics, item.text, room, sharedOf(index));
    }
    SharedWithNeighbours sharedOf(const QModelIndex& index) const {
        const QAbstractItemModel* model = index.model();
        if (!model) return {};
        if (!shared_ || shared_->folder != index.parent()) {
            QStringList names;
            for (int row = 0; row < model->rowCount(index.parent()); ++row)
                names.append(model->index(row, index.column(), index.parent()).data().toString());
            shared_ = Listing{QPersistentModelIndex(index.parent()), sharedWithNeighbours(names)};
        }
        return shared_->names.value(index.data().toString());
    }

    struct Listing {
        QPersistentModelIndex folder;
        QHash<QString, SharedWithNeighbours> names;
    };
    mutable std::optional<Listing> shared_;
};

// Sizes as a Chinese desktop writes them: "1 字节", "41.03 KB", "5.00 MB".
QString chineseFileSize(qint64 bytes) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    if (bytes < 1024) return chinese.toString(bytes) + QStringLiteral(" 字节");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    for (; value >= 1024 && unit + 1 < int(std::size(kUnits)); ++unit) value /= 1024;
    return chinese.toString(value, 'f', 2) + u' ' + QLatin1StringView(kUnits[unit]);
}

// The size, type and 修改日期 columns of the detail view drawn with fileDialogDetailText: the
// toolkit's file model writes them in the system locale, and without a catalogue of its own for
// "Folder".
class FileDetailsInChinese : public QStyledItemDelegate {
public:
    FileDetailsInChinese(const QFileSystemModel* files, QObject* parent)
        : QStyledItemDelegate(parent), files_(files) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.model() == files_) option->text = fileDialogDetailText(*files_, index);
    }

private:
    const QFileSystemModel* files_;
};

// The widths the detail view's columns want, by section: the name as its widest name is drawn
// (icon and margins), then size, type and 修改日期 each as wide as its widest value (or its header,
// with the sort mark); 0 for a hidden section.
QList<int> detailColumnWidths(QTreeView* details) {
    QHeaderView* header = details->header();
    const QAbstractItemModel* model = details->model();
    QList<int> widths;
    if (!model) return widths;
    const QFontMetrics metrics(header->font());
    const auto* view = static_cast<const QAbstractItemView*>(details);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) {
            widths.append(0);
            continue;
        }
        const QString title = model->headerData(section, Qt::Horizontal).toString();
        // The widest value as its cell draws it, and air before the next column.
        widths.append(std::max(metrics.horizontalAdvance(title) + 32, view->sizeHintForColumn(section) + 12));
    }
    return widths;
}

// The dialog wide enough for its places and its detail view side by side, each whole: grown (never
// shrunk) within `room`, kept centred, as long as the user has not sized it by hand. The places
// take their widest entry, or what the details leave; where the details lack room they yield down
// to a fifth of the width (a place then shortened in its middle, never hidden behind a scroll
// bar), so that the names keep theirs. True when the dialog was grown (the views are fitted again
// once its layout has followed).
// The places never narrower than this (an icon and a few characters).
constexpr int kLeastPlacesWidth = 120;

bool fitPlaces(QFileDialog* dialog, const QRect& room) {
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!places || !places->model() || !splitter || splitter->count() != 2 || splitter->widget(0) != places)
        return false;
    places->ensurePolished();
    const int entries = static_cast<const QAbstractItemView*>(places)->sizeHintForColumn(0);
    if (entries <= 0) return false;
    const QScrollBar* bar = places->verticalScrollBar();
    // The frame on both sides, the vertical bar when it shows, and a little air after the name.
    const int placesWanted = entries + 2 * places->frameWidth() + (bar->isVisible() ? bar->width() : 0) + 8;
    int detailsWanted = 0;
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details && details->isVisible() && splitter->widget(1)->isAncestorOf(details)) {
        for (const int width : detailColumnWidths(details)) detailsWanted += width;
        const QScrollBar* detailsBar = details->verticalScrollBar();
        detailsWanted += 2 * details->frameWidth() + (detailsBar->isVisible() ? detailsBar->width() : 0);
    }
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int shortBy = placesWanted + detailsWanted - total;
    const QVariant sized = dialog->property("fittedWidth");
    const bool byHand = sized.isValid() && sized.toInt() != dialog->width();
    const int widest = room.width() * 9 / 10;
    if (shortBy > 0 && !byHand && dialog->width() < widest) {
        QRect frame = dialog->geometry();
        const int width = std::min(widest, frame.width() + shortBy);
        frame.setWidth(width);
        frame.moveCenter(QPoint(dialog->geometry().center().x(), frame.center().y()));
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - width)));
        dialog->setGeometry(frame);
        dialog->setProperty("fittedWidth", dialog->width());
        return true;
    }
    if (!sized.isValid()) dialog->setProperty("fittedWidth", dialog->width());
    const int wanted =
        std::min(placesWanted, std::max(std::max(total / 5, kLeastPlacesWidth), total - detailsWanted));
    if (sizes.value(0) != wanted) splitter->setSizes({wanted, std::max(0, total - wanted)});
    return false;
}

// The share of the detail view (in per cent) the names keep when it is too narrow for every column.
constexpr int kNameShare = 50;
// The order in which the other columns give up room for the names: the type (its kind is told by
// the name's end as well) first, then the size, the date last.
constexpr int kYieldingColumns[] = {2, 1, 3};

// The detail view's columns fitted to what they show: size, type and 修改日期 each as wide as its
// widest value (or its header), the name taking all the width left, so no value is cut while
// room stays empty beside it. Where the view is too narrow for all of them whole, the names keep
// at least kNameShare of it (all they need when less): the other columns yield that room in the
// order of kYieldingColumns, each down to the least width a column takes, their values shortened.
void fitDetailColumns(QTreeView* details) {
    QHeaderView* header = details->header();
    if (!details->model() || header->count() == 0) return;
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(std::max(header->minimumSectionSize(), 40));
    QList<int> widths = detailColumnWidths(details);
    int others = 0;
    for (int section = 1; section < header->count(); ++section) others += widths.value(section);
    const int view = details->viewport()->width();
    const int namesWant = std::min(widths.value(0), view * kNameShare / 100);
    for (int lacking = namesWant - (view - others); lacking > 0;) {
        bool yielded = false;
        for (const int section : kYieldingColumns) {
            if (section >= header->count() || header->isSectionHidden(section)) continue;
            const int give = std::min(lacking, widths.value(section) - header->minimumSectionSize());
            if (give <= 0) continue;
            widths[section] -= give;
            lacking -= give;
            yielded = true;
            break;
        }
        if (!yielded) break;
    }
    for (int section = 1; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        header->setSectionResizeMode(section, QHeaderView::Interactive);
        if (header->sectionSize(section) != widths.value(section))
            header->resizeSection(section, widths.value(section));
    }
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Starts `settle` on every resize of what it watches: the splitter follows the dialog's growth only
// once the window system has answered, so the places are fitted again to the width it really got.
class RefitOnResize : public QObject {
public:
    RefitOnResize(QTimer* settle, QObject* watched) : QObject(settle), settle_(settle) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) settle_->start();
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer* settle_;
};

// Room for what the dialog shows: a size a desktop file dialog opens with (within the screen), made
// wider where its places and its names need it, the places at the side wide enough for their
// names, and the detail view's columns fitted to their values. The views fill as the folder is read, and
// again for each folder entered: each change of what they list fits them again, once the change has settled.
void fitFileDialog(QFileDialog* dialog, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog->resize(std::min(880, room.width() * 9 / 10), std::min(560, room.height() * 9 / 10));
    if (auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"))) {
        places->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        places->setTextElideMode(Qt::ElideMiddle);
    }
    // The names in the detail and list views, shortened so that each stays told apart.
    const auto keepEnds = [](QAbstractItemView* view, bool nameColumnOnly) {
        if (!view || !view->model()) return;
        auto* names = new NameKeepingItsEnd(view);
        if (nameColumnOnly)
            view->setItemDelegateForColumn(0, names);
        else
            view->setItemDelegate(names);
        const QAbstractItemModel* model = view->model();
        const auto forget = [names] { names->forget(); };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, names, forget);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, names, forget);
        QObject::connect(model, &QAbstractItemModel::dataChanged, names, forget);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, names, forget);
        QObject::connect(model, &QAbstractItemModel::modelReset, names, forget);
    };
    keepEnds(dialog->findChild<QTreeView*>(QStringLiteral("treeView")), true);
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        if (const auto* files = qobject_cast<const QFileSystemModel*>(details->model())) {
            auto* chinese = new FileDetailsInChinese(files, details);
            for (int column = 1; column <= 3; ++column) details->setItemDelegateForColumn(column, chinese);
        }
    keepEnds(dialog->findChild<QListView*>(QStringLiteral("listView")), false);
    auto* settle = new QTimer(dialog);
    settle->setSingleShot(true);
    settle->setInterval(0);
    QObject::connect(settle, &QTimer::timeout, dialog, [dialog, room, settle] {
        if (fitPlaces(dialog, room)) {
            settle->start();
            return;
        }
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
    if (auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter")))
        new RefitOnResize(settle, splitter);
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

QString fileDialogDetailText(const QFileSystemModel& files, const QModelIndex& index) {
    switch (index.column()) {
        case 1:
            return files.isDir(index) ? QString() : chineseFileSize(files.size(index));
        case 2:
            return files.isDir(index) ? QStringLiteral("文件夹") : index.data().toString();
        case 3: {
            const QDateTime changed = files.lastModified(index);
            return changed.isValid()
                       ? QLocale(QLocale::Chinese, QLocale::China).toString(changed, QLocale::ShortFormat)
                       : QString();
        }
        default:
            break;
    }
    return index.data().toString();
}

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
