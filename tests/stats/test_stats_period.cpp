/*
 * Checks the calendar arithmetic of StatsPeriod and its week helpers against a clock fixed at 11
 * March 2026. Table tests set the fields directly and compare range, title and limits, while the
 * stepping tests call navigateBack and navigateForward and read the state afterwards. A new
 * StatsPeriod takes its day, month and week from the clock, so init installs the fake one before a
 * test body builds a period. Month and year positions are offsets from today, so an expected value
 * such as -86 for January 2019 holds for this date only.
 */
#include "base/seam.h"
#include "core/stats/stats_period.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The text must match yyyy-MM-dd with two-digit month and day; anything else gives an invalid
// QDate, not an error.
QDate statsPeriodD(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// Wednesday 11 March 2026, in week 3 of March (9–15).
const QDateTime kStatsPeriodNow(QDate(2026, 3, 11), QTime(10, 0));

}  // namespace

// Failure messages show the two days.
static char* toString(const DateRange& range) {
    // QTest::toString allocates the text and QCOMPARE frees it, so the result must not point to a
    // local buffer.
    return QTest::toString(fmtDate(range.first) + QStringLiteral(" ~ ") + fmtDate(range.last));
}

// The period model: weeks cut out of months, the shown and compare periods, stepping, the limits
// at the earliest record and today, and the titles. Every expected value is worked out by hand
// from a calendar.
class TestStatsPeriod : public QObject {
    Q_OBJECT

    FakeClock clock_{kStatsPeriodNow};
    // Declared after clock_, so it is destroyed first and does not outlive the clock it refers to.
    std::optional<ScopedOverride<Clock>> useClock_;

    // Builds a week-mode period. The callers pass the first day of the month and an index counted
    // from 1; the other fields keep their defaults, including an unset earliestDate and the single
    // curve.
    static StatsPeriod weekPeriod(QDate month, int index) {
        StatsPeriod p;
        p.chartMode = ChartMode::week;
        p.weekMonth = month;
        p.weekIndex = index;
        return p;
    }

private slots:
    void init() {
        // Set again for every test, because one of them moves the clock to December 2026.
        clock_.set(kStatsPeriodNow);
        useClock_.emplace(clock_);
    }
    void cleanup() { useClock_.reset(); }

    // Week 1 runs from the 1st to the first Sunday; the last week ends on the month's last day.
    void weeksOfMonths_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        // Holds "first-last" day numbers, with week 1 at list index 0.
        QTest::addColumn<QStringList>("weeks");
        // Begins on a Monday: a seven-day week 1.
        QTest::newRow("2021-02") << 2021 << 2 << QStringList{"1-7", "8-14", "15-21", "22-28"};
        // Begins on a Thursday, leap day in the last week.
        QTest::newRow("2024-02") << 2024 << 2 << QStringList{"1-4", "5-11", "12-18", "19-25", "26-29"};
        // Begins on a Sunday: a one-day week 1, six weeks.
        QTest::newRow("2026-03") << 2026 << 3 << QStringList{"1-1", "2-8", "9-15", "16-22", "23-29", "30-31"};
        // Begins on a Sunday like March, but 28 days fill only five weeks: 1 + 7 + 7 + 7 + 6. Its
        // last week stops on Saturday the 28th, and Sunday 1 March becomes week 1 of the next
        // month.
        QTest::newRow("2026-02") << 2026 << 2 << QStringList{"1-1", "2-8", "9-15", "16-22", "23-28"};
        // Begins on a Saturday.
        QTest::newRow("2023-04") << 2023 << 4 << QStringList{"1-2", "3-9", "10-16", "17-23", "24-30"};
        // Begins on a Sunday and ends on a Tuesday, so the sixth week is cut at the year's end.
        QTest::newRow("2024-12") << 2024 << 12
                                 << QStringList{"1-1", "2-8", "9-15", "16-22", "23-29", "30-31"};
    }
    void weeksOfMonths() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QStringList, weeks);
        // Checked first, since the loop below runs over the expected weeks and would not notice an
        // extra one.
        QCOMPARE(weekCountInMonth(year, month), weeks.size());
        for (int w = 1; w <= weeks.size(); ++w) {
            const QStringList days = weeks[w - 1].split(u'-');
            const QDate first(year, month, days[0].toInt());
            const QDate last(year, month, days[1].toInt());
            // Despite its name, the result is the first day of the week inside the month: for week
            // 1 of February 2024 that is Thursday the 1st.
            QCOMPARE(mondayOfWeek(year, month, w), first);
            QCOMPARE(weekEndOfMonth(year, month, w), last);
            // Maps the days back to their week, which catches a slip at the edges: in March 2026
            // the 15th must give 3 and the 16th must give 4.
            for (QDate day = first; day <= last; day = day.addDays(1)) QCOMPARE(weekOfMonth(day), w);
        }
    }

    // fmtDate pads month and day with zeros, unlike the week titles, which write 2026-3 and 3/9.
    void datesTravelWithTwoDigits() {
        QCOMPARE(fmtDate(QDate(2026, 3, 1)), QStringLiteral("2026-03-01"));
        QCOMPARE(fmtDate(QDate(2024, 12, 31)), QStringLiteral("2024-12-31"));
    }

    // The defaults come from the clock: 11 March falls in 9–15, which is week 3 of March.
    void startsOnTodaysWeek() {
        const StatsPeriod p;
        QCOMPARE(p.chartMode, ChartMode::week);
        QCOMPARE(p.curveMode, CurveMode::single);
        QCOMPARE(p.dayTarget, statsPeriodD("2026-03-11"));
        QCOMPARE(p.weekMonth, statsPeriodD("2026-03-01"));
        QCOMPARE(p.weekIndex, 3);
        QCOMPARE(p.periodOffset, 0);
        QCOMPARE(p.dualWeekMonth, statsPeriodD("2026-03-01"));
        // The compare week starts as week 1 of the same month, here the single day 1 March, and
        // not as the week before the shown one. resetDualToPreviousPeriod is the call that picks
        // that week.
        QCOMPARE(p.dualWeekIndex, 1);
        QCOMPARE(p.dualPeriodOffset, -1);
        // While this is unset the lower bound is 1 January 2019, on which the limits in the tables
        // below rely.
        QVERIFY(!p.earliestDate);
        QVERIFY(p.isCurrentPeriod());
        QCOMPARE(p.periodRange(), (DateRange{statsPeriodD("2026-03-09"), statsPeriodD("2026-03-15")}));
        QCOMPARE(p.navTitle(), QStringLiteral("2026-3 第3周 3/9~3/15"));
    }

    // The shown period, its title and its limits in every mode.
    void shownPeriods_data() {
        QTest::addColumn<ChartMode>("mode");
        // Counts months in month mode and years in year mode, from today's period at 0. The day
        // and all rows leave it at 0.
        QTest::addColumn<int>("offset");
        // Decides the result in day mode; the rows of the other modes simply pass today.
        QTest::addColumn<QDate>("dayTarget");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        const QDate today = statsPeriodD("2026-03-11");
        QTest::newRow("today") << ChartMode::day << 0 << today << today << today << "2026-03-11 周三" << true
                               << true << false;
        QTest::newRow("a sunday") << ChartMode::day << 0 << statsPeriodD("2026-03-01")
                                  << statsPeriodD("2026-03-01") << statsPeriodD("2026-03-01")
                                  << "2026-03-01 周日" << false << true << true;
        // Lies exactly on the default lower bound, so back is closed while forward stays open.
        QTest::newRow("first day of all")
            << ChartMode::day << 0 << statsPeriodD("2019-01-01") << statsPeriodD("2019-01-01")
            << statsPeriodD("2019-01-01") << "2019-01-01 周二" << false << false << true;
        // The current month runs to the 31st although today is the 11th; a period is not cut at
        // today, except in all mode.
        QTest::newRow("this month") << ChartMode::month << 0 << today << statsPeriodD("2026-03-01")
                                    << statsPeriodD("2026-03-31") << "2026年3月" << true << true << false;
        // 24 months back from March 2026 is March 2024, and one more is February 2024 with its 29
        // days.
        QTest::newRow("february of a leap year")
            << ChartMode::month << -25 << today << statsPeriodD("2024-02-01") << statsPeriodD("2024-02-29")
            << "2024年2月" << false << true << true;
        QTest::newRow("february") << ChartMode::month << -1 << today << statsPeriodD("2026-02-01")
                                  << statsPeriodD("2026-02-28") << "2026年2月" << false << true << true;
        // Three months back from March passes January, so the year has to drop to 2025.
        QTest::newRow("last december") << ChartMode::month << -3 << today << statsPeriodD("2025-12-01")
                                       << statsPeriodD("2025-12-31") << "2025年12月" << false << true << true;
        // Seven years and two months make 7 × 12 + 2 = 86, which reaches the month of the lower
        // bound and closes back.
        QTest::newRow("january 2019") << ChartMode::month << -86 << today << statsPeriodD("2019-01-01")
                                      << statsPeriodD("2019-01-31") << "2019年1月" << false << false << true;
        QTest::newRow("this year") << ChartMode::year << 0 << today << statsPeriodD("2026-01-01")
                                   << statsPeriodD("2026-12-31") << "2026年" << true << true << false;
        QTest::newRow("three years back") << ChartMode::year << -3 << today << statsPeriodD("2023-01-01")
                                          << statsPeriodD("2023-12-31") << "2023年" << false << true << true;
        // 2026 - 7 = 2019, the year of the lower bound.
        QTest::newRow("2019") << ChartMode::year << -7 << today << statsPeriodD("2019-01-01")
                              << statsPeriodD("2019-12-31") << "2019年" << false << false << true;
        // Runs from the lower bound to today. It counts as current, and with nothing to step to
        // both arrows are closed.
        QTest::newRow("all") << ChartMode::all << 0 << today << statsPeriodD("2019-01-01") << today
                             << "全部数据" << true << false << false;
    }
    void shownPeriods() {
        QFETCH(ChartMode, mode);
        QFETCH(int, offset);
        QFETCH(QDate, dayTarget);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        StatsPeriod p;
        p.chartMode = mode;
        // The fields are written directly, so the offset is not clamped or stepped on its way in.
        p.periodOffset = offset;
        p.dayTarget = dayTarget;
        QCOMPARE(p.periodRange(), (DateRange{first, last}));
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(p.navTitle(), "title");
        QTEST(p.isCurrentPeriod(), "current");
        QTEST(p.canGoBack(), "back");
        QTEST(p.canGoForward(), "forward");
    }

    // Forward stops at today's week: a past week may step on, today's and a later week may not.
    void weeksOpenForwardOnlyBeforeToday_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("forward");
        QTest::newRow("today's week") << statsPeriodD("2026-03-01") << 3 << true << false;
        QTest::newRow("the week before") << statsPeriodD("2026-03-01") << 2 << false << true;
        // Week 5 of February is 23–28, so an earlier month must count as past even though its
        // index 5 is greater than today's 3.
        QTest::newRow("last month's last week") << statsPeriodD("2026-02-01") << 5 << false << true;
        // 16–22 March begins after today: not current, yet forward is closed as well. Being open
        // forward is therefore not the opposite of being current.
        QTest::newRow("next week") << statsPeriodD("2026-03-01") << 4 << false << false;
        QTest::newRow("a week of next month") << statsPeriodD("2026-04-01") << 1 << false << false;
    }
    void weeksOpenForwardOnlyBeforeToday() {
        QFETCH(QDate, month);
        QFETCH(int, index);
        const StatsPeriod p = weekPeriod(month, index);
        QTEST(p.isCurrentPeriod(), "current");
        QTEST(p.canGoForward(), "forward");
    }

    // Stepping goes from one cut week to the next, not by seven days. Back from week 1 of March,
    // the lone Sunday the 1st, must find the last index of February, which is 5 for 23–28.
    void weekSteppingCrossesMonths() {
        StatsPeriod p = weekPeriod(statsPeriodD("2026-03-01"), 1);
        QCOMPARE(p.navTitle(), QStringLiteral("2026-3 第1周 3/1~3/1"));
        p.navigateBack();
        QCOMPARE(p.navTitle(), QStringLiteral("2026-2 第5周 2/23~2/28"));
        QCOMPARE(p.periodRange(), (DateRange{statsPeriodD("2026-02-23"), statsPeriodD("2026-02-28")}));
        // February has five weeks, so the step after week 5 starts March at week 1 and restores
        // the first title.
        p.navigateForward();
        QCOMPARE(p.navTitle(), QStringLiteral("2026-3 第1周 3/1~3/1"));

        // Across a year end: the last week of December 2025 (29–31) and week 1 of January 2026 (1–4).
        p = weekPeriod(statsPeriodD("2026-01-01"), 1);
        QCOMPARE(p.navTitle(), QStringLiteral("2026-1 第1周 1/1~1/4"));
        p.navigateBack();
        // Both fields have to change: the month goes back over the year end, and the index becomes
        // the week count of December 2025.
        QCOMPARE(p.weekMonth, statsPeriodD("2025-12-01"));
        QCOMPARE(p.weekIndex, 5);
        QCOMPARE(p.navTitle(), QStringLiteral("2025-12 第5周 12/29~12/31"));
        // The first step returns to week 1 of January and the second moves on inside the month to
        // 5–11.
        p.navigateForward();
        p.navigateForward();
        QCOMPARE(p.navTitle(), QStringLiteral("2026-1 第2周 1/5~1/11"));
        QCOMPARE(p.periodRange(), (DateRange{statsPeriodD("2026-01-05"), statsPeriodD("2026-01-11")}));
    }

    void monthSteppingCrossesYears() {
        StatsPeriod p;
        p.chartMode = ChartMode::month;
        // The offsets run -3, then -2 for January 2026, then -4 after two steps back, which is
        // November 2025.
        p.periodOffset = -3;
        QCOMPARE(p.navTitle(), QStringLiteral("2025年12月"));
        p.navigateForward();
        QCOMPARE(p.navTitle(), QStringLiteral("2026年1月"));
        p.navigateBack();
        p.navigateBack();
        QCOMPARE(p.navTitle(), QStringLiteral("2025年11月"));
    }

    void dayStepping() {
        StatsPeriod p;
        p.chartMode = ChartMode::day;
        // The day after a leap day: back must land on 29 February, and two steps forward cross it
        // again to 2 March.
        p.dayTarget = statsPeriodD("2024-03-01");
        p.navigateBack();
        QCOMPARE(p.dayTarget, statsPeriodD("2024-02-29"));
        p.navigateForward();
        p.navigateForward();
        QCOMPARE(p.dayTarget, statsPeriodD("2024-03-02"));
    }

    // One offset for month and year mode: three months back becomes three years back.
    void offsetIsSharedByMonthAndYear() {
        StatsPeriod p;
        p.chartMode = ChartMode::month;
        p.navigateBack();
        p.navigateBack();
        p.navigateBack();
        QCOMPARE(p.navTitle(), QStringLiteral("2025年12月"));
        // Only the mode changes. The offset is still -3, so it now means 2026 - 3 = 2023 in place
        // of December 2025.
        p.chartMode = ChartMode::year;
        QCOMPARE(p.navTitle(), QStringLiteral("2023年"));
        QCOMPARE(p.periodRange(), (DateRange{statsPeriodD("2023-01-01"), statsPeriodD("2023-12-31")}));
    }

    // The earliest record date 2023-05-03 bounds every mode at the period that holds it.
    void earliestRecordBoundsStepping() {
        StatsPeriod p;
        p.earliestDate = statsPeriodD("2023-05-03");

        p.chartMode = ChartMode::day;
        // One day after the bound, so exactly one step back is open.
        p.dayTarget = statsPeriodD("2023-05-04");
        QVERIFY(p.canGoBack());
        p.navigateBack();
        QVERIFY(!p.canGoBack());

        // Week 1 of May 2023 (1–7) holds the date; the week before (April 24–30) ends before it.
        p = weekPeriod(statsPeriodD("2023-05-01"), 2);
        // The assignment above replaced the whole object, so the bound has to be set again.
        p.earliestDate = statsPeriodD("2023-05-03");
        QVERIFY(p.canGoBack());
        p.navigateBack();
        QCOMPARE(p.navTitle(), QStringLiteral("2023-5 第1周 5/1~5/7"));
        // The limit is the period that holds the date, not the date itself: week 1 begins on 1
        // May, before the bound, and may still be shown.
        QVERIFY(!p.canGoBack());

        p.chartMode = ChartMode::month;
        // 33 months are two years and nine months, counted back from March 2026.
        p.periodOffset = -33;  // June 2023
        QCOMPARE(p.navTitle(), QStringLiteral("2023年6月"));
        QVERIFY(p.canGoBack());
        p.navigateBack();
        QCOMPARE(p.navTitle(), QStringLiteral("2023年5月"));
        QVERIFY(!p.canGoBack());

        p.chartMode = ChartMode::year;
        // 2024, one year above the bound; the next step reaches 2023 and closes back.
        p.periodOffset = -2;
        QVERIFY(p.canGoBack());
        p.navigateBack();
        QCOMPARE(p.navTitle(), QStringLiteral("2023年"));
        QVERIFY(!p.canGoBack());

        p.chartMode = ChartMode::all;
        // Here the range begins on the record's own day and ends today, where the other modes show
        // whole periods.
        QCOMPARE(p.periodRange(), (DateRange{statsPeriodD("2023-05-03"), statsPeriodD("2026-03-11")}));
        // Asked while the mode is all, the lowest offset is counted in years: 2023 - 2026 = -3.
        QCOMPARE(p.minOffset(), -3);
    }

    // The return value tells whether the bound moved. The first date is taken although it is later
    // than the 2019 default, because no record date was set; after that only an earlier one is
    // accepted.
    void earliestDateOnlyMovesEarlier() {
        StatsPeriod p;
        QCOMPARE(p.minDate(), statsPeriodD("2019-01-01"));
        QVERIFY(p.takeEarliestDate(statsPeriodD("2023-05-03")));
        QVERIFY(!p.takeEarliestDate(statsPeriodD("2024-01-01")));
        // An equal date is no change, so it returns false.
        QVERIFY(!p.takeEarliestDate(statsPeriodD("2023-05-03")));
        QCOMPARE(p.minDate(), statsPeriodD("2023-05-03"));
        // A record date may also lie below the 2019 default, which is only a fallback and not a
        // floor.
        QVERIFY(p.takeEarliestDate(statsPeriodD("2018-07-01")));
        QCOMPARE(p.minDate(), statsPeriodD("2018-07-01"));
    }

    void compareRangesAndTitles_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<QDate>("dualMonth");
        QTest::addColumn<int>("dualIndex");
        QTest::addColumn<int>("dualOffset");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("title");
        // Week mode reads the month and index, so the offset of -1 has no effect on the result:
        // 26–29 February 2024.
        QTest::newRow("week") << ChartMode::week << statsPeriodD("2024-02-01") << 5 << -1
                              << statsPeriodD("2024-02-26") << statsPeriodD("2024-02-29")
                              << "2024-2 第5周 2/26~2/29";
        // Passes an invalid date to leave the compare month at its default. 13 months back from
        // March 2026 is February 2025.
        QTest::newRow("month") << ChartMode::month << QDate() << 1 << -13 << statsPeriodD("2025-02-01")
                               << statsPeriodD("2025-02-28") << "2025年2月";
        QTest::newRow("year") << ChartMode::year << QDate() << 1 << -2 << statsPeriodD("2024-01-01")
                              << statsPeriodD("2024-12-31") << "2024年";
    }
    void compareRangesAndTitles() {
        QFETCH(ChartMode, mode);
        QFETCH(QDate, dualMonth);
        QFETCH(int, dualIndex);
        QFETCH(int, dualOffset);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        StatsPeriod p;
        p.chartMode = mode;
        // Guards the default month against the invalid dates in the month and year rows.
        if (dualMonth.isValid()) p.dualWeekMonth = dualMonth;
        p.dualWeekIndex = dualIndex;
        p.dualPeriodOffset = dualOffset;
        // The expected value is wrapped in an optional too, so an empty result fails the
        // comparison and is never dereferenced.
        QCOMPARE(p.getCompareDateRange(), std::optional<DateRange>(DateRange{first, last}));
        QTEST(p.compareNavTitle(), "title");
    }

    // Day and all mode have no compare period, so callers get an empty optional and an empty title
    // and must check before using the range.
    void noCompareInDayOrAll() {
        for (const ChartMode mode : {ChartMode::day, ChartMode::all}) {
            StatsPeriod p;
            p.chartMode = mode;
            QVERIFY(!p.getCompareDateRange());
            QCOMPARE(p.compareNavTitle(), QString());
        }
    }

    // Today in December 2026 and the lower bound January 2019: 95 months back at most.
    void compareMonthIsClampedToTheEarliestMonth() {
        // Moved before the period is built. From December 2026 the lower bound is 7 × 12 + 11 = 95
        // months back, where the usual March clock would give 86.
        clock_.set(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        StatsPeriod p;
        p.chartMode = ChartMode::month;
        p.dualPeriodOffset = -100;
        p.clampDualToMin();
        QCOMPARE(p.dualPeriodOffset, -95);
        QCOMPARE(p.compareNavTitle(), QStringLiteral("2019年1月"));
        // Exactly on the bound: the clamp must leave it as it is.
        p.dualPeriodOffset = -95;
        p.clampDualToMin();
        QCOMPARE(p.dualPeriodOffset, -95);
        // No upper bound: a compare period ahead of today stays.
        p.dualPeriodOffset = 2;
        p.clampDualToMin();
        QCOMPARE(p.dualPeriodOffset, 2);
    }

    void compareYearAndWeekAreClampedToTheEarliestRecord() {
        StatsPeriod p;
        p.earliestDate = statsPeriodD("2023-05-03");
        p.chartMode = ChartMode::year;
        // 2026 - 5 = 2021 lies before the record's year, so the clamp raises the offset to -3,
        // which is 2023.
        p.dualPeriodOffset = -5;
        p.clampDualToMin();
        QCOMPARE(p.dualPeriodOffset, -3);

        // The compare week of 3–9 April begins before the earliest date: the week holding it.
        p.chartMode = ChartMode::week;
        p.dualWeekMonth = statsPeriodD("2023-04-01");
        p.dualWeekIndex = 2;
        // In week mode the clamp rewrites month and index together; changing one alone would name
        // a different week. The chosen week 1–7 May holds the 3rd, so it may still begin before
        // the bound.
        p.clampDualToMin();
        QCOMPARE(p.dualWeekMonth, statsPeriodD("2023-05-01"));
        QCOMPARE(p.dualWeekIndex, 1);
        QCOMPARE(p.compareNavTitle(), QStringLiteral("2023-5 第1周 5/1~5/7"));
    }

    // In dual mode a step moves the compare period too, then clamps it.
    void dualStepsMoveBothPeriods() {
        // The shown week starts at 1 March and the compare week right before it at 23–28 February.
        // One step moves both, so they become weeks 5 and 4 of February.
        StatsPeriod p = weekPeriod(statsPeriodD("2026-03-01"), 1);
        p.curveMode = CurveMode::dual;
        p.dualWeekMonth = statsPeriodD("2026-02-01");
        p.dualWeekIndex = 5;
        p.navigateBack();
        QCOMPARE(p.navTitle(), QStringLiteral("2026-2 第5周 2/23~2/28"));
        QCOMPARE(p.compareNavTitle(), QStringLiteral("2026-2 第4周 2/16~2/22"));

        p.chartMode = ChartMode::month;
        p.periodOffset = -1;
        p.dualPeriodOffset = -86;  // January 2019
        // The shown offset goes from -1 to -2. The compare offset would become -87, before January
        // 2019, and is raised to -86, so the distance between the two shrinks from 85 months to
        // 84.
        p.navigateBack();
        QCOMPARE(p.periodOffset, -2);
        QCOMPARE(p.dualPeriodOffset, -86);  // raised back to January 2019
        // The lost month is not given back: both offsets rise by one, to -1 and -85.
        p.navigateForward();
        QCOMPARE(p.dualPeriodOffset, -85);

        // The single curve leaves the compare period alone.
        p.curveMode = CurveMode::single;
        // The shown month moves on to offset 0 while the compare offset keeps its -85.
        p.navigateForward();
        QCOMPARE(p.dualPeriodOffset, -85);
    }

    // The compare period is derived from the shown one and not from its own old value. It works
    // with the single curve too, which is the default here.
    void resetDualTakesThePeriodBefore() {
        StatsPeriod p = weekPeriod(statsPeriodD("2026-03-01"), 1);
        p.resetDualToPreviousPeriod();
        // The week before 1 March belongs to another month, so the month changes along with the
        // index.
        QCOMPARE(p.dualWeekMonth, statsPeriodD("2026-02-01"));
        QCOMPARE(p.dualWeekIndex, 5);

        p = weekPeriod(statsPeriodD("2026-03-01"), 3);
        p.resetDualToPreviousPeriod();
        QCOMPARE(p.dualWeekMonth, statsPeriodD("2026-03-01"));
        QCOMPARE(p.dualWeekIndex, 2);

        p.chartMode = ChartMode::month;
        // One month before the shown offset: -4 gives -5.
        p.periodOffset = -4;
        p.resetDualToPreviousPeriod();
        QCOMPARE(p.dualPeriodOffset, -5);

        // Clamped: the year before 2019 is not offered.
        p.chartMode = ChartMode::year;
        // 2019 is shown, and the year before would be -8. The clamp raises it to -7, so the
        // compare year ends up equal to the shown one.
        p.periodOffset = -7;
        p.resetDualToPreviousPeriod();
        QCOMPARE(p.dualPeriodOffset, -7);
    }
};

MOSS_TEST(TestStatsPeriod, unit)
#include "test_stats_period.moc"
