/*
 * Runs one manual batch from the queued items to the confirm table. It first prepares a text for
 * each item, and until that has succeeded neither the queue nor the conversation is changed; then
 * it empties the queue, shows the items as user messages, posts the prepared ones in one request
 * and turns the answer into messages, rows and one failure notice. Pictures without readable text
 * skip the request and are recognised individually afterwards. After each await that is followed
 * by more work it asks whether the conversation and the tab still exist.
 */
#include "core/ai/chat/ai_batch_run.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "core/ai/chat/ai_batch_message.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"

#include <chrono>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kBatchTimeout{120000};

ServiceCallOptions batchCallOptions() {
    ServiceCallOptions options;
    options.timeout = kBatchTimeout;
    options.reading.codeForm = CodeForm::integerOnly;
    options.reading.successFlagCounts = false;
    return options;
}

// The assistant messages, the rows and the failures of an accepted answer. Throws FormatError for
// a member of the wrong type, before anything is shown.
struct Answer {
    QList<AiChatMessage> messages;
    QList<RecognizedInfo> rows;
    QStringList failures;
};

// Collects everything in an Answer and leaves the conversation alone, so an exception halfway
// leaves no partial answer on screen. Results and sent items share the index j, which holds
// because the parser returns one result per sent item.
Answer readAnswer(const Json& data, const QList<AiBatchMessage>& sent) {
    if (!data.is_null() && !data.is_object()) throw FormatError(QStringLiteral("data 不是对象"));
    Answer answer;
    const QList<AiBatchItemResult> results = acctParseBatchItemResults(json::member(data, "results"), sent);
    for (qsizetype j = 0; j < results.size(); ++j) {
        const AiBatchItemResult& result = results.at(j);
        // A failure does not end the item: its records and replies are still taken over below.
        if (result.isError()) answer.failures << aiBatchFailureText(result, int(j + 1));
        const QList<AiBatchEntry> records = result.records();
        if (!records.isEmpty()) {
            answer.messages << AiChatMessage(aiBatchRecordText(records), QStringLiteral("assistant"));
            answer.rows << aiBatchRecognizedRows(records, sent.at(j));
        }
        // The item's replies become one message, so the blocks of its reply entries are gathered
        // in answer order under that message.
        if (const QString reply = result.replyText(); !reply.isEmpty()) {
            Json blocks = Json::array();
            for (const AiBatchEntry& e : result.entries)
                if (e.kind == u"reply")
                    for (const Json& block : e.blocks) blocks.push_back(block);
            answer.messages << AiChatMessage(reply, QStringLiteral("assistant"),
                                             {.blocks = parseAiContentBlocks(blocks), .isAi = true});
        }
    }
    return answer;
}

}  // namespace

QCoro::Task<> runAiBatch(AiConversation& conversation, LoginManager& login, QList<AiPendingItem> queue,
                         AiBatchHooks hooks) {
    if (queue.isEmpty()) co_return;
    // The coroutine holds a plain reference to the conversation, which may be destroyed during any
    // await; the guard is asked first so that no dead reference is used.
    auto alive = lifeGuard(&conversation);
    auto gone = [&alive, &hooks] { return !alive || (hooks.shown && !hooks.shown()); };
    if (!hooks.recognizeText) hooks.recognizeText = [](QString path) { return OcrService::recognize(path); };

    // Each item to its text, one after another; a recording without text stops everything.
    struct Prepared {
        // A picture in which nothing was read has no `sent`, and `transcript` is filled for
        // recordings only. The item is kept either way, since it still becomes a user message.
        AiPendingItem item;
        std::optional<AiBatchMessage> sent;
        std::optional<QString> transcript;
    };
    QList<Prepared> prepared;
    int numbered = 0;
    for (const AiPendingItem& item : queue) {
        Prepared p{item, std::nullopt, std::nullopt};
        // The number advances only when an item is really sent, so ids follow the places in the
        // request: text, unreadable picture, recording become m1, none, m2.
        const QString id = QStringLiteral("m%1").arg(numbered + 1);
        switch (item.kind) {
            case AiPendingKind::text:
                p.sent = AiBatchMessage{id, AiPendingKind::text, item.text.trimmed(), {}, QString(), 0};
                break;
            case AiPendingKind::image: {
                const OcrResult read = co_await hooks.recognizeText(item.path);
                if (gone()) co_return;
                if (read.hasText()) {
                    QStringList lines;
                    for (const OcrLine& line : read.lines) lines << line.text;
                    p.sent =
                        AiBatchMessage{id, AiPendingKind::image, read.text.trimmed(), lines, item.path, 0};
                }
                // Nothing read: the picture takes the road of the automatic mode.
                break;
            }
            case AiPendingKind::voice: {
                p.transcript = co_await hooks.transcribe(item.path);
                if (gone()) co_return;
                if (!p.transcript) {
                    hooks.showError(kAiBatchVoiceMissingText);
                    co_return;
                }
                p.sent = AiBatchMessage{id,        AiPendingKind::voice, *p.transcript, {},
                                        item.path, item.durationSeconds};
                break;
            }
        }
        if (p.sent) ++numbered;
        prepared << p;
    }

    // Everything has its text: the recordings move beside the conversation, since temporary
    // folders are emptied at reboot.
    const QString phone = login.session() ? login.session()->phone : QString();
    QList<AiBatchMessage> sent;
    for (Prepared& p : prepared) {
        // The new path goes into both copies, the item for the chat message and `sent` for the
        // source of the recognised rows. `sent` is set for a recording here, because one without a
        // transcript has already ended the run.
        if (p.item.kind == AiPendingKind::voice) {
            p.item.path = co_await ChatCacheManager::keepRecording(phone, p.item.path);
            if (gone()) co_return;
            p.sent->sourcePath = p.item.path;
        }
        if (p.sent) sent << *p.sent;
    }

    // The user's items as messages, in queue order.
    if (hooks.clearQueue) hooks.clearQueue();
    // Each unread picture is remembered with the id of its message, so that its later recognition
    // can find that message again. The id is taken before the message is moved into the
    // conversation.
    QList<QPair<QString, quint64>> pictures;
    for (const Prepared& p : prepared) {
        const AiPendingItem& item = p.item;
        if (item.kind == AiPendingKind::text) {
            conversation.append(AiChatMessage(item.text.trimmed(), QStringLiteral("user")));
        } else if (item.kind == AiPendingKind::voice) {
            conversation.append(AiChatMessage(
                QString(), QStringLiteral("user"),
                {.audioPath = item.path, .audioDuration = item.durationSeconds, .transcript = p.transcript}));
        } else {
            AiChatMessage message(QString(), QStringLiteral("user"), {.imagePath = item.path});
            if (!p.sent) pictures.append({item.path, message.id});
            conversation.append(std::move(message));
        }
    }
    // Saved before the request, so the user's messages are in the cache even when the answer fails
    // or the tab closes meanwhile.
    conversation.saveToCache();
    emit conversation.scrollToBottomRequested();

    // A queue of nothing but unreadable pictures leaves no items to post, and the run goes
    // straight to the picture recognition.
    if (!sent.isEmpty()) {
        try {
            const auto [ledger, ledgerType] = conversation.ledgerPayload();
            Json body = acctBatchRequestBody(ledger, ledgerType, sent, phone, login.sharedLedgerIdOf(ledger));
            const ServiceResult result = co_await callService(ServiceMethod::post, ApiConfig::aiBatchPath(),
                                                              std::move(body), batchCallOptions());
            if (gone()) co_return;
            // No answer is raised as an exception to share the handler below with a malformed
            // answer; a refusal is an answer and appears in the chat instead.
            if (!result.answered())
                throw NetworkError(result.error.isEmpty() ? QStringLiteral("无回复") : result.error);
            if (result.isRefused()) {
                conversation.append(AiChatMessage(aiBatchRefusalText(int(result.code), result.message),
                                                  QStringLiteral("assistant")));
            } else {
                Answer answer = readAnswer(result.data, sent);
                for (AiChatMessage& m : answer.messages) conversation.append(std::move(m));
                if (!answer.rows.isEmpty() && hooks.addRows) hooks.addRows(answer.rows);
                if (const std::optional<QString> toast = aiBatchFailureToast(answer.failures))
                    hooks.showError(*toast);
            }
            conversation.saveToCache();
            emit conversation.scrollToBottomRequested();
        } catch (const std::exception& e) {
            // After this handler the run continues, so a failed request does not keep the unread
            // pictures from being recognised or the table from opening.
            if (gone()) co_return;
            Logger::logWarn(QStringLiteral("AI 批量处理失败: ") + errorText(e));
            hooks.showError(kAiBatchFailedText);
        }
    }

    // Pictures in which nothing was read, all at once: the table waits for the last of them.
    if (!pictures.isEmpty() && hooks.recognizePicture) {
        // A QCoro task starts running when it is created, so filling the vector sets all pictures
        // going at once; the loop after it only waits for each to end.
        std::vector<QCoro::Task<>> running;
        for (const auto& [path, id] : pictures) running.push_back(hooks.recognizePicture(path, id));
        for (QCoro::Task<>& task : running) co_await std::move(task);
        if (gone()) co_return;
    }
    if (hooks.confirm) co_await hooks.confirm();
}
