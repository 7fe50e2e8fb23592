/*
 * Holds the calendar arithmetic behind the shown period and its comparison: which dates they
 * cover, what they are titled and how far they can be moved. Day mode keeps a date, week mode the
 * 1st of a month plus a week number, and month and year mode share one offset from today, counted
 * in months or in years. Weeks are cut at month borders, so each belongs to exactly one month.
 * Callers ask canGoBack() or canGoForward() before stepping, since a step does not check the shown
 * period's limits. When the comparison moves along, it is held at the earliest date.
 */
#include "core/stats/stats_period.h"

#include "base/clock.h"
#include "core/record/record_entry.h"

#include <algorithm>

namespace {

// The lower bound until an earliest record date is known.
const QDate kDefaultMinDate(2019, 1, 1);

QDate firstOfMonth(QDate date) {
    return QDate(date.year(), date.month(), 1);
}

// The day on which week 1 ends, between the 1st and the 7th. A month starting on Wednesday (3)
// adds 7 - 3 = 4 days and gives the 5th; one starting on Sunday adds none.
QDate firstSunday(int year, int month) {
    const QDate first(year, month, 1);
    return first.addDays((7 - first.dayOfWeek()) % 7);
}

struct Week {
    QDate month;
    int index = 1;
};

// The week before (month 1st, number): the same month, or the last week of the month before.
Week previousWeek(QDate month, int index) {
    // Week 1 of March 2026 leads to week 5 of February 2026, the last of that month.
    if (index - 1 >= 1) return {month, index - 1};
    const QDate before = month.addMonths(-1);
    return {before, weekCountInMonth(before.year(), before.month())};
}

// Crosses one month border at most: past the last week it lands on week 1 of the next month, below
// 1 on the last week of the month before, whatever is left of delta. That is exact for the single
// steps step() passes.
Week steppedWeek(QDate month, int index, int delta) {
    const int n = index + delta;
    if (n >= 1 && n <= weekCountInMonth(month.year(), month.month())) return {month, n};
    if (n > 0) return {month.addMonths(1), 1};
    const QDate before = month.addMonths(-1);
    return {before, weekCountInMonth(before.year(), before.month())};
}

QDate weekEnd(QDate month, int index) {
    return weekEndOfMonth(month.year(), month.month(), index);
}

// "2026-3 第1周 3/1~3/1".
QString weekTitle(QDate first, int index, QDate last) {
    return QStringLiteral("%1-%2 第%3周 %4/%5~%6/%7")
        .arg(first.year())
        .arg(first.month())
        .arg(index)
        .arg(first.month())
        .arg(first.day())
        .arg(last.month())
        .arg(last.day());
}

QString monthTitle(QDate month) {
    return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
}

QString statsPeriodWeekdayName(QDate day) {
    static const char16_t* const kNames[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. The day has to be
    // valid, since an invalid date reports 0.
    return QString::fromUtf16(kNames[day.dayOfWeek() - 1]);
}

}  // namespace

QDate lastOfMonth(int year, int month) {
    // One day back from the next month's 1st gives the right length for every month: 2024-02 goes
    // to 1 March and back to 29 February.
    return QDate(year, month, 1).addMonths(1).addDays(-1);
}

// Dates up to the first Sunday are week 1, and each seven days after it form another week. In
// March 2026 the first Sunday is the 1st: the 8th is 7 days on, 6 / 7 + 2 = 2, and the 9th is 8
// days on, 7 / 7 + 2 = 3.
int weekOfMonth(QDate date) {
    const qint64 d = firstSunday(date.year(), date.month()).daysTo(date);
    if (d < 1) return 1;
    return int((d - 1) / 7 + 2);
}

// Week 1 starts on the 1st, whatever weekday that is; from week 2 on the result is a Monday. The
// week number is not checked, so it must lie within weekCountInMonth().
QDate mondayOfWeek(int year, int month, int week) {
    if (week == 1) return QDate(year, month, 1);
    return firstSunday(year, month).addDays(7 * (week - 2) + 1);
}

QDate weekEndOfMonth(int year, int month, int week) {
    const QDate end = week == 1 ? firstSunday(year, month) : mondayOfWeek(year, month, week).addDays(6);
    // The last week is cut at the month's end: week 6 of March 2026 starts on the 30th and would
    // run to 5 April, but ends on the 31st.
    return std::min(end, lastOfMonth(year, month));
}

int weekCountInMonth(int year, int month) {
    const int r = lastOfMonth(year, month).day() - firstSunday(year, month).day();
    if (r <= 0) return 1;
    // The days after the first Sunday, rounded up to whole weeks, plus week 1. March 2026 has 30
    // such days: 36 / 7 = 5, plus 1 makes 6.
    return (r + 6) / 7 + 1;
}

QString fmtDate(QDate date) {
    return recordDateText(date);
}

// Starts on today in day and week mode. The compare week gets just a month here;
// resetDualToPreviousPeriod() points it at a real comparison when dual is switched on.
StatsPeriod::StatsPeriod() {
    const QDate now = today().date();
    dayTarget = now;
    weekMonth = firstOfMonth(now);
    weekIndex = weekOfMonth(now);
    dualWeekMonth = firstOfMonth(now);
}

QDateTime StatsPeriod::today() {
    return Clock::instance().now();
}

QDate StatsPeriod::minDate() const {
    return earliestDate.value_or(kDefaultMinDate);
}

// The lowest offset in years, for year mode: a minDate in 2019 seen from 2026 gives -7.
int StatsPeriod::minOffset() const {
    return minDate().year() - today().date().year();
}

// The reverse of the month offset: in February 2026 an offset of -3 gives 2025-11-01. Today is
// read at each call, so the same offset names a later month once the month has turned.
QDate StatsPeriod::monthTarget() const {
    return firstOfMonth(today().date()).addMonths(periodOffset);
}

QDate StatsPeriod::yearTarget() const {
    return QDate(today().date().year() + periodOffset, 1, 1);
}

QDate StatsPeriod::weekMonday() const {
    return mondayOfWeek(weekMonth.year(), weekMonth.month(), weekIndex);
}

QDate StatsPeriod::dualMonthTarget() const {
    return firstOfMonth(today().date()).addMonths(dualPeriodOffset);
}

QDate StatsPeriod::dualWeekMonday() const {
    return mondayOfWeek(dualWeekMonth.year(), dualWeekMonth.month(), dualWeekIndex);
}

// Both ends are inclusive, so day mode returns the same date twice.
DateRange StatsPeriod::periodRange() const {
    switch (chartMode) {
        case ChartMode::day:
            return {dayTarget, dayTarget};
        case ChartMode::week:
            return {weekMonday(), weekEnd(weekMonth, weekIndex)};
        case ChartMode::month: {
            const QDate first = monthTarget();
            return {first, lastOfMonth(first.year(), first.month())};
        }
        case ChartMode::year: {
            const QDate first = yearTarget();
            return {first, QDate(first.year(), 12, 31)};
        }
        case ChartMode::all:
            break;
    }
    return {minDate(), today().date()};
}

// Does not look at curveMode: a range comes back in single mode too, and the caller decides
// whether it is wanted.
std::optional<DateRange> StatsPeriod::getCompareDateRange() const {
    switch (chartMode) {
        case ChartMode::week:
            return DateRange{dualWeekMonday(), weekEnd(dualWeekMonth, dualWeekIndex)};
        case ChartMode::month: {
            const QDate first = dualMonthTarget();
            return DateRange{first, lastOfMonth(first.year(), first.month())};
        }
        case ChartMode::year: {
            const int year = today().date().year() + dualPeriodOffset;
            return DateRange{QDate(year, 1, 1), QDate(year, 12, 31)};
        }
        case ChartMode::day:
        case ChartMode::all:
            break;
    }
    return std::nullopt;
}

bool StatsPeriod::isCurrentPeriod() const {
    const QDate now = today().date();
    switch (chartMode) {
        case ChartMode::day:
            return dayTarget == now;
        case ChartMode::week:
            // The week number alone would match the same week of another month, so year and month
            // are compared as well.
            return weekMonth.year() == now.year() && weekMonth.month() == now.month() &&
                   weekIndex == weekOfMonth(now);
        case ChartMode::month:
        case ChartMode::year:
            return periodOffset == 0;
        case ChartMode::all:
            break;
    }
    return true;
}

bool StatsPeriod::canGoBack() const {
    switch (chartMode) {
        case ChartMode::day:
            return dayTarget > minDate();
        case ChartMode::week: {
            const Week before = previousWeek(weekMonth, weekIndex);
            // Looks at where the previous week ends, so the week that contains minDate can still
            // be reached.
            return weekEnd(before.month, before.index) >= minDate();
        }
        case ChartMode::month:
            // The shown month's 1st is compared. With minDate 2026-03-10, April 1 lies after it
            // and March can be reached; March 1 does not, so stepping stops there.
            return monthTarget() > minDate();
        case ChartMode::year:
            return yearTarget() > minDate();
        case ChartMode::all:
            break;
    }
    return false;
}

bool StatsPeriod::canGoForward() const {
    switch (chartMode) {
        case ChartMode::day:
            return dayTarget < today().date();
        case ChartMode::week:
            // Only while the shown week ended before today, so stepping stops at today's week.
            return weekEnd(weekMonth, weekIndex) < today().date();
        case ChartMode::month:
        case ChartMode::year:
            return periodOffset < 0;
        case ChartMode::all:
            break;
    }
    return false;
}

QString StatsPeriod::navTitle() const {
    switch (chartMode) {
        case ChartMode::day:
            return fmtDate(dayTarget) + u' ' + statsPeriodWeekdayName(dayTarget);
        case ChartMode::week:
            return weekTitle(weekMonday(), weekIndex, weekEnd(weekMonth, weekIndex));
        case ChartMode::month:
            return monthTitle(monthTarget());
        case ChartMode::year:
            return QStringLiteral("%1年").arg(yearTarget().year());
        case ChartMode::all:
            break;
    }
    return QStringLiteral("全部数据");
}

QString StatsPeriod::compareNavTitle() const {
    switch (chartMode) {
        case ChartMode::week:
            return weekTitle(dualWeekMonday(), dualWeekIndex, weekEnd(dualWeekMonth, dualWeekIndex));
        case ChartMode::month:
            return monthTitle(dualMonthTarget());
        case ChartMode::year:
            return QStringLiteral("%1年").arg(today().date().year() + dualPeriodOffset);
        case ChartMode::day:
        case ChartMode::all:
            break;
    }
    return QString();
}

void StatsPeriod::navigateWeek(int delta) {
    // Both results are taken from the old month and number before either field is overwritten.
    const Week next = steppedWeek(weekMonth, weekIndex, delta);
    weekMonth = next.month;
    weekIndex = next.index;
}

void StatsPeriod::navigateDualWeek(int delta) {
    const Week next = steppedWeek(dualWeekMonth, dualWeekIndex, delta);
    dualWeekMonth = next.month;
    dualWeekIndex = next.index;
}

void StatsPeriod::navigateBack() {
    step(-1);
}

void StatsPeriod::navigateForward() {
    step(+1);
}

// Moves the comparison by the same amount as the shown period, so the distance between them stays
// until the lower bound steps in.
void StatsPeriod::step(int delta) {
    const bool dual = curveMode == CurveMode::dual;
    switch (chartMode) {
        case ChartMode::day:
            dayTarget = dayTarget.addDays(delta);
            break;
        case ChartMode::week:
            navigateWeek(delta);
            if (dual) navigateDualWeek(delta);
            break;
        case ChartMode::month:
        case ChartMode::year:
            periodOffset += delta;
            if (dual) dualPeriodOffset += delta;
            break;
        case ChartMode::all:
            break;
    }
    // Runs after both have moved, and corrects the comparison alone; the shown period's limit is
    // canGoBack()'s task.
    if (dual) clampDualToMin();
}

void StatsPeriod::clampDualToMin() {
    const QDate min = minDate();
    const QDate now = today().date();
    switch (chartMode) {
        case ChartMode::week:
            // A week that starts before min but contains it is replaced by itself: with min
            // 2026-03-10, week 3 starts on the 9th and week 3 is set again. Earlier weeks are
            // lifted to it.
            if (dualWeekMonday() < min) {
                dualWeekMonth = firstOfMonth(min);
                dualWeekIndex = weekOfMonth(min);
            }
            break;
        case ChartMode::month:
            // With min in January and today in March of the same year the floor is -2, so a
            // compare offset of -3 becomes -2. An offset at or above the floor is kept.
            dualPeriodOffset =
                std::max(dualPeriodOffset, (min.year() - now.year()) * 12 + (min.month() - now.month()));
            break;
        case ChartMode::year:
            dualPeriodOffset = std::max(dualPeriodOffset, minOffset());
            break;
        case ChartMode::day:
        case ChartMode::all:
            break;
    }
}

// chartMode must already be the new one, since it selects the fields and the unit of the offset.
// If the shown period is itself the earliest, the clamp below brings the comparison back onto it.
void StatsPeriod::resetDualToPreviousPeriod() {
    switch (chartMode) {
        case ChartMode::week: {
            const Week before = previousWeek(weekMonth, weekIndex);
            dualWeekMonth = before.month;
            dualWeekIndex = before.index;
            break;
        }
        case ChartMode::month:
        case ChartMode::year:
            dualPeriodOffset = periodOffset - 1;
            break;
        case ChartMode::day:
        case ChartMode::all:
            break;
    }
    clampDualToMin();
}

// The bound only moves to an earlier date here. The result tells whether it changed; an invalid,
// equal or later date leaves it alone and gives false.
bool StatsPeriod::takeEarliestDate(QDate date) {
    if (!date.isValid() || (earliestDate && *earliestDate <= date)) return false;
    earliestDate = date;
    return true;
}

// Unlike takeEarliestDate, this also lets the bound move to a later date. An unset earliestDate
// differs from every date, so the first valid one is taken.
bool StatsPeriod::followEarliestDate(QDate date) {
    if (!date.isValid() || earliestDate == date) return false;
    earliestDate = date;
    return true;
}
