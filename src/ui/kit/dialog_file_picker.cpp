#include "ui/kit/dialog_file_picker.h"

#include "base/app_error.h"
#include "base/fire_once.h"
#include "ui/kit/app_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <optional>

namespace {

// The one group of a pick of any type.
const QString kAnyFileLabel = QStringLiteral("任意文件");

// How far a name reads alike with the other names of its folder: the longest start and the
// longest end it shares with any of them, in characters.
struct SharedWithNeighbours {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The characters two texts share from their start.
qsizetype sharedStart(const QString& a, const QString& b) {
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype shared = 0;
    while (shared < most && a.at(shared) == b.at(shared)) ++shared;
    return shared;
}

// What each of `names` (all different) shares with the others. In sorted order a name shares the
// longest start with one beside it; its end likewise, among the names read backwards.
QHash<QString, SharedWithNeighbours> sharedWithNeighbours(QStringList names) {
    QHash<QString, SharedWithNeighbours> shared;
    const auto walk = [&shared](QStringList sorted, qsizetype SharedWithNeighbours::*member, bool reversed) {
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            qsizetype most = 0;
            if (i > 0) most = sharedStart(sorted.at(i), sorted.at(i - 1));
            if (i + 1 < sorted.size()) most = std::max(most, sharedStart(sorted.at(i), sorted.at(i + 1)));
            QString name = sorted.at(i);
            if (reversed) std::reverse(name.begin(), name.end());
            shared[name].*member = most;
        }
    };
    walk(names, &SharedWithNeighbours::start, false);
    for (QString& name : names) std::reverse(name.begin(), name.end());
    walk(names, &SharedWithNeighbours::end, true);
    return shared;
}

// `text` within `width` pixels of `metrics`: whole when it fits, else shortened in its middle with
// "…", its end kept and its start taking what is left. The end kept is three quarters of the room,
// or more where the name reads like another up to the last `shared.end` characters: then from the
// character before them on, so that the names of one folder stay told apart ("2026年…第101份）最终
// 版本.txt"). When even that does not fit, the start is kept up to where the name differs from the
// others (`shared.start`). Whole characters only.
QString elidedKeepingTheEnd(const QFontMetrics& metrics, const QString& text, int width,
                            SharedWithNeighbours shared = {}) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis = QStringLiteral("…");
    const int room = width - metrics.horizontalAdvance(ellipsis);
    if (room <= 0) return QString();
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) bounds.append(at);
    const auto endFrom = [&](qsizetype at) { return metrics.horizontalAdvance(text.mid(at)); };
    // Where the end that tells the name apart starts: the character before the shared end.
    qsizetype telling = 0;
    for (const qsizetype b : bounds)
        if (b <= text.size() - shared.end - 1) telling = b;
    int endRoom = room * 3 / 4;
    qsizetype head = -1;
    if (shared.end > 0 && endFrom(telling) <= room) {
        endRoom = std::max(endRoom, endFrom(telling));
    } else if (shared.start > 0) {
        // The start, up to and with the first character unlike the others', when it fits.
        for (const qsizetype b : bounds)
            if (b > shared.start) {
                if (metrics.horizontalAdvance(text.left(b)) <= room) head = b;
                break;
            }
        if (head > 0) endRoom = room - metrics.horizontalAdvance(text.left(head));
    }
    qsizetype tail = text.size();
    for (auto b = bounds.crbegin(); b != bounds.crend(); ++b) {
        if (*b <= std::max<qsizetype>(head, 0) || endFrom(*b) > endRoom) break;
        tail = *b;
    }
    // The longest start beside that end.
    QString shown = ellipsis + text.mid(tail);
    for (const qsizetype b : bounds) {
        if (b >= tail) break;
        const QString candidate = text.left(b) + ellipsis + text.mid(tail);
        if (metrics.horizontalAdvance(candidate) > width) break;
        shown = candidate;
    }
    return shown;
}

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
// take their widest entry, or what the details leave and at least a third; a place still too long
// is shortened in its middle, never hidden behind a scroll bar. True when the dialog was grown (the
// views are fitted again once its layout has followed).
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
    const int wanted = std::min(placesWanted, std::max(total / 3, total - detailsWanted));
    if (sizes.value(0) != wanted) splitter->setSizes({wanted, std::max(0, total - wanted)});
    return false;
}

// The detail view's columns fitted to what they show: size, type and 修改日期 each as wide as its
// widest value (or its header), the name taking all the width left, so no value is cut while
// room stays empty beside it.
void fitDetailColumns(QTreeView* details) {
    QHeaderView* header = details->header();
    if (!details->model() || header->count() == 0) return;
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(std::max(header->minimumSectionSize(), 40));
    const QList<int> widths = detailColumnWidths(details);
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
