/*
 * Checks the pure calculations behind the statistics line charts with fixed inputs and expected
 * results, without any window. Most tests come as a pair: a slot ending in _data fills a table of
 * named rows, and Qt Test runs the slot of the same name once per row, reading the columns by name
 * with QFETCH. The numbers build on each other: rounding to a nice number gives the interval, the
 * interval gives the scale, and the scale gives the labels and their texts. A change to the
 * rounding rule therefore shows up in several tables at once. No state is shared between the
 * tests, so they may run in any order.
 */
#include "core/stats/line_chart_math.h"
#include "support/test_registry.h"

#include <QTest>
#include <limits>

using DoubleList = QList<double>;
using OptDoubleList = std::optional<QList<double>>;
using IntList = QList<int>;
using SpotList = QList<LineChartSpot>;
// Test columns travel through QVariant, so their types have to be known to Qt's meta-type system.
// The macro must stand at global scope, before the first addColumn that uses the type.
Q_DECLARE_METATYPE(OptDoubleList)
Q_DECLARE_METATYPE(LineChartScale)
Q_DECLARE_METATYPE(LineChartMode)
Q_DECLARE_METATYPE(LineChartPeriod)
Q_DECLARE_METATYPE(SpotList)

namespace {

// Both ends are included: ("12/%1", 7, 13) gives the seven labels 12/7 to 12/13. Numbers are not
// padded with zeros, and a `from` above `to` gives an empty list.
QStringList labelsOf(const QString& pattern, int from, int to) {
    QStringList labels;
    for (int i = from; i <= to; ++i) labels.append(pattern.arg(i));
    return labels;
}

// The braces fill LineChartPeriod by position, so the order of the values here has to follow that
// type. Dates left out are null, which suits the rows whose tooltip has no weekday.
LineChartPeriod period(LineChartMode mode, QStringList labels, int displayCount, QDate first = {},
                       QDate compareFirst = {}, QStringList compareLabels = {}) {
    return {mode, std::move(labels), displayCount, first, compareFirst, std::move(compareLabels)};
}

}  // namespace

// The value scale, axis texts, labelled positions and tooltip lines of the statistics line charts;
// the expected values are worked out by hand in the comments.
class TestLineChartMath : public QObject {
    Q_OBJECT

private slots:
    // In the row names m is the power of ten at or below x and f is x / m. The rows fit these
    // bands: f up to 1.5 gives 1, up to 3.5 gives 2, up to 7.5 gives 5, above that 10, each times
    // m. The edges 1.5 and 7.5 belong to the lower band: 7500 gives 5000 but 7501 gives 10000.
    // Results below 10, and input that is zero, negative or infinite, end at 10.
    void roundToNice_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("nice");
        QTest::newRow("37.5: m 10, f 3.75") << 37.5 << 50.0;
        QTest::newRow("12: m 10, f 1.2") << 12.0 << 10.0;
        QTest::newRow("250: m 100, f 2.5") << 250.0 << 200.0;
        QTest::newRow("0.4 is raised to 10") << 0.4 << 10.0;
        QTest::newRow("zero") << 0.0 << 10.0;
        QTest::newRow("negative") << -5.0 << 10.0;
        QTest::newRow("f exactly 1.5") << 150.0 << 100.0;
        QTest::newRow("f just over 3.5") << 351.0 << 500.0;
        QTest::newRow("f exactly 7.5") << 7500.0 << 5000.0;
        QTest::newRow("f just over 7.5") << 7501.0 << 10000.0;
        QTest::newRow("99: m 10, f 9.9") << 99.0 << 100.0;
        QTest::newRow("9.99: m 1") << 9.99 << 10.0;
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << 10.0;
    }
    void roundToNice() {
        QFETCH(double, x);
        QFETCH(double, nice);
        // The leading :: is needed because this slot has the same name as the function under test;
        // without it the member would be found first. The same holds for the other slots that call
        // with ::.
        QCOMPARE(::roundToNice(x), nice);
    }

    // r in the row names is a quarter of the range, which is then rounded to a nice number. From
    // -210 to 14000 that is 14210 / 4 = 3552.5, so f is 3.5525 and the interval 5000. For -1 to
    // 10, r is 2.75 and would round to 2, but 10 is the least interval. A range that is empty or
    // inverted gives 10 as well.
    void calcInterval_data() {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::newRow("empty range") << 0.0 << 0.0 << 10.0;
        QTest::newRow("inverted range") << 5.0 << 3.0 << 10.0;
        QTest::newRow("0 to 37: r 9.25") << 0.0 << 37.0 << 10.0;
        QTest::newRow("0 to 1000: r 250") << 0.0 << 1000.0 << 200.0;
        QTest::newRow("-1 to 10: r 2.75, never below 10") << -1.0 << 10.0 << 10.0;
        QTest::newRow("-210 to 14000: r 3552.5") << -210.0 << 14000.0 << 5000.0;
    }
    void calcInterval() {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        QCOMPARE(::calcInterval(min, max), step);
    }

    // From 1000 on the value is divided by 1000 and marked k, from 10000 on divided by 10000 and
    // marked w, with two decimals. The unit is chosen before rounding, which is why 9999 reads
    // 10.00k and not 1.00w. 1005 is the delicate row: 1.005 has no exact binary form and lies
    // slightly below the half, so plain formatting of the double would give 1.00k.
    void formatAxisValue_data() {
        QTest::addColumn<qint64>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1.00k";
        QTest::newRow("1234") << qint64(1234) << "1.23k";
        QTest::newRow("1005 rounds half away from zero") << qint64(1005) << "1.01k";
        QTest::newRow("9999") << qint64(9999) << "10.00k";
        QTest::newRow("10000") << qint64(10000) << "1.00w";
        QTest::newRow("12345") << qint64(12345) << "1.23w";
        QTest::newRow("125000") << qint64(125000) << "12.50w";
        QTest::newRow("negative stays plain") << qint64(-20) << "-20";
    }
    void formatAxisValue() {
        QFETCH(qint64, v);
        QFETCH(QString, text);
        QCOMPARE(::formatAxisValue(v), text);
    }

    // The rows follow one derivation. A step is taken from a quarter of the data's range, rounded
    // to a nice number and kept within 10 to 100000. The lowest and highest values are moved
    // outwards to multiples of that step. If the lower bound then equals the data's minimum, 1.5 %
    // of the height is taken off it as a margin. The grid interval is computed afresh from the
    // finished bounds, so it can differ from the step, and labels stand at its multiples from 0
    // up.
    void scale_data() {
        QTest::addColumn<DoubleList>("values");
        QTest::addColumn<OptDoubleList>("comparison");
        QTest::addColumn<LineChartScale>("scale");
        QTest::addColumn<DoubleList>("labelValues");
        QTest::addColumn<QStringList>("labelTexts");
        // A flat line at 0 departs from the other flat rows, which are widened by a step on both
        // sides: its lower bound is -1, not -10. The interval is 11 / 4 = 2.75, raised to 10, so
        // only 0 and 10 get labels.
        QTest::newRow("all zero: -1 to 10, labels at 0 and 10")
            << DoubleList{0, 0, 0} << OptDoubleList{} << LineChartScale{-1, 10, 10} << DoubleList{0, 10}
            << QStringList{"0", "10"};
        // 37 / 4 = 9.25 rounds to a step of 10, and 37 moves up to 40. The lower bound 0 is also
        // the minimum, so it drops by 40 × 0.015 = 0.6. The interval is 40.6 / 4 = 10.15, rounded
        // to 10.
        QTest::newRow("0 and 37: step 10, 0 to 40 less a margin of 0.6")
            << DoubleList{0, 37} << OptDoubleList{} << LineChartScale{-0.6, 40, 10}
            << DoubleList{0, 10, 20, 30, 40} << QStringList{"0", "10", "20", "30", "40"};
        // One value has no range, so the least step of 10 is applied on each side. 110 is below
        // the minimum of 120, hence no margin is taken off.
        QTest::newRow("a single 120: widened to 110 … 130, no margin")
            << DoubleList{120} << OptDoubleList{} << LineChartScale{110, 130, 10} << DoubleList{110, 120, 130}
            << QStringList{"110", "120", "130"};
        QTest::newRow("min equals max: 40 … 60")
            << DoubleList{50, 50} << OptDoubleList{} << LineChartScale{40, 60, 10} << DoubleList{40, 50, 60}
            << QStringList{"40", "50", "60"};
        // The range 4.75 gives a step of 10, so 3.5 moves down to 0 and 8.25 up to 10. As 0 is
        // already below the data, the margin is left out.
        QTest::newRow("small amounts: 0 … 10, the minimum 3.5 is not on the edge")
            << DoubleList{3.5, 8.25} << OptDoubleList{} << LineChartScale{0, 10, 10} << DoubleList{0, 10}
            << QStringList{"0", "10"};
        // step: r 3086.25 → 2000; hi 14000; lo 0 − 14000 × 0.015; grid: r 3552.5 → 5000.
        QTest::newRow("thousands and ten thousands")
            << DoubleList{0, 12345} << OptDoubleList{} << LineChartScale{-210, 14000, 5000}
            << DoubleList{0, 5000, 10000} << QStringList{"0", "5.00k", "1.00w"};
        // step: r 1.25e6 → 1e6, clamped to 100000; lo 0 − 5e6 × 0.015.
        QTest::newRow("step clamped to 100000")
            << DoubleList{0, 5e6} << OptDoubleList{} << LineChartScale{-75000, 5e6, 1e6}
            << DoubleList{0, 1e6, 2e6, 3e6, 4e6, 5e6}
            << QStringList{"0", "100.00w", "200.00w", "300.00w", "400.00w", "500.00w"};
        // step: r 12.5 → 10; lo −20 equals the minimum: −20 − 50 × 0.015.
        QTest::newRow("no label below 0")
            << DoubleList{-20, 30} << OptDoubleList{} << LineChartScale{-20.75, 30, 10}
            << DoubleList{0, 10, 20, 30} << QStringList{"0", "10", "20", "30"};
        // 0 … 30: step 10 (r 7.5 → 5, raised to 10); lo 0 − 30 × 0.015.
        QTest::newRow("comparison joins the range")
            << DoubleList{0, 10, 20} << OptDoubleList{DoubleList{5, 30, 1}} << LineChartScale{-0.45, 30, 10}
            << DoubleList{0, 10, 20, 30} << QStringList{"0", "10", "20", "30"};
        // Only as many comparison values count as there are values, here three. If the 900 took
        // part, the step would be 200 and the upper bound 1000.
        QTest::newRow("comparison beyond the values is not drawn and sets no scale")
            << DoubleList{0, 10, 20} << OptDoubleList{DoubleList{5, 30, 1, 900}}
            << LineChartScale{-0.45, 30, 10} << DoubleList{0, 10, 20, 30}
            << QStringList{"0", "10", "20", "30"};
        // This optional holds a list without elements, unlike the OptDoubleList{} of the other
        // rows, which holds nothing. Both must lead to the same scale as the single 120 above.
        QTest::newRow("empty comparison counts as none")
            << DoubleList{120} << OptDoubleList{DoubleList{}} << LineChartScale{110, 130, 10}
            << DoubleList{110, 120, 130} << QStringList{"110", "120", "130"};
        // r 2.5 → 10; lo 0 − 10 × 0.015.
        QTest::newRow("a value that is not a number counts as 0")
            << DoubleList{std::numeric_limits<double>::quiet_NaN(), 10} << OptDoubleList{}
            << LineChartScale{-0.15, 10, 10} << DoubleList{0, 10} << QStringList{"0", "10"};
    }
    void scale() {
        QFETCH(DoubleList, values);
        QFETCH(OptDoubleList, comparison);
        QFETCH(LineChartScale, scale);
        QFETCH(DoubleList, labelValues);
        QFETCH(QStringList, labelTexts);
        const LineChartScale got = lineChartScale(values, comparison);
        // The fields are compared one by one so that a failure names the bound that is off.
        // QCOMPARE leaves the slot on failure, so the labels are looked at only once the scale is
        // right.
        QCOMPARE(got.lo, scale.lo);
        QCOMPARE(got.hi, scale.hi);
        QCOMPARE(got.interval, scale.interval);
        QVERIFY(got.hi > got.lo);
        DoubleList gotValues;
        QStringList gotTexts;
        for (const auto& [value, text] : lineChartValueLabels(got)) {
            gotValues.append(value);
            gotTexts.append(text);
        }
        QCOMPARE(gotValues, labelValues);
        QCOMPARE(gotTexts, labelTexts);
    }

    // Positions go up in steps, and the last displayed one is labelled too. A step position too
    // close to that last one gives way to it: for 12 months the steps are 0, 3, 6, 9, and 9 is
    // dropped in favour of 11.
    void labelIndices_data() {
        QTest::addColumn<LineChartPeriod>("period");
        QTest::addColumn<int>("points");
        QTest::addColumn<IntList>("indices");
        QTest::newRow("week: every day")
            << period(LineChartMode::week, labelsOf("12/%1", 7, 13), 7) << 7 << IntList{0, 1, 2, 3, 4, 5, 6};
        // The month has 30 points but only 14 are displayed, so the last label is index 13, the
        // 14th. Index 12 is a step position too, but stands right beside it and is dropped.
        QTest::newRow("current month to the 14th: step 4, the 14th labelled")
            << period(LineChartMode::month, labelsOf("%1日", 1, 30), 14) << 30 << IntList{0, 4, 8, 13};
        QTest::newRow("past month of 31 days") << period(LineChartMode::month, labelsOf("%1日", 1, 31), 31)
                                               << 31 << IntList{0, 4, 8, 12, 16, 20, 24, 30};
        QTest::newRow("year: step 3")
            << period(LineChartMode::year, labelsOf("%1月", 1, 12), 12) << 12 << IntList{0, 3, 6, 11};
        QTest::newRow("all: 19年 … 26年")
            << period(LineChartMode::all, labelsOf("%1年", 19, 26), 8) << 8 << IntList{0, 3, 7};
        QTest::newRow("a single point") << period(LineChartMode::all, {"26年"}, 1) << 1 << IntList{0};
        QTest::newRow("positions without a label are left out")
            << period(LineChartMode::month, labelsOf("%1日", 1, 5), 10) << 10 << IntList{0, 4};
        // Index 28 gives way to 30 first, and 30 is then left out because there are only 30
        // points. 28 does not come back, so the list ends at 24.
        QTest::newRow("positions beyond the points are left out")
            << period(LineChartMode::month, labelsOf("%1日", 1, 31), 31) << 30
            << IntList{0, 4, 8, 12, 16, 20, 24};
        QTest::newRow("no points") << period(LineChartMode::week, {}, 0) << 0 << IntList{};
    }
    void labelIndices() {
        QFETCH(LineChartPeriod, period);
        QFETCH(int, points);
        QFETCH(IntList, indices);
        QCOMPARE(lineChartLabelIndices(period, points), indices);
    }

    // A current period counts up to and including today, a past one in full. The unit depends on
    // the mode: days for week and month, months for year, calendar years for all. Thursday the
    // 17th in a week from the 14th gives 4, and 2019 to 2026 gives 8.
    void displayCount_data() {
        QTest::addColumn<LineChartMode>("mode");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("count");
        const QDate thursday(2026, 12, 17);
        const QDate minDate(2019, 1, 1);
        QTest::newRow("current week to today")
            << LineChartMode::week << true << thursday << QDate(2026, 12, 14) << QDate(2026, 12, 20) << 4;
        QTest::newRow("current week on its Monday") << LineChartMode::week << true << QDate(2026, 12, 14)
                                                    << QDate(2026, 12, 14) << QDate(2026, 12, 20) << 1;
        QTest::newRow("current week cut by the month's end")
            << LineChartMode::week << true << QDate(2026, 12, 31) << QDate(2026, 12, 28)
            << QDate(2026, 12, 31) << 4;
        QTest::newRow("past week") << LineChartMode::week << false << thursday << QDate(2026, 12, 7)
                                   << QDate(2026, 12, 13) << 7;
        // Weeks are cut at month borders, so a month beginning on a Sunday has a first week of one
        // day.
        QTest::newRow("one-day week 1 of March 2026")
            << LineChartMode::week << false << thursday << QDate(2026, 3, 1) << QDate(2026, 3, 1) << 1;
        QTest::newRow("current month")
            << LineChartMode::month << true << thursday << QDate(2026, 12, 1) << QDate(2026, 12, 31) << 17;
        QTest::newRow("February 2024")
            << LineChartMode::month << false << thursday << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 29;
        QTest::newRow("current year in June") << LineChartMode::year << true << QDate(2026, 6, 10)
                                              << QDate(2026, 1, 1) << QDate(2026, 12, 31) << 6;
        QTest::newRow("past year") << LineChartMode::year << false << QDate(2026, 6, 10) << QDate(2025, 1, 1)
                                   << QDate(2025, 12, 31) << 12;
        QTest::newRow("all since 2019") << LineChartMode::all << true << thursday << minDate << thursday << 8;
        QTest::newRow("all within this year")
            << LineChartMode::all << true << thursday << QDate(2026, 3, 1) << thursday << 1;
    }
    void displayCount() {
        QFETCH(LineChartMode, mode);
        QFETCH(bool, current);
        QFETCH(QDate, today);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(int, count);
        // In all mode the first day of the period is the earliest record's day.
        QCOMPARE(lineChartDisplayCount(mode, current, today, first, last, first), count);
    }

    // A spot is a position, a value and whether it belongs to the comparison. Weekdays are counted
    // from the period's first day, or from the comparison's first day for comparison spots:
    // position 2 is 12/9 in the week shown and 11/30 plus two days, 12/2, in the one compared.
    void tooltipText_data() {
        QTest::addColumn<LineChartPeriod>("period");
        QTest::addColumn<SpotList>("spots");
        QTest::addColumn<QString>("text");
        // 2026-12-07 and 2026-11-30 are Mondays; 2026-11-01 is a Sunday, 2026-10-01 a Thursday.
        const LineChartPeriod week =
            period(LineChartMode::week, labelsOf("12/%1", 7, 13), 7, QDate(2026, 12, 7), QDate(2026, 11, 30));
        const LineChartPeriod month =
            period(LineChartMode::month, labelsOf("%1日", 1, 30), 30, QDate(2026, 11, 1), QDate(2026, 10, 1));
        // Without dates there is nothing to take a weekday from. The comparison's labels come from
        // a list of their own here, whereas week and month rows work them out from the position.
        const LineChartPeriod year =
            period(LineChartMode::year, labelsOf("%1月", 1, 12), 12, {}, {}, labelsOf("%1月", 1, 12));
        const LineChartPeriod all = period(LineChartMode::all, labelsOf("%1年", 19, 26), 8);
        QTest::newRow("week: value and weekday") << week << SpotList{{2, 35.5, false}} << "12/9 35.50 周三";
        QTest::newRow("week: comparison as month/day of the comparison week")
            << week << SpotList{{2, 35.5, false}, {2, 12, true}} << "12/9 35.50 周三\n对比 12/2 12.00 周三";
        QTest::newRow("week: comparison across a month end")
            << week << SpotList{{1, 8, true}} << "对比 12/1 8.00 周二";
        QTest::newRow("month: day numbers")
            << month << SpotList{{4, 1234.5, false}, {4, 0, true}} << "5日 1234.50 周四\n对比 5日 0.00 周一";
        // Position 30 is the 31st of October, although the month shown has only 30 labels. The day
        // number of a comparison spot is thus counted and not looked up in those labels.
        QTest::newRow("month: comparison spot beyond the compared month's end")
            << month << SpotList{{30, 7, true}} << "对比 31日 7.00 周六";
        // 2.675 is stored slightly below the half, so this row demands rounding by the decimal
        // value: 2.68, not 2.67.
        QTest::newRow("year: no weekday")
            << year << SpotList{{11, 3, false}, {11, 2.675, true}} << "12月 3.00\n对比 12月 2.68";
        // Position 12 is past the twelve labels. The empty label keeps its separating space, which
        // is why two spaces follow the prefix.
        QTest::newRow("year: comparison label outside the list is empty")
            << year << SpotList{{12, 3, true}} << "对比  3.00";
        QTest::newRow("all") << all << SpotList{{7, 100, false}} << "26年 100.00";
        // Label and weekday are independent: position 9 has no label, but 12/7 plus nine days is
        // still a Wednesday.
        QTest::newRow("label outside the list is empty") << week << SpotList{{9, 5, false}} << " 5.00 周三";
        QTest::newRow("no spots") << week << SpotList{} << "";
    }
    void tooltipText() {
        QFETCH(LineChartPeriod, period);
        QFETCH(SpotList, spots);
        QFETCH(QString, text);
        QCOMPARE(lineChartTooltipText(period, spots), text);
    }

    // The comparison's revision enters the identity only when a comparison is shown; without one
    // the 9 has no effect.
    void identity() {
        QCOMPARE(lineChartIdentity(3, false, 9), QStringLiteral("chart_3"));
        QCOMPARE(lineChartIdentity(3, true, 9), QStringLiteral("chart_3_cmp9"));
    }

    // The limit of 10 used by the test is inclusive: a pointer at 0 still finds the point at 10.
    // Among points that are all in reach the nearest wins, so 10 picks 12 and not 6.
    void nearestInX_data() {
        QTest::addColumn<DoubleList>("xs");
        QTest::addColumn<double>("pointer");
        QTest::addColumn<int>("index");  // -1: none
        const DoubleList xs{10, 40, 70};
        QTest::newRow("on a point") << xs << 40.0 << 1;
        QTest::newRow("5 away") << xs << 45.0 << 1;
        QTest::newRow("exactly 10 away") << xs << 0.0 << 0;
        QTest::newRow("12 away") << xs << 52.0 << -1;
        QTest::newRow("between two, 15 from each") << xs << 55.0 << -1;
        QTest::newRow("dense points: the nearest") << DoubleList{0, 6, 12} << 10.0 << 2;
        QTest::newRow("no points") << DoubleList{} << 0.0 << -1;
    }
    void nearestInX() {
        QFETCH(DoubleList, xs);
        QFETCH(double, pointer);
        QFETCH(int, index);
        // The function returns an empty optional when no point is near enough; -1 stands for that
        // in the table, as no real index is negative.
        QCOMPARE(::nearestInX(xs, pointer, 10).value_or(-1), index);
    }

    // The curve passes through every point and never leaves the band between two neighbours, so a
    // spike between zeros never dips below 0.
    void smoothCurveStaysBetweenNeighbours_data() {
        QTest::addColumn<DoubleList>("ys");
        QTest::newRow("spike between zeros") << DoubleList{0, 0, 100, 0, 0};
        QTest::newRow("steps") << DoubleList{0, 10, 10, 500, 20, 20, 0};
        QTest::newRow("rising") << DoubleList{1, 2, 40, 41, 1000};
        QTest::newRow("two points") << DoubleList{3, 9};
        QTest::newRow("one point") << DoubleList{7};
    }
    void smoothCurveStaysBetweenNeighbours() {
        QFETCH(DoubleList, ys);
        constexpr int samples = 8;
        QList<QPointF> points;
        // Each point's x is its index, so segment i covers exactly i to i + 1 and the x check
        // below needs no further data.
        for (qsizetype i = 0; i < ys.size(); ++i) points.append({double(i), ys.at(i)});
        const QList<QPointF> curve = smoothCurve(points, samples);
        // Fewer than three points come back unchanged, without samples in between, so the size
        // rule below does not apply to them.
        if (points.size() < 3) {
            QCOMPARE(curve, points);
            return;
        }
        // Each segment adds 8 entries and the very last point one more: 5 points give 4 × 8 + 1 =
        // 33. Point i is therefore found at index i × 8.
        QCOMPARE(curve.size(), (points.size() - 1) * samples + 1);
        for (qsizetype i = 0; i < points.size(); ++i) QCOMPARE(curve.at(i * samples), points.at(i));
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            const double low = std::min(ys.at(i), ys.at(i + 1));
            const double high = std::max(ys.at(i), ys.at(i + 1));
            // Sample 0 is the point itself, already compared above, so only the 7 inner samples
            // are checked.
            for (int s = 1; s < samples; ++s) {
                const QPointF p = curve.at(i * samples + s);
                // The slack of 1e-9 allows for floating-point rounding. It matters most where two
                // neighbours are equal, as with 10 and 10 in the steps row: the band has no height
                // there and the curve has to stay flat.
                QVERIFY2(p.y() >= low - 1e-9 && p.y() <= high + 1e-9,
                         qPrintable(QStringLiteral("segment %1 sample %2: %3").arg(i).arg(s).arg(p.y())));
                QVERIFY(p.x() > i && p.x() < i + 1);
            }
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// after the class, as the last line does; otherwise its meta-object code would be missing when
// linking.
MOSS_TEST(TestLineChartMath, unit)
#include "test_line_chart_math.moc"
