#pragma once

#include "core/message/cs_chat_message.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The customer-service conversation on the device: "cs_chat_cache_" + phone + ".dat" in the
// documents folder, the UTF-8 JSON text {"data_b64", "cmac"} around the conversation's JSON
// (encryptLoginData's form: Base64 of a fresh IV and the AES-256-CBC ciphertext, and the CMAC of
// those bytes). A file without either key, plain JSON included, reads as absent. Reading, sealing
// and writing run off the event loop; saves go through the one SealedFileWriter, so the latest
// saved state wins. No operation throws.

// The conversation as a load read it.
struct CsCachedConversation {
    // The messages in the file's order, a message that does not read left out; a server id that
    // is not an integer reads as 0.
    CsConversationState state;
    // Local media of the user's own messages were found in the kept media folder after a phone
    // change (cs_chat::followMovedMedia) and the messages point there now.
    bool mediaMoved = false;
};

class CustomerServiceCacheManager {
public:
    CustomerServiceCacheManager() = delete;

    static QString cacheFileName(const QString& phone);
    static QString cacheFilePath(const QString& phone);

    // The conversation, read into messages off the event loop, or none: an empty phone, no file, a
    // file without the two keys, a tag that does not match ("⚠️ 客服会话缓存 CMAC 校验失败"),
    // or any other failure ("⚠️ 加载客服会话历史失败: " + error) all answer none.
    // `keptMediaFolder` is where the user's sent media are kept (see CsCachedConversation::mediaMoved); ""
    // looks for none.
    static QCoro::Task<std::optional<CsCachedConversation>> loadMessages(QString phone,
                                                                         QString keptMediaFolder = {});
    // Writes the conversation (nothing for an empty phone); logs "💬 人工客服会话历史已缓存 (N 条)",
    // or the warning "⚠️ 保存客服会话历史失败: " + error. `state` is a copy the caller made.
    static QCoro::Task<> saveMessages(QString phone, CsConversationState state);
    // Deletes the file after the saves asked for before; logs "💬 客服会话缓存已清除".
    static QCoro::Task<> clearMessages(QString phone);
    // Resolves once every save asked for before has been written (tests, and the end of the
    // application, which waits for the disk).
    static QCoro::Task<> flush();
    // The conversation follows a phone change: the file is renamed, not re-sealed.
    static QCoro::Task<> rekeyPhone(QString from, QString to);
};
