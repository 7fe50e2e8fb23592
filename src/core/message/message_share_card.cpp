#include "core/message/message_share_card.h"

#include <cmath>

using namespace Qt::StringLiterals;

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

double estimateMessageShareCardHeight(const QList<MessageItem>& entries) {
    double height = 132;
    for (const MessageItem& entry : entries) {
        height += 92;
        if (!entry.segments.isEmpty()) {
            for (const MessageSegment& segment : entry.segments) {
                if (segment.kind == MessageSegment::Kind::image)
                    height += 232;
                else if (segment.kind == MessageSegment::Kind::video ||
                         segment.kind == MessageSegment::Kind::link)
                    height += 26;
                else
                    height += textHeight(segment.content);
            }
        } else {
            // The pictures count whether or not there is a content: the card shows them either way.
            height += textHeight(entry.content) + 232.0 * double(entry.images.size());
        }
    }
    return height;
}

CardPick pickMessageShareEntries(const QList<MessageItem>& entries) {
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

QStringList messageShareImageUrls(const QList<MessageItem>& entries) {
    QStringList urls;
    const auto add = [&urls](const QString& url) {
        if (!url.isEmpty() && !urls.contains(url)) urls << url;
    };
    for (const MessageItem& entry : entries) {
        for (const MessageSegment& segment : entry.segments)
            if (segment.kind == MessageSegment::Kind::image) add(segment.url);
        for (const QString& url : entry.images) add(url);
    }
    return urls;
}

CardSegment cardSegment(const MessageSegment& segment) {
    CardSegment shown;
    switch (segment.kind) {
        case MessageSegment::Kind::image:
            shown.pictureUrl = segment.url;
            break;
        case MessageSegment::Kind::video: {
            shown.line = u"▶ "_s + (segment.title.isEmpty() ? u"官网宣传片"_s : segment.title);
            const QString duration = formatSegmentDuration(segment.durationSeconds);
            if (!duration.isEmpty()) shown.line += u" · "_s + duration;
            break;
        }
        case MessageSegment::Kind::link: {
            shown.line = u"🔗 "_s + (segment.text.isEmpty() ? u"官网链接"_s : segment.text);
            const QString host = segmentDisplayHost(segment.url);
            if (!host.isEmpty()) shown.line += u" · "_s + host;
            break;
        }
        case MessageSegment::Kind::text:
            if (!segment.content.trimmed().isEmpty()) shown.line = segment.content;
            break;
    }
    return shown;
}

}  // namespace message_share
