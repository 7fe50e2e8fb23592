#pragma once

#include "core/message/cs_chat_message.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class CsConversation;
class ListSwipeToDelete;
class MessageImageCache;
class VideoThumbnailCache;

// Our customer-service picture (the service's avatar), read as the PNG it is: a reader that
// guesses the format first loads every image plugin of the system. Null when it cannot be read.
QImage csServicePicture();

// The rows of the customer-service chat: one per message of the conversation, oldest first, and
// while a send runs one more at the end, the loading bubble.
class CsChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, LoadingRole };

    explicit CsChatModel(CsConversation* conversation, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The message of a row; null for the loading row.
    const CsChatMessage* message(int row) const;
    bool isLoadingRow(int row) const;
    // Rows whose picture is `source`.
    QList<int> rowsShowing(const QString& source) const;

private:
    CsConversation* conversation_;
    bool loadingRow_ = false;
};

// Pictures of the user's own messages, read from their local files off the event loop and kept
// for the chat's life.
class CsLocalImageCache : public QObject {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    using QObject::QObject;
    State request(const QString& path);
    QImage image(const QString& path) const { return images_.value(path); }

signals:
    void finished(const QString& path);

private:
    QHash<QString, State> states_;
    QHash<QString, QImage> images_;
};

// Paints a row: the name line, the avatars, the bubble (a picture, a video's first frame, the voice row
// or the text), the time label, the retry mark of a failed message, the selection mark; and the
// loading bubble. Remote media of a message are drawn only from trusted addresses; local files
// only for the user's own messages.
//
// A text's wrapped size is measured once per message and width. Laying out rows never measures:
// a text not measured yet is estimated and measured on a worker thread, which reports
// rowHeightsChanged when its sizes differ from the estimates; painting a row measures its text
// at once, and measureTail measures the last rows before they are first shown.
class CsChatDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Context {
        const CsChatModel* model = nullptr;
        std::function<bool()> selectionMode;
        std::function<bool(int row)> selected;
        // The key of the voice message that plays; 0 for none.
        std::function<quint64()> playingKey;
        std::function<QImage()> userAvatar;
        MessageImageCache* remoteImages = nullptr;
        CsLocalImageCache* localImages = nullptr;
        // First frames of videos; without it a video shows the dark box with the play icon.
        VideoThumbnailCache* thumbnails = nullptr;
        ListSwipeToDelete* swipe = nullptr;
        // The width rows are laid out in (the view's viewport).
        std::function<int()> rowWidth;
    };
    explicit CsChatDelegate(Context context, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The retry mark's tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Measures the texts of the last rows, from the end up, until they fill `height` (the rows
    // shown first when the list opens at its end).
    void measureTail(int height);

    // What a point of a row holds.
    enum class Hit { none, bubble, picture, video, voice, retry };
    Hit hitAt(const QModelIndex& index, const QRect& rowRect, const QPoint& point) const;

    static constexpr int kAvatar = 30;
    static constexpr int kPictureMaxHeight = 220;
    static constexpr int kPicturePlaceholderHeight = 140;
    static constexpr double kPictureWidthShare = 0.62;

    // The picture a message shows: its local file for the user's own messages, its trusted
    // address otherwise; "" when it shows none.
    static QString pictureSource(const CsChatMessage& message);
    // The video a message shows, by the same rule.
    static QString videoSource(const CsChatMessage& message);

    // A text's wrapped size and the flags that wrap it; `exact` once measured.
    struct TextSize {
        QString text;
        QSize size;
        int flags = 0;
        bool exact = false;
    };
    // The exact size of `text` wrapped within `width` (any thread).
    static TextSize measureText(const QString& text, int width);

signals:
    // Texts measured on the worker changed row heights: the list should be laid out again.
    void rowHeightsChanged();

private:
    struct Layout;
    Layout layout(const CsChatMessage& message, int row, int width, bool exactText) const;
    QImage pictureOf(const QString& source, bool* failed) const;
    TextSize textSize(const CsChatMessage& message, int width, bool exact) const;
    void measureWaiting() const;

    struct TextKey {
        quint64 key = 0;
        int width = 0;
        bool operator==(const TextKey&) const = default;
        friend size_t qHash(const TextKey& k, size_t seed = 0) { return qHashMulti(seed, k.key, k.width); }
    };
    Context context_;
    mutable QHash<TextKey, TextSize> texts_;
    // Estimated texts that wait for the worker, and whether it has been asked.
    mutable QList<QPair<TextKey, QString>> waiting_;
    mutable bool measuring_ = false;
    // The voice label's width by duration.
    mutable QHash<int, int> voiceLabelWidths_;
    mutable bool heightsChanged_ = false;
};
