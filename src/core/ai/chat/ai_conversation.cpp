/*
 * Keeps the assistant tab's conversation: it sends the user's messages to the chat service, adds
 * the replies, and restores and saves the list through the local cache. A send or retry sets
 * isLoading_ and goes through requestAiReply, which posts the context and ends by adding a reply,
 * marking the message failed or parking it. Replies can also arrive through fetchPendingAiMessages
 * after a return from the background, so remembered pending ids and a text comparison keep one
 * reply from showing twice. Coroutines that touch the object after a co_await check a life guard
 * first, because the tab may be gone by then.
 */
#include "core/ai/chat/ai_conversation.h"

#include "base/acct_books_start_text.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/json_util.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/ai/chat/ai_conversation_wire.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "core/foundation/session/login_manager.h"
#include "platform/app_lifecycle.h"

#include <chrono>
#include <utility>

namespace {

const QString kChatPath = QStringLiteral("/mosstally/ai/chat");
const QString kSummarizePath = QStringLiteral("/mosstally/ai/summarize");
const QString kPendingPath = QStringLiteral("/mosstally/ai/pending_messages");
const QString kAckPath = QStringLiteral("/mosstally/ai/pending_messages/ack");
constexpr std::chrono::milliseconds kAiTimeout{120000};

// Shared by the chat, summary and pending-message calls. The acknowledgement and the user info
// request use the default options instead.
ServiceCallOptions aiCallOptions() {
    ServiceCallOptions options;
    options.timeout = kAiTimeout;
    // Only the JSON number 1000 is a success; "success" alone does not count.
    options.reading.codeForm = CodeForm::integerOnly;
    options.reading.successFlagCounts = false;
    return options;
}

// The key by which a reply's text (or, when blank, its blocks) is compared with earlier replies.
QString replyKey(const QString& content, const AiContentBlocks& blocks) {
    // Trimming makes "ok" and "ok\n" the same reply. A reply with neither text nor blocks has the
    // empty key.
    const QString trimmed = content.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    return blocks.isEmpty() ? QString() : json::dump(aiContentBlocksToJson(blocks));
}

// A member that must be text when present: null and absent read as "".
QString aiConversationTextMember(const Json& object, const char* key) {
    // A value of another type throws, so requestAiReply handles the whole reply as a failed
    // request instead of showing part of it.
    const Json& value = json::member(object, key);
    if (value.is_null()) return QString();
    if (!value.is_string()) throw FormatError(QStringLiteral("%1 不是文本").arg(QLatin1String(key)));
    return json::toQ(value.get<std::string>());
}

}  // namespace

AiConversation::AiConversation(LoginManager& login, QObject* parent) : QObject(parent), login_(login) {
    // Methods here ask for a save by signal; this connection turns the request into a cache write.
    connect(this, &AiConversation::saveRequested, this, &AiConversation::saveToCache);
    connect(this, &AiConversation::cleared, this,
            [this] { spawn(ChatCacheManager::clearMessages(phone()), QStringLiteral("AI 页")); });
}

// The set answers lookups quickly and the list keeps the order in which ids came, which is what
// cacheContent stores. Both change together, so the list holds no id twice.
void AiConversation::rememberPending(const QString& key) {
    if (seenPendingIds_.contains(key)) return;
    seenPendingIds_.insert(key);
    seenOrder_.append(key);
}

// Maps the new message to its pending id. The message id alone can't show that the stored copy
// already holds the same reply, since a reply fetched again is a new message with an id of its
// own.
void AiConversation::notePendingArrival(quint64 messageId, const QString& key) {
    // Only a load under way compares it with the ids the local copy has already taken.
    if (isLoadingCache_) arrivedPendingIds_.insert(messageId, key);
}

AiChatCacheContent AiConversation::cacheContent() const {
    // Shared copies: the writer's worker makes the JSON.
    return {.messages = messages_, .summary = summary_, .seenPendingIds = seenOrder_};
}

// While saves are held nothing is written, so the stored copy isn't replaced before it has been
// read. loadCachedMessages ends the hold and then writes once.
void AiConversation::saveToCache() {
    if (savesHeld_) return;
    spawn(ChatCacheManager::saveMessages(phone(), cacheContent()), QStringLiteral("AI 页"));
}

// Replaces the conversation with the stored one and puts whatever arrived during the read after
// it. A second call while one is running returns at once. Without stored messages the current list
// stays, and an empty list gets the greeting.
QCoro::Task<> AiConversation::loadCachedMessages() {
    if (isLoadingCache_) co_return;
    auto alive = lifeGuard(this);
    isLoadingCache_ = true;
    arrivedPendingIds_.clear();
    // What the conversation holds now: any other message found after the read came meanwhile.
    QSet<quint64> before;
    // Messages already here before the read are not carried over when a stored conversation is
    // found; only those added during the read are.
    for (const AiChatMessage& m : std::as_const(messages_)) before.insert(m.id);
    // Read into messages on a worker; content that does not read as a conversation comes as none.
    std::optional<AiChatCacheContent> content = co_await ChatCacheManager::loadMessages(phone());
    if (!alive) co_return;
    QList<AiChatMessage> rebuilt;
    QSet<QString> storedSeen;
    if (content) {
        summary_ = content->summary;
        for (const QString& id : std::as_const(content->seenPendingIds)) {
            // Stored ids join those remembered so far, even when the copy holds no messages, so a
            // reply taken in an earlier run is not added again by a later fetch.
            rememberPending(id);
            storedSeen.insert(id);
        }
        rebuilt = std::move(content->messages);
    }
    if (!rebuilt.isEmpty()) {
        bool waited = false;
        QSet<quint64> loadedIds;
        for (AiChatMessage& m : rebuilt) {
            loadedIds.insert(m.id);
            // A message stored as pending has no request running for it after a load. A user
            // message becomes failed, which leaves it open to a retry; other roles only lose the
            // mark.
            if (!m.pending) continue;
            waited = true;
            m.pending = false;
            if (m.role == u"user") m.failed = true;
        }
        // A reply fetched or a message sent while the copy was read follows it, in its order;
        // one the copy already holds is not added again.
        bool arrived = false;
        for (AiChatMessage& m : messages_) {
            if (before.contains(m.id) || loadedIds.contains(m.id)) continue;
            const auto pendingId = arrivedPendingIds_.constFind(m.id);
            // Example: a fetch during the read adds the reply with pending id 7, while the stored
            // copy lists 7 as seen. The stored copy wins and the new message is dropped.
            if (pendingId != arrivedPendingIds_.constEnd() && storedSeen.contains(*pendingId)) continue;
            rebuilt.append(std::move(m));
            arrived = true;
        }
        messages_ = std::move(rebuilt);
        // A reply that arrived during the read may now directly follow a stored user message just
        // marked failed; that mark is taken off again.
        if (arrived) clearResolvedUserFlags();
        emit changed();
        // A conversation read back opens where it ended, as a reply does.
        emit scrollToBottomRequested();
        // The list differs from the stored copy only in these two cases. If saves are still held,
        // this call does nothing and the one at the end of the hold writes instead.
        if (waited || arrived) saveToCache();
    } else if (messages_.isEmpty()) {
        messages_.append(AiChatMessage(kGreeting, QStringLiteral("assistant")));
        emit changed();
    }
    arrivedPendingIds_.clear();
    isLoadingCache_ = false;
    if (savesHeld_) {
        savesHeld_ = false;
        // What changed while saves were held (a reply fetched meanwhile) is written now.
        saveToCache();
    }
}

// The pointer holds only until messages_ next changes, so it must not be kept across a co_await.
const AiChatMessage* AiConversation::message(quint64 id) const {
    for (const AiChatMessage& m : messages_)
        if (m.id == id) return &m;
    return nullptr;
}

AiChatMessage* AiConversation::find(quint64 id) {
    for (AiChatMessage& m : messages_)
        if (m.id == id) return &m;
    return nullptr;
}

QString AiConversation::phone() const {
    return login_.session() ? login_.session()->phone : QString();
}

QString aiPendingIdKey(const Json& id) {
    // The JSON text keeps the type: the number 7 gives 7, while the string "7" keeps its quotes,
    // so the two stay different keys. ackPendingAiMessage parses the key back to send the id in
    // its first form.
    return json::dump(id);
}

// Anything but an array counts as no written records, and generateDraftsForWrittenRecords then
// returns 0 without a call.
QList<AcctEntryDraftTarget> aiWrittenRecordTargets(const Json& data) {
    const Json& written = json::member(data, "written_records");
    return acctEntryDraftTargetsOf(written.is_array() ? written : Json::array());
}

void AiConversation::showError(const QString& text) {
    emit errorShown(text);
}

void AiConversation::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    emit changed();
}

void AiConversation::setSummary(const QString& summary) {
    summary_ = summary;
    emit changed();
}

// Emits only changed(); the new message reaches the cache with the next save request.
// setTranscript and replaceMessages work the same way.
void AiConversation::append(AiChatMessage message) {
    messages_.append(std::move(message));
    emit changed();
}

void AiConversation::setTranscript(quint64 id, const QString& transcript) {
    AiChatMessage* m = find(id);
    if (!m) return;
    m->transcript = transcript;
    emit changed();
}

// Returns early when the flag already has this value, so a repeated call causes neither a redraw
// nor a cache write.
void AiConversation::setImageRetry(quint64 id, bool retry) {
    AiChatMessage* m = find(id);
    if (!m || m->imageRetry == retry) return;
    m->imageRetry = retry;
    emit changed();
    saveToCache();
}

void AiConversation::replaceMessages(QList<AiChatMessage> messages) {
    messages_ = std::move(messages);
    emit changed();
}

// isLoading_ is set before anything is awaited, so a second send in the meantime returns without
// adding its text. The id is read before the message is moved into the list, and requestAiReply
// finds the message by it.
QCoro::Task<> AiConversation::sendUserMessage(QString text) {
    if (isLoading_) co_return;
    AiChatMessage message(text, QStringLiteral("user"));
    const quint64 id = message.id;
    messages_.append(std::move(message));
    isLoading_ = true;
    emit changed();
    emit scrollToBottomRequested();
    emit saveRequested();
    co_await requestAiReply(id);
}

// The text the service gets for a message: a voice message counts as its transcript, then comes
// the written content, and a message with blank content is sent as its blocks in plain text.
QString AiConversation::aiContent(const AiChatMessage& message) {
    if (message.audioPath && message.transcript && !message.transcript->isEmpty()) return *message.transcript;
    if (!message.content.trimmed().isEmpty()) return message.content;
    return flattenAiContentBlocks(message.blocks);
}

// Builds the context up to and including the message endAt, so a retry of an older message leaves
// out what came after it. An id that isn't found gives the whole list.
Json aiContextPayload(const AiConversation& conversation, std::optional<quint64> endAt) {
    const QList<AiChatMessage>& messages_ = conversation.messages();
    const QString& summary_ = conversation.summary();
    constexpr int kContextMessages = AiConversation::kContextMessages;
    Json payload = Json::array();
    const auto entry = [](const QString& role, const QString& content) {
        Json e = Json::object();
        e["role"] = json::str(role);
        e["content"] = json::str(content);
        return e;
    };
    qsizetype end = messages_.size();
    if (endAt) {
        for (qsizetype i = 0; i < messages_.size(); ++i)
            if (messages_.at(i).id == *endAt) end = i + 1;
    }
    qsizetype from = 0;
    // The summary stands in for the older messages, and just the last kContextMessages go out in
    // full. With a limit of N and end = N + 5, the payload is the summary plus messages 5 to N +
    // 4. Without a summary every message up to end is sent.
    if (!summary_.isEmpty() && end > kContextMessages) {
        payload.push_back(entry(QStringLiteral("system"), summary_));
        from = end - kContextMessages;
    }
    for (qsizetype i = from; i < end; ++i)
        payload.push_back(entry(messages_.at(i).role, AiConversation::aiContent(messages_.at(i))));
    return payload;
}

// The service needs one concrete ledger, so no session, an empty name and the choice "全部" all fall
// back to the default ledger.
QString AiConversation::currentLedgerName() const {
    const std::optional<LoginSession>& session = login_.session();
    if (!session) return LoginSession::kDefaultLedger;
    const QString name = session->currentLedger;
    if (name.isEmpty() || name == QStringLiteral("全部")) return LoginSession::kDefaultLedger;
    return name;
}

QPair<QString, QString> AiConversation::ledgerPayload() const {
    const AcctEntryLedger ledger = acctEntryLedgerOf(currentLedgerName(), phone());
    return {ledger.ledgerName(),
            ledger.isBusiness() ? QStringLiteral("business") : QStringLiteral("personal")};
}

// Looks only at the run of assistant messages at the end of the list. With "ok" as the last
// message another "ok" is a duplicate; once a user message follows, the same answer counts as new.
bool AiConversation::isDuplicateAssistantMessage(const QString& reply, const AiContentBlocks& blocks) const {
    const QString key = replyKey(reply, blocks);
    for (auto it = messages_.crbegin(); it != messages_.crend(); ++it) {
        if (it->role != u"assistant") return false;
        if (replyKey(it->content, it->blocks) == key) return true;
    }
    return false;
}

// Parking leaves the message pending and remembers its id for autoRetryPendingIfIdle; otherwise it
// is marked failed. One id is kept at a time, so a later parked message replaces an earlier one. A
// message removed meanwhile is not parked.
void AiConversation::failMessage(quint64 id, bool park) {
    if (AiChatMessage* m = find(id)) {
        if (park) {
            parkedMessage_ = id;
        } else {
            m->pending = false;
            m->failed = true;
        }
    }
    emit changed();
    emit saveRequested();
}

// Callers set isLoading_ before calling; each path on which the object still lives sets it back to
// false. The pointer found here is used only before the request, and the message is looked up
// again afterwards because the list may have changed.
QCoro::Task<> AiConversation::requestAiReply(quint64 id) {
    auto alive = lifeGuard(this);
    // An interruption from an earlier request must not count for this one: if a retry made in the
    // foreground fails, it shows the error instead of being parked again.
    if (!isPaused_) replyInterrupted_ = false;
    AiChatMessage* message = find(id);
    if (!message) {
        setLoading(false);
        co_return;
    }
    if (!message->pending) {
        message->pending = true;
        emit changed();
        emit saveRequested();
    }
    const Json payload = aiContextPayload(*this, id);
    const QString source = message->transcript && !message->transcript->trimmed().isEmpty()
                               ? QStringLiteral("voice")
                               : QStringLiteral("ai");
    Logger::logInfo(QStringLiteral("[AI记账] 发送来源标记 source=") + source);
    const auto [ledger, ledgerType] = ledgerPayload();

    Json body = Json::object();
    body["phone"] = json::str(phone());
    body["messages"] = payload;
    body["source"] = json::str(source);
    body["ledger"] = json::str(ledger);
    body["ledger_type"] = json::str(ledgerType);
    // A ledger shared with the user goes by its id as well: its name may equal one of the user's own.
    if (const std::optional<qint64> sharedId = login_.sharedLedgerIdOf(ledger)) body["ledger_id"] = *sharedId;

    const ServiceResult result =
        co_await callService(ServiceMethod::post, kChatPath, std::move(body), aiCallOptions());
    if (!alive) co_return;

    try {
        // Thrown so that a request without an answer and a reply that can't be read end in the
        // same catch, which decides between parking and failing. An answered error code takes the
        // branch below and is never parked.
        if (!result.answered()) {
            throw NetworkError(result.error.isEmpty() ? QStringLiteral("无回复") : result.error);
        }
        if (result.isOk()) {
            if (!result.data.is_null() && !result.data.is_object())
                throw FormatError(QStringLiteral("data 不是对象"));
            const Json data = result.data.is_object() ? result.data : Json::object();
            // Started before the reply text is read, so records the service has already written
            // get their drafts even when the reply itself turns out unreadable. It isn't awaited,
            // so the reply doesn't wait for the drafts.
            spawn(generateDraftsForWrittenRecords(aiWrittenRecordTargets(data)), this, [](int count) {
                if (count > 0)
                    Logger::logInfo(QStringLiteral("[AI记账] 已按经营账本生成凭证草稿 count=") +
                                    QString::number(count));
            });
            const AiContentBlocks blocks = parseAiContentBlocks(json::member(data, "blocks"));
            QString reply = aiConversationTextMember(data, "reply");
            // Blocks without text still give the message a plain text, which later contexts can
            // send.
            if (reply.trimmed().isEmpty() && !blocks.isEmpty()) reply = flattenAiContentBlocks(blocks);
            int texts = 0;
            int tables = 0;
            qsizetype rows = 0;
            for (const AiContentBlock& block : blocks) {
                if (std::holds_alternative<AiTextBlock>(block)) ++texts;
                if (const auto* table = std::get_if<AiTableBlock>(&block)) {
                    ++tables;
                    rows += table->rows.size();
                }
            }
            Logger::logInfo(QStringLiteral("[AI富内容] 收到 blocks=%1 text=%2 table=%3 rows=%4 renderRich=%5")
                                .arg(blocks.size())
                                .arg(texts)
                                .arg(tables)
                                .arg(rows)
                                .arg(shouldRenderAiRichBlocks(blocks, reply) ? QStringLiteral("true")
                                                                             : QStringLiteral("false")));
            if (!reply.isEmpty() || !blocks.isEmpty()) {
                const Json& pid = json::member(data, "pending_message_id");
                const bool hasPid = data.contains("pending_message_id");
                if (AiChatMessage* m = find(id)) {
                    m->failed = false;
                    m->pending = false;
                }
                // fetchPendingAiMessages may have added this same reply while the request was
                // running. Its id is then already remembered, and the message is not appended a
                // second time.
                const bool seen = hasPid && seenPendingIds_.contains(aiPendingIdKey(pid));
                if (!seen && !isDuplicateAssistantMessage(reply, blocks)) {
                    messages_.append(AiChatMessage(reply, QStringLiteral("assistant"),
                                                   {.blocks = blocks,
                                                    .isAi = json::member(data, "is_ai").is_boolean() &&
                                                            json::member(data, "is_ai").get<bool>()}));
                    if (hasPid) notePendingArrival(messages_.constLast().id, aiPendingIdKey(pid));
                }
                // Remembered even when the reply was not appended, and before the save request, so
                // the stored copy knows the id and a later fetch skips it.
                if (hasPid) rememberPending(aiPendingIdKey(pid));
                emit changed();
                emit saveRequested();
                // Runs on its own, so the page stops loading without waiting for the summary.
                spawn(requestSummary(), QStringLiteral("AI 页"));
                if (hasPid) spawn(ackPendingAiMessage(aiPendingIdKey(pid)), QStringLiteral("AI 页"));
            } else {
                failMessage(id, false);
                showError(QStringLiteral("AI 未返回有效回复，请重试"));
            }
        } else {
            failMessage(id, false);
            const int code = int(result.code);
            showError(ErrorCode::contains(code) ? ErrorCode::getMessage(code)
                                                : QStringLiteral("AI 回复失败"));
        }
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("AI 回复请求失败"), {.error = errorText(e)});
        // The app went to the background during this request, so the failure is not shown: the
        // message stays pending and is tried again later.
        if (replyInterrupted_) {
            failMessage(id, true);
        } else {
            failMessage(id, false);
            showError(QStringLiteral("网络异常，请稍后重试"));
        }
    }
    // Has to come before autoRetryPendingIfIdle, which does nothing while loading. If the app is
    // already back in the foreground, a message parked just above is sent again from here;
    // otherwise handleResume does it.
    setLoading(false);
    emit scrollToBottomRequested();
    autoRetryPendingIfIdle();
}

// Runs one at a time, only while there is no summary and the list is longer than kContextMessages.
// With N + 3 messages and a limit of N, the first 3 are summarised and the last N stay out. A
// failure leaves the summary empty, so the next reply tries again.
QCoro::Task<> AiConversation::requestSummary() {
    auto alive = lifeGuard(this);
    if (isSummarizing_ || !summary_.isEmpty() || messages_.size() <= kContextMessages) co_return;
    isSummarizing_ = true;
    emit changed();
    Json entries = Json::array();
    const qsizetype count = messages_.size() - kContextMessages;
    for (qsizetype i = 0; i < count; ++i) {
        Json e = Json::object();
        e["role"] = json::str(messages_.at(i).role);
        e["content"] = json::str(messages_.at(i).content);
        entries.push_back(std::move(e));
    }
    Json body = Json::object();
    body["phone"] = json::str(phone());
    body["messages"] = std::move(entries);
    const ServiceResult result =
        co_await callService(ServiceMethod::post, kSummarizePath, std::move(body), aiCallOptions());
    if (!alive) co_return;
    if (result.isOk()) {
        const Json& summary = json::member(result.data, "summary");
        if (summary.is_string() && !summary.get<std::string>().empty()) {
            summary_ = json::toQ(summary.get<std::string>());
            emit saveRequested();
        }
    } else if (!result.answered()) {
        Logger::logWarn(QStringLiteral("AI 页可选操作失败（已忽略）：") + result.error);
    }
    isSummarizing_ = false;
    emit changed();
}

// Returns the drafts saved plus those removed: 2 saved and 1 removed give 3. No targets or a
// failed call give 0. The count is still returned when the tab is gone, but no notice is shown.
QCoro::Task<int> AiConversation::generateDraftsForWrittenRecords(QList<AcctEntryDraftTarget> targets) {
    auto alive = lifeGuard(this);
    if (targets.isEmpty()) co_return 0;
    const QString ledger = currentLedgerName();
    AcctEntryDraftCounts counts;
    try {
        counts =
            co_await acctApplyEntryDraftTargets(ledger, login_.sharedLedgerIdOf(ledger), phone(), targets);
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("AI 记账后生成凭证草稿失败"), {.error = errorText(e)});
        co_return 0;
    }
    if (alive) {
        // At most one notice appears, in this order of precedence: with one closed-period record
        // and two that are not allowed, only the closed period is reported.
        if (counts.periodClosed > 0)
            showError(QStringLiteral("该月已结账，没有生成凭证草稿；请把流水日期改到未结账期间"));
        else if (counts.beforeStart > 0)
            showError(acctBeforeBooksStartLeftOutText(counts.beforeStart));
        else if (counts.notAllowed > 0)
            showError(
                QStringLiteral("有流水对应的凭证已提交审核或已记账，不能自动删除；请到「记账凭证」里处理"));
    }
    co_return counts.saved + counts.removed;
}

QCoro::Task<> AiConversation::retryMessage(quint64 id) {
    AiChatMessage* m = find(id);
    if (isLoading_ || !m || m->role != u"user") co_return;
    // A voice message without a transcript has no text to send. Transcription is requested
    // instead, and neither the loading state nor the failed mark changes.
    if (m->audioPath && (!m->transcript || m->transcript->isEmpty())) {
        emit transcriptionRequested(id);
        co_return;
    }
    m->failed = false;
    isLoading_ = true;
    emit changed();
    emit scrollToBottomRequested();
    co_await requestAiReply(id);
}

// False means that the call failed or nothing was listed, and handleResume may then retry the
// parked message. This call waits 15 s at most instead of the 120 s of the other calls.
QCoro::Task<bool> AiConversation::fetchPendingAiMessages() {
    auto alive = lifeGuard(this);
    Json body = Json::object();
    body["phone"] = json::str(phone());
    ServiceCallOptions options = aiCallOptions();
    options.timeout = std::chrono::milliseconds(15000);
    const ServiceResult result =
        co_await callService(ServiceMethod::post, kPendingPath, std::move(body), options);
    if (!alive || !result.isOk()) co_return false;
    const Json& listed = json::member(result.data, "messages");
    if (!listed.is_null() && !listed.is_array()) co_return false;
    QList<Json> entries;
    if (listed.is_array())
        for (const Json& e : listed)
            if (e.is_object()) entries.append(e);
    if (entries.isEmpty()) co_return false;
    // Applies to every entry of the answer; an entry's own flag can only turn the mark on, not
    // off.
    const bool defaultAi = json::isTrue(result.data, "is_ai");

    QList<Json> toAck;
    for (const Json& entry : entries) {
        const AiContentBlocks blocks = parseAiContentBlocks(json::member(entry, "blocks"));
        const Json& contentValue = json::member(entry, "content");
        // Content of another type reads as blank instead of throwing, so one odd entry doesn't
        // cost the others; with no blocks either, it is skipped.
        QString text = contentValue.is_string() ? json::toQ(contentValue.get<std::string>()) : QString();
        if (text.trimmed().isEmpty() && !blocks.isEmpty()) text = flattenAiContentBlocks(blocks);
        if (text.trimmed().isEmpty() && blocks.isEmpty()) continue;
        const bool hasId = entry.contains("id");
        if (hasId && seenPendingIds_.contains(aiPendingIdKey(entry.at("id")))) continue;
        if (!isDuplicateAssistantMessage(text, blocks)) {
            messages_.append(
                AiChatMessage(text, QStringLiteral("assistant"),
                              {.blocks = blocks, .isAi = json::isTrue(entry, "is_ai") || defaultAi}));
            if (hasId) notePendingArrival(messages_.constLast().id, aiPendingIdKey(entry.at("id")));
        }
        // An entry whose text is already shown is still remembered and acknowledged, although no
        // message was added for it.
        if (hasId) {
            rememberPending(aiPendingIdKey(entry.at("id")));
            toAck.append(entry.at("id"));
        }
    }
    clearResolvedUserFlags();
    emit changed();
    emit saveRequested();
    emit scrollToBottomRequested();
    // Acknowledged only after the save was requested, so the messages and their ids are on their
    // way to the cache first.
    for (const Json& id : toAck) spawn(ackPendingAiMessage(aiPendingIdKey(id)), QStringLiteral("AI 页"));
    // Replies came, so the parked message must not be sent a second time by
    // autoRetryPendingIfIdle.
    parkedMessage_.reset();
    co_return true;
}

QCoro::Task<> AiConversation::ackPendingAiMessage(QString idText) {
    std::optional<Json> id = json::parse(idText);
    // A null id can't name a message on the service, so nothing is sent for it.
    if (!id || id->is_null()) co_return;
    Json body = Json::object();
    body["phone"] = json::str(phone());
    body["id"] = std::move(*id);
    // The answer is not read: a failed acknowledgement leaves the id remembered here.
    co_await callService(ServiceMethod::post, kAckPath, std::move(body));
}

// Clears the marks only where an assistant message comes directly after. For two failed user
// messages followed by one reply, the second is cleared and the first stays failed.
void AiConversation::clearResolvedUserFlags() {
    for (qsizetype i = 0; i + 1 < messages_.size(); ++i) {
        AiChatMessage& m = messages_[i];
        if (m.role == u"user" && (m.failed || m.pending) && messages_.at(i + 1).role == u"assistant") {
            m.failed = false;
            m.pending = false;
        }
    }
}

// Fetches before retrying, because the answer to the interrupted request may already be waiting;
// sending first could have the same message answered twice.
QCoro::Task<> AiConversation::handleResume() {
    auto alive = lifeGuard(this);
    const bool arrived = co_await fetchPendingAiMessages();
    if (!alive) co_return;
    if (!arrived) autoRetryPendingIfIdle();
}

// The id is taken out before the retry starts, so one parking leads to one retry. The message is
// parked again only if that request is interrupted as well.
void AiConversation::autoRetryPendingIfIdle() {
    if (isPaused_ || isLoading_ || !parkedMessage_) return;
    const quint64 id = *parkedMessage_;
    parkedMessage_.reset();
    spawn(retryMessage(id), QStringLiteral("AI 页"));
}

void AiConversation::lifecycleChanged(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed: {
            // Only a return from the background asks for what came meanwhile: the window merely
            // losing and regaining the focus (a start, a dialog of another program) left nothing
            // to fetch.
            const bool wasAway = std::exchange(isPaused_, false);
            if (wasAway) spawn(handleResume(), QStringLiteral("AI 页"));
            break;
        }
        case AppLifecycleState::paused:
        case AppLifecycleState::hidden:
            isPaused_ = true;
            // Stays set after the app returns, so a request that fails only then is still treated
            // as interrupted.
            if (isLoading_) replyInterrupted_ = true;
            emit saveRequested();
            break;
        case AppLifecycleState::inactive:
            emit saveRequested();
            break;
        case AppLifecycleState::detached:
            break;
    }
}

// Answers the removed message, or none for an unknown id. A parked id is dropped with its message,
// so no automatic retry looks for it later.
std::optional<AiChatMessage> AiConversation::removeMessage(quint64 id) {
    for (qsizetype i = 0; i < messages_.size(); ++i) {
        if (messages_.at(i).id != id) continue;
        AiChatMessage removed = messages_.takeAt(i);
        if (parkedMessage_ == id) parkedMessage_.reset();
        emit changed();
        emit saveRequested();
        return removed;
    }
    return std::nullopt;
}

// Shows the picture of this url, getting the file through the local cache. forceVerify skips both
// shortcuts for an unchanged avatar, so avatarChanged() goes out even when path and url are the
// same.
QCoro::Task<> AiConversation::applyAvatar(QString url, bool forceVerify) {
    auto alive = lifeGuard(this);
    if (url.isEmpty()) {
        // An empty url never takes away a picture that is shown; only a remembered url without a
        // file is forgotten.
        if (!avatarPath_ && !avatarUrl_.isEmpty()) {
            avatarUrl_.clear();
            emit avatarChanged();
        }
        co_return;
    }
    if (!forceVerify && url == avatarUrl_ && avatarPath_) co_return;
    std::optional<QString> path;
    try {
        path = co_await AvatarLocalCache::instance().ensureAvatar(url, forceVerify);
    } catch (const std::exception&) {
        co_return;  // no cache folder: the row keeps what it shows
    }
    if (!alive) co_return;
    if (!forceVerify && path == avatarPath_ && url == avatarUrl_) co_return;
    avatarUrl_ = url;
    avatarPath_ = path;
    emit avatarChanged();
}

QCoro::Task<> AiConversation::refreshAvatarFromCache() {
    const QString url =
        ApiConfig::resolveAvatarUrlSafe(login_.session() ? login_.session()->avatarUrl : QString());
    co_await applyAvatar(url);
}

// Verifies the cached file even when the url is unchanged. A failed call leaves the current avatar
// as it is.
QCoro::Task<> AiConversation::fetchAvatarFromServer() {
    auto alive = lifeGuard(this);
    const ServiceResult result = co_await callService(ServiceMethod::get, ApiConfig::userInfoPath(phone()));
    if (!alive || !result.isOk() || result.code != codes::kOk) co_return;
    co_await applyAvatar(ApiConfig::resolveAvatarUrlSafe(json::text(result.data, "avatar_url")), true);
}

// Sets the avatar at once from the file already in the cache, without a coroutine.
// refreshAvatarFromCache starts from the same session url but may wait for the file.
void AiConversation::applyAvatarLocal() {
    const QString url =
        ApiConfig::resolveAvatarUrlSafe(login_.session() ? login_.session()->avatarUrl : QString());
    std::optional<QString> path;
    try {
        path = AvatarLocalCache::instance().cachedAvatarPath();
    } catch (const std::exception&) {
        return;
    }
    if (path == avatarPath_ && url == avatarUrl_) return;
    avatarUrl_ = url;
    avatarPath_ = path;
    emit avatarChanged();
}

// Emits cleared() rather than a save request; the constructor's connection then deletes the stored
// messages. An empty conversation emits nothing.
void AiConversation::clearAll() {
    if (messages_.isEmpty()) return;
    messages_.clear();
    emit changed();
    emit cleared();
}
