#pragma once

#include "core/ai/chat/chat_cache_manager.h"
#include "core/ai/content/ai_chat_message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

class LoginManager;
enum class AppLifecycleState;
struct AcctEntryDraftTarget;

// The conversation of the assistant tab, without widgets: the messages, sending a typed message,
// asking the service for the reply, dropping replies already shown, the summary of long
// conversations, voucher drafts for the records the service wrote, and clearing. The tab is open
// while this object lives: a reply that comes after it is gone changes nothing.
class AiConversation : public QObject {
    Q_OBJECT
public:
    // Conversations longer than this send a summary of the older messages in their place.
    static constexpr int kContextMessages = 100;

    explicit AiConversation(LoginManager& login, QObject* parent = nullptr);

    const QList<AiChatMessage>& messages() const { return messages_; }
    bool isLoading() const { return isLoading_; }
    const QString& summary() const { return summary_; }
    bool isSummarizing() const { return isSummarizing_; }
    const QSet<QString>& seenPendingIds() const { return seenPendingIds_; }
    bool replyInterrupted() const { return replyInterrupted_; }
    bool isPaused() const { return isPaused_; }
    // The id of the user message whose interrupted reply waits for the return to the foreground.
    std::optional<quint64> parkedMessage() const { return parkedMessage_; }
    // The message with that id; null when the conversation no longer holds it.
    const AiChatMessage* message(quint64 id) const;

    // Sends one typed message (trimmed, not empty); nothing while a reply is awaited.
    QCoro::Task<> sendUserMessage(QString text);
    // Asks for the reply to the user message `id`, already in the conversation. The caller sets
    // the loading state first (setLoading).
    QCoro::Task<> requestAiReply(quint64 id);
    // The text that stands for one message in the payload.
    static QString aiContent(const AiChatMessage& message);
    // The ledger the assistant works in: the session's current ledger, "私人" for none, "" or "全部".
    QString currentLedgerName() const;
    // (ledger name, "business" or "personal").
    QPair<QString, QString> ledgerPayload() const;
    bool isDuplicateAssistantMessage(const QString& reply, const AiContentBlocks& blocks) const;
    // The summary step, run after every accepted reply.
    QCoro::Task<> requestSummary();
    // Voucher drafts for the records the service wrote (aiWrittenRecordTargets); the count of
    // drafts saved plus removed.
    QCoro::Task<int> generateDraftsForWrittenRecords(QList<AcctEntryDraftTarget> targets);
    // Sends one user message again; nothing while a reply is awaited or for another role. A
    // recording without a transcript is handed to transcription instead (transcriptionRequested).
    QCoro::Task<> retryMessage(quint64 id);

    // Replies the service holds for the caller: appended once each, remembered and acknowledged;
    // true when the service listed at least one. Failures change nothing and answer false.
    QCoro::Task<bool> fetchPendingAiMessages();
    // Clears the flags of user messages directly followed by an assistant message.
    void clearResolvedUserFlags();
    // The return to the foreground: the held replies, else the parked message again.
    QCoro::Task<> handleResume();
    // Sends the parked message again once nothing runs and the application is in the foreground.
    void autoRetryPendingIfIdle();
    // A change of the application's lifecycle state ("paused" is the window hidden or minimised).
    void lifecycleChanged(AppLifecycleState state);
    // Takes one message out of the conversation (its recording is the caller's to delete) and asks
    // for the local copy to be written; none when it is not there.
    std::optional<AiChatMessage> removeMessage(quint64 id);
    // Empties the conversation (the screen has asked first); the summary, the ids of replies
    // already taken and the parked message stay.
    void clearAll();

    // The conversation as the local copy stores it.
    AiChatCacheContent cacheContent() const;
    // Writes the local copy, started without waiting; each save takes its snapshot now.
    void saveToCache();
    // Replaces the conversation with the local copy: messages that were waiting come back failed
    // (user) and the copy is rewritten; messages that came while it was read (a reply fetched, a
    // message sent) follow it, but for replies it already holds; with nothing stored, an empty
    // conversation gets the greeting. Nothing while a load runs.
    QCoro::Task<> loadCachedMessages();
    bool isLoadingCache() const { return isLoadingCache_; }
    // No save until the first load has finished: an early save (the window turning inactive while
    // the tab opens) would replace the stored conversation with an empty one.
    void holdSavesUntilLoaded() { savesHeld_ = true; }
    static inline const QString kGreeting =
        QStringLiteral("你好！我是 AI 助手，可以帮你分析记账数据、回答财务问题。请问有什么可以帮你的？");

    // The user's avatar in the rows: the address it belongs to and its stored copy.
    const QString& avatarUrl() const { return avatarUrl_; }
    const std::optional<QString>& avatarPath() const { return avatarPath_; }
    // Brings the avatar in line with `url` (a copy fetched when needed); an empty address keeps a
    // shown avatar.
    QCoro::Task<> applyAvatar(QString url, bool forceVerify = false);
    // The session's avatar address.
    QCoro::Task<> refreshAvatarFromCache();
    // The address the service holds now, checked against the copy.
    QCoro::Task<> fetchAvatarFromServer();
    // The session's address and the stored copy, without network access (a new avatar was stored).
    void applyAvatarLocal();

    // State the other parts of the tab set (the lifecycle, the local copy, voice and pictures).
    void setLoading(bool loading);
    void setPaused(bool paused) { isPaused_ = paused; }
    void setReplyInterrupted(bool interrupted) { replyInterrupted_ = interrupted; }
    void setParkedMessage(std::optional<quint64> id) { parkedMessage_ = id; }
    void setSummary(const QString& summary);
    // A held reply already taken, by its id's JSON text.
    void markPendingSeen(const QString& idText) { rememberPending(idText); }
    void append(AiChatMessage message);
    // Stores the recognised text of voice message `id`; nothing when it is gone.
    void setTranscript(quint64 id, const QString& transcript);
    // Sets or clears a picture message's retry mark and asks for the local copy to be written.
    void setImageRetry(quint64 id, bool retry);
    void replaceMessages(QList<AiChatMessage> messages);

signals:
    // Any change of what the screen shows.
    void changed();
    // The list should move to its end once laid out.
    void scrollToBottomRequested();
    // A short notice (2 s).
    void errorShown(const QString& text);
    // The conversation should be written to its local copy, without waiting.
    void saveRequested();
    // The conversation was emptied; its local copy goes.
    void cleared();
    // The avatar shown in the user's rows changed.
    void avatarChanged();
    // A recording without a transcript is to be transcribed (voice input does that).
    void transcriptionRequested(quint64 id);

private:
    // Acknowledges one held reply, by its id's JSON text; failures are ignored.
    QCoro::Task<> ackPendingAiMessage(QString idText);
    void rememberPending(const QString& key);
    // A held reply appended as message `messageId`, noted while the local copy is read.
    void notePendingArrival(quint64 messageId, const QString& key);
    AiChatMessage* find(quint64 id);
    void showError(const QString& text);
    void failMessage(quint64 id, bool park);
    QString phone() const;

    LoginManager& login_;
    QList<AiChatMessage> messages_;
    bool isLoading_ = false;
    QString summary_;
    bool isSummarizing_ = false;
    QSet<QString> seenPendingIds_;
    // The same ids in the order they were taken, for the newest ones to be stored.
    QStringList seenOrder_;
    bool isLoadingCache_ = false;
    // The held replies appended while the local copy is read: message id to the reply's id text.
    QHash<quint64, QString> arrivedPendingIds_;
    bool savesHeld_ = false;
    QString avatarUrl_;
    std::optional<QString> avatarPath_;
    bool replyInterrupted_ = false;
    bool isPaused_ = false;
    std::optional<quint64> parkedMessage_;
};
