#pragma once

// Statistics of the home screen: the period model (five modes, weeks cut out of months, one offset
// shared by month and year mode, the lower bound at the earliest record, the compare period), the
// arithmetic that turns the service's day sums and the records into chart series and category
// totals, and HomeStats, which fetches and holds the figures the statistics tab draws. No widgets.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

// The kind of the shown period, in index order.
enum class ChartMode { day, week, month, year, all };
// A single curve, or a second curve of a compare period.
enum class CurveMode { single, dual };
// How the statistics tab shows a period; `data` (a table of the day's records) only in day mode.
enum class ChartType { data, line, bar, pie };

// A first and a last day, both included.
struct DateRange {
    QDate first;
    QDate last;
    bool operator==(const DateRange&) const = default;
};

// ---- weeks of a month ----
// Weeks never cross a month's border: week 1 runs from the 1st to the first Sunday (one to seven
// days), every later week from Monday to Sunday, and the last ends on the month's last day.

// The month's last day.
QDate lastOfMonth(int year, int month);
// The week of the date within its month, from 1.
int weekOfMonth(QDate date);
// The first day of that week of that month.
QDate mondayOfWeek(int year, int month, int week);
// The last day of that week of that month (never past the month's last day).
QDate weekEndOfMonth(int year, int month, int week);
// How many weeks the month has (4 to 6).
int weekCountInMonth(int year, int month);
// "yyyy-MM-dd", the form in which dates travel.
QString fmtDate(QDate date);

// The period the statistics tab shows, and its compare period: the fields and the rules of
// stepping, clamping and naming them. A value; today is the local date of Clock, read on every use.
//
// Nothing here reloads anything: HomeStats runs these state changes and then reloads.
class StatsPeriod {
public:
    // Week mode, the single curve, today's day and week, offset 0, the compare period one month
    // (or year) back and in week 1 of this month, no earliest record date.
    StatsPeriod();

    ChartMode chartMode = ChartMode::week;
    CurveMode curveMode = CurveMode::single;
    // The day of day mode.
    QDate dayTarget;
    // The 1st of the month whose week `weekIndex` week mode shows.
    QDate weekMonth;
    int weekIndex = 1;
    // ONE offset for month and year mode: months from this month in month mode, years from this
    // year in year mode; 0 is the current period, negative lies in the past. A change of mode keeps
    // it, so three months back becomes three years back.
    int periodOffset = 0;
    // The compare week (the 1st of its month and its number) and the compare offset of month and
    // year mode, counted like periodOffset.
    QDate dualWeekMonth;
    int dualWeekIndex = 1;
    int dualPeriodOffset = -1;
    // The user's earliest record date, once known.
    std::optional<QDate> earliestDate;

    bool operator==(const StatsPeriod&) const = default;

    // ---- derived values ----

    // The current local date and time.
    static QDateTime today();
    // earliestDate, or 1 January 2019 while it is unknown.
    QDate minDate() const;
    // The year of minDate minus the current year (0 or negative).
    int minOffset() const;
    // The 1st of the month periodOffset months from this month.
    QDate monthTarget() const;
    // 1 January of the current year plus periodOffset.
    QDate yearTarget() const;
    // The first day of the shown week.
    QDate weekMonday() const;
    // The 1st of the month dualPeriodOffset months from this month.
    QDate dualMonthTarget() const;
    // The first day of the compare week.
    QDate dualWeekMonday() const;
    // The first and last day of the shown period: one day; the week; the month; 1 January to
    // 31 December; minDate to today.
    DateRange periodRange() const;
    // The compare period: the compare week, month or year; none in day and all mode.
    std::optional<DateRange> getCompareDateRange() const;

    // The shown period is today, this week, this month or this year (always in all mode).
    bool isCurrentPeriod() const;
    // Whether the back arrow is active: stepping back stops at the period that holds minDate.
    bool canGoBack() const;
    // Whether the forward arrow is active: the shown day or week ended before today, the offset
    // is negative; never in all mode.
    bool canGoForward() const;

    // "2026-03-01 周日", "2026-3 第1周 3/1~3/1", "2026年3月", "2026年", "全部数据".
    QString navTitle() const;
    // The compare period's title in the same patterns (week, month, year); "" in day and all mode.
    QString compareNavTitle() const;

    // ---- state changes ----

    // One week on (+1) or back (-1), across month borders.
    void navigateWeek(int delta);
    void navigateDualWeek(int delta);
    // One period back or forward in the shown mode, moving the compare period with it while the
    // dual curve is on and then clamping it. Checks neither canGoBack nor canGoForward.
    void navigateBack();
    void navigateForward();
    // Pulls a compare period that begins before the period holding minDate up to that period.
    void clampDualToMin();
    // Makes the compare period the one just before the shown one (week, month or year mode), then
    // clamps it; nothing in day and all mode.
    void resetDualToPreviousPeriod();
    // Takes a loaded earliest record date: the first one, and later only an earlier one. True when
    // it changed.
    bool takeEarliestDate(QDate date);
    // Takes the earliest record date read again after records or ledgers changed: any other valid
    // date replaces the known one (the earliest record may have been deleted). True when it changed.
    bool followEarliestDate(QDate date);

private:
    void step(int delta);
};
