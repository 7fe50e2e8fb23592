#include "core/message/message_item_wire.h"

#include "core/message/message_list.h"

#include <QUrl>
#include <climits>

MessageSegment messageSegmentFrom(const Json& segment) {
    MessageSegment s;
    const QString type = json::text(json::member(segment, "type"));
    s.kind = type == u"image"   ? MessageSegment::Kind::image
             : type == u"video" ? MessageSegment::Kind::video
             : type == u"link"  ? MessageSegment::Kind::link
                                : MessageSegment::Kind::text;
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
        const qint64 n = value.is_number_unsigned() ? qint64(std::min<quint64>(value.get<quint64>(), INT_MAX))
                                                    : value.get<qint64>();
        return n > 0 ? int(std::min<qint64>(n, INT_MAX)) : 0;
    }
    if (value.is_number()) {
        const double n = value.get<double>();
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
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString segmentDisplayHost(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return {};
    const int port = parsed.port();
    const QString scheme = parsed.scheme().toLower();
    const bool defaultPort = port < 0 || (scheme == u"http" && port == 80) || (scheme == u"https" && port == 443);
    return defaultPort ? parsed.host() : parsed.host() + u':' + QString::number(port);
}

MessageItem messageItemFrom(const Json& message) {
    MessageItem item;
    const Json& title = json::member(message, "title");
    if (!title.is_null()) item.title = json::text(title);
    item.content = json::text(json::member(message, "content"));
    item.createdAt = json::text(json::member(message, "created_at"));
    item.unread = MessageList::readFlag(message) != 1;
    for (const Json& segment : MessageList::parseSegments(message)) item.segments << messageSegmentFrom(segment);
    if (item.segments.isEmpty()) item.images = MessageList::parseImages(message);
    return item;
}
