/*
 * Computes the weeks of a month from its first Sunday, the day that ends week 1 and from which
 * later weeks are counted in sevens.
 */
#include "core/stats/week_of_month.h"

#include <algorithm>

namespace {

// The 1st plus ((7 − weekday of the 1st) mod 7) days; weekdays count Monday 1 to Sunday 7.
QDate firstSunday(int year, int month) {
    const QDate first(year, month, 1);
    return first.addDays((7 - first.dayOfWeek()) % 7);
}

QDate lastDayOfMonth(int year, int month) {
    const QDate first(year, month, 1);
    return QDate(year, month, first.daysInMonth());
}

}  // namespace

// With the first Sunday on the 1st, the 2nd to the 8th are 1 to 7 days later and give week 2; the
// 9th gives week 3.
int weekOfMonth(QDate date) {
    const qint64 d = firstSunday(date.year(), date.month()).daysTo(date);
    if (d < 1) return 1;
    return int((d - 1) / 7 + 2);
}

QDate mondayOfWeek(int year, int month, int week) {
    if (week <= 1) return QDate(year, month, 1);
    return firstSunday(year, month).addDays(7 * (week - 2) + 1);
}

QDate weekEndOfMonth(int year, int month, int week) {
    const QDate end = week <= 1 ? firstSunday(year, month) : mondayOfWeek(year, month, week).addDays(6);
    return std::min(end, lastDayOfMonth(year, month));
}

int weekCountInMonth(int year, int month) {
    // Days left after week 1, rounded up to whole weeks: 30 days give 5, plus week 1 makes 6.
    const int r = lastDayOfMonth(year, month).day() - firstSunday(year, month).day();
    if (r <= 0) return 1;
    return (r + 6) / 7 + 1;
}
