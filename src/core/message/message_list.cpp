/*
 * Keeps the message tab's messages and the customer-service unread count, and carries reads and
 * deletions to the service. Marking as read changes the local items first and then tells the
 * service; deletions wait for the service's consent before the items go. Requests are coroutines,
 * and the object or its page may be gone when one resumes, so each checks its LifeGuard before it
 * touches members again. Signals follow the change of messages_, so listeners that call back see
 * the new state.
 */
#include "core/message/message_list.h"

#include "base/error_code.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/message/message_item_wire.h"

#include <memory>

namespace {

// The list accepts codes 0, 200 and 1000; the other replies are read by code 1000 alone.
constexpr ServiceReadOptions kMessageListReading = {.missingCode = codes::kUnknown,
                                                    .successFlagCounts = false};

void messageListLogIgnored(const QString& error) {
    Logger::logWarn(MessageList::kIgnoredPrefix + error);
}

// A message's id as the requests send it: null for a message without one.
Json messageListIdOf(const MessageItem& message) {
    // The null is sent as a member of the body, so the "id" key is present either way.
    return message.id ? Json(*message.id) : Json(nullptr);
}

Json requestBody(std::initializer_list<std::pair<const char*, Json>> members) {
    Json body = Json::object();
    for (const auto& [key, value] : members) body[key] = value;
    return body;
}

}  // namespace

MessageList::MessageList(QString phone, std::function<bool()> shown, QObject* parent)
    : MessageItemSource(parent), phone_(std::move(phone)), shown_(std::move(shown)) {}

// 99 gives "99", 100 gives "99+", and 0 or less gives no badge.
QString MessageList::csBadgeText(int count) {
    if (count <= 0) return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QCoro::Task<> MessageList::loadMessages() {
    if (phone_.isEmpty()) co_return;
    const LifeGuard alive(this);
    // Each load takes the next number; a reply whose number is no longer the current one is
    // dropped, so an older reply that arrives late can't overwrite a newer list.
    const quint64 generation = ++loadGeneration_;
    loading_ = true;
    emit changed();
    // A long list is parsed and taken apart on a worker; a reply a newer load overtook is dropped
    // before it is read.
    struct Read {
        bool list = false;
        QList<MessageItem> rows;
    };
    // The reader fills this shared holder and leaves messages_ alone; the rows move over only
    // after the checks that follow the wait.
    auto read = std::make_shared<Read>();
    ServiceCallOptions options{.reading = kMessageListReading};
    // The list also accepts codes 0 and 200, so the data is wanted for replies with a code other
    // than 1000 too.
    options.reading.readDataOfRefusals = true;
    const ServiceResult reply = co_await callServiceReading(
        ServiceMethod::get, ApiConfig::messageListPath(phone_), nullptr, options,
        [read](const Json& data) {
            // Null data counts as an empty list and clears the messages. Data of any other kind
            // leaves `list` false, and the messages held so far stay.
            if (data.is_null()) {
                read->list = true;
            } else if (data.is_array()) {
                read->list = true;
                read->rows.reserve(qsizetype(data.size()));
                for (const Json& element : data)
                    if (element.is_object()) read->rows << messageItemFrom(element);
            }
        },
        [this, alive, generation] { return !alive.gone() && generation == loadGeneration_; });
    if (alive.gone() || !shown()) co_return;
    // A newer load is on its way; its reply decides.
    if (generation != loadGeneration_) co_return;
    const bool accepted = reply.httpStatus == 200 && reply.answered() && reply.hasCode &&
                          (reply.code == 0 || reply.code == 200 || reply.code == 1000);
    if (accepted && read->list) {
        messages_ = std::move(read->rows);
        loading_ = false;
        emit reloaded();
        emit changed();
        co_return;
    }
    if (accepted)
        messageListLogIgnored(QStringLiteral("消息列表的 data 不是列表"));
    else if (reply.isFailed() || (reply.httpStatus == 200 && reply.isUnreadable()))
        messageListLogIgnored(reply.error);
    loading_ = false;
    emit changed();
}

QCoro::Task<> MessageList::loadCsUnreadCount() {
    if (phone_.isEmpty()) co_return;
    const LifeGuard alive(this);
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::customerServiceUnreadCountPath(phone_), nullptr,
                             {.reading = kMessageListReading});
    if (alive.gone() || !shown()) co_return;
    if (!reply.isOk() || reply.code != codes::kOk) co_return;
    const Json& count = json::member(reply.data, "count");
    int value = 0;
    if (!count.is_null()) {
        if (!count.is_number_integer()) co_return;
        // A negative count becomes 0 and one above int's range its maximum. A count that is
        // present but no integer leaves the shown number as it was.
        value = int(std::clamp<qint64>(count.get<qint64>(), 0, std::numeric_limits<int>::max()));
    }
    if (value == csUnreadCount_) co_return;
    csUnreadCount_ = value;
    emit changed();
}

QCoro::Task<> MessageList::markAsRead(int index) {
    if (index < 0 || index >= messages_.size()) co_return;
    MessageItem& message = messages_[index];
    if (message.isRead()) co_return;
    message.readState = MessageItem::ReadState::read;
    // The id is copied before the signals: a slot may change messages_, after which the reference
    // `message` would no longer be valid.
    const Json id = messageListIdOf(message);
    emit messageUpdated(index);
    emit changed();
    emit unreadDecreased(1);
    const LifeGuard alive(this);
    const ServiceResult reply = co_await callService(ServiceMethod::post, kMarkReadPath,
                                                     requestBody({{"phone", json::str(phone_)}, {"id", id}}),
                                                     {.reading = kMessageListReading});
    if (alive.gone()) co_return;
    // The item stays read even when the request fails; only the next successful load can bring
    // back the service's state.
    if (reply.isFailed()) messageListLogIgnored(reply.error);
}

QCoro::Task<> MessageList::markAllAsRead() {
    int unread = 0;
    for (const MessageItem& message : messages_)
        if (message.isUnread()) ++unread;
    if (unread == 0) co_return;
    QList<qint64> ids;
    // Every message becomes read, those in neither state too, yet only the unread ones are
    // reported. With one unread, one read and one neither, three items end as read and the signal
    // carries 1.
    for (MessageItem& message : messages_) {
        message.readState = MessageItem::ReadState::read;
        if (message.id) ids << *message.id;
    }
    emit messagesUpdated();
    emit changed();
    emit unreadDecreased(unread);
    const LifeGuard alive(this);
    // The ids are a copy of their own, so a load that replaces messages_ between two requests does
    // not disturb the loop. The requests go out one after another.
    for (const qint64 id : ids) {
        // The page is gone: its next load reads the state from the service.
        if (alive.gone() || !shown()) co_return;
        const ServiceResult reply = co_await callService(
            ServiceMethod::post, kMarkReadPath, requestBody({{"phone", json::str(phone_)}, {"id", Json(id)}}),
            {.reading = kMessageListReading});
        if (alive.gone()) co_return;
        if (reply.isFailed()) messageListLogIgnored(reply.error);
    }
}

int MessageList::indexOf(const MessageItem& message) const {
    for (int i = 0; i < messages_.size(); ++i) {
        // A message without an id has to match in every field, its read state included. With
        // duplicates the first position wins.
        if (message.id ? messages_[i].id == message.id : messages_[i] == message) return i;
    }
    return -1;
}

QCoro::Task<> MessageList::deleteMessage(int index) {
    if (index < 0 || index >= messages_.size()) co_return;
    // A copy, because the index may point to another message, or past the end, once the reply is
    // in. If a load puts a new message on top meanwhile, the one from row 3 is found again at row
    // 4.
    const MessageItem message = messages_[index];
    const LifeGuard alive(this);
    const ServiceResult reply = co_await callService(ServiceMethod::post, kDeletePath,
                                                     requestBody({{"id", messageListIdOf(message)}}),
                                                     {.reading = kMessageListReading});
    if (alive.gone() || !shown()) co_return;
    if (reply.isFailed() || reply.isUnreadable()) {
        Logger::logError(QStringLiteral("删除消息失败（网络异常）：") + reply.error);
        emit errorRaised(kNetworkFailure);
        co_return;
    }
    if (reply.code != codes::kOk) {
        emit errorRaised(ErrorCode::getMessage(int(reply.code)));
        co_return;
    }
    const int at = indexOf(message);
    if (at < 0) co_return;
    // Taken from the current item and not from the copy: if the message was marked as read during
    // the wait, markAsRead has already reported it. It must also be read before the removal.
    const bool wasUnread = messages_[at].isUnread();
    messages_.removeAt(at);
    emit messageRemoved(at);
    emit changed();
    if (wasUnread) emit unreadDecreased(1);
}

QCoro::Task<> MessageList::deleteAllMessages() {
    if (messages_.isEmpty()) co_return;
    const LifeGuard alive(this);
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, kDeleteAllPath, requestBody({{"phone", json::str(phone_)}}),
                             {.reading = kMessageListReading});
    if (alive.gone() || !shown()) co_return;
    if (reply.isFailed() || reply.isUnreadable()) {
        Logger::logError(QStringLiteral("删除全部消息失败（网络异常）：") + reply.error);
        emit errorRaised(kNetworkFailure);
        co_return;
    }
    if (reply.code != codes::kOk) {
        emit errorRaised(ErrorCode::getMessage(int(reply.code)));
        co_return;
    }
    // Counted after the reply and before the clearing, so messages read during the wait are not
    // reported a second time.
    int unread = 0;
    for (const MessageItem& message : messages_)
        if (message.isUnread()) ++unread;
    messages_.clear();
    emit messagesReset();
    emit changed();
    if (unread > 0) emit unreadDecreased(unread);
}

// Counts what deleteMessagesByReadState removes locally: for false, the read messages and those in
// neither state. With 2 unread, 1 read and 1 neither, both arguments give 2. It must keep the same
// test as the removal there.
int MessageList::readStateDeletionCount(bool unread) const {
    int n = 0;
    for (const MessageItem& message : messages_)
        if (message.isUnread() == unread) ++n;
    return n;
}

QCoro::Task<> MessageList::deleteMessagesByReadState(bool unread, int localCount) {
    // One bulk deletion at a time; a second call returns without a request or a signal.
    if (bulkDeleting_) co_return;
    const QString label = unread ? QStringLiteral("未读") : QStringLiteral("已读");
    bulkDeleting_ = true;
    emit changed();
    const LifeGuard alive(this);
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, kDeleteAllPath,
                             requestBody({{"phone", json::str(phone_)}, {"is_read", unread ? 0 : 1}}),
                             {.reading = kMessageListReading});
    if (alive.gone()) co_return;
    const auto finish = [this] {
        if (!shown()) return;
        bulkDeleting_ = false;
        emit changed();
    };
    if (reply.isFailed() || reply.isUnreadable()) {
        Logger::logError(QStringLiteral("批量删除") + label + QStringLiteral("消息失败（网络异常）：") + reply.error);
        if (shown()) emit errorRaised(kNetworkFailure);
        finish();
        co_return;
    }
    if (reply.code != codes::kOk) {
        if (shown()) emit errorRaised(ErrorCode::getMessage(int(reply.code)));
        finish();
        co_return;
    }
    if (!shown()) co_return;
    const std::optional<qint64> counted = json::integer(json::member(reply.data, "deleted_count"));
    // The service's count is preferred; without an integer there, the caller's localCount stands
    // in, and the comparison below then finds no difference.
    const qint64 deleted = counted.value_or(localCount);
    messages_.removeIf([unread](const MessageItem& message) { return message.isUnread() == unread; });
    emit messagesReset();
    emit changed();
    if (unread && deleted > 0) emit unreadDecreased(int(std::min<qint64>(deleted, std::numeric_limits<int>::max())));
    if (deleted > 0) emit tipRaised(QStringLiteral("已删除 %1 条%2消息").arg(deleted).arg(label));
    // With localCount 5 and 7 reported by the service, the tip says 7 and the list is loaded
    // again, because the local removal may not match what the service deleted. bulkDeleting_ stays
    // set during that load, which keeps another bulk deletion out until finish().
    if (deleted != localCount) {
        Logger::logWarn(QStringLiteral("批量删除%1消息条数不一致（本地 %2 / 服务端 %3），重新拉取校准")
                            .arg(label)
                            .arg(localCount)
                            .arg(deleted));
        co_await loadMessages();
        // The nested load suspends as well, so the object may have gone since the last check, and
        // finish() uses members.
        if (alive.gone()) co_return;
    }
    finish();
}

// The split differs from readStateDeletionCount: here messages in neither state count with the
// unread. With 2 unread, 1 read and 1 neither, true gives 1 and false gives 3.
int MessageList::countByReadState(bool isRead) const {
    int n = 0;
    for (const MessageItem& message : messages_)
        if (message.isRead() == isRead) ++n;
    return n;
}
