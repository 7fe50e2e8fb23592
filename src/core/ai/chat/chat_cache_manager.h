#pragma once

#include "core/ai/content/ai_chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the local copy of the assistant conversation holds. Plain shared values: a save hands a
// copy to the writer's worker without copying the messages.
struct AiChatCacheContent {
    QList<AiChatMessage> messages;
    QString summary;
    // The ids of replies already taken, each as its JSON text, oldest first.
    QStringList seenPendingIds;
};

// The assistant conversation of one phone in one sealed file of the documents folder,
// "chat_cache_" + phone + ".dat": {"data_b64", "cmac"} around the JSON text of the stored content,
// and its recordings in "ai_chat_" + phone + "/voice/". Saves of one phone go one after another; a
// save that waits is replaced by a newer one, and the file is written through the one sealed-file
// writer, so it always holds one whole envelope of the latest conversation. The JSON text is built,
// sealed and written off the event loop, and a load reads the file into messages there too.
// Nothing here throws; an empty phone does nothing.
class ChatCacheManager {
public:
    ChatCacheManager() = delete;

    // The stored copy keeps at most this many of the newest messages and this much JSON text.
    static constexpr qsizetype kMaxStoredMessages = 10000;
    static constexpr qsizetype kMaxStoredBytes = 32 * 1024 * 1024;

    static QString cacheFilePath(const QString& phone);
    // The conversation's own folder and the folder of its recordings.
    static QString chatDir(const QString& phone);
    static QString voiceDir(const QString& phone);

    static QCoro::Task<> saveMessages(QString phone, AiChatCacheContent content);
    // The stored content; nothing for a missing file, one of another form, a tag that does not
    // match, content that does not read as a conversation or any failure. Paths into the folder of the number
    // the account had before a phone change are read as paths into the current one; after a load that read
    // the conversation (or found no file), recordings that no stored message refers to are deleted.
    static QCoro::Task<std::optional<AiChatCacheContent>> loadMessages(QString phone);
    static QCoro::Task<> clearMessages(QString phone);
    // Moves a recording into the conversation's voice folder (temporary folders are emptied at
    // reboot) and gives its new path; the old path when the move fails (logged).
    static QCoro::Task<QString> keepRecording(QString phone, QString path);
    // A picture's path to keep in a message: a temporary copy (inside the temporary folder) is copied
    // into the conversation's "pictures" folder first; any other path is kept as the user picked it.
    static QCoro::Task<QString> keepPicture(QString phone, QString path);
    // Moves the file and the folder of `from` to `to` after the writes asked for before.
    static QCoro::Task<> rekeyPhone(QString from, QString to);

    // Writes what still waits in a chain and waits for the file writes under way (at quit;
    // blocks).
    static void waitForWrites();

private:
    static QCoro::Task<QString> placeInChat(QString phone, QString path, QString sub, bool move);
};
