#pragma once

#include "core/message/message_item_source.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The message tab's state and its service work: the system messages, read once from the list reply
// into typed items (core/message/message_item_wire.h), the customer-service unread count,
// reading and deleting. The page renders what it holds and forwards gestures; confirmation
// dialogs are the page's, asked before the operations that delete.
//
// Every operation runs on the event loop. After each wait an operation checks the `shown`
// predicate the page gave and, when the page has left the screen, stops without touching state.
class MessageList : public MessageItemSource {
    Q_OBJECT
public:
    static inline const QString kMarkReadPath = QStringLiteral("/mosstally/message/markRead");
    static inline const QString kDeletePath = QStringLiteral("/mosstally/message/delete");
    static inline const QString kDeleteAllPath = QStringLiteral("/mosstally/message/deleteAll");
    // What optional work that failed is logged with.
    static inline const QString kIgnoredPrefix = QStringLiteral("消息页可选操作失败（已忽略）：");
    static inline const QString kNetworkFailure = QStringLiteral("网络连接失败，请检查网络后重试");

    MessageList(QString phone, std::function<bool()> shown, QObject* parent = nullptr);

    const QString& phone() const { return phone_; }
    const QList<MessageItem>& messages() const { return messages_; }
    int itemCount() const override { return int(messages_.size()); }
    MessageItem itemAt(int row) const override { return messages_.at(row); }
    bool isLoading() const { return loading_; }
    int csUnreadCount() const { return csUnreadCount_; }
    bool isBulkDeleting() const { return bulkDeleting_; }

    // The text of the customer-service badge: "" for 0 (no badge), the number up to 99, "99+" above.
    static QString csBadgeText(int count);

    // Asks for the list; a successful reply replaces the messages and emits reloaded(). Loads may
    // overlap: a reply to a load older than the newest one started is dropped, so an overtaken
    // reply never brings back what a later load no longer has. Nothing for an empty phone.
    QCoro::Task<> loadMessages();
    // Asks for the customer-service unread count; only code 1000 changes it. Never logs.
    QCoro::Task<> loadCsUnreadCount();

    // Marks the message at `index` read (locally first, lowering the badge by one), then tells the
    // service and waits for it. Nothing for an index outside the list or a message read already.
    QCoro::Task<> markAsRead(int index);
    // Marks every message read locally, lowers the badge by the unread ones, then sends one request
    // per message with an id, one after another, until the list ends or the page is gone.
    QCoro::Task<> markAllAsRead();
    // Deletes the message at `index` on the service; on success removes that same message (found
    // again by its id, wherever it is now; nothing when a reload dropped it) and lowers the badge
    // when it was unread. Refusals and failures are told through errorRaised.
    QCoro::Task<> deleteMessage(int index);
    // Deletes every message (the caller has asked); empties the list on success.
    QCoro::Task<> deleteAllMessages();
    // The messages a deletion by read state takes: the unread ones, or all the others.
    int readStateDeletionCount(bool unread) const;
    // Deletes the unread or the read messages (the caller has asked, having seen `localCount`).
    // Single-flight: nothing while one runs. Reloads when the service deleted another number.
    QCoro::Task<> deleteMessagesByReadState(bool unread, int localCount);
    // How many messages are read when `isRead`, else how many are not.
    int countByReadState(bool isRead) const;

signals:
    // Something the page shows changed.
    void changed();
    // reloaded, messagesReset, messageUpdated, messagesUpdated and messageRemoved come from
    // MessageItemSource.
    void unreadDecreased(int n);
    void errorRaised(const QString& text);
    void tipRaised(const QString& text);

private:
    bool shown() const { return !shown_ || shown_(); }
    // Where the message with this id (or, without one, this very message) is now; -1 when gone.
    int indexOf(const MessageItem& message) const;

    QString phone_;
    std::function<bool()> shown_;
    QList<MessageItem> messages_;
    bool loading_ = true;
    int csUnreadCount_ = 0;
    bool bulkDeleting_ = false;
    quint64 loadGeneration_ = 0;
};
