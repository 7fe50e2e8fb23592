/*
 * Checks the arithmetic behind the statistics by calling its functions directly with small inputs.
 * Two ways lead to a chart series, one from the service's rows and one from the records, and both
 * take a date range plus a frame holding the chart mode, the cut at the current month, the
 * earliest date and today. Further tests cover category totals, day sums, the limit of the amount
 * range and the filters. The tests share no state, and whole lists are compared, so a missing,
 * extra or misplaced point fails as well as a wrong amount.
 */
#include "base/app_error.h"
#include "core/stats/stats_series.h"
#include "core/stats/stats_series_wire.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/money_print.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Text that does not fit the pattern gives an invalid date, so the literals in the tests need
// two-digit months and days.
QDate statsSeriesD(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// Amounts start as text, not as floating-point numbers, so 0.1 plus 0.2 can be expected to be
// exactly 0.3. The parse result is used unchecked, so the text has to be a valid amount.
Money statsSeriesM(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

QList<Money> ms(std::initializer_list<const char*> texts) {
    QList<Money> out;
    for (const char* text : texts) out.append(statsSeriesM(text));
    return out;
}

// `count` zeros with the given values at their (0-based) places.
QList<Money> sparse(qsizetype count, std::initializer_list<std::pair<qsizetype, const char*>> values) {
    QList<Money> out(count);
    for (const auto& [index, text] : values) out[index] = statsSeriesM(text);
    return out;
}

// By default a posted expense in the ledger 私人, so a test names only the traits it depends on.
RecordEntry rec(const char* day, const char* time, const char* category, const char* amount,
                bool isExpense = true, bool isPosted = true, const char* ledger = "私人") {
    RecordEntry e;
    e.date =
        QDateTime(statsSeriesD(day), QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm")));
    e.category = QString::fromUtf8(category);
    e.amount = statsSeriesM(amount);
    e.isExpense = isExpense;
    e.isPosted = isPosted;
    e.ledger = QString::fromUtf8(ledger);
    return e;
}

StatsRow row(const char* date, const char* income, const char* expense) {
    return {QString::fromLatin1(date), statsSeriesM(income), statsSeriesM(expense)};
}

// The default dates shape many expected results: 2019 to 2026 gives eight yearly points, and today
// in May gives five monthly points where the year is cut.
SeriesFrame frame(ChartMode mode, bool cut = false, QDate minDate = QDate(2019, 1, 1),
                  QDate today = QDate(2026, 5, 20)) {
    return {mode, cut, minDate, today};
}

// Both ends are included, so 1 to 29 gives 29 labels.
QStringList statsSeriesNumbered(int from, int to, const char* suffix) {
    QStringList out;
    for (int i = from; i <= to; ++i) out.append(QString::number(i) + QString::fromUtf8(suffix));
    return out;
}

}  // namespace

// The statistics arithmetic: the service's rows and the records into series, category totals and
// day sums, with every expected value counted by hand.
class TestStatsSeries : public QObject {
    Q_OBJECT

private slots:
    void statsRowsAreRead() {
        // A missing or null amount reads as zero and a null date as an empty text, so such rows
        // are kept. The third decimal of 1.005 has to survive.
        const QList<StatsRow> rows = readStatsRows(*json::parse(QByteArray(R"([
            {"date": "2026-03-09", "income": 12.5, "expense": 1.005},
            {"date": "2026-03-10"},
            {"date": null, "income": null, "expense": 3}
        ])")));
        QCOMPARE(rows, (QList<StatsRow>{row("2026-03-09", "12.5", "1.005"), row("2026-03-10", "0", "0"),
                                        row("", "0", "3")}));
        // Null data means that there are no rows and is not an error, unlike the other shapes
        // refused in the next test.
        QVERIFY(readStatsRows(Json()).isEmpty());
    }

    // Anything of another shape makes the whole reply unreadable, never part of it.
    void malformedStatsRowsAreRefused_data() {
        QTest::addColumn<Json>("data");
        const auto parse = [](const char* text) { return *json::parse(QByteArray(text)); };
        QTest::newRow("data an object") << parse(R"({"date": "2026-03-09"})");
        QTest::newRow("data a text") << parse(R"("2026-03-09")");
        // The first row is well formed, so this case shows that a good row is not kept when a
        // later one is bad.
        QTest::newRow("row a number") << parse(R"([{"date": "2026-03-09"}, 7])");
        QTest::newRow("row a list") << parse(R"([["2026-03-09", 1, 2]])");
        QTest::newRow("date a number") << parse(R"([{"date": 20260309}])");
        QTest::newRow("income a text") << parse(R"([{"date": "2026-03-09", "income": "12"}])");
        QTest::newRow("expense a bool") << parse(R"([{"date": "2026-03-09", "expense": true}])");
        // A valid number, but more than an amount can hold; it has to be refused, not cut down to
        // the largest amount.
        QTest::newRow("amount past the range") << parse(R"([{"date": "2026-03-09", "expense": 1e30}])");
    }
    void malformedStatsRowsAreRefused() {
        QFETCH(Json, data);
        // The call has to throw, and with a text that is not empty; a normal return leaves the
        // text empty and fails the check.
        QVERIFY(!thrownText([&] { readStatsRows(data); }).isEmpty());
    }

    // Month mode over February 2024: one point per day; the last row of a repeated day counts; a
    // date written otherwise than "yyyy-MM-dd", or outside the range, names no day.
    void dayRowsOfAMonth() {
        // The 10th is sent twice, and its second row replaces the first: income 0.3 and expense 7,
        // not 1.3 and 8. 2024-2-11 lacks a leading zero and 1 March lies past the range, so the
        // 99s appear nowhere. The expense total is 2.5 + 7 + 1.005 = 10.505.
        const ChartSeries s = seriesFromStatsRows(
            {row("2024-02-01", "10", "2.5"), row("2024-02-10", "1", "1"), row("2024-02-10", "0.3", "7"),
             row("2024-2-11", "99", "99"), row("2024-03-01", "99", "99"), row("2024-02-29", "0", "1.005")},
            {statsSeriesD("2024-02-01"), statsSeriesD("2024-02-29")}, frame(ChartMode::month));
        QCOMPARE(s.labels, statsSeriesNumbered(1, 29, "日"));
        // Places count from zero, so the 10th is at index 9 and the 29th at index 28.
        QCOMPARE(s.income, sparse(29, {{0, "10"}, {9, "0.3"}}));
        QCOMPARE(s.expense, sparse(29, {{0, "2.5"}, {9, "7"}, {28, "1.005"}}));
        QCOMPARE(s.incomeTotal(), statsSeriesM("10.3"));
        QCOMPARE(s.expenseTotal(), statsSeriesM("10.505"));
    }

    void dayRowsOfAWeek() {
        const ChartSeries s = seriesFromStatsRows({row("2026-03-10", "0", "8")},
                                                  {statsSeriesD("2026-03-09"), statsSeriesD("2026-03-15")},
                                                  frame(ChartMode::week));
        QCOMPARE(s.labels, (QStringList{"3/9", "3/10", "3/11", "3/12", "3/13", "3/14", "3/15"}));
        QCOMPARE(s.expense, sparse(7, {{1, "8"}}));
        // A week across a month's end is never shown, but its labels would name both months.
        QCOMPARE(seriesFromStatsRows({}, {statsSeriesD("2026-03-30"), statsSeriesD("2026-03-31")},
                                     frame(ChartMode::week))
                     .labels,
                 (QStringList{"3/30", "3/31"}));
        // A range of one day gives a single point, labelled in the same way as the days of a
        // month.
        QCOMPARE(seriesFromStatsRows({}, {statsSeriesD("2026-03-09"), statsSeriesD("2026-03-09")},
                                     frame(ChartMode::day))
                     .labels,
                 QStringList{"9日"});
    }

    // Year mode: the month is the date's second part; rows of one month add up. The current year
    // stops at today's month (May), a past year has twelve.
    void monthRowsOfAYear() {
        // January adds up to 1 + 2 = 3 income. A date without a day, 2026-05, still names its
        // month, while 2026-xx-01 and 2026 name none and are left out. The June row tells the two
        // calls below apart.
        const QList<StatsRow> rows{row("2026-01-15", "1", "0"), row("2026-01-20", "2", "0.5"),
                                   row("2026-05", "0", "4"),    row("2026-06-01", "50", "50"),
                                   row("2026-xx-01", "9", "9"), row("2026", "9", "9")};
        const ChartSeries current = seriesFromStatsRows(
            rows, {statsSeriesD("2026-01-01"), statsSeriesD("2026-12-31")}, frame(ChartMode::year, true));
        // Today is 20 May 2026, so the cut leaves January to May, and the 50 of June has no point
        // to go to.
        QCOMPARE(current.labels, statsSeriesNumbered(1, 5, "月"));
        QCOMPARE(current.income, ms({"3", "0", "0", "0", "0"}));
        QCOMPARE(current.expense, ms({"0.5", "0", "0", "0", "4"}));

        const ChartSeries past = seriesFromStatsRows(
            rows, {statsSeriesD("2026-01-01"), statsSeriesD("2026-12-31")}, frame(ChartMode::year, false));
        QCOMPARE(past.labels, statsSeriesNumbered(1, 12, "月"));
        // The same rows without the cut: June is back at index 5 with its 50.
        QCOMPARE(past.income, sparse(12, {{0, "3"}, {5, "50"}}));
    }

    // All mode: the years of the earliest date to this year; a date without "-" is a year by itself.
    void yearRowsOfAll() {
        // Both forms of 2019 go to one point, giving income 1 + 1 = 2. 2018 lies before the
        // earliest year and abc is no year, so neither 70 is counted. The two rows of 2026 add up
        // to 10 in the last point.
        const ChartSeries s = seriesFromStatsRows(
            {row("2019-03-01", "1", "2"), row("2019", "1", "0"), row("2018-12-31", "70", "70"),
             row("abc-01-01", "70", "70"), row("2026-01-01", "0", "5"), row("2026-02-01", "0", "5")},
            {statsSeriesD("2019-01-01"), statsSeriesD("2026-05-20")}, frame(ChartMode::all));
        QCOMPARE(s.labels, (QStringList{"19年", "20年", "21年", "22年", "23年", "24年", "25年", "26年"}));
        QCOMPARE(s.income, sparse(8, {{0, "2"}}));
        QCOMPARE(s.expense, sparse(8, {{0, "2"}, {7, "10"}}));
    }

    // Records fall on their calendar day whatever the hour: 23:59 on the 29th is the 29th.
    void recordsByDay() {
        // The times sit at the edges of the days: 00:00 on the 1st and 23:59 on the 29th are
        // inside the range, 00:00 on 1 March is just outside it. The small amounts on the 1st add
        // up to exactly 0.3.
        const QList<RecordEntry> records{
            rec("2024-02-29", "23:59", "餐饮", "12.5"), rec("2024-02-01", "00:00", "工资", "100", false),
            rec("2024-02-01", "09:00", "餐饮", "0.1"), rec("2024-02-01", "10:00", "餐饮", "0.2"),
            rec("2024-03-01", "00:00", "餐饮", "99")};
        const ChartSeries s = buildChartSeriesFromRecords(
            records, {statsSeriesD("2024-02-01"), statsSeriesD("2024-02-29")}, frame(ChartMode::month));
        // A series built from records by day carries no labels, unlike those by month and by year
        // in the tests below, so callers cannot take the number of points from the label list.
        QVERIFY(s.labels.isEmpty());
        QCOMPARE(s.income, sparse(29, {{0, "100"}}));
        QCOMPARE(s.expense, sparse(29, {{0, "0.3"}, {28, "12.5"}}));
        QCOMPARE(s.expenseTotal(), statsSeriesM("12.8"));

        // Week 1 of March 2026 is one day.
        const ChartSeries oneDay = buildChartSeriesFromRecords(
            {rec("2026-03-01", "08:00", "餐饮", "3")},
            {statsSeriesD("2026-03-01"), statsSeriesD("2026-03-01")}, frame(ChartMode::week));
        QCOMPARE(oneDay.expense, ms({"3"}));
        // A range that ends before it starts gives an empty series instead of an error.
        QVERIFY(buildChartSeriesFromRecords(records, {statsSeriesD("2024-02-02"), statsSeriesD("2024-02-01")},
                                            frame(ChartMode::day))
                    .income.isEmpty());
    }

    // Year mode counts the records of the range's year by month, cut at today's month when asked,
    // also for a compare year.
    void recordsByMonth() {
        // Today lies in May 2026, yet the cut also shortens 2025 to five months, so that two years
        // can be compared over the same span. The June amount of 4 then drops out. The 8 from
        // January 2026 belongs to another year and must not be added to January 2025.
        const QList<RecordEntry> records{
            rec("2025-01-31", "23:59", "餐饮", "1"), rec("2025-05-01", "00:00", "餐饮", "2"),
            rec("2025-06-01", "00:00", "餐饮", "4"), rec("2026-01-01", "00:00", "餐饮", "8"),
            rec("2025-03-03", "12:00", "工资", "5", false)};
        const ChartSeries cut = buildChartSeriesFromRecords(
            records, {statsSeriesD("2025-01-01"), statsSeriesD("2025-12-31")}, frame(ChartMode::year, true));
        QCOMPARE(cut.labels, statsSeriesNumbered(1, 5, "月"));
        QCOMPARE(cut.expense, ms({"1", "0", "0", "0", "2"}));
        QCOMPARE(cut.income, ms({"0", "0", "5", "0", "0"}));
        const ChartSeries whole = buildChartSeriesFromRecords(
            records, {statsSeriesD("2025-01-01"), statsSeriesD("2025-12-31")}, frame(ChartMode::year, false));
        QCOMPARE(whole.expense, sparse(12, {{0, "1"}, {4, "2"}, {5, "4"}}));
    }

    // All mode: by year from the earliest date's year; records before it have no point.
    void recordsByYear() {
        // The first record falls one minute before the earliest year. It has to be left out, not
        // pushed into the first point, so 2019 shows 1 and not 8.
        const ChartSeries s = buildChartSeriesFromRecords(
            {rec("2018-12-31", "23:59", "餐饮", "7"), rec("2019-01-01", "00:00", "餐饮", "1"),
             rec("2026-05-20", "23:00", "工资", "3", false)},
            {statsSeriesD("2019-01-01"), statsSeriesD("2026-05-20")}, frame(ChartMode::all));
        QCOMPARE(s.labels, (QStringList{"19年", "20年", "21年", "22年", "23年", "24年", "25年", "26年"}));
        QCOMPARE(s.expense, sparse(8, {{0, "1"}}));
        QCOMPARE(s.income, sparse(8, {{7, "3"}}));
    }

    void categoryTotalsLargestFirst() {
        // Both end days of the range belong to it. The two amounts of 50 lie just outside, one
        // minute before the 9th and at midnight after the 15th. What remains is 5 + 3 + 3 + 0.3 =
        // 11.3 for expenses and 100.5 + 100 = 200.5 for income.
        const CategoryFigures f = categoryTotals(
            {rec("2026-03-09", "08:00", "交通", "3"), rec("2026-03-09", "12:00", "餐饮", "0.1"),
             rec("2026-03-10", "12:00", "餐饮", "0.2"), rec("2026-03-10", "18:00", "购物", "5"),
             rec("2026-03-11", "09:00", "日用", "3"), rec("2026-03-12", "09:00", "工资", "100", false),
             rec("2026-03-12", "10:00", "红包", "100.5", false), rec("2026-03-16", "00:00", "餐饮", "50"),
             rec("2026-03-08", "23:59", "餐饮", "50")},
            {statsSeriesD("2026-03-09"), statsSeriesD("2026-03-15")});
        // Equal totals keep the order first seen (交通 before 日用).
        QCOMPARE(f.expense, (QList<CategoryTotal>{{"购物", statsSeriesM("5")},
                                                  {"交通", statsSeriesM("3")},
                                                  {"日用", statsSeriesM("3")},
                                                  {"餐饮", statsSeriesM("0.3")}}));
        QCOMPARE(f.income,
                 (QList<CategoryTotal>{{"红包", statsSeriesM("100.5")}, {"工资", statsSeriesM("100")}}));
        QCOMPARE(f.expenseTotal, statsSeriesM("11.3"));
        QCOMPARE(f.incomeTotal, statsSeriesM("200.5"));

        // Records exist, but none lies in the range: both lists are then empty and the total is a
        // plain zero.
        const CategoryFigures none = categoryTotals({rec("2026-03-16", "00:00", "餐饮", "1")},
                                                    {statsSeriesD("2026-03-09"), statsSeriesD("2026-03-15")});
        QVERIFY(none.expense.isEmpty() && none.income.isEmpty());
        QCOMPARE(none.expenseTotal, Money());
    }

    void dailyStatsFromEntries() {
        // The records come out of order, yet the days come out oldest first. On the 10th the two
        // expenses add up to 1 + 2.25 = 3.25 next to an income of 0.5, all in one row.
        QCOMPARE(buildDailyStatsFromEntries({rec("2026-03-10", "09:00", "餐饮", "1"),
                                             rec("2026-03-09", "23:59", "工资", "5", false),
                                             rec("2026-03-10", "21:00", "工资", "0.5", false),
                                             rec("2026-03-10", "22:00", "餐饮", "2.25")}),
                 (QList<StatsRow>{row("2026-03-09", "5", "0"), row("2026-03-10", "0.5", "3.25")}));
    }

    // A sum past Money's range stays at its end instead of failing the whole chart.
    void sumsHoldAtTheRangesEnd() {
        RecordEntry big = rec("2026-03-09", "09:00", "进货", "1");
        // One step below the largest amount, so one such record fits but two of them do not. Day
        // series and category totals are both tried, since each does its own adding.
        big.amount = Money::fromMicros(Money::kMaxMicros - 1);
        const ChartSeries s =
            dailySeries({big, big}, {statsSeriesD("2026-03-09"), statsSeriesD("2026-03-09")});
        QCOMPARE(s.expense.first(), Money::fromMicros(Money::kMaxMicros));
        QCOMPARE(
            categoryTotals({big, big}, {statsSeriesD("2026-03-09"), statsSeriesD("2026-03-09")}).expenseTotal,
            Money::fromMicros(Money::kMaxMicros));
    }

    // The ledger test and each kind's own posted filter.
    void statsFilters_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<int>("expenseFilter");
        QTest::addColumn<int>("incomeFilter");
        QTest::addColumn<QStringList>("passing");
        // a: posted expense 私人; b: unposted expense 私人; c: posted income 私人; d: unposted
        // income 私人; e: posted expense 个体户.
        const int posted = int(StatsFilter::posted), unposted = int(StatsFilter::unposted),
                  all = int(StatsFilter::all);
        QTest::newRow("both posted") << "私人" << posted << posted << QStringList{"a", "c"};
        QTest::newRow("expense posted, income all") << "私人" << posted << all << QStringList{"a", "c", "d"};
        QTest::newRow("expense unposted, income posted")
            << "私人" << unposted << posted << QStringList{"b", "c"};
        // The name 全部 and an empty name both let records of all ledgers through; another name has
        // to match the record's own ledger.
        QTest::newRow("all ledgers") << "全部" << posted << posted << QStringList{"a", "c", "e"};
        QTest::newRow("no ledger name") << "" << all << all << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("business ledger") << "个体户" << all << all << QStringList{"e"};
    }
    void statsFilters() {
        QFETCH(QString, ledger);
        QFETCH(int, expenseFilter);
        QFETCH(int, incomeFilter);
        // Category names serve as tags here: they play no part in the filter, so the list of those
        // that pass shows which records were kept and in what order.
        const QList<RecordEntry> records{rec("2026-03-09", "09:00", "a", "1", true, true),
                                         rec("2026-03-09", "09:00", "b", "1", true, false),
                                         rec("2026-03-09", "09:00", "c", "1", false, true),
                                         rec("2026-03-09", "09:00", "d", "1", false, false),
                                         rec("2026-03-09", "09:00", "e", "1", true, true, "个体户")};
        QStringList passing;
        for (const RecordEntry& e :
             filteredStatsRecords(records, {ledger, StatsFilter(expenseFilter), StatsFilter(incomeFilter)}))
            passing.append(e.category);
        QTEST(passing, "passing");
    }
};

MOSS_TEST(TestStatsSeries, unit)
#include "test_stats_series.moc"
