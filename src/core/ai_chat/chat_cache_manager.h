#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The assistant conversation of one phone in one sealed file of the documents folder,
// "chat_cache_" + phone + ".dat": {"data_b64", "cmac"} around the JSON text of the stored content.
// Writes of one phone go one after another; a save that waits is replaced by a newer one, so the
// file always holds one whole envelope of the latest conversation. The JSON text is built, and the
// file written, off the event loop. Nothing here throws; an empty phone does nothing.
class ChatCacheManager {
public:
    ChatCacheManager() = delete;

    static QString cacheFilePath(const QString& phone);
    static QCoro::Task<> saveMessages(QString phone, Json content);
    // The stored content; nothing for a missing file, one of another form, a tag that does not
    // match or any failure.
    static QCoro::Task<std::optional<Json>> loadMessages(QString phone);
    static QCoro::Task<> clearMessages(QString phone);
    // Waits for the file writes under way (at quit; blocks).
    static void waitForWrites();
};
