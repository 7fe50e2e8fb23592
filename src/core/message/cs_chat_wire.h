#pragma once

#include "base/json_util.h"
#include "core/message/cs_chat_message.h"

#include <QPair>

// The customer-service chat's messages in their JSON forms: the cache file's, the service's
// history and pushes, and the send request. Core only: the page sees typed messages.
namespace cs_chat {

// The twelve keys of the cache file, in order: role, type, content, time (milliseconds since the
// epoch), image, audio, audio_duration, video, video_duration, server_id, failed, pending.
Json toCache(const CsChatMessage& message);
// The message of a cache object; absent (or null) keys take their defaults, a missing "type" is
// inferred from the media keys, a missing "time" is now. Throws FormatError for a key of the wrong
// type.
CsChatMessage fromCache(const Json& object, const QDateTime& now);
// The conversation object of the cache file: {"messages", "max_server_id", "last_cleared_server_id"}.
Json conversationToCache(const CsConversationState& state);

// A message of the service's history or of a push; none for an item not to be shown (a type
// outside the five, or media without an address). Throws FormatError for a key of the wrong type.
std::optional<CsChatMessage> fromServer(const Json& item, const QDateTime& now);

// Merges the service's history (its "data" array) into the conversation: ids already known, at or
// below the last clearing, or not integers are skipped; a user text bound to its pending local copy
// takes its id; the rest are added. With anything taken the welcome message goes and the list is
// sorted by time.
MergeResult mergeHistory(CsConversationState& state, const Json& items, const QDateTime& now);
// The request that sends a user message: a text as JSON {phone, type "text", content}; any other
// type as multipart fields (phone, type, and duration as decimal text only above 0: the video's
// length for a video, the voice's otherwise) with the first of image, audio, video as the file.
struct CsSendRequest {
    bool multipart = false;
    Json body;
    QList<QPair<QString, QString>> fields;
    QString filePath;
};
// Throws AppError "媒体消息缺少本地文件" for a media message without a file path.
CsSendRequest sendRequest(const CsChatMessage& message, const QString& phone);

}  // namespace cs_chat
