/*
 * Turns the stored conversation into one JSON object and back. Writing leaves out the optional
 * members a message does not have, and reading fills such gaps with defaults, so the two functions
 * must agree on every member name. Rich blocks go through the block reader and writer of the rich
 * content code. A message's `id` is not written, so each message read back gets a new one.
 */
#include "core/ai/chat/chat_cache_wire.h"

#include "base/app_error.h"
#include "core/ai/content/ai_rich_content_wire.h"

namespace chat_cache_wire {

// The recording's length is written only beside its path, and an empty transcript is left out like
// an absent one.
Json toJson(const AiChatCacheContent& content) {
    Json list = Json::array();
    for (const AiChatMessage& m : content.messages) {
        Json o = Json::object();
        o["role"] = json::str(m.role);
        o["content"] = json::str(m.content);
        o["time"] = m.time.toMSecsSinceEpoch();
        o["failed"] = m.failed;
        o["pending"] = m.pending;
        o["is_ai"] = m.isAi;
        if (!m.blocks.isEmpty()) o["blocks"] = aiContentBlocksToJson(m.blocks);
        if (m.imagePath) o["image_path"] = json::str(*m.imagePath);
        if (m.audioPath) {
            o["audio_path"] = json::str(*m.audioPath);
            o["audio_duration"] = m.audioDuration;
        }
        if (m.transcript && !m.transcript->isEmpty()) o["transcript"] = json::str(*m.transcript);
        if (m.imageRetry) o["image_retry"] = true;
        list.push_back(std::move(o));
    }
    Json out = Json::object();
    out["messages"] = std::move(list);
    out["summary"] = json::str(content.summary);
    // Replies taken before a failed acknowledgement must not come back after a restart.
    Json seen = Json::array();
    const QStringList& ids = content.seenPendingIds;
    // The ids run oldest first, so the start index drops the oldest: 250 ids start at 50 and leave
    // 200. With 30 ids the difference is -170, and the lower bound of 0 keeps it a valid index.
    for (qsizetype i = std::max<qsizetype>(0, ids.size() - kStoredSeenIds); i < ids.size(); ++i) {
        // Each id is held as JSON text and parsed back here, so a number is stored as a number and
        // a string as a string. Text that does not parse is dropped.
        if (std::optional<Json> id = json::parse(ids.at(i))) seen.push_back(std::move(*id));
    }
    out["seen_pending_ids"] = std::move(seen);
    return out;
}

AiChatCacheContent fromJson(const Json& content, const QDateTime& now) {
    AiChatCacheContent out;
    const Json& summary = json::member(content, "summary");
    // A null summary passes and becomes empty text; any other type that is not text fails the
    // whole read.
    if (!summary.is_null() && !summary.is_string()) throw FormatError(QStringLiteral("summary 不是文本"));
    out.summary = summary.is_string() ? json::toQ(summary.get<std::string>()) : QString();
    const Json& seen = json::member(content, "seen_pending_ids");
    if (seen.is_array())
        for (const Json& id : seen) out.seenPendingIds.append(json::dump(id));
    const Json& list = json::member(content, "messages");
    // The summary and the taken ids are already filled in here, so they survive when the message
    // list is not an array.
    if (!list.is_array()) return out;
    out.messages.reserve(qsizetype(list.size()));
    for (const Json& o : list) {
        if (!o.is_object()) continue;
        const auto textOf = [&o](const char* key) -> std::optional<QString> {
            const Json& v = json::member(o, key);
            if (!v.is_string()) return std::nullopt;
            return json::toQ(v.get<std::string>());
        };
        // `now` stands until a usable time replaces it, so ISO text that does not parse leaves it
        // in place.
        QDateTime time = now;
        const Json& t = json::member(o, "time");
        if (t.is_number_integer()) {
            time = QDateTime::fromMSecsSinceEpoch(t.get<qint64>());
        } else if (t.is_string()) {
            const QDateTime parsed =
                QDateTime::fromString(json::toQ(t.get<std::string>()), Qt::ISODateWithMs);
            if (parsed.isValid()) time = parsed;
        }
        // One time that QDateTime cannot hold gives up the whole conversation, not just this
        // message.
        if (!time.isValid()) throw FormatError(QStringLiteral("时间超出范围"));
        const Json& duration = json::member(o, "audio_duration");
        out.messages.append(AiChatMessage(
            textOf("content").value_or(QString()), textOf("role").value_or(QStringLiteral("user")),
            {.time = time,
             .imagePath = textOf("image_path"),
             .blocks = parseAiContentBlocks(json::member(o, "blocks")),
             .audioPath = textOf("audio_path"),
             .audioDuration = duration.is_number() ? int(duration.get<double>()) : 0,
             .transcript = textOf("transcript"),
             .failed = json::isTrue(o, "failed"),
             .pending = json::isTrue(o, "pending"),
             .imageRetry = json::isTrue(o, "image_retry"),
             .isAi = json::isTrue(o, "is_ai")}));
    }
    return out;
}

}  // namespace chat_cache_wire
