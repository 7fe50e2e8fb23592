#pragma once

#include "core/message/message_biz_target.h"
#include "core/message/message_filter.h"
#include "core/message/message_share_card.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class LoginManager;
class ListSwipeToDelete;
class LoadStateStack;
class MessageFilterProxy;
class MessageImageCache;
class VideoThumbnailCache;
class MessageItemDelegate;
class MessageList;
class MessageListModel;
class PullToRefresh;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

// The "消息" tab of the home screen, headed 「系统消息」: the service's system messages, newest
// first, with their unread dots, pictures and times; a tap marks a message read and then opens
// it; a sideways drag deletes one; 「全部标为已读」 marks all read; the customer-service button shows
// its unread count. The home screen keeps the page for its whole life and hands it a refresh
// counter; a changed counter reloads it. Every lowering of the unread number goes to the home
// screen through `unreadDecreased`.
class MessagePage : public QWidget {
    Q_OBJECT
public:
    MessagePage(QString phone, int refreshTick, LoginManager& loginManager,
                std::function<void(int n)> unreadDecreased, QWidget* parent = nullptr);
    // Stops a reading of this tab.
    ~MessagePage() override;

    // Sharing: the selected messages in list order (the selection stays) or one message, as text or
    // as the share card, through the format sheet.
    QCoro::Task<> shareSelectedMessages();
    // `text` is the share text of `entries`, the messages the share card shows.
    QCoro::Task<> shareMessages(QString text, QList<MessageItem> entries, QString title);
    // The share card of `entries` as a PNG file: the first ones under the height budget, their
    // network pictures loaded first (4 s at most in all); nothing when it could not be made.
    QCoro::Task<std::optional<QString>> captureMessageShareImage(QList<MessageItem> entries);

    // A changed counter reloads the list and the customer-service count; the same one does nothing.
    void setRefreshTick(int tick);

    MessageList& list() const { return *list_; }
    QListView* listView() const { return view_; }
    bool isSelectionMode() const { return selectionMode_; }
    const QSet<int>& selectedIndices() const { return selected_; }
    // Positions in the list of the messages the filters let through, in list order.
    QList<int> visibleIndices() const;

    const QSet<QString>& selectedTitles() const { return selectedTitles_; }
    const std::optional<MessageDateRange>& dateRange() const { return dateRange_; }
    bool hasActiveFilter() const { return !selectedTitles_.isEmpty() || dateRange_.has_value(); }
    // The title sheet and the date range picker; each changes its filter only when confirmed.
    QCoro::Task<> openTitleFilterSheet();
    QCoro::Task<> openDateRangePicker();
    void clearFilters();

    // Selection mode with the message at `index` selected (the item menu's "多选").
    void enterSelection(int index);
    void toggleSelection(int index);
    void exitSelection();

    // A tap on the message at `index` outside selection mode: marks it read, then opens its link.
    QCoro::Task<> openMessage(int index);
    // Asks, then deletes every message.
    QCoro::Task<> deleteAllMessages();
    // Asks, then deletes the unread or the read messages; nothing while one such deletion runs.
    QCoro::Task<> deleteMessagesByReadState(bool unread);
    // Reads the message at `index` aloud, or stops it when it is the one being read; one message at
    // a time. A message with nothing to read is ignored.
    QCoro::Task<> toggleSpeak(int index);
    // The id of the message being read (-1 for messages without one); none while nothing is read.
    const std::optional<qint64>& speakingId() const { return speakingId_; }

    // The item menu of the message at `index`: copy, select text, multi-select, share, and the
    // deletions by read state (their counts taken as it opens, over every message) and of all.
    QCoro::Task<> showMessageMenu(int index);

    // Opens the customer-service chat and, once it closes, reads its unread count again.
    QCoro::Task<> openCustomerService();

    // Opens the accounting screen a message leads to (after its tap marked it read); ends when that
    // screen closes. Nothing for a message without a known target.
    QCoro::Task<> openBizTarget(std::optional<MessageBizTarget> target);

    // The picture at `url` in a dark preview that zooms up to 4 times.
    QCoro::Task<> showImagePreview(QString url);
    // Opens an http(s) address with a host in the browser; anything else is refused with a toast.
    QCoro::Task<> openSegmentLink(QString url);

signals:
    // A video segment was tapped.
    void videoRequested(const QString& url);
    // A message was tapped and marked read (its "id", -1 without one); its link opens next.
    void messageOpened(qint64 id);

private:
    void showEvent(QShowEvent* event) override;
    void startLoads();
    void showError(const QString& text);
    void showTip(const QString& text);
    void rebuild();
    void applyFilters();
    QString hitText() const;
    void scrollAnimated(bool toEnd);
    void placeOverlays();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString phone_;
    int refreshTick_;
    bool started_ = false;
    LoginManager& loginManager_;
    std::function<void(int)> unreadDecreased_;
    MessageList* list_ = nullptr;
    MessageListModel* model_ = nullptr;
    MessageFilterProxy* proxy_ = nullptr;
    MessageImageCache* images_ = nullptr;
    VideoThumbnailCache* videos_ = nullptr;
    QSet<QString> selectedTitles_;
    std::optional<MessageDateRange> dateRange_;
    bool selectionMode_ = false;
    std::optional<qint64> speakingId_;
    QTimer* longPress_ = nullptr;
    QPoint pressAt_;
    // A long press opened the menu: the click that ends it opens nothing.
    bool longPressed_ = false;
    QSet<int> selected_;

    // Null until the constructor makes them: the style events of the building reach the event
    // filter first.
    QLabel* title_ = nullptr;
    QPushButton* markAll_ = nullptr;
    QToolButton* csButton_ = nullptr;
    QLabel* csBadge_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* filterBar_ = nullptr;
    QPushButton* titleChip_ = nullptr;
    QPushButton* dateChip_ = nullptr;
    QPushButton* clearChip_ = nullptr;
    QLabel* filterCount_ = nullptr;
    LoadStateStack* body_ = nullptr;
    // The list or, when the filters let nothing through, the line saying so.
    QStackedWidget* results_ = nullptr;
    QWidget* listPane_ = nullptr;
    QListView* view_ = nullptr;
    MessageItemDelegate* delegate_ = nullptr;
    QPoint releasedAt_;
    ListSwipeToDelete* swipe_ = nullptr;
    PullToRefresh* pull_ = nullptr;
    QWidget* scrollButtons_ = nullptr;
    QWidget* bulkLayer_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionCount_ = nullptr;
    QPushButton* share_ = nullptr;
};
