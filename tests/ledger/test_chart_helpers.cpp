/*
 * Feeds tables of inputs to the chart label, date and legend functions and compares the results
 * exactly. Each test is a pair: the _data method fills named columns, and the method of the same
 * name runs once for each row and fetches them by name. A missing result is written as 0 for a
 * month or year, as an empty optional for a date and as an empty text for a weekday. Only the
 * weekday test depends on the current time, so it puts a fake clock in place for each row.
 */
#include "base/seam.h"
#include "core/stats/chart_axis_labels.h"
#include "core/stats/chart_legend.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>
#include <limits>

using IntList = QList<int>;
using ChartHelpersOptDate = std::optional<AcctChartDate>;
// Lets a test table carry the type in a column and QFETCH read it back. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ChartHelpersOptDate)

namespace {

// Takes the day before the month, the reverse of how the labels write them: "3月5日" is date(5, 3).
// Leaving the year out means that the label names none, which is not equal to any given year.
ChartHelpersOptDate date(int day, int month, std::optional<int> year = std::nullopt) {
    return AcctChartDate{day, month, year};
}

}  // namespace

// The chart helpers shared by the statistics charts and the AI chart view: label steps and
// indexes, dates read from labels and titles, weekday names, legend texts.
class TestChartHelpers : public QObject {
    Q_OBJECT

private slots:
    void labelStep_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("step");
        // The first entry is spelled std::pair so that the element type of the list can be
        // deduced; bare braces alone would give none. The step does not grow steadily: up to 7
        // points it is 1, from 8 to 31 it is 4, and above that the rows fit n / 12 rounded up, so
        // 32 gives 3, 37 gives 4 and 365 gives 31.
        for (const auto& [n, step] : {std::pair{0, 1},
                                      {1, 1},
                                      {7, 1},
                                      {8, 4},
                                      {31, 4},
                                      {32, 3},
                                      {36, 3},
                                      {37, 4},
                                      {60, 5},
                                      {365, 31}})
            QTest::addRow("%d points", n) << n << step;
    }
    void labelStep() {
        QFETCH(int, n);
        QFETCH(int, step);
        QCOMPARE(chartAxisLabelStep(n), step);
    }

    void labelIndices_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("step");
        QTest::addColumn<IntList>("indices");
        // No points, or a negative count, gives an empty list and not a lone index 0.
        QTest::newRow("none") << 0 << 4 << IntList{};
        QTest::newRow("negative count") << -3 << 4 << IntList{};
        QTest::newRow("one point") << 1 << 4 << IntList{0};
        QTest::newRow("every point of a week") << 7 << 1 << IntList{0, 1, 2, 3, 4, 5, 6};
        // The indexes run 0, 4, 8, and 8 is already the last of nine points, so it is listed once.
        QTest::newRow("last falls on the step") << 9 << 4 << IntList{0, 4, 8};
        // The last point is always labelled in these rows. Here the steps reach 8 and the last
        // index is 9, so 8 gives way to it.
        QTest::newRow("crowded label before the last dropped") << 10 << 4 << IntList{0, 4, 9};
        // The same rule two points apart: 28 is dropped because 30 follows it closely, which
        // leaves a wider gap after 24.
        QTest::newRow("a month of 31 days") << 31 << 4 << IntList{0, 4, 8, 12, 16, 20, 24, 30};
        // Index 0 stays even when the last point is nearer than one step, here and with two points
        // and a step of 3.
        QTest::newRow("step wider than the points") << 5 << 10 << IntList{0, 4};
        // A step of 0 would never advance through the points, so it is taken as 1, as is a
        // negative one.
        QTest::newRow("step 0 counts as 1") << 3 << 0 << IntList{0, 1, 2};
        QTest::newRow("negative step counts as 1") << 3 << -2 << IntList{0, 1, 2};
        QTest::newRow("two points, step 3") << 2 << 3 << IntList{0, 1};
        QTest::newRow("twelve months, step 3") << 12 << 3 << IntList{0, 3, 6, 11};
    }
    void labelIndices() {
        QFETCH(int, n);
        QFETCH(int, step);
        QFETCH(IntList, indices);
        QCOMPARE(chartLabelIndices(n, step), indices);
    }

    void monthAndYearOfTitle_data() {
        QTest::addColumn<QString>("title");
        // 0 can stand for "none" because no real month or year in the table is 0.
        QTest::addColumn<int>("month");  // 0: none
        QTest::addColumn<int>("year");   // 0: none
        QTest::newRow("month word") << "2026年3月支出" << 3 << 2026;
        QTest::newRow("space before 月") << "12 月收入" << 12 << 0;
        QTest::newRow("year-month") << "2025-11 支出趋势" << 11 << 2025;
        // Month and year are found separately: the month comes from "3月" while the year still
        // comes from "2025-11".
        QTest::newRow("month word wins over year-month") << "2025-11 对比 3月" << 3 << 2025;
        QTest::newRow("nothing") << "本周支出" << 0 << 0;
        QTest::newRow("full-width digits are not numbers") << "３月" << 0 << 0;
        QTest::newRow("first year wins") << "2024 vs 2025" << 0 << 2024;
    }
    void monthAndYearOfTitle() {
        QFETCH(QString, title);
        QFETCH(int, month);
        QFETCH(int, year);
        // The missing value is turned into the 0 of the table.
        QCOMPARE(acctChartMonthOf(title).value_or(0), month);
        QCOMPARE(acctChartYearOf(title).value_or(0), year);
    }

    void dateOfLabel_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<ChartHelpersOptDate>("expected");
        QTest::newRow("iso without zeros") << "2026-3-5" << date(5, 3, 2026);
        // A date with dashes is found anywhere in the text, unlike one with a slash, which must be
        // the whole label apart from spaces around it.
        QTest::newRow("iso inside text") << "支出 2026-03-05 合计" << date(5, 3, 2026);
        QTest::newRow("chinese") << "3月5日" << date(5, 3);
        QTest::newRow("chinese with spaces") << "3 月 5 日" << date(5, 3);
        QTest::newRow("slash") << "3/5" << date(5, 3);
        QTest::newRow("slash, padded") << "  3/5 " << date(5, 3);
        // The numbers are not checked against the calendar. The weekday rows further down build on
        // this with a day 0 and a month 13.
        QTest::newRow("numbers as written") << "2026-13-45" << date(45, 13, 2026);
        // Three numbers with slashes are no date at all; the function does not fall back to
        // reading "3/5" out of them.
        QTest::newRow("slashes with a year") << "2026/3/5" << ChartHelpersOptDate{};
        QTest::newRow("slash inside text") << "x 3/5" << ChartHelpersOptDate{};
        QTest::newRow("month label") << "3月" << ChartHelpersOptDate{};
        QTest::newRow("empty") << "" << ChartHelpersOptDate{};
    }
    void dateOfLabel() {
        QFETCH(QString, label);
        QFETCH(ChartHelpersOptDate, expected);
        QCOMPARE(acctChartDateOf(label), expected);
    }

    void axisCategoryLabels_data() {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        const QStringList march{"2026-03-01", "2026-03-02", "2026-03-31"};
        // Labels are shortened to the day only if the title names a month and every label is a
        // date in that month.
        QTest::newRow("all in the titled month")
            << march << "2026年3月每日支出" << QStringList{"1日", "2日", "31日"};
        QTest::newRow("month from year-month title")
            << march << "2026-03 支出" << QStringList{"1日", "2日", "31日"};
        // The two notations may be mixed, and labels without a year are matched by month alone.
        QTest::newRow("chinese and slash labels")
            << QStringList{"3月5日", "3/6"} << "3月" << QStringList{"5日", "6日"};
        // One label outside the month leaves the whole axis as it was, so shortened and full
        // labels never stand side by side in these rows.
        QTest::newRow("one label in another month")
            << QStringList{"2026-03-31", "2026-04-01"} << "3月" << QStringList{"2026-03-31", "2026-04-01"};
        QTest::newRow("one label not a date")
            << QStringList{"2026-03-01", "合计"} << "3月" << QStringList{"2026-03-01", "合计"};
        QTest::newRow("title names no month") << march << "每日支出" << march;
        QTest::newRow("no labels") << QStringList{} << "3月" << QStringList{};
    }
    void axisCategoryLabels() {
        QFETCH(QStringList, labels);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QCOMPARE(acctChartAxisCategoryLabels(labels, title), shown);
    }

    void weekday_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("weekday");
        // Two readings of "now": from June the dates need no guess about the year, while early
        // January is where a label without a year may belong to last December.
        const QDateTime june(QDate(2026, 6, 10), QTime(12, 0));
        const QDateTime january(QDate(2026, 1, 3), QTime(10, 0));
        // 2026-03-05 is a Thursday; 2025-12-30 a Tuesday, 2026-12-30 a Wednesday.
        QTest::newRow("year in the label") << june << "2026-03-05"
                                           << ""
                                           << "周四";
        // The title's year is used when the label has none: 5 March 2025 is a Wednesday, where the
        // current year would give Thursday.
        QTest::newRow("year from the title") << june << "3/5"
                                             << "2025年支出"
                                             << "周三";
        QTest::newRow("current year") << june << "3月5日"
                                      << ""
                                      << "周四";
        // Read in the current year, 12/30 would lie almost a year ahead, so it is taken as the
        // December just past.
        QTest::newRow("late december read in january is last year") << january << "12/30"
                                                                    << ""
                                                                    << "周二";
        // The move to last year applies only to a year that was assumed, never to one written in
        // the title or, as in the next row, in the label.
        QTest::newRow("titled year is kept however far ahead") << january << "12/30"
                                                               << "2026"
                                                               << "周三";
        QTest::newRow("labelled year is kept however far ahead") << january << "2026-12-30"
                                                                 << ""
                                                                 << "周三";
        // 45 whole days ahead is still this year (2026-02-18, a Wednesday); 46 is last year
        // (2025-02-19, a Wednesday; 2026-02-19 is a Thursday).
        QTest::newRow("45 whole days ahead") << january << "2/18"
                                             << ""
                                             << "周三";
        QTest::newRow("46 whole days ahead") << january << "2/19"
                                             << ""
                                             << "周三";
        // Numbers outside the calendar roll over: day 0 of March is 28 February 2026, a Saturday,
        // and month 13 in the next but one row's neighbour is January 2027.
        QTest::newRow("day 0 is the month's eve") << june << "2026-03-0"
                                                  << ""
                                                  << "周六";
        QTest::newRow("month 13 is next january") << june << "2026-13-1"
                                                  << ""
                                                  << "周五";
        QTest::newRow("sunday") << june << "2026-03-08"
                                << ""
                                << "周日";
        QTest::newRow("no date") << june << "合计"
                                 << ""
                                 << "";
    }
    void weekday() {
        QFETCH(QDateTime, now);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QString, weekday);
        // The override is declared after the clock, so it ends first and the clock outlives its
        // use.
        FakeClock clock(now);
        ScopedOverride<Clock> useClock(clock);
        QCOMPARE(acctChartCategoryWeekday(label, title), weekday);
    }

    void legendAmount_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("half") << 12.5 << "12.50";
        QTest::newRow("pi") << 3.14159 << "3.14";
        // As a double, 2.675 lies slightly below its written value, so rounding the binary number
        // to two places would give 2.67; the expected text follows the decimal value.
        QTest::newRow("rounds half away from zero") << 2.675 << "2.68";
        QTest::newRow("zero") << 0.0 << "0";
        // The sign of a negative zero must not reach the legend.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("large whole") << 1234567.0 << "1234567";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0";
    }
    void legendAmount() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(chartLegendAmountText(amount), text);
    }

    void legendPercent_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("a third") << 1.0 << 3.0 << "(33.3%)";
        QTest::newRow("a quarter") << 25.0 << 100.0 << "(25.0%)";
        QTest::newRow("all") << 7.5 << 7.5 << "(100.0%)";
        // 1 of 400 is exactly 0.25%, and half away from zero makes it 0.3, where rounding half to
        // even would give 0.2.
        QTest::newRow("rounds half away from zero") << 1.0 << 400.0 << "(0.3%)";
        // A total of zero or less gives 0.0% and is not divided by.
        QTest::newRow("zero total") << 5.0 << 0.0 << "(0.0%)";
        QTest::newRow("negative total") << 5.0 << -1.0 << "(0.0%)";
        QTest::newRow("value not a number") << std::numeric_limits<double>::quiet_NaN() << 3.0 << "(0.0%)";
    }
    void legendPercent() {
        QFETCH(double, value);
        QFETCH(double, total);
        QFETCH(QString, text);
        QCOMPARE(chartLegendPercentText(value, total), text);
    }
};

// Registered with the plain macro, as nothing here creates a widget.
MOSS_TEST(TestChartHelpers, unit)
#include "test_chart_helpers.moc"
