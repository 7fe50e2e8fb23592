#pragma once

#include "core/message/message_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class ListSwipeToDelete;
class MessageItemSource;
class VideoThumbnailCache;

// The messages of the message tab, one row each, in the service's order. The controller's signals
// keep it in step without resetting the view for a changed or removed row.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MessageListModel(MessageItemSource* list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const MessageItem& item(int row) const { return items_[row]; }
    // The rows that show a picture (or poster) at `url`.
    QList<int> rowsShowing(const QString& url) const;

private:
    void rebuild();

    MessageItemSource* list_;
    QList<MessageItem> items_;
};

// The messages that pass the filters; every message until filters are set.
class MessageFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Positions in the list to show, in list order; none shows every message.
    void setVisibleRows(std::optional<QList<int>> rows);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::optional<QSet<int>> visible_;
};

// The pictures of the list, loaded from trusted addresses as their rows come into view, kept for
// the list's life. An address off the service's host is never fetched: it fails at once (logged
// once, as every trusted picture is).
class MessageImageCache : public QObject {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    using QObject::QObject;
    // The state of `url`, starting its load on the first ask.
    State request(const QString& url);
    QImage image(const QString& url) const { return images_.value(url); }

signals:
    void finished(const QString& url);

private:
    QHash<QString, State> states_;
    QHash<QString, QImage> images_;
};

// Paints one message as a card: the unread dot or the selection mark, the title, the segments or
// the pictures and content, the time, and the place of the speaker; rows being swiped move over
// the red strip.
class MessageItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Context {
        std::function<bool()> selectionMode;
        std::function<bool(int sourceRow)> selected;
        const MessageListModel* model = nullptr;
        const QSortFilterProxyModel* proxy = nullptr;
        MessageImageCache* images = nullptr;
        // The first frames of videos without a poster (or whose poster failed).
        VideoThumbnailCache* videos = nullptr;
        ListSwipeToDelete* swipe = nullptr;
        // Whether the message at `sourceRow` is being read aloud.
        std::function<bool(int sourceRow)> speaking;
    };
    explicit MessageItemDelegate(Context context, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What a point of a row holds that reacts to a tap of its own.
    struct Hit {
        enum class Kind { picture, video, link, speaker };
        Kind kind;
        // The picture's or video's address, or the link's (may be empty: an inert label).
        QString url;
    };
    // The control under `point` (viewport coordinates) of the row `index` drawn at `rowRect`.
    std::optional<Hit> hitAt(const QModelIndex& index, const QRect& rowRect, const QPoint& point) const;

    static constexpr int kPictureMaxHeight = 220;
    static constexpr int kPicturePlaceholderHeight = 140;

private:
    struct Block;
    QList<Block> layout(const MessageItem& item, int width, bool selecting, int* height) const;

    Context context_;
};
