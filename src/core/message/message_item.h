#pragma once

#include "core/message/message_biz_target.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One segment of a message's rich body, read once from its object (core/message/message_item_wire.h).
struct MessageSegment {
    // "image", "video", "link"; anything else, a missing type included, is text.
    enum class Kind { text, image, video, link };
    Kind kind = Kind::text;
    // "type" is exactly "text". The list and the share card show every text segment; the texts read
    // aloud and shared take only these.
    bool namedText = false;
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

    friend bool operator==(const MessageSegment&, const MessageSegment&) = default;
};

// "mm:ss" with at least two digits each (minutes not capped); "" below 1 second.
QString formatSegmentDuration(int seconds);
// The host shown under a link: the host, with ":" and the port when the address names one that is
// not its scheme's default (80, 443); "" when the address does not parse or has no host.
QString segmentDisplayHost(const QString& url);

// One system message of the list reply, read once from its object.
struct MessageItem {
    // "is_read": 0, null or absent is unread, 1 is read; any other value (another number, a boolean,
    // a text that is no integer) is neither: drawn as unread, yet not counted among the unread.
    enum class ReadState { unread, read, neither };

    // "id" as an integer; none when absent or not one (such a message is found again by its whole
    // content).
    std::optional<qint64> id;
    // "title" as text; none when absent or null (the list then shows "系统通知").
    std::optional<QString> title;
    QString content;
    // "created_at" as received.
    QString createdAt;
    ReadState readState = ReadState::unread;
    // Every picture address of "images"; the list and the card show them only for a message without
    // segments.
    QStringList images;
    QList<MessageSegment> segments;
    // Where a tap leads, from "biz_target" and "biz_type"; none for a message that leads nowhere.
    std::optional<MessageBizTarget> target;

    bool isRead() const { return readState == ReadState::read; }
    bool isUnread() const { return readState == ReadState::unread; }
    // The title, "" when there is none.
    QString titleText() const { return title.value_or(QString()); }

    friend bool operator==(const MessageItem&, const MessageItem&) = default;
};
