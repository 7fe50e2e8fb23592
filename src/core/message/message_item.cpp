#include "core/message/message_item.h"

#include "core/message/message_list.h"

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
    s.duration = json::member(segment, "duration");
    return s;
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
