/*
 * Turns chart titles and category labels into axis text by regular expression matching, and picks
 * which points are labelled. The step for a point count feeds the index list, while the month read
 * from a title decides whether date labels shrink to day numbers. Weekdays take the same label
 * parser, then settle a year and build a calendar date. Nothing is kept between calls; only the
 * weekday lookup reads the clock.
 */
#include "core/stats/chart_axis_labels.h"

#include "base/clock.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Digits are ASCII only: a full-width digit in a title is not a number here.
const QRegularExpression kMonthWord(QStringLiteral("([0-9]{1,2})\\s*月"));
const QRegularExpression kYearMonth(QStringLiteral("[0-9]{4}-([0-9]{1,2})"));
const QRegularExpression kYear(QStringLiteral("([0-9]{4})"));
const QRegularExpression kIsoDate(QStringLiteral("([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})"));
const QRegularExpression kChineseDate(QStringLiteral("([0-9]{1,2})\\s*月\\s*([0-9]{1,2})\\s*日"));
const QRegularExpression kSlashDate(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})$"));

std::optional<int> firstCapture(const QRegularExpression& pattern, const QString& text) {
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

// A calendar date from numbers that may lie outside their ranges: month 13 is January of the next
// year, day 0 the last day of the month before.
QDate normalisedDate(int year, int month, int day) {
    // Months are added from 1 January, so no month end can clamp the day, and the days then run
    // over freely: 2/30 of 2026 becomes 1 February plus 29 days, 2 March.
    return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
}

}  // namespace

int chartAxisLabelStep(int n) {
    if (n <= 7) return 1;
    if (n <= 31) return 4;
    // Adding 11 rounds the division up: 32 points give 43 / 12 = 3, and 365 give 376 / 12 = 31.
    return std::max(3, (n + 11) / 12);
}

QList<int> chartLabelIndices(int n, int step) {
    QList<int> indices;
    if (n < 1) return indices;
    step = std::max(step, 1);
    if (n == 1) return {0};
    for (int i = 0; i < n; i += step) indices.append(i);
    // Ten points at step 4 give 0, 4, 8; 8 makes way for 9, leaving 0, 4, 9. With two points only
    // 0 is there, and it stays beside 1.
    if (indices.last() != n - 1) {
        if (indices.size() >= 2) indices.removeLast();
        indices.append(n - 1);
    }
    return indices;
}

std::optional<int> acctChartMonthOf(const QString& title) {
    if (auto month = firstCapture(kMonthWord, title)) return month;
    return firstCapture(kYearMonth, title);
}

std::optional<int> acctChartYearOf(const QString& title) {
    return firstCapture(kYear, title);
}

std::optional<AcctChartDate> acctChartDateOf(const QString& label) {
    const QString text = label.trimmed();
    if (const auto m = kIsoDate.match(text); m.hasMatch())
        return AcctChartDate{m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()};
    if (const auto m = kChineseDate.match(text); m.hasMatch())
        return AcctChartDate{m.captured(2).toInt(), m.captured(1).toInt(), std::nullopt};
    if (const auto m = kSlashDate.match(text); m.hasMatch())
        return AcctChartDate{m.captured(2).toInt(), m.captured(1).toInt(), std::nullopt};
    return std::nullopt;
}

QStringList acctChartAxisCategoryLabels(const QStringList& labels, const QString& title) {
    const std::optional<int> month = acctChartMonthOf(title);
    if (!month || labels.isEmpty()) return labels;
    QStringList days;
    days.reserve(labels.size());
    for (const QString& label : labels) {
        const std::optional<AcctChartDate> date = acctChartDateOf(label);
        // One label that is no date, or lies in another month, keeps the whole list as it was, so
        // the axis never mixes day numbers with full labels.
        if (!date || date->month != *month) return labels;
        days.append(QString::number(date->day) + QStringLiteral("日"));
    }
    return days;
}

QString chartWeekdayName(const QDate& date) {
    static const QString kNames[] = {
        QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
        QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日"),
    };
    if (!date.isValid()) return {};
    // Qt numbers Monday 1 to Sunday 7, and an invalid date 0, which the check above keeps from
    // indexing before the array.
    return kNames[date.dayOfWeek() - 1];
}

QString acctChartCategoryWeekday(const QString& label, const QString& title) {
    const std::optional<AcctChartDate> d = acctChartDateOf(label);
    if (!d) return {};
    const QDateTime now = Clock::instance().now();
    std::optional<int> year = d->year;
    if (!year) year = acctChartYearOf(title);
    // Noted before the current year fills the gap; a year from the label or title is never moved
    // back.
    const bool guessedYear = !year;
    if (!year) year = now.date().year();
    QDate date = normalisedDate(*year, d->month, d->day);
    if (guessedYear) {
        // The division drops part days. At noon on 5 January 2026, 12/30 lies 358 whole days
        // ahead, so 2025 is taken and the result is "周二".
        const qint64 wholeDays = now.msecsTo(date.startOfDay()) / (24 * 3600 * 1000LL);
        if (wholeDays > 45) date = normalisedDate(*year - 1, d->month, d->day);
    }
    return chartWeekdayName(date);
}
