#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The message tab's filters: by exact title and by a range of days. Pure. Applied to the list
// reply's messages in core/message/message_filter_wire.h.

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
// "2026/3/5".
QString formatFilterDate(const QDate& date);
// "2026/3/1 ~ 2026/3/5", or one date when both ends read the same.
QString formatFilterDateRange(const MessageDateRange& range);
