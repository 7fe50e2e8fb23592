/*
 * Converts customer-service chat messages between their typed form and the JSON of the cache, the
 * service and the send request, and merges incoming ones into a CsConversationState. A history
 * array goes item by item through fromServer, and each message is bound to a waiting local text or
 * appended; a push arrives converted and goes through mergePush. Both merges end with a sort by
 * time, so an index into the list does not outlive them. The optional... helpers raise FormatError
 * for a wrong JSON type; mergeHistory catches it, fromCache and fromServer let it through.
 */
#include "core/message/cs_chat_message.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "core/message/cs_chat_wire.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace cs_chat {

namespace {

const QString kText = QStringLiteral("text");

// Ends the conversion of the whole message: one key of the wrong type is enough to reject it.
[[noreturn]] void wrongType(const char* key) {
    throw FormatError(QStringLiteral("字段类型不符：") + QString::fromLatin1(key));
}

// A text member: none when absent or null; throws for another type.
std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) wrongType(key);
    return json::text(value);
}
// An integer member: 5 is taken, while 5.0 and "5" throw, since the test looks at the JSON type
// and not at the value.
std::optional<qint64> optionalInt(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    if (value.is_null()) return std::nullopt;
    if (!value.is_number_integer()) wrongType(key);
    return value.get<qint64>();
}
// Absent and null both read as false; the numbers 0 and 1 are not booleans and throw.
bool optionalBool(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    if (value.is_null()) return false;
    if (!value.is_boolean()) wrongType(key);
    return value.get<bool>();
}
// Narrows by saturating: 3000000000 becomes 2147483647, where a plain cast would give an unrelated
// number.
int clampInt(qint64 value) {
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Writes an explicit null for an unset value, so a cache object has the same keys for every
// message; optionalText reads the null back as none.
Json optionalJson(const std::optional<QString>& text) {
    return text ? json::str(*text) : Json();
}

bool isMediaType(const QString& type) {
    return type == u"image" || type == u"voice" || type == u"video" || type == u"mixed";
}

// "2025-01-31 09:05:00" and the ISO-8601 forms; invalid for anything else.
QDateTime parseCreatedAt(QString text) {
    // Only the first space is replaced: "2025-01-31 09:05:00" becomes "2025-01-31T09:05:00", the
    // form the ISO parser expects. A text without an offset is read as local time.
    const qsizetype space = text.indexOf(u' ');
    if (space >= 0) text[space] = u'T';
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed;
}

}  // namespace

CsChatMessage welcomeMessage(const QDateTime& now) {
    return CsChatMessage{.role = kService, .type = kText, .content = kWelcomeText, .time = now};
}

bool isWelcome(const CsChatMessage& message) {
    // The missing id tells it from a real service reply with the same words, which must not vanish
    // along with the welcome.
    return message.role == kService && message.content == kWelcomeText && !message.serverId;
}

// The message's key is left out on purpose of its meaning: it holds for one page only, so a
// reloaded message starts again with key 0.
Json toCache(const CsChatMessage& m) {
    Json object = Json::object();
    object["role"] = json::str(m.role);
    object["type"] = json::str(m.type);
    object["content"] = json::str(m.content);
    // Whole milliseconds, as the clock has them.
    object["time"] = m.time.toMSecsSinceEpoch();
    object["image"] = optionalJson(m.image);
    object["audio"] = optionalJson(m.audio);
    object["audio_duration"] = m.audioDuration;
    object["video"] = optionalJson(m.video);
    object["video_duration"] = m.videoDuration;
    object["server_id"] = m.serverId ? Json(*m.serverId) : Json();
    object["failed"] = m.failed;
    object["pending"] = m.pending;
    return object;
}

CsChatMessage fromCache(const Json& object, const QDateTime& now) {
    CsChatMessage m;
    m.image = optionalText(object, "image");
    m.audio = optionalText(object, "audio");
    m.video = optionalText(object, "video");
    const std::optional<QString> type = optionalText(object, "type");
    // Audio is tested before image and image before video, so an object without a type that
    // carries both audio and image becomes a voice message.
    m.type = type      ? *type
             : m.audio ? QStringLiteral("voice")
             : m.image ? QStringLiteral("image")
             : m.video ? QStringLiteral("video")
                       : kText;
    m.role = optionalText(object, "role").value_or(kUser);
    m.content = optionalText(object, "content").value_or(QString());
    const std::optional<qint64> time = optionalInt(object, "time");
    m.time = time ? QDateTime::fromMSecsSinceEpoch(*time) : now;
    m.serverId = optionalInt(object, "server_id");
    m.failed = optionalBool(object, "failed");
    m.pending = optionalBool(object, "pending");
    // The lengths are read as 64-bit numbers first, so a stored value too large for int is clamped
    // instead of rejected.
    m.audioDuration = clampInt(optionalInt(object, "audio_duration").value_or(0));
    m.videoDuration = clampInt(optionalInt(object, "video_duration").value_or(0));
    return m;
}

Json conversationToCache(const CsConversationState& state) {
    Json messages = Json::array();
    for (const CsChatMessage& m : state.messages) messages.push_back(toCache(m));
    Json object = Json::object();
    object["messages"] = std::move(messages);
    object["max_server_id"] = state.maxServerId;
    // Saved with the messages because mergeHistory needs it after a restart to keep cleared
    // messages away.
    object["last_cleared_server_id"] = state.lastClearedServerId;
    return object;
}

std::optional<CsChatMessage> fromServer(const Json& item, const QDateTime& now) {
    const Json& id = json::member(item, "id");
    std::optional<qint64> serverId;
    // A missing or non-integer id is accepted here and leaves the message without one.
    // mergeHistory sorts such items out before it calls; a push may come without an id.
    if (id.is_number_integer()) serverId = id.get<qint64>();
    const Json& roleValue = json::member(item, "role");
    // Only the exact string "user" makes a user message; a missing, unknown or non-text role falls
    // to the service side and does not throw.
    const QString role = roleValue.is_string() && json::text(roleValue) == kUser ? kUser : kService;
    const QString type = optionalText(item, "type").value_or(kText);
    const QString content = optionalText(item, "content").value_or(QString());
    const QString url = optionalText(item, "url").value_or(QString());
    int duration = 0;
    const Json& durationValue = json::member(item, "duration");
    if (!durationValue.is_null()) {
        if (!durationValue.is_number()) wrongType("duration");
        // Clamped before the cast, because converting a double outside the integer's range is
        // undefined. The fraction is cut: 3.9 gives 3 and -0.5 gives 0.
        const double seconds = durationValue.get<double>();
        duration = std::isfinite(seconds) ? clampInt(qint64(std::trunc(std::clamp(seconds, -2e9, 2e9)))) : 0;
    }
    // An empty or unreadable created_at leaves the time at now, so the message is still shown,
    // placed among the newest.
    QDateTime time = now;
    if (const std::optional<QString> created = optionalText(item, "created_at");
        created && !created->isEmpty()) {
        const QDateTime parsed = parseCreatedAt(*created);
        if (parsed.isValid()) time = parsed;
    }

    // The filter comes after the members are read, so a wrongly typed key throws even in an item
    // that would have been left out.
    if (type != kText && !isMediaType(type)) return std::nullopt;
    const QString address = url.trimmed();
    if (type != kText && address.isEmpty()) return std::nullopt;
    CsChatMessage m{.role = role, .type = type, .content = content, .time = time, .serverId = serverId};
    if (type == u"image" || type == u"mixed") {
        m.image = address;
    } else if (type == u"voice") {
        m.audio = address;
        m.audioDuration = duration;
    } else if (type == u"video") {
        m.video = address;
    }
    return m;
}

std::optional<int> findPendingUserMessage(const QList<CsChatMessage>& messages, const QList<int>& candidates,
                                          const CsChatMessage& message) {
    if (message.role != kUser || message.type != kText) return std::nullopt;
    // The first fit wins. With candidates in list order, the older of two identical waiting texts
    // is bound first and the other stays for the next item.
    for (const int index : candidates) {
        const CsChatMessage& local = messages.at(index);
        if (local.role != kUser || local.type != kText || local.serverId || local.content != message.content)
            continue;
        // Whole minutes apart, the sign ignored: anything under four minutes.
        const qint64 minutes = std::abs(local.time.msecsTo(message.time)) / 60000;
        // The division cuts the remainder: 239999 ms gives 3 and matches, 240000 ms gives 4 and
        // does not.
        if (minutes <= 3) return index;
    }
    return std::nullopt;
}

bool removeWelcome(CsConversationState& state) {
    if (!state.showingWelcome) return false;
    state.messages.removeIf([](const CsChatMessage& m) { return isWelcome(m); });
    state.showingWelcome = false;
    return true;
}

void sortByTime(QList<CsChatMessage>& messages) {
    // Stable, so messages with equal times keep the order in which they were added; times given in
    // whole seconds tie easily.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const CsChatMessage& a, const CsChatMessage& b) { return a.time < b.time; });
}

MergeResult mergeHistory(CsConversationState& state, const Json& items, const QDateTime& now) {
    MergeResult result;
    // The first pass collects the ids already held and the user texts still without one; the
    // second walks the items against them. Until the sort at the end messages are only appended,
    // so the indices in candidates stay valid.
    QSet<qint64> known;
    QList<int> candidates;
    for (int i = 0; i < state.messages.size(); ++i) {
        const CsChatMessage& m = state.messages.at(i);
        if (m.serverId)
            known.insert(*m.serverId);
        else if (m.role == kUser && m.type == kText)
            candidates.append(i);
    }
    try {
        for (const Json& item : items) {
            if (!item.is_object()) continue;
            const Json& id = json::member(item, "id");
            if (!id.is_number_integer()) continue;
            const qint64 serverId = id.get<qint64>();
            // With lastClearedServerId 57, item 57 is skipped and 58 is taken, which keeps a
            // cleared conversation from coming back out of the history.
            if (serverId <= state.lastClearedServerId || known.contains(serverId)) continue;
            const std::optional<CsChatMessage> message = fromServer(item, now);
            if (!message) continue;
            if (const std::optional<int> local =
                    findPendingUserMessage(state.messages, candidates, *message)) {
                // The local copy keeps its time, content and key; it takes the id and loses both
                // marks, since the service evidently has the text. A text marked failed because
                // its reply got lost is put right this way too.
                CsChatMessage& bound = state.messages[*local];
                bound.serverId = serverId;
                bound.failed = false;
                bound.pending = false;
                candidates.removeOne(*local);
            } else {
                state.messages.append(*message);
            }
            // The same id twice in one reply is taken once.
            known.insert(serverId);
            state.maxServerId = std::max(state.maxServerId, serverId);
            ++result.count;
        }
    } catch (const FormatError&) {
        result.failed = true;
    }
    if (result.count > 0) {
        removeWelcome(state);
        sortByTime(state.messages);
    }
    return result;
}

// A push without an id cannot be recognised as a repeat, so it is added each time it comes.
bool mergePush(CsConversationState& state, const CsChatMessage& message) {
    if (message.serverId)
        for (const CsChatMessage& m : state.messages)
            if (m.serverId == message.serverId) return false;
    removeWelcome(state);
    state.messages.append(message);
    sortByTime(state.messages);
    if (message.serverId && *message.serverId > state.maxServerId) state.maxServerId = *message.serverId;
    return true;
}

// A "mixed" message has no placeholder of its own: with blank content it yields that blank
// content.
QString messageContent(const CsChatMessage& message) {
    if (!message.content.trimmed().isEmpty()) return message.content;
    if (message.type == u"voice") return QStringLiteral("[语音消息]");
    if (message.type == u"image") return QStringLiteral("[图片消息]");
    if (message.type == u"video") return QStringLiteral("[视频消息]");
    return message.content;
}

QString formatMsgTime(const QDateTime& time) {
    static const QStringList weekdays{QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                      QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                      QStringLiteral("周日")};
    const QDate date = time.date();
    const QTime clock = time.time();
    auto two = [](int value) { return QString::number(value).rightJustified(2, u'0'); };
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one: Friday is 5 and
    // takes index 4. For an invalid date it is 0, and value(-1) gives an empty string where plain
    // indexing would be out of range.
    return QString::number(date.year()) + u'-' + two(date.month()) + u'-' + two(date.day()) + u' ' +
           two(clock.hour()) + u':' + two(clock.minute()) + u':' + two(clock.second()) + u' ' +
           weekdays.value(date.dayOfWeek() - 1);
}

QString voiceLabel(int seconds) {
    return seconds < 1 ? QStringLiteral("0''") : QString::number(seconds) + QStringLiteral("''");
}

CsSendRequest sendRequest(const CsChatMessage& message, const QString& phone) {
    CsSendRequest request;
    if (message.type == kText) {
        request.body = Json::object();
        request.body["phone"] = json::str(phone);
        request.body["type"] = "text";
        request.body["content"] = json::str(message.content);
        return request;
    }
    request.multipart = true;
    const std::optional<QString> file = message.image   ? message.image
                                        : message.audio ? message.audio
                                                        : message.video;
    // Fails before any network traffic; CsConversation::sendToServer catches this and marks the
    // message as failed.
    if (!file || file->isEmpty()) throw AppError(QStringLiteral("媒体消息缺少本地文件"));
    request.filePath = *file;
    request.fields = {{QStringLiteral("phone"), phone}, {QStringLiteral("type"), message.type}};
    const int duration = message.type == u"video" ? message.videoDuration : message.audioDuration;
    if (duration > 0) request.fields.append({QStringLiteral("duration"), QString::number(duration)});
    return request;
}

bool isOwnRecording(const CsChatMessage& message, const QStringList& folders) {
    if (!message.isUser() || !message.audio || message.audio->isEmpty()) return false;
    static const QRegularExpression name(QStringLiteral("^voice_[0-9]+\\.wav$"));
    const QFileInfo file(*message.audio);
    // "voice_17.wav" passes, "voice_.wav" and "voice_17.mp3" do not. A relative path is refused
    // because its meaning depends on the working directory.
    if (!file.isAbsolute() || !name.match(file.fileName()).hasMatch()) return false;
    // Both sides are cleaned before they are compared, so "/a/b/../c" and "/a/c" count as the same
    // folder.
    const QString folder = QDir::cleanPath(file.absolutePath());
    for (const QString& allowed : folders)
        if (!allowed.isEmpty() && QDir::cleanPath(allowed) == folder) return true;
    return false;
}

bool followMovedMedia(CsChatMessage& message, const QString& keptFolder) {
    if (!message.isUser()) return false;
    const auto hasMedia = [](const std::optional<QString>& slot) { return slot && !slot->isEmpty(); };
    // Most messages are texts: the folders are worked out only for one that has media.
    if (!hasMedia(message.image) && !hasMedia(message.audio) && !hasMedia(message.video)) return false;
    const QString kept = QDir::cleanPath(keptFolder);
    const QString documents = QFileInfo(kept).absolutePath();
    bool changed = false;
    for (std::optional<QString>* slot : {&message.image, &message.audio, &message.video}) {
        if (!hasMedia(*slot)) continue;
        const QFileInfo file(**slot);
        if (!file.isAbsolute()) continue;
        const QString folder = QDir::cleanPath(file.absolutePath());
        const QFileInfo folderInfo(folder);
        // With "/docs/cs_chat_2" as the kept folder, "/docs/cs_chat_1/a.jpg" goes on to be looked
        // for as "/docs/cs_chat_2/a.jpg", provided it is gone from its old place.
        // "/docs/other/a.jpg" and "/else/cs_chat_1/a.jpg" are passed over.
        if (folder == kept || folderInfo.absolutePath() != documents ||
            !folderInfo.fileName().startsWith(QStringLiteral("cs_chat_")) || file.exists())
            continue;
        const QString moved = kept + u'/' + file.fileName();
        // Without this test the message could trade its old path for one with nothing behind it.
        if (!QFileInfo(moved).isFile()) continue;
        *slot = moved;
        changed = true;
    }
    return changed;
}

}  // namespace cs_chat
