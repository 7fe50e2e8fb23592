#include "core/home/date_rollover.h"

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
    decision.moveWeekTarget = weekMonth.year() == todayAnchor.year() &&
                              weekMonth.month() == todayAnchor.month() &&
                              weekIndex == weekOfMonth(todayAnchor);
    return decision;
}

bool syncTodayAnchor(TodayFollowers& fields, const QDateTime& now,
                     const std::function<int(QDate)>& weekOfMonth) {
    const DateRolloverDecision decision = decideDateRollover(fields.todayAnchor, fields.dayTarget, now,
                                                             fields.weekMonth, fields.weekIndex, weekOfMonth);
    if (!decision.changed) return false;
    const QDate today = now.date();
    if (decision.moveDayTarget) fields.dayTarget = today;
    if (decision.moveWeekTarget) {
        fields.weekMonth = QDate(today.year(), today.month(), 1);
        fields.weekIndex = weekOfMonth(today);
    }
    fields.todayAnchor = today;
    return true;
}
