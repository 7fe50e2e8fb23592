#include "core/message/message_share_card.h"

#include "core/message/message_item.h"
#include "core/message/message_list.h"

#include <cmath>

using namespace Qt::StringLiterals;

MessageShareEntry MessageShareEntry::of(const Json& message) {
    return MessageShareEntry{.title = json::text(message, "title"),
                             .content = json::text(message, "content"),
                             .segments = MessageList::parseSegments(message),
                             .images = MessageList::parseImages(message),
                             .createdAt = json::text(message, "created_at"),
                             .isRead = MessageList::readFlag(message) == 1};
}

namespace message_share {

int estimateTextLines(const QString& text) {
    if (text.isEmpty()) return 1;
    constexpr int kPerLine = 21;
    int lines = 0;
    for (const QString& piece : text.split(u'\n')) {
        const auto characters = int(piece.toUcs4().size());
        lines += characters == 0 ? 1 : (characters + kPerLine - 1) / kPerLine;
    }
    return lines;
}

namespace {

double textHeight(const QString& content) {
    return content.trimmed().isEmpty() ? 0 : estimateTextLines(content) * 18 + 8;
}

}  // namespace

double estimateMessageShareCardHeight(const QList<MessageShareEntry>& entries) {
    double height = 132;
    for (const MessageShareEntry& entry : entries) {
        height += 92;
        if (!entry.segments.isEmpty()) {
            for (const Json& segment : entry.segments) {
                const QString type = json::text(segment, "type");
                if (type == u"image")
                    height += 232;
                else if (type == u"video" || type == u"link")
                    height += 26;
                else
                    height += textHeight(json::text(segment, "content"));
            }
        } else {
            // The pictures count whether or not there is a content: the card shows them either way.
            height += textHeight(entry.content) + 232.0 * double(entry.images.size());
        }
    }
    return height;
}

CardPick pickMessageShareEntries(const QList<MessageShareEntry>& entries) {
    CardPick pick;
    double total = 172;
    for (int i = 0; i < entries.size(); ++i) {
        const double own = estimateMessageShareCardHeight({entries.at(i)}) - 132;
        if (i > 0 && total + own > 3600) break;
        total += own;
        pick.taken << i;
    }
    pick.omitted = int(entries.size() - pick.taken.size());
    return pick;
}

QStringList messageShareImageUrls(const QList<MessageShareEntry>& entries) {
    QStringList urls;
    const auto add = [&urls](const QString& url) {
        if (!url.isEmpty() && !urls.contains(url)) urls << url;
    };
    for (const MessageShareEntry& entry : entries) {
        for (const Json& segment : entry.segments)
            if (json::text(segment, "type") == u"image") add(json::text(segment, "url").trimmed());
        for (const QString& url : entry.images) add(url);
    }
    return urls;
}

CardSegment cardSegment(const Json& segment) {
    const QString type = json::text(segment, "type");
    CardSegment shown;
    if (type == u"image") {
        shown.pictureUrl = json::text(segment, "url").trimmed();
    } else if (type == u"video") {
        const QString title = json::text(segment, "title").trimmed();
        shown.line = u"▶ "_s + (title.isEmpty() ? u"官网宣传片"_s : title);
        const QString duration =
            formatSegmentDuration(segmentDurationSeconds(json::member(segment, "duration")));
        if (!duration.isEmpty()) shown.line += u" · "_s + duration;
    } else if (type == u"link") {
        const QString text = json::text(segment, "text").trimmed();
        shown.line = u"🔗 "_s + (text.isEmpty() ? u"官网链接"_s : text);
        const QString host = segmentDisplayHost(json::text(segment, "url"));
        if (!host.isEmpty()) shown.line += u" · "_s + host;
    } else {
        const QString content = json::text(segment, "content");
        if (!content.trimmed().isEmpty()) shown.line = content;
    }
    return shown;
}

}  // namespace message_share
