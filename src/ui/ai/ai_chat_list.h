#pragma once

#include "core/ai/content/ai_chat_message.h"

#include <QAbstractListModel>
#include <QCache>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>

class AiConversation;
class AiRichContentLayout;
class ListSwipeToDelete;

// The accent colour of the assistant tab.
inline const QColor kAiAccent{0x14, 0x9A, 0x8E};

// One row per message of the conversation, and one more (the loading row) while a reply is
// awaited. Appends insert rows, so the view keeps its place; other changes reset it.
class AiChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MessageIdRole = Qt::UserRole + 1, IsLoadingRowRole };

    explicit AiChatListModel(AiConversation& conversation, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The message of a row; null for the loading row.
    const AiChatMessage* messageAt(int row) const;
    bool isLoadingRow(int row) const;

    // Takes the conversation's current state.
    void sync();

private:
    AiConversation& conversation_;
    QList<quint64> ids_;
    bool loading_ = false;
};

// What the page shows beside the messages, read by the delegate at every paint.
struct AiChatRowState {
    bool selectionMode = false;
    QSet<int> selected;
    bool busy = false;
    std::optional<quint64> speaking;
    std::optional<quint64> playing;
    std::optional<quint64> transcribing;
    QPixmap userAvatar;  // null: the person placeholder
};

// The parts of a row a click can reach.
enum class AiRowPart {
    none,
    bubble,
    picture,
    voiceBar,
    failedIcon,
    speakIcon,
    userAvatar,
    imageRetry,
    selectMark
};

// Paints the rows: the name line with the "AI 生成" badge, avatars, the bubble (picture, voice bar,
// rich blocks or text, transcript, "识别中..."), the side icons, selection marks and the time line;
// the loading row. Texts are laid out once per message and width when their rows are painted; the
// list's layout takes their sizes measured on a worker thread (estimated until then, and
// rowHeightsChanged once they differ). Rich content is laid out once per message and width from
// when its row first comes into view (estimated before); pictures are
// decoded on a worker thread and cached by path and size; a chart's picture is made on a later turn
// of the event loop, its box left empty until then.
class AiMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // No row is lower than this.
    static constexpr int kLowestRow = 60;

    AiMessageDelegate(const AiChatListModel& model, const AiChatRowState& state, QObject* parent = nullptr);
    ~AiMessageDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The failed-send icon's tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The part of the row at `pos` (view coordinates), for a row drawn in `rect`.
    AiRowPart partAt(const QModelIndex& index, const QRect& rect, const QPoint& pos) const;
    // Forgets the layouts of messages no longer shown.
    void forgetExcept(const QSet<quint64>& ids);
    // Lays out the texts of the last rows in `width`, from the end up, until they fill `height`
    // (the rows shown first when the list opens at its end).
    void measureTail(int width, int height);
    // Rows come into view: their rich content is laid out from now on instead of estimated.
    // Answers whether any row's height may have changed, so the list must be laid out again.
    bool layOutRows(int first, int last);
    void setSwipe(ListSwipeToDelete* swipe) { swipe_ = swipe; }
    // The loading row's spinner angle.
    void setSpinnerAngle(int degrees) { spinnerAngle_ = degrees; }

signals:
    // A picture finished decoding or a chart's picture was made; its rows should be painted again.
    void pictureReady();
    // A row was painted before it was brought into view; the list should be laid out again.
    void rowHeightsChanged();

private:
    struct Geometry;
    // With `heightOnly` the name and time lines are left out.
    Geometry geometry(const AiChatMessage& message, int width, bool heightOnly = false) const;
    struct TextBlock;
    const TextBlock& textLayout(quint64 id, const QString& text, int width, bool forTranscript) const;
    // The size textLayout gives, without laying the text out: known, or estimated and measured
    // on a worker.
    QSize textSize(quint64 id, const QString& text, int width, bool forTranscript) const;
    void measureWaiting() const;
    AiRichContentLayout& richLayout(const AiChatMessage& message) const;
    const QImage* picture(const QString& path, QSize size) const;
    void paintLoadingRow(QPainter& painter, const QRect& rect) const;
    // Makes the chart pictures the last frames lacked, one message a turn.
    void renderPendingCharts();
    void keepChartPictures(quint64 id) const;

    const AiChatListModel& model_;
    const AiChatRowState& state_;
    ListSwipeToDelete* swipe_ = nullptr;
    int spinnerAngle_ = 0;
    struct TextKey {
        quint64 id = 0;
        int width = 0;
        bool transcript = false;
        bool operator==(const TextKey&) const = default;
        friend size_t qHash(const TextKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.id, key.width, key.transcript);
        }
    };
    mutable QHash<TextKey, std::shared_ptr<TextBlock>> texts_;
    struct TextSize {
        QString text;
        QSize size;
        bool exact = false;
    };
    mutable QHash<TextKey, TextSize> sizes_;
    // Estimated texts waiting for the worker, and whether it has been asked.
    mutable QList<QPair<TextKey, QString>> waiting_;
    mutable bool measuring_ = false;
    mutable bool heightsChanged_ = false;
    // A row's height with what it depends on beyond the message's fixed parts.
    struct RowHeight {
        int width = 0;
        bool selecting = false;
        bool failed = false;
        bool transcribing = false;
        bool richLaidOut = false;
        QString transcript;
        int height = 0;
        bool sameRow(const RowHeight& o) const {
            return width == o.width && selecting == o.selecting && failed == o.failed &&
                   transcribing == o.transcribing && richLaidOut == o.richLaidOut && transcript == o.transcript;
        }
    };
    mutable QHash<quint64, RowHeight> heights_;
    // Messages whose rich content has been laid out; the others' is estimated.
    mutable QSet<quint64> richSeen_;
    mutable QHash<quint64, std::shared_ptr<AiRichContentLayout>> rich_;
    // Decoded pictures by path and size, the least recently shown going first past 32 MB.
    mutable QCache<QString, QImage> pictures_{32 * 1024};
    mutable QSet<QString> loading_;
    mutable QList<QFutureWatcher<QImage>*> watchers_;
    mutable QList<quint64> pendingCharts_;
    // Messages whose chart pictures are kept, the one shown last at the end.
    mutable QList<quint64> chartPictures_;
    mutable bool chartsScheduled_ = false;
    QPixmap aiAvatar_;
};
