#pragma once

// What the picture share of system messages computes without widgets: the entries of the share
// card, their height estimate and the choice of the entries that fit the picture. Pure. The entries
// are read from the list reply in core/message/message_share_card_wire.h.

#include "core/message/message_item.h"

#include <QList>
#include <QString>
#include <QStringList>

// One system message on the share card.
struct MessageShareEntry {
    QString title;    // "" when absent
    QString content;  // "" when absent
    QList<MessageSegment> segments;
    QStringList images;   // the message's picture addresses
    QString createdAt;    // "created_at" as received, "" when absent
    bool isRead = false;  // "is_read" is 1
};

namespace message_share {

// The lines a text takes on the message card: 21 code points a line per "\n" piece, an empty
// piece one line; "" is 1.
int estimateTextLines(const QString& text);

// The expected height of a card holding `entries`: 132, and per entry 92 plus its segments
// (picture 232, video or link 26, text lines × 18 + 8) or its content and pictures.
double estimateMessageShareCardHeight(const QList<MessageShareEntry>& entries);

struct CardPick {
    QList<int> taken;  // positions, ascending
    int omitted = 0;
};

// The entries on the card, first to last under the 3600 budget that starts at 172: the first is
// always taken; the first that does not fit ends the walk.
CardPick pickMessageShareEntries(const QList<MessageShareEntry>& entries);

// The distinct picture addresses of `entries`: image segments' trimmed "url", and "images" as
// they stand; in order of first appearance.
QStringList messageShareImageUrls(const QList<MessageShareEntry>& entries);

// What a segment shows on the card: a picture (its trimmed address), a line ("▶ " title · duration,
// "🔗 " text · host, or a text segment's content as received), or nothing (both empty).
struct CardSegment {
    QString pictureUrl;
    QString line;
};
CardSegment cardSegment(const MessageSegment& segment);

}  // namespace message_share
