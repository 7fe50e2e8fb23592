/*
 * Compares the stored today anchor with the current time by calendar date and, when they differ,
 * moves along the day and week that still showed the old today. decideDateRollover works this out
 * from plain values; syncTodayAnchor applies its decision.
 */
#include "core/home/date_rollover.h"

#include "core/stats/stats_period.h"

bool isSameCalendarDay(const QDateTime& a, const QDateTime& b) {
    return a.date() == b.date();
}

DateRolloverDecision decideDateRollover(QDate todayAnchor, QDate dayTarget, const QDateTime& now,
                                        QDate weekMonth, int weekIndex,
                                        const std::function<int(QDate)>& weekOfMonth) {
    const QDateTime anchor(todayAnchor, QTime(0, 0));
    if (isSameCalendarDay(anchor, now)) return kDateUnchanged;
    DateRolloverDecision decision;
    decision.changed = true;
    decision.moveDayTarget = isSameCalendarDay(QDateTime(dayTarget, QTime(0, 0)), anchor);
    // A week index counts within a month, so year and month must match too: week 2 of May is not
    // week 2 of June.
    decision.moveWeekTarget = weekMonth.year() == todayAnchor.year() &&
                              weekMonth.month() == todayAnchor.month() &&
                              weekIndex == weekOfMonth(todayAnchor);
    return decision;
}

bool syncTodayAnchor(QDate& todayAnchor, StatsPeriod& period, const QDateTime& now) {
    // Decided before todayAnchor is overwritten, since both move flags compare with the old day.
    const DateRolloverDecision decision = decideDateRollover(
        todayAnchor, period.dayTarget, now, period.weekMonth, period.weekIndex, &weekOfMonth);
    if (!decision.changed) return false;
    const QDate today = now.date();
    if (decision.moveDayTarget) period.dayTarget = today;
    if (decision.moveWeekTarget) {
        period.weekMonth = QDate(today.year(), today.month(), 1);
        period.weekIndex = weekOfMonth(today);
    }
    todayAnchor = today;
    return true;
}
