#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

class StatsPeriod;

// What a change of calendar day means for the home screen's periods.
struct DateRolloverDecision {
    // Today's calendar day differs from the screen's today anchor.
    bool changed = false;
    // The day mode showed the old today, so it moves to the new one.
    bool moveDayTarget = false;
    // The week mode showed the old today's week, so it moves to the new today's week.
    bool moveWeekTarget = false;

    bool operator==(const DateRolloverDecision&) const = default;
};

// The decision for an unchanged day: all three false.
inline constexpr DateRolloverDecision kDateUnchanged{};

// Year, month and day of the two local date-times are equal; the time of day is not looked at.
bool isSameCalendarDay(const QDateTime& a, const QDateTime& b);

// The rollover rule, pure: nothing when `now` falls on the anchor's day; otherwise a change, which
// moves the day target only when it was the anchor's day, and the shown week only when it was the
// anchor's week (`weekMonth` in the anchor's year and month, `weekIndex` its week by `weekOfMonth`).
// A day or a week the user chose elsewhere stays.
DateRolloverDecision decideDateRollover(QDate todayAnchor, QDate dayTarget, const QDateTime& now,
                                        QDate weekMonth, int weekIndex,
                                        const std::function<int(QDate)>& weekOfMonth);

// Applies decideDateRollover at `now` to the home screen's today anchor and the statistics
// period: a moved day target becomes now's date, a moved week becomes now's week (the 1st of now's
// month and its number there), and the anchor becomes now's date. The month and year offsets are
// left alone. True when the calendar day changed.
bool syncTodayAnchor(QDate& todayAnchor, StatsPeriod& period, const QDateTime& now);
