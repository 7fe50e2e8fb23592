#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One segment of a message's rich body, read once from its object (core/message/message_item_wire.h).
struct MessageSegment {
    // "image", "video", "link"; anything else, a missing type included, is text.
    enum class Kind { text, image, video, link };
    Kind kind = Kind::text;
    // "url" trimmed (picture, video or link target).
    QString url;
    // "poster_url" trimmed.
    QString posterUrl;
    // A video's "title" trimmed.
    QString title;
    // A link's "text" trimmed.
    QString text;
    // A text segment's "content" as given.
    QString content;
    // A video's length in whole seconds; 0 when its "duration" gives none.
    int durationSeconds = 0;
};

// "mm:ss" with at least two digits each (minutes not capped); "" below 1 second.
QString formatSegmentDuration(int seconds);
// The host shown under a link: the host, with ":" and the port when the address names one that is
// not its scheme's default (80, 443); "" when the address does not parse or has no host.
QString segmentDisplayHost(const QString& url);

// What one list item shows of a message, read once from its map.
struct MessageItem {
    // "title" as text; none when absent or null (the item then shows "系统通知").
    std::optional<QString> title;
    QString content;
    QString createdAt;
    // is_read is not 1.
    bool unread = true;
    // Read only when the message has no segments.
    QStringList images;
    QList<MessageSegment> segments;
};
