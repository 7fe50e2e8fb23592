#pragma once

#include "core/message/message_item.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The message tab's filters: by exact title and by a range of days. Pure.

// Two days, start not after end, both included.
struct MessageDateRange {
    QDate start;
    QDate end;
    friend bool operator==(const MessageDateRange&, const MessageDateRange&) = default;
};

// The day a "created_at" text begins with: four digits, "-", one or two digits, "-", one or two
// digits, anything after. Month 1..12 and day 1..31, else none; a day past its month's end rolls
// into the next month (30 February is 2 or 1 March). None for a blank text.
std::optional<QDate> messageDateOf(const QString& text);

// True without a range; false without a date; else whether the day lies within the range.
bool matchesDateRangeFilter(const std::optional<QDate>& date, const std::optional<MessageDateRange>& range);
// True for an empty set; else whether the set holds exactly this title.
bool matchesTitleFilter(const QString& title, const QSet<QString>& titles);
// The positions of the messages that pass both filters, ascending. A message without a title has
// the empty title; one whose "created_at" gives no day passes no range.
QList<int> filterMessageIndices(const QList<MessageItem>& messages,
                                const std::optional<MessageDateRange>& range, const QSet<QString>& titles);
// The titles of the messages without repeats, in the order of their first occurrence.
QStringList collectMessageTitles(const QList<MessageItem>& messages);
// The earliest and the latest day among the messages' dates; none when no message has one.
std::optional<MessageDateRange> messageDateSpan(const QList<MessageItem>& messages);

// "2026/3/5".
QString formatFilterDate(const QDate& date);
// "2026/3/1 ~ 2026/3/5", or one date when both ends read the same.
QString formatFilterDateRange(const MessageDateRange& range);
