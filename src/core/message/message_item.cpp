/*
 * Reads one message object of the list reply into a MessageItem, with its pictures, segments, read
 * state and target. messageItemFrom drives the other readers, each of which takes the whole
 * message or one value and falls back to a default when the shape is not the expected one, so one
 * odd field does not cost the message. Pictures and segments share messageItemListOf, which
 * accepts a list or its JSON text. Two further helpers format a video's length and a link's host
 * for display.
 */
#include "core/message/message_item_wire.h"

#include "base/logger.h"
#include "core/message/message_biz_target_wire.h"
#include "core/message/message_list.h"

#include <QUrl>
#include <climits>

namespace {

void messageItemLogIgnored(const QString& error) {
    Logger::logWarn(MessageList::kIgnoredPrefix + error);
}

// A list, or the JSON text of one (`what` names it in the log when the text is no JSON); null for
// anything else.
Json messageItemListOf(const Json& value, const QString& what, bool textIsOneAddress) {
    // The flag separates the two callers: for pictures, text that is not a list counts as a single
    // address, while for segments it gives null. With the flag set, "a.png" fails to parse, is
    // logged and becomes ["a.png"]; text that parses to something other than a list takes the same
    // path without a log.
    if (value.is_array()) return value;
    if (!value.is_string()) return nullptr;
    const QString text = json::text(value).trimmed();
    if (text.isEmpty()) return nullptr;
    std::optional<Json> decoded = json::parse(text);
    if (!decoded) {
        messageItemLogIgnored(what + text.left(80));
        return textIsOneAddress ? Json::array({json::str(text)}) : Json(nullptr);
    }
    if (decoded->is_array()) return std::move(*decoded);
    return textIsOneAddress ? Json::array({json::str(text)}) : Json(nullptr);
}

}  // namespace

MessageSegment messageSegmentFrom(const Json& segment) {
    MessageSegment s;
    const QString type = json::text(json::member(segment, "type"));
    // The comparison is exact, case and blanks included: "Image" falls to the text kind, with
    // namedText false.
    s.kind = type == u"image"   ? MessageSegment::Kind::image
             : type == u"video" ? MessageSegment::Kind::video
             : type == u"link"  ? MessageSegment::Kind::link
                                : MessageSegment::Kind::text;
    s.namedText = type == u"text";
    s.url = json::text(json::member(segment, "url")).trimmed();
    s.posterUrl = json::text(json::member(segment, "poster_url")).trimmed();
    s.title = json::text(json::member(segment, "title")).trimmed();
    s.text = json::text(json::member(segment, "text")).trimmed();
    s.content = json::text(json::member(segment, "content"));
    s.durationSeconds = segmentDurationSeconds(json::member(segment, "duration"));
    return s;
}

int segmentDurationSeconds(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // An unsigned value is capped before the conversion to qint64, since a huge one would
        // otherwise turn negative and read as 0. 3000000000 gives 2147483647.
        const qint64 n = value.is_number_unsigned() ? qint64(std::min<quint64>(value.get<quint64>(), INT_MAX))
                                                    : value.get<qint64>();
        return n > 0 ? int(std::min<qint64>(n, INT_MAX)) : 0;
    }
    if (value.is_number()) {
        const double n = value.get<double>();
        // Unlike an integer, a fractional number too large for int gives 0 and not the cap. 75.9
        // gives 75, 0.5 gives 0, and a NaN fails both comparisons.
        return n > 0 && n < double(INT_MAX) ? int(n) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = json::text(value).trimmed().toLongLong(&ok);
        return ok && n > 0 ? int(std::min<qint64>(n, INT_MAX)) : 0;
    }
    return 0;
}

QString formatSegmentDuration(int seconds) {
    if (seconds < 1) return {};
    // 75 gives "01:15" and 6000 gives "100:00"; the width of 2 is a minimum, so long videos keep
    // all their minutes.
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString segmentDisplayHost(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return {};
    const int port = parsed.port();
    const QString scheme = parsed.scheme().toLower();
    // QUrl answers -1 when the address names no port. The default depends on the scheme, so port
    // 443 under http is still shown.
    const bool defaultPort = port < 0 || (scheme == u"http" && port == 80) || (scheme == u"https" && port == 443);
    return defaultPort ? parsed.host() : parsed.host() + u':' + QString::number(port);
}

MessageItem::ReadState messageReadStateOf(const Json& message) {
    const Json& value = json::member(message, "is_read");
    if (value.is_null()) return MessageItem::ReadState::unread;
    // Booleans are settled before the integer reading, so true can't pass for 1.
    if (value.is_boolean()) return MessageItem::ReadState::neither;
    const std::optional<qint64> flag = json::integer(value);
    // An empty flag equals neither 0 nor 1 and so ends as neither.
    if (flag == 0) return MessageItem::ReadState::unread;
    if (flag == 1) return MessageItem::ReadState::read;
    return MessageItem::ReadState::neither;
}

QStringList messageImagesOf(const Json& message) {
    QStringList urls;
    const Json list =
        messageItemListOf(json::member(message, "images"), QStringLiteral("图片列表不是 JSON："), true);
    if (!list.is_array()) return urls;
    for (const Json& element : list)
        if (element.is_string() && !json::text(element).trimmed().isEmpty()) urls << json::text(element);
    return urls;
}

QList<MessageSegment> messageSegmentsOf(const Json& message) {
    QList<MessageSegment> segments;
    const Json list =
        messageItemListOf(json::member(message, "segments"), QStringLiteral("消息段不是 JSON："), false);
    if (!list.is_array()) return segments;
    for (const Json& element : list)
        if (element.is_object()) segments << messageSegmentFrom(element);
    return segments;
}

MessageItem messageItemFrom(const Json& message) {
    MessageItem item;
    item.id = json::integer(json::member(message, "id"));
    const Json& title = json::member(message, "title");
    // An absent title stays an empty optional, which differs from a title that is the empty text;
    // titleText() merges the two.
    if (!title.is_null()) item.title = json::text(title);
    item.content = json::text(json::member(message, "content"));
    item.createdAt = json::text(json::member(message, "created_at"));
    item.readState = messageReadStateOf(message);
    item.images = messageImagesOf(message);
    item.segments = messageSegmentsOf(message);
    item.target = parseMessageBizTarget(json::member(message, "biz_target"),
                                        json::text(json::member(message, "biz_type")));
    return item;
}
