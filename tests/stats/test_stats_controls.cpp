/*
 * Drives StatsControls through mode, chart type, comparison, filter and detail changes, and checks
 * the state left in HomeStats and whether requests went out. init() builds a new chain for every
 * test and data row: fake service, login manager, HomeStats over the manager, StatsControls over
 * HomeStats. cleanup() takes it down in reverse. Reloads are detected by counting the client's log
 * lines around an action, which needs no wait for the replies. Both endpoints answer an empty list
 * unless a test scripts its own reply. Titles, labels and number formatting are free functions,
 * checked directly.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/money_print.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The two paths below spell this number out, so all three have to change together.
const QString kStatsControlsPhone = QStringLiteral("13800138000");
const QString kStatsControlsStatsPath = QStringLiteral("/mosstally/record/stats/13800138000");
const QString kStatsControlsListPath = QStringLiteral("/mosstally/record/list/13800138000");
// Wednesday 11 March 2026: week 3 of March (9–15).
const QDateTime kStatsControlsNow(QDate(2026, 3, 11), QTime(10, 0));

QDate statsControlsD(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// Dereferences the parse result, so the text must be a valid amount.
Money statsControlsM(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// By default a posted record in 私人, so a call spells these out only where a test turns on them.
// The category is fixed, as the totals checked with these records do not depend on it.
RecordEntry statsControlsEntry(const char* day, const char* time, const char* amount, bool isExpense,
                               bool isPosted = true, const char* ledger = "私人") {
    RecordEntry e;
    e.date =
        QDateTime(statsControlsD(day), QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm")));
    e.category = QStringLiteral("餐饮");
    e.amount = statsControlsM(amount);
    e.isExpense = isExpense;
    e.isPosted = isPosted;
    e.ledger = QString::fromUtf8(ledger);
    return e;
}

// One day as the stats endpoint sends it: a date text and two plain numbers. The caller wraps the
// rows in an array and an envelope.
Json statsControlsStatsRow(const char* date, double income, double expense) {
    Json row = Json::object();
    row["date"] = date;
    row["income"] = income;
    row["expense"] = expense;
    return row;
}

}  // namespace

// QtTest keeps table values in QVariant, so the column types of modeChanges_data() must be known
// to the meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CurveMode)
Q_DECLARE_METATYPE(QList<ChartMode>)

// The rules of the statistics tab's controls over a real HomeStats against a scripted service:
// how a mode change, the chart type and the comparison switch keep each other consistent, where
// the comparison period goes, what reloads, and the totals cards' figures over a fixture of
// records. Expected values are worked out by hand from the calendar and the fixture.
class TestStatsControls : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    FakeClock clock_{kStatsControlsNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<LoginManager> manager_;
    std::unique_ptr<HomeStats> stats_;
    std::unique_ptr<StatsControls> controls_;
    std::optional<LogCapture> log_;

    // Requests the client has sent so far (it logs each as it goes out).
    int sent() const { return int(log_->linesContaining(QStringLiteral("发送请求：")).size()); }

    // Direct access to the period state, so that a test can set a starting point without passing
    // through the rules of the controls.
    StatsPeriod& period() { return stats_->period(); }

    void useLedger(const QString& name) { awaitTask(manager_->updateCurrentLedger(name, {})); }

private slots:
    // Clock, service and settings come before the objects that use them. Both paths get an empty
    // success reply, so a reload in a test that scripts nothing still succeeds. The log capture
    // starts last, which leaves requests made during sign-in and construction out of sent().
    void init() {
        environment_.emplace();
        clock_.set(kStatsControlsNow);
        useClock_.emplace(clock_);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        manager_ = std::make_unique<LoginManager>();
        signIn(*manager_, kStatsControlsPhone, TestSession::tokenOnly());
        stats_ = std::make_unique<HomeStats>(kStatsControlsPhone, *manager_);
        controls_ = std::make_unique<StatsControls>(*stats_);
        service_->on("GET", kStatsControlsStatsPath, FakeReply::envelope(1000, Json::array()));
        service_->on("GET", kStatsControlsListPath, FakeReply::envelope(1000, Json::array()));
        log_.emplace(LogLevel::info);
    }

    // Reverse of init(): the controls go before the statistics they refer to, those before the
    // login manager, and all of them before the service and clock.
    void cleanup() {
        log_.reset();
        controls_.reset();
        stats_.reset();
        manager_.reset();
        settings_.reset();
        service_.reset();
        useClock_.reset();
        environment_.reset();
    }

    // Day mode cycles through four types, data, line, bar and pie. The other modes skip data, so
    // pie leads back to line. The month row starts from data, which that mode does not offer, and
    // still moves on to line.
    void chartTypeCycle_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<ChartType>("type");
        QTest::addColumn<ChartType>("next");
        QTest::newRow("day: data, line") << ChartMode::day << ChartType::data << ChartType::line;
        QTest::newRow("day: line, bar") << ChartMode::day << ChartType::line << ChartType::bar;
        QTest::newRow("day: bar, pie") << ChartMode::day << ChartType::bar << ChartType::pie;
        QTest::newRow("day: pie, data") << ChartMode::day << ChartType::pie << ChartType::data;
        QTest::newRow("week: line, bar") << ChartMode::week << ChartType::line << ChartType::bar;
        QTest::newRow("week: bar, pie") << ChartMode::week << ChartType::bar << ChartType::pie;
        QTest::newRow("week: pie, line") << ChartMode::week << ChartType::pie << ChartType::line;
        QTest::newRow("month: data, line") << ChartMode::month << ChartType::data << ChartType::line;
        QTest::newRow("all: pie, line") << ChartMode::all << ChartType::pie << ChartType::line;
    }
    void chartTypeCycle() {
        QFETCH(ChartMode, mode);
        QFETCH(ChartType, type);
        QTEST(nextChartType(mode, type), "next");
    }

    // A mode change keeps the chart type and the comparison consistent: a stay in all mode turns
    // the comparison off and remembers it for the next week, month or year mode with the line
    // chart; any other mode consumes the memory.
    void modeChanges_data() {
        // The first three columns are the starting state, picks is the sequence of modes chosen,
        // and the last three are the state after the final pick.
        QTest::addColumn<ChartMode>("start");
        QTest::addColumn<ChartType>("type");
        QTest::addColumn<CurveMode>("curve");
        QTest::addColumn<QList<ChartMode>>("picks");
        QTest::addColumn<CurveMode>("endCurve");
        QTest::addColumn<bool>("endDualBeforeAll");
        QTest::addColumn<ChartType>("endType");
        using M = ChartMode;
        const auto line = ChartType::line, bar = ChartType::bar, data = ChartType::data;
        const auto single = CurveMode::single, dual = CurveMode::dual;
        QTest::newRow("dual into all: off, remembered")
            << M::week << line << dual << QList<M>{M::all} << single << true << line;
        QTest::newRow("all then month: back on")
            << M::week << line << dual << QList<M>{M::all, M::month} << dual << false << line;
        QTest::newRow("all then year: back on")
            << M::month << line << dual << QList<M>{M::all, M::year} << dual << false << line;
        // Entering all mode switches dual to single and sets the memory. Day mode clears the
        // memory without restoring, so the week that follows finds nothing to bring back.
        QTest::newRow("all, day, week: the day consumed it")
            << M::week << line << dual << QList<M>{M::all, M::day, M::week} << single << false << line;
        // At the second pick the comparison is already off. The memory must not be overwritten
        // with that, or the next month mode would stay single.
        QTest::newRow("all twice: still remembered")
            << M::week << line << dual << QList<M>{M::all, M::all} << single << true << line;
        // The memory is used up even though bars prevent the restore, so endDualBeforeAll is false
        // while the curve stays single.
        QTest::newRow("all then month with bars: stays off")
            << M::week << bar << dual << QList<M>{M::all, M::month} << single << false << bar;
        QTest::newRow("single into all: nothing remembered")
            << M::week << line << single << QList<M>{M::all, M::week} << single << false << line;
        // Day mode leaves the curve mode as it is, even though the comparison button is hidden
        // there. Only all mode turns it off.
        QTest::newRow("day keeps dual")
            << M::week << line << dual << QList<M>{M::day} << dual << false << line;
        QTest::newRow("day then week: dual again")
            << M::week << line << dual << QList<M>{M::day, M::week} << dual << false << line;
        // The data view exists in day mode alone, so leaving that mode falls back to the line
        // chart; picking day again keeps it.
        QTest::newRow("data leaves day for week as line")
            << M::day << data << single << QList<M>{M::week} << single << false << line;
        QTest::newRow("data stays in day")
            << M::day << data << single << QList<M>{M::day} << single << false << data;
        QTest::newRow("data into all as line")
            << M::day << data << single << QList<M>{M::all} << single << false << line;
    }
    // The start is written straight into the period and HomeStats, not through controls_, so the
    // picks are the first thing the rules under test see.
    void modeChanges() {
        QFETCH(ChartMode, start);
        QFETCH(ChartType, type);
        QFETCH(CurveMode, curve);
        QFETCH(QList<ChartMode>, picks);
        period().chartMode = start;
        period().curveMode = curve;
        stats_->setChartType(type);
        for (ChartMode mode : picks) {
            // Read again before each pick, so every one of them has to cause a request of its own.
            const int before = sent();
            controls_->selectMode(mode);
            QCOMPARE(period().chartMode, mode);
            // Every pick reloads, also of the mode already shown.
            QVERIFY(sent() > before);
        }
        QTEST(period().curveMode, "endCurve");
        QTEST(controls_->dualBeforeAll(), "endDualBeforeAll");
        QTEST(stats_->chartType(), "endType");
    }

    // Coming back from all mode with the comparison, it compares with the period just before the
    // shown one; the period itself is untouched (three months back becomes three years back).
    void modeChangeAimsTheComparison() {
        // The compare offset starts at -9, a value that no correct aim gives. After all and then
        // year it must be -4, one before the shown -3, not the old value and not one before it.
        period().chartMode = ChartMode::month;
        period().periodOffset = -3;
        period().curveMode = CurveMode::dual;
        period().dualPeriodOffset = -9;
        controls_->selectMode(ChartMode::all);
        controls_->selectMode(ChartMode::year);
        QCOMPARE(period().curveMode, CurveMode::dual);
        QCOMPARE(period().periodOffset, -3);
        QCOMPARE(period().dualPeriodOffset, -4);

        // This change does not come from all mode: the comparison is simply on while the mode
        // moves from year to week, and it is aimed again. Week 1 of March has no earlier week in
        // its month, so the target is week 5 of February, the 23rd to 28th.
        period().curveMode = CurveMode::dual;
        period().weekMonth = statsControlsD("2026-03-01");
        period().weekIndex = 1;
        controls_->selectMode(ChartMode::week);
        QCOMPARE(period().dualWeekMonth, statsControlsD("2026-02-01"));
        QCOMPARE(period().dualWeekIndex, 5);
    }

    // The comparison switch: on points the compare period at the period before and reloads; off
    // forgets the memory of all mode and reloads nothing.
    void comparisonSwitch_data() {
        // The first four columns are the shown period and the earliest record; the last three are
        // where the compare period must point after switching on.
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<QDate>("weekMonth");
        QTest::addColumn<int>("weekIndex");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QDate>("earliest");
        QTest::addColumn<QDate>("dualWeekMonth");
        QTest::addColumn<int>("dualWeekIndex");
        QTest::addColumn<int>("dualOffset");
        // An invalid date means that the test leaves earliestDate as HomeStats has it.
        const QDate none;
        // February 2026: 1, 2–8, 9–15, 16–22, 23–28 (five weeks).
        QTest::newRow("week 1 of March: last week of February")
            << ChartMode::week << statsControlsD("2026-03-01") << 1 << 0 << none
            << statsControlsD("2026-02-01") << 5 << -1;
        // December 2025: 1–7, 8–14, 15–21, 22–28, 29–31.
        QTest::newRow("week 1 of January: last week of December")
            << ChartMode::week << statsControlsD("2026-01-01") << 1 << 0 << none
            << statsControlsD("2025-12-01") << 5 << -1;
        // Inside a month the compare week is just one index lower. The offset column is -1 here
        // too, since the switch sets the offset in week mode as well.
        QTest::newRow("week 3: week 2") << ChartMode::week << statsControlsD("2026-03-01") << 3 << 0 << none
                                        << statsControlsD("2026-03-01") << 2 << -1;
        // In month mode the offset alone moves, from -2 to -3. The compare week keeps its seeded
        // value, week 3 of March.
        QTest::newRow("month -2: -3") << ChartMode::month << statsControlsD("2026-03-01") << 3 << -2 << none
                                      << statsControlsD("2026-03-01") << 3 << -3;
        // The earliest record in January 2026: the compare month stops there.
        QTest::newRow("month -2, earliest January: -2")
            << ChartMode::month << statsControlsD("2026-03-01") << 3 << -2 << statsControlsD("2026-01-15")
            << statsControlsD("2026-03-01") << 3 << -2;
        QTest::newRow("this year: last year") << ChartMode::year << statsControlsD("2026-03-01") << 3 << 0
                                              << none << statsControlsD("2026-03-01") << 3 << -1;
    }
    // One switch on and one switch off from the same start. The chart type is not set, so the
    // check that the switch is shown relies on a new HomeStats starting with the line chart.
    void comparisonSwitch() {
        QFETCH(ChartMode, mode);
        QFETCH(QDate, earliest);
        QFETCH(QDate, weekMonth);
        QFETCH(int, weekIndex);
        QFETCH(int, offset);
        period().chartMode = mode;
        period().weekMonth = weekMonth;
        period().weekIndex = weekIndex;
        period().periodOffset = offset;
        // Seeded with the shown week of the month and year rows. If those modes aimed the week
        // too, it would become week 2 and the comparison would fail.
        period().dualWeekMonth = statsControlsD("2026-03-01");
        period().dualWeekIndex = 3;
        if (earliest.isValid()) period().earliestDate = earliest;
        QVERIFY(controls_->curveSwitchShown());

        int before = sent();
        controls_->toggleCurveMode();
        QCOMPARE(period().curveMode, CurveMode::dual);
        QTEST(period().dualWeekMonth, "dualWeekMonth");
        QTEST(period().dualWeekIndex, "dualWeekIndex");
        QTEST(period().dualPeriodOffset, "dualOffset");
        QVERIFY(sent() > before);

        // A new reading, so the request of the first toggle does not count against the second one,
        // which must send nothing.
        before = sent();
        controls_->toggleCurveMode();
        QCOMPARE(period().curveMode, CurveMode::single);
        QCOMPARE(sent(), before);
    }

    // Without the two toggles, week mode would bring the comparison back, as the table of
    // modeChanges_data() shows. Switching off by hand outranks the memory, even when it happens in
    // all mode, where the button is not shown.
    void comparisonOffForgetsAllMode() {
        period().curveMode = CurveMode::dual;
        controls_->selectMode(ChartMode::all);
        QVERIFY(controls_->dualBeforeAll());
        controls_->toggleCurveMode();  // on, in all mode
        controls_->toggleCurveMode();  // off
        QVERIFY(!controls_->dualBeforeAll());
        controls_->selectMode(ChartMode::week);
        QCOMPARE(period().curveMode, CurveMode::single);
    }

    // The comparison button: the line chart outside day and all mode.
    void curveSwitchShown_data() {
        // Both conditions have to hold. Day and all fail with the line chart, and month and week
        // fail with another chart type.
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<ChartType>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("week line") << ChartMode::week << ChartType::line << true;
        QTest::newRow("year line") << ChartMode::year << ChartType::line << true;
        QTest::newRow("day line") << ChartMode::day << ChartType::line << false;
        QTest::newRow("all line") << ChartMode::all << ChartType::line << false;
        QTest::newRow("month bar") << ChartMode::month << ChartType::bar << false;
        QTest::newRow("week pie") << ChartMode::week << ChartType::pie << false;
    }
    void curveSwitchShown() {
        QFETCH(ChartMode, mode);
        QFETCH(ChartType, type);
        period().chartMode = mode;
        stats_->setChartType(type);
        QTEST(controls_->curveSwitchShown(), "shown");
    }

    // Every mode change closes the category detail; a chart type change closes it too but leaves
    // its loading mark to the fetch that runs.
    void modeAndTypeCloseTheDetail() {
        // The row's date repeats the requested start, so it falls in whatever range the client
        // asks for. Its category and is_expense match the first detail opened below.
        service_->on("GET", kStatsControlsListPath, [](const FakeRequest& r) {
            Json row = Json::object();
            row["id"] = 1;
            row["category"] = "餐饮";
            row["amount"] = 12;
            row["is_expense"] = false;
            row["record_date"] = r.queryValue(QStringLiteral("start")).toStdString();
            Json list = Json::array();
            list.push_back(row);
            return FakeReply::envelope(1000, list);
        });
        // Counts requests that reached the fake service, unlike sent(), so the exact number is
        // compared after the reply has been handled.
        const int before = int(service_->requestsTo(kStatsControlsListPath).size());
        controls_->showCategoryDetail(QStringLiteral("餐饮"), false);
        QCOMPARE(controls_->detailCategory(), std::optional<QString>(QStringLiteral("餐饮")));
        QVERIFY(!controls_->detailIsExpense());
        // Still loading with no entries, because the reply needs the event loop. QTRY_VERIFY below
        // runs the loop until the mark clears.
        QVERIFY(controls_->detailLoading());
        QVERIFY(controls_->detailEntries().isEmpty());
        QTRY_VERIFY(!controls_->detailLoading());
        QCOMPARE(service_->requestsTo(kStatsControlsListPath).size(), before + 1);
        QCOMPARE(controls_->detailEntries().size(), 1);

        // Opening another category empties the old entries at once, so the row of 餐饮 is not shown
        // under 交通 while the new fetch runs.
        controls_->showCategoryDetail(QStringLiteral("交通"), true);
        QVERIFY(controls_->detailEntries().isEmpty());
        // The detail's fetch has not been waited for, yet the mode change must clear the loading
        // mark right away.
        controls_->selectMode(ChartMode::week);
        QVERIFY(!controls_->detailCategory());
        QVERIFY(!controls_->detailLoading());

        // The same start as before selectMode() above, but here the mark stays set after the
        // detail has closed.
        controls_->showCategoryDetail(QStringLiteral("交通"), true);
        controls_->applyChartType(ChartType::pie);
        QVERIFY(!controls_->detailCategory());
        QVERIFY(controls_->detailEntries().isEmpty());
        QVERIFY(controls_->detailLoading());
        QCOMPARE(stats_->chartType(), ChartType::pie);
    }

    // One fetch loads the period's and the cumulative figures together, so the switch just picks
    // which set the cards show. The changed label proves that it took effect.
    void cumulativeSwitchReloadsNothing() {
        const int before = sent();
        controls_->toggleCumulativeMode();
        QVERIFY(controls_->cumulativeMode());
        QCOMPARE(controls_->statTotals().income.label, QStringLiteral("累计收入"));
        controls_->toggleCumulativeMode();
        QVERIFY(!controls_->cumulativeMode());
        QCOMPARE(sent(), before);
    }

    // Each side is changed separately and must send a request by itself. dayTotals() uses the
    // setters of HomeStats instead and makes no check of requests.
    void filterMenusReload() {
        int before = sent();
        controls_->selectExpenseFilter(StatsFilter::unposted);
        QCOMPARE(stats_->expenseFilter(), StatsFilter::unposted);
        QVERIFY(sent() > before);
        before = sent();
        controls_->selectIncomeFilter(StatsFilter::all);
        QCOMPARE(stats_->incomeFilter(), StatsFilter::all);
        QVERIFY(sent() > before);
    }

    // Three steps return to the start: both, expense, income, both. No request count is checked.
    void categorySidesCycle() {
        QCOMPARE(controls_->categoryViewMode(), DayViewMode::both);
        controls_->cycleCategoryViewMode();
        QCOMPARE(controls_->categoryViewMode(), DayViewMode::expenseOnly);
        controls_->cycleCategoryViewMode();
        QCOMPARE(controls_->categoryViewMode(), DayViewMode::incomeOnly);
        controls_->cycleCategoryViewMode();
        QCOMPARE(controls_->categoryViewMode(), DayViewMode::both);
    }

    // Day mode: the shown day's records of the shared list, midnight to midnight, in the current
    // ledger, each side through its own filter.
    void dayTotals_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<StatsFilter>("expenseFilter");
        QTest::addColumn<StatsFilter>("incomeFilter");
        QTest::addColumn<Money>("income");
        QTest::addColumn<Money>("expense");
        QTest::addColumn<Money>("summary");
        const auto posted = StatsFilter::posted, unposted = StatsFilter::unposted, all = StatsFilter::all;
        // Only the 10 and the 1200 are posted, in 私人 and on the day, so the summary is 1200 - 10 =
        // 1190. The summary is income minus expense in every row.
        QTest::newRow("posted") << "私人" << posted << posted << statsControlsM("1200")
                                << statsControlsM("10") << statsControlsM("1190");
        QTest::newRow("expense unposted") << "私人" << unposted << posted << statsControlsM("1200")
                                          << statsControlsM("5.5") << statsControlsM("1194.5");
        // With both filters open the unposted 5.5 and 0.3 join: 1200.3 - 15.5 = 1184.8.
        QTest::newRow("all") << "私人" << all << all << statsControlsM("1200.3") << statsControlsM("15.5")
                             << statsControlsM("1184.8");
        // 全部 lifts the ledger limit, so the 30 of 个体户 is added to the 10. The next row has that 30
        // alone, and its income is zero because that ledger holds no income.
        QTest::newRow("every ledger") << "全部" << posted << posted << statsControlsM("1200")
                                      << statsControlsM("40") << statsControlsM("1160");
        QTest::newRow("business ledger")
            << "个体户" << posted << unposted << Money() << statsControlsM("30") << statsControlsM("-30");
    }
    void dayTotals() {
        QFETCH(StatsFilter, expenseFilter);
        QFETCH(StatsFilter, incomeFilter);
        QFETCH(QString, ledger);
        useLedger(ledger);
        period().chartMode = ChartMode::day;
        period().dayTarget = statsControlsD("2026-03-11");
        // Records at 00:00 and 23:59 of the day must count, and those one minute outside, at 23:59
        // before and 00:00 after, must not. The scripted service answers empty lists, so the
        // totals can come from nowhere but here.
        stats_->setEntries({
            statsControlsEntry("2026-03-11", "00:00", "10", true),
            statsControlsEntry("2026-03-11", "23:59", "5.5", true, false),
            statsControlsEntry("2026-03-12", "00:00", "100", true),
            statsControlsEntry("2026-03-10", "23:59", "7", false),
            statsControlsEntry("2026-03-11", "12:00", "1200", false),
            statsControlsEntry("2026-03-11", "09:00", "30", true, true, "个体户"),
            statsControlsEntry("2026-03-11", "10:00", "0.3", false, false),
        });
        stats_->setExpenseFilter(expenseFilter);
        stats_->setIncomeFilter(incomeFilter);
        const StatTotals totals = controls_->statTotals();
        QCOMPARE(totals.income.label, QStringLiteral("收入"));
        QCOMPARE(totals.expense.label, QStringLiteral("支出"));
        QCOMPARE(totals.summary.label, QStringLiteral("汇总"));
        QTEST(totals.income.value, "income");
        QTEST(totals.expense.value, "expense");
        QTEST(totals.summary.value, "summary");
        // The argument true selects the expense side, which must agree with the card.
        QCOMPARE(controls_->computeFilteredTotal(true), totals.expense.value);
    }

    // With no records the summary is a plain zero amount, not an error or a missing value.
    void dayTotalsOfAnEmptyList() {
        period().chartMode = ChartMode::day;
        QCOMPARE(controls_->statTotals().summary.value, Money());
    }

    // Outside day mode the cards show the service's figures of the period, or with the cumulative
    // switch on the cumulative ones.
    void periodAndCumulativeTotals() {
        // The start date tells the requests apart: 9 March is the shown week, and any other start
        // is answered with a single row from 2024, which must end up in the cumulative figures.
        service_->on("GET", kStatsControlsStatsPath, [](const FakeRequest& r) {
            Json rows = Json::array();
            if (r.queryValue(QStringLiteral("start")) == QStringLiteral("2026-03-09")) {
                rows.push_back(statsControlsStatsRow("2026-03-09", 0, 2000.5));
                rows.push_back(statsControlsStatsRow("2026-03-11", 800, 99.5));
            } else {
                rows.push_back(statsControlsStatsRow("2024-05-01", 100, 350.25));
            }
            return FakeReply::envelope(1000, rows);
        });
        // Records of the day in the shared list do not count outside day mode.
        stats_->setEntries({statsControlsEntry("2026-03-11", "08:00", "77", true)});
        awaitTask(stats_->fetchChartData());

        // Expense 2000.5 + 99.5 = 2100 and 800 - 2100 = -1300. The 77 in the shared list would
        // make it 2177 if it were counted.
        StatTotals totals = controls_->statTotals();
        QCOMPARE(totals.income.value, statsControlsM("800"));
        QCOMPARE(totals.expense.value, statsControlsM("2100"));
        QCOMPARE(totals.summary.value, statsControlsM("-1300"));

        // The figures switch without another fetch. They equal the 2024 row alone, 100 - 350.25 =
        // -250.25, so the period's sums are not added on top.
        controls_->toggleCumulativeMode();
        totals = controls_->statTotals();
        QCOMPARE(totals.income, (StatTotal{QStringLiteral("累计收入"), statsControlsM("100")}));
        QCOMPARE(totals.expense, (StatTotal{QStringLiteral("累计支出"), statsControlsM("350.25")}));
        QCOMPARE(totals.summary, (StatTotal{QStringLiteral("累计汇总"), statsControlsM("-250.25")}));
    }

    // The size of the number picks the unit: below 1000 none, from 1000 a K with division by 1000,
    // from 10000 a W with division by 10000. Two decimals follow in each case.
    void formatNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0.00";
        QTest::newRow("999.99") << 999.99 << "999.99";
        // The unit is chosen before rounding: 999.995 is still below 1000, so it becomes 1000.00
        // and not 1.00K. In the same way 9999.99 gives 10.00K and not 1.00W.
        QTest::newRow("999.995 rounds up") << 999.995 << "1000.00";
        QTest::newRow("1000") << 1000.0 << "1.00K";
        QTest::newRow("1234.5") << 1234.5 << "1.23K";
        QTest::newRow("1235 half away from zero") << 1235.0 << "1.24K";
        QTest::newRow("9999.99") << 9999.99 << "10.00K";
        QTest::newRow("10000") << 10000.0 << "1.00W";
        QTest::newRow("123456.78") << 123456.78 << "12.35W";
        // The magnitude decides and the sign is kept, so negative amounts change unit at the same
        // limits.
        QTest::newRow("-10000") << -10000.0 << "-1.00W";
        QTest::newRow("-1500") << -1500.0 << "-1.50K";
        QTest::newRow("-0.5") << -0.5 << "-0.50";
    }
    void formatNumber() {
        QFETCH(double, value);
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        QTEST(::formatNumber(value), "text");
    }

    // The limit is a magnitude of 1000, where formatNumber() starts to shorten. It is tested on
    // the exact amount: -999.999999 stays closed although two decimals would round it to -1000.00.
    void fullAmountThreshold_data() {
        QTest::addColumn<Money>("value");
        QTest::addColumn<bool>("opens");
        QTest::newRow("999.99") << statsControlsM("999.99") << false;
        QTest::newRow("999.50") << statsControlsM("999.5") << false;
        QTest::newRow("1000") << statsControlsM("1000") << true;
        QTest::newRow("-1000") << statsControlsM("-1000") << true;
        QTest::newRow("-999.999999") << statsControlsM("-999.999999") << false;
    }
    void fullAmountThreshold() {
        QFETCH(Money, value);
        QTEST(opensFullAmount(value), "opens");
    }

    void chartTitles_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("weekIndex");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("title");
        // The day the clock is pinned to. It lies in week 3 of March, so week index 3 with offset
        // 0 is the current period in every mode.
        const QDate today = statsControlsD("2026-03-11");
        QTest::newRow("today") << ChartMode::day << today << 3 << 0 << "今日";
        QTest::newRow("another day") << ChartMode::day << statsControlsD("2026-03-10") << 3 << 0 << "历史日";
        QTest::newRow("this week") << ChartMode::week << today << 3 << 0 << "本周";
        QTest::newRow("last week") << ChartMode::week << today << 2 << 0 << "历史周";
        QTest::newRow("this month") << ChartMode::month << today << 3 << 0 << "本月";
        QTest::newRow("a past month") << ChartMode::month << today << 3 << -1 << "历史月";
        QTest::newRow("this year") << ChartMode::year << today << 3 << 0 << "今年";
        QTest::newRow("a past year") << ChartMode::year << today << 3 << -2 << "历史年";
        // All mode ignores the rest: an old day, another week and an offset of -5 still give the
        // same title.
        QTest::newRow("all") << ChartMode::all << statsControlsD("2020-01-01") << 1 << -5 << "全部";
    }
    void chartTitles() {
        QFETCH(ChartMode, mode);
        QFETCH(QDate, day);
        QFETCH(int, weekIndex);
        QFETCH(int, offset);
        // A bare StatsPeriod is enough, as chartTitle() needs no HomeStats. What counts as today
        // comes from the pinned clock.
        StatsPeriod p;
        p.chartMode = mode;
        p.dayTarget = day;
        p.weekMonth = statsControlsD("2026-03-01");
        p.weekIndex = weekIndex;
        p.periodOffset = offset;
        QTEST(chartTitle(p), "title");
    }

    // The lists are wrapped in parentheses because QCOMPARE would otherwise split them at the
    // commas inside the braces.
    void labels() {
        QCOMPARE((QStringList{chartModeLabel(ChartMode::day), chartModeLabel(ChartMode::week),
                              chartModeLabel(ChartMode::month), chartModeLabel(ChartMode::year),
                              chartModeLabel(ChartMode::all)}),
                 (QStringList{"按日", "按周", "按月", "按年", "全部"}));
        QCOMPARE((QStringList{chartTypeLabel(ChartType::data), chartTypeLabel(ChartType::line),
                              chartTypeLabel(ChartType::bar), chartTypeLabel(ChartType::pie)}),
                 (QStringList{"数据", "曲线图", "条形图", "饼状图"}));
        QCOMPARE(curveModeLabel(CurveMode::dual), QStringLiteral("双"));
        QCOMPARE(curveModeLabel(CurveMode::single), QStringLiteral("单"));
    }
};

// The .moc include has to follow the class, because Q_OBJECT is used in a .cpp file here.
MOSS_TEST(TestStatsControls, unit)
#include "test_stats_controls.moc"
