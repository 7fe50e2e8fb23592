#pragma once

#include "base/json_util.h"
#include "core/ai/chat/chat_cache_manager.h"

#include <QDateTime>
#include <functional>

// The JSON form of the assistant conversation's local copy: {"messages", "summary",
// "seen_pending_ids"}, each message {role, content, time (milliseconds since the epoch), failed,
// pending, is_ai, and when set blocks, image_path, audio_path with audio_duration, transcript,
// image_retry}. Core only: the conversation hands the cache typed content.
namespace chat_cache_wire {

// At most this many of the newest taken reply ids are stored.
inline constexpr qsizetype kStoredSeenIds = 200;

Json toJson(const AiChatCacheContent& content);
// Entries that are not objects are skipped; a "time" in ISO text is read too, and a missing or
// unreadable one is `now`. Throws FormatError for a summary that is not text or a time out of range.
AiChatCacheContent fromJson(const Json& content, const QDateTime& now);

// Queues a save on the phone's writing chain (ChatCacheManager::saveMessages) whose JSON
// `snapshotOf` makes on the writer's worker.
QCoro::Task<> saveSnapshot(QString phone, std::function<Json()> snapshotOf);
// Saves content as given, also content the typed form cannot express.
QCoro::Task<> saveJson(QString phone, Json content);

}  // namespace chat_cache_wire
