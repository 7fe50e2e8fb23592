#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One message of the customer-service chat. A sent user message has its service id; a service
// message always has one, except the local welcome message.
struct CsChatMessage {
    // "user" (written by the user) or "service".
    QString role;
    // "text", "image", "voice", "video", or "mixed" (from the service: a picture with text).
    QString type;
    QString content;
    // When it was written; the conversation is kept in ascending order of it.
    QDateTime time;
    // A local file (the user's own) or the service's address.
    std::optional<QString> image;
    std::optional<QString> audio;
    int audioDuration = 0;
    std::optional<QString> video;
    int videoDuration = 0;
    std::optional<qint64> serverId;
    bool failed = false;
    bool pending = false;
    // Who this message is while the page lives (sends, playback and deletion find it by this);
    // never saved. 0 until the conversation gives it one.
    quint64 key = 0;

    bool isUser() const { return role == u"user"; }
};

// What the conversation holds besides its messages, and the messages: the state the store saves
// and the merges change. Plain values, so a copy can go to a worker.
struct CsConversationState {
    QList<CsChatMessage> messages;
    qint64 maxServerId = 0;
    qint64 lastClearedServerId = 0;
    bool showingWelcome = false;
};

namespace cs_chat {

inline const QString kUser = QStringLiteral("user");
inline const QString kService = QStringLiteral("service");
inline const QString kWelcomeText = QStringLiteral("您好，这里是人工客服，请问有什么可以帮您？");

// The local welcome message, made at `now`.
CsChatMessage welcomeMessage(const QDateTime& now);
// Role "service", exactly the welcome text and no service id.
bool isWelcome(const CsChatMessage& message);

// The index of the user's own text without a service id that `message` (a user text of the
// service) stands for: the same content, written less than four whole minutes apart. `candidates`
// lists, oldest first, the indices worth looking at; none when nothing matches.
std::optional<int> findPendingUserMessage(const QList<CsChatMessage>& messages, const QList<int>& candidates,
                                          const CsChatMessage& message);

// Removes the welcome message when it shows; true when it did.
bool removeWelcome(CsConversationState& state);
void sortByTime(QList<CsChatMessage>& messages);

struct MergeResult {
    // Items taken (added or bound to a pending user text).
    int count = 0;
    // An item had a key of the wrong type: what came before it stays.
    bool failed = false;
};
// A pushed message: ignored when its id is known; otherwise added (the welcome message goes).
// True when it was added.
bool mergePush(CsConversationState& state, const CsChatMessage& message);

// What the chat shows and copies of a message: its content when not blank (untrimmed), else by
// type "[语音消息]", "[图片消息]" or "[视频消息]", else the content as it is.
QString messageContent(const CsChatMessage& message);
// "2025-03-07 09:05:02 周五": the message's time as stored, its weekday in Chinese.
QString formatMsgTime(const QDateTime& time);
// A voice message's length: "0''" under one second, else the whole seconds and "''".
QString voiceLabel(int seconds);

// Whether deleting `message` may delete its voice file: only the user's own recording, named
// "voice_" + digits + ".wav" directly in one of `folders` (where the recorder writes and where sent
// recordings are kept). Never an address or any other path.
bool isOwnRecording(const CsChatMessage& message, const QStringList& folders);

// After a phone change the kept media folder ("cs_chat_" + phone) has moved with the number, while
// the saved conversation still names files in the old folder. Points the user's own local media
// that are missing from a sibling "cs_chat_" folder of `keptFolder` at the file of the same name in
// `keptFolder`, where it exists; addresses, other folders and files still in place are left alone.
// True when anything changed.
bool followMovedMedia(CsChatMessage& message, const QString& keptFolder);

}  // namespace cs_chat
