#pragma once

#include "core/attachment/attachment_record.h"

#include <QAbstractListModel>
#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

// The library screen's list: the entries in the service's order (model), newest first (proxy),
// painted as cards (delegate). A library can hold thousands of files, so nothing here is a widget
// per row, and a picture's thumbnail is fetched only when its card is painted.

// "添加于 " + date + " · " + binding + vouchers: the date is the creation text up to its first
// blank (its first 10 characters when it has none and is longer; "未知" when empty).
QString existingAttachmentMetaLine(const ExistingAttachmentItem& item);

class ExistingAttachmentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CreatedAtRole,  // the creation text, trimmed (the proxy's sort role)
        MetaRole,       // existingAttachmentMetaLine
        SelectedRole,   // bool
        PictureRole,    // bool: shown in the in-app preview, so worth a thumbnail
        ThumbnailRole,  // QImage, null until loaded; asking for it starts the load
    };

    // The longest side of a thumbnail as kept, in device pixels.
    static constexpr int kThumbnailSide = 96;
    // Thumbnails kept at most; the least recently used go first.
    static constexpr int kThumbnailBudget = 600;
    // Thumbnails loaded at once.
    static constexpr int kThumbnailLoads = 4;

    explicit ExistingAttachmentsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces every entry. Thumbnails already loaded are kept (an id keeps its file); those that
    // failed are tried again.
    void setItems(QList<ExistingAttachmentItem> items);
    const QList<ExistingAttachmentItem>& items() const { return items_; }
    const ExistingAttachmentItem& item(int row) const { return items_[row]; }

    bool isSelected(qint64 id) const { return selected_.contains(id); }
    int selectedCount() const { return int(selected_.size()); }
    bool allSelected() const { return !items_.isEmpty() && selected_.size() == items_.size(); }
    void toggleSelected(qint64 id);
    void selectAll();
    void clearSelection();

    // Thumbnail requests that reached the network so far, and those still on the way (for tests
    // and the benchmark).
    int thumbnailLoadsStarted() const { return loadsStarted_; }
    int thumbnailLoadsRunning() const { return loading_; }

signals:
    void selectionChanged();

private:
    void requestThumbnail(qint64 id) const;
    void startThumbnailLoads();
    QCoro::Task<> loadThumbnail(qint64 id, QString url);
    void emitRowChanged(qint64 id, int role);

    QList<ExistingAttachmentItem> items_;
    QHash<qint64, int> rowOf_;
    QSet<qint64> selected_;
    // Lazily filled from const data(): the view asks while it paints.
    mutable QCache<qint64, QImage> thumbnails_{kThumbnailBudget};
    mutable QList<qint64> pendingThumbnails_;
    mutable QSet<qint64> knownThumbnails_;  // queued or loading
    QSet<qint64> failedThumbnails_;         // not a picture, unreachable or off the service: never again
    int loading_ = 0;
    int loadsStarted_ = 0;
};

// Newest first: the creation texts decide, then the greater id (compareAttachmentsNewestFirst).
class ExistingAttachmentsProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ExistingAttachmentsProxy(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// One card per entry: the picture or a file icon, the name, the line under it and the menu button
// at the end; in multi-select mode a check box in front and a highlight while selected.
class ExistingAttachmentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 76;

    ExistingAttachmentDelegate(bool multiSelect, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Where the parts of the card of an item in `itemRect` are.
    static QRect cardRect(const QRect& itemRect);
    static QRect menuButtonRect(const QRect& itemRect);
    QRect checkBoxRect(const QRect& itemRect) const;

signals:
    // The card was clicked outside its menu button (a click on the check box included).
    void cardClicked(const QModelIndex& index);
    // The menu button was clicked; `button` is where it is, in global coordinates.
    void menuRequested(const QModelIndex& index, const QRect& button);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    bool multiSelect_;
};
