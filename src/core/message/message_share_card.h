#pragma once

// What the picture share of system messages computes without widgets: the height estimate of the
// share card and the choice of the messages that fit the picture. Pure.

#include "core/message/message_item.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace message_share {

// The lines a text takes on the message card: 21 code points a line per "\n" piece, an empty
// piece one line; "" is 1.
int estimateTextLines(const QString& text);

// The expected height of a card holding `entries`: 132, and per message 92 plus its segments
// (picture 232, video or link 26, text lines × 18 + 8) or its content and pictures.
double estimateMessageShareCardHeight(const QList<MessageItem>& entries);

struct CardPick {
    QList<int> taken;  // positions, ascending
    int omitted = 0;
};

// The messages on the card, first to last under the 3600 budget that starts at 172: the first is
// always taken; the first that does not fit ends the walk.
CardPick pickMessageShareEntries(const QList<MessageItem>& entries);

// The distinct picture addresses of `entries`: image segments' trimmed "url", and "images" as
// they stand (whether or not the message has segments); in order of first appearance.
QStringList messageShareImageUrls(const QList<MessageItem>& entries);

// What a segment shows on the card: a picture (its trimmed address), a line ("▶ " title · duration,
// "🔗 " text · host, or a text segment's content as received), or nothing (both empty).
struct CardSegment {
    QString pictureUrl;
    QString line;
};
CardSegment cardSegment(const MessageSegment& segment);

}  // namespace message_share
