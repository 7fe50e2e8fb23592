/*
 * Narrows a message list by title and by day, and gathers the titles and the span of days such
 * filters can choose from. The days come from messageDateOf, which both the range filter and the
 * span use, so the two agree on which messages have a day. Nothing is kept between calls, and
 * filter results are positions that hold only for the list they were computed from.
 */
#include "core/message/message_filter.h"

#include <QRegularExpression>

std::optional<QDate> messageDateOf(const QString& text) {
    static const QRegularExpression head(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // The pattern is anchored at the start only, so a time after the date is ignored: "2026-3-5
    // 10:20" reads as 5 March 2026.
    const QRegularExpressionMatch match = head.match(trimmed);
    if (!match.hasMatch()) return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // The first of the month plus (day - 1) days, so a day past the month's end rolls over.
    return QDate(year, month, 1).addDays(day - 1);
}

bool matchesDateRangeFilter(const std::optional<QDate>& date, const std::optional<MessageDateRange>& range) {
    if (!range) return true;
    if (!date) return false;
    return *date >= range->start && *date <= range->end;
}

bool matchesTitleFilter(const QString& title, const QSet<QString>& titles) {
    return titles.isEmpty() || titles.contains(title);
}

QList<int> filterMessageIndices(const QList<MessageItem>& messages,
                                const std::optional<MessageDateRange>& range, const QSet<QString>& titles) {
    QList<int> indices;
    for (int i = 0; i < messages.size(); ++i) {
        if (!matchesTitleFilter(messages[i].titleText(), titles)) continue;
        // The day is parsed only when a range is set; without one, messages with an unreadable
        // date stay in the result.
        if (range && !matchesDateRangeFilter(messageDateOf(messages[i].createdAt), range)) continue;
        indices << i;
    }
    return indices;
}

QStringList collectMessageTitles(const QList<MessageItem>& messages) {
    QStringList titles;
    QSet<QString> seen;
    for (const MessageItem& message : messages) {
        const QString title = message.titleText();
        // The set answers whether a title was met, the list keeps the order: "B", "A", "B" gives
        // "B", "A".
        if (seen.contains(title)) continue;
        seen.insert(title);
        titles << title;
    }
    return titles;
}

std::optional<MessageDateRange> messageDateSpan(const QList<MessageItem>& messages) {
    std::optional<MessageDateRange> span;
    for (const MessageItem& message : messages) {
        const std::optional<QDate> day = messageDateOf(message.createdAt);
        if (!day) continue;
        // The first dated message sets both ends, so start can't come after end however the
        // messages are ordered.
        if (!span) span = MessageDateRange{*day, *day};
        span->start = std::min(span->start, *day);
        span->end = std::max(span->end, *day);
    }
    return span;
}

QString formatFilterDate(const QDate& date) {
    return QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString formatFilterDateRange(const MessageDateRange& range) {
    const QString start = formatFilterDate(range.start);
    const QString end = formatFilterDate(range.end);
    return start == end ? start : start + QStringLiteral(" ~ ") + end;
}
