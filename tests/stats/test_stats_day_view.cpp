#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "stats_views_fixtures.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/load_state_stack.h"
#include "ui/stats/category_bar_list.h"
#include "ui/stats/category_chart_card.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_chart_section.h"
#include "ui/stats/stats_day_view.h"
#include "ui/stats/stats_record_models.h"
#include "ui/stats/stats_tab.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// The day shown is 11 March. Lunch (18:30) stands before breakfast (09:05) in the list, the
// unposted entertainment only passes "未入账" and "全部", the shop's record is of another ledger,
// and the one at 23:59 the evening before is of another day.
const std::vector<stats_views_fixtures::Rec> kDay{
    {"2026-03-10", "23:59", "餐饮", 99, true, true, "夜宵"},
    {"2026-03-11", "18:30", "餐饮", 20, true, true, "晚饭", true},
    {"2026-03-11", "08:20", "交通", 12, true, true, "地铁"},
    {"2026-03-11", "09:05", "餐饮", 15, true, true, "早餐"},
    {"2026-03-11", "09:50", "娱乐", 66, true, false, "电影"},
    {"2026-03-11", "09:55", "红包", 200, false, true, ""},
    {"2026-03-11", "10:30", "进货", 500, true, true, "", false, "个体户"},
};

// What one side shows: per card its title and total, then per record its time and amount.
QStringList sideText(StatsRecordCardModel* cards) {
    QStringList out;
    for (int row = 0; row < cards->rowCount(); ++row) {
        const QModelIndex index = cards->index(row);
        if (const RecordEntry* entry = cards->entryAt(row))
            out << recordTimeText(entry->date.time()) + QStringLiteral(" ") + formatFixed(entry->amount, 2);
        else
            out << index.data(StatsRecordCardModel::TitleRole).toString() + QStringLiteral(" ") +
                       index.data(StatsRecordCardModel::TotalTextRole).toString();
    }
    return out;
}

// A double tap as the window system delivers it.
void statsDayViewDoubleTap(QWidget* widget, QPoint pos) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

}  // namespace

// The day mode of the statistics tab over a scripted service: which records of the shown day each
// side lists and totals through its filter, the side switch, the taps, and the day's category
// charts.
class TestStatsDayView : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{stats_views_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;
    QList<RecordEntry> edited_;

    StatsControls& controls() const { return tab_->controls(); }
    StatsDayDataView* dataView() const { return tab_->dayDataView(); }
    StatsDayChartSection* charts() const { return tab_->dayChartSection(); }
    StatsDaySide* side(bool isExpense) const { return dataView()->side(isExpense); }

    void open(std::vector<stats_views_fixtures::Rec> rows, ChartType type = ChartType::data) {
        answerRecords(bed_->service(), std::move(rows));
        stats_->period().chartMode = ChartMode::day;
        stats_->setChartType(type);
        awaitTask(stats_->fetchChartData());
    }
    void click(QWidget* widget, QPoint at = {}) {
        QVERIFY(widget && widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    // The list requests sent for the shown day.
    int dayReads() {
        int count = 0;
        for (const FakeRequest& r : bed_->service().requestsTo(stats_views_fixtures::kListPath))
            if (r.queryValue(QStringLiteral("date")) == QStringLiteral("2026-03-11")) ++count;
        return count;
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        clock_.set(stats_views_fixtures::kNow);
        useClock_.emplace(clock_);
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        DayCategoryLineChart::setAnimationsEnabled(false);
        bed_->signIn(stats_views_fixtures::kPhone, TestSession::tokenOnly());
        stats_views_fixtures::answerRecords(bed_->service(), {});
        stats_ = std::make_unique<HomeStats>(stats_views_fixtures::kPhone, bed_->loginManager());
        edited_.clear();
        tab_ = new StatsTab(*stats_, {.editRecord = [this](const RecordEntry& e) { edited_.append(e); }});
        QVERIFY(bed_->open(tab_));
    }
    void cleanup() {
        bed_.reset();
        stats_.reset();
        useClock_.reset();
    }

    // The tab is made without its day views (the home's first frame shows another mode); day mode
    // makes them, hosted in the chart section and shown.
    void dayViewsComeWithDayMode() {
        QVERIFY(!tab_->findChild<StatsDayDataView*>());
        QVERIFY(!tab_->findChild<StatsDayChartSection*>());
        open({});
        QTRY_VERIFY(tab_->findChild<StatsDayDataView*>());
        QCOMPARE(tab_->findChildren<StatsDayDataView*>().size(), 1);
        QCOMPARE(tab_->findChildren<StatsDayChartSection*>().size(), 1);
        QCOMPARE(tab_->chartSection()->content(), StatsChartSection::Content::dayData);
        QTRY_VERIFY(tab_->findChild<StatsDayDataView*>()->isVisible());
    }

    // Each side lists the day's records of the current ledger that pass its filter, by category in
    // the order categories first occur, records in list order; the card and side totals add only
    // those. The other side is unaffected by a filter.
    void sidesByFilter_data() {
        QTest::addColumn<StatsFilter>("expenseFilter");
        QTest::addColumn<QStringList>("expense");
        QTest::addColumn<QString>("expenseTotal");
        QTest::newRow("posted") << StatsFilter::posted
                                << QStringList{"餐饮 ¥35.00", "18:30 20.00", "09:05 15.00", "交通 ¥12.00",
                                               "08:20 12.00"}
                                << "¥47.00";
        QTest::newRow("unposted") << StatsFilter::unposted << QStringList{"娱乐 ¥66.00", "09:50 66.00"}
                                  << "¥66.00";
        QTest::newRow("all") << StatsFilter::all
                             << QStringList{"餐饮 ¥35.00", "18:30 20.00", "09:05 15.00", "交通 ¥12.00",
                                            "08:20 12.00", "娱乐 ¥66.00", "09:50 66.00"}
                             << "¥113.00";
    }
    void sidesByFilter() {
        QFETCH(StatsFilter, expenseFilter);
        open(kDay);
        QCOMPARE(tab_->chartSection()->content(), StatsChartSection::Content::dayData);
        if (expenseFilter != StatsFilter::posted) {
            const int before = dayReads();
            // The side's own menu: the current filter marked, the choice set and reloaded.
            click(side(true)->filterButton());
            const QString prefix = side(true)->objectName() + QStringLiteral("Filter_");
            QPushButton* posted = nullptr;
            QTRY_VERIFY((posted = bed_->find<QPushButton>(prefix + QStringLiteral("0"))));
            QVERIFY(posted->property("marked").toBool());
            click(bed_->find<QPushButton>(prefix + QString::number(int(expenseFilter))));
            QTRY_COMPARE(stats_->expenseFilter(), expenseFilter);
            QTRY_VERIFY(dayReads() > before);
        }
        QTEST(sideText(side(true)->cards()), "expense");
        QTEST(side(true)->totalLabel()->text(), "expenseTotal");
        QCOMPARE(side(true)->filterButton()->text(), statsFilterLabel(expenseFilter));
        QCOMPARE(sideText(side(false)->cards()), (QStringList{"红包 ¥200.00", "09:55 200.00"}));
        QCOMPARE(side(false)->totalLabel()->text(), QStringLiteral("¥200.00"));
        QCOMPARE(stats_->incomeFilter(), StatsFilter::posted);
    }

    // A day without records: both sides say so and total 0; the line and pie types show no card,
    // the bar type says "暂无数据".
    void emptyDay_data() {
        QTest::addColumn<ChartType>("type");
        QTest::newRow("data") << ChartType::data;
        QTest::newRow("line") << ChartType::line;
        QTest::newRow("bar") << ChartType::bar;
        QTest::newRow("pie") << ChartType::pie;
    }
    void emptyDay() {
        QFETCH(ChartType, type);
        open({{"2026-03-10", "12:00", "餐饮", 10}}, type);
        if (type == ChartType::data) {
            for (bool isExpense : {true, false}) {
                QVERIFY(side(isExpense)->emptyLabel()->isVisible());
                QCOMPARE(side(isExpense)->emptyLabel()->text(), QStringLiteral("暂无记录"));
                QCOMPARE(side(isExpense)->totalLabel()->text(), QStringLiteral("¥0.00"));
            }
            return;
        }
        QCOMPARE(tab_->chartSection()->content(), StatsChartSection::Content::dayChart);
        for (bool isExpense : {true, false}) {
            QVERIFY(!charts()->lineCard(isExpense)->isVisible());
            QVERIFY(!charts()->barCard(isExpense)->isVisible());
            QVERIFY(!charts()->pieCard(isExpense)->isVisible());
        }
        QCOMPARE(charts()->noDataLabel()->isVisible(), type == ChartType::bar);
        QCOMPARE(charts()->noDataLabel()->text(), QStringLiteral("暂无数据"));
    }

    // A day whose records could not be read shows why in place of its lists and charts (the
    // service's own words where it gave them), never two sides of "暂无记录" and ¥0.00; the retry
    // reads the day again. The pies and bars of a week whose records could not be read likewise.
    void recordsNotReadSayWhy_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<ChartType>("type");
        // What the section shows once the records come (a StatsChartSection::Content).
        QTest::addColumn<int>("shown");
        using Content = StatsChartSection::Content;
        QTest::newRow("day data") << ChartMode::day << ChartType::data << int(Content::dayData);
        QTest::newRow("day line") << ChartMode::day << ChartType::line << int(Content::dayChart);
        QTest::newRow("day bar") << ChartMode::day << ChartType::bar << int(Content::dayChart);
        QTest::newRow("week bar") << ChartMode::week << ChartType::bar << int(Content::bar);
        QTest::newRow("week pie") << ChartMode::week << ChartType::pie << int(Content::pie);
    }
    void recordsNotReadSayWhy() {
        QFETCH(ChartMode, mode);
        QFETCH(ChartType, type);
        QFETCH(int, shown);
        const QString why = QStringLiteral("读取数据用时过长，已中止，请稍后重试");
        answerRecords(bed_->service(), kDay);
        bed_->service().on("GET", stats_views_fixtures::kListPath,
                           FakeReply::envelope(5001, nullptr, why, 503));
        stats_->period().chartMode = mode;
        stats_->setChartType(type);
        awaitTask(stats_->fetchChartData());
        StatsChartSection* section = tab_->chartSection();
        QTRY_COMPARE(section->content(), StatsChartSection::Content::failed);
        QLabel* failed = section->failurePane()->failedLabel();
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), why);
        // The totals cards say it too, with no figure.
        QCOMPARE(controls().statTotals().failure, why);
        QPushButton* retry = section->failurePane()->retryButton();
        QVERIFY(retry && retry->isVisible());
        answerRecords(bed_->service(), kDay);
        click(retry);
        QTRY_COMPARE(int(section->content()), shown);
        QTRY_VERIFY(controls().statTotals().failure.isEmpty());
        if (mode == ChartMode::day && type == ChartType::data)
            QTRY_COMPARE(side(true)->totalLabel()->text(), QStringLiteral("¥47.00"));
    }

    // The switch steps both → expense only → income only → both; a hidden side takes no space, and
    // the choice outlives a stay in another mode.
    void sideSwitchSteps() {
        open(kDay);
        QToolButton* toggle = dataView()->sideSwitch();
        const auto shown = [this] {
            return QString::number(side(true)->isVisible()) + QString::number(side(false)->isVisible());
        };
        QCOMPARE(shown(), QStringLiteral("11"));
        QCOMPARE(toggle->property("iconName").toString(), QStringLiteral("zoom_out_map"));
        click(toggle);
        QCOMPARE(shown(), QStringLiteral("10"));
        QCOMPARE(toggle->property("iconName").toString(), QStringLiteral("swap_vert"));
        // The income side takes no space: the switch sits at the bottom.
        QTRY_VERIFY(toggle->geometry().bottom() > side(true)->geometry().bottom());
        QTRY_VERIFY(side(true)->height() > dataView()->height() / 2 + 100);

        controls().selectMode(ChartMode::week);
        controls().selectMode(ChartMode::day);
        stats_->setChartType(ChartType::data);
        QCOMPARE(shown(), QStringLiteral("10"));
        click(toggle);
        QCOMPARE(shown(), QStringLiteral("01"));
        QCOMPARE(toggle->property("iconName").toString(), QStringLiteral("fullscreen_exit"));
        QTRY_VERIFY(toggle->geometry().top() < side(false)->geometry().top());
        click(toggle);
        QCOMPARE(shown(), QStringLiteral("11"));
    }

    // A tap on a record asks the host to edit that record; a tap on a card's heading does nothing.
    void tapOnARecordEditsIt() {
        open(kDay);
        QListView* list = side(true)->list();
        QTRY_VERIFY(list->visualRect(side(true)->cards()->index(2)).isValid());
        click(list->viewport(), list->visualRect(side(true)->cards()->index(0)).center());
        QVERIFY(edited_.isEmpty());
        click(list->viewport(), list->visualRect(side(true)->cards()->index(2)).center());
        QCOMPARE(edited_.size(), 1);
        QCOMPARE(edited_[0].description, QStringLiteral("早餐"));
        QCOMPARE(edited_[0].id, std::optional<qint64>(4));
    }

    // The current ledger decides which records of the day show: "全部" lists every ledger; a shared
    // ledger lists the day the service has just read for it.
    void ledgerOfTheDay_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QStringList>("expense");
        QTest::newRow("own") << "私人" << false << QStringList{"餐饮 ¥35.00", "交通 ¥12.00"};
        QTest::newRow("all") << "全部" << false << QStringList{"餐饮 ¥35.00", "交通 ¥12.00", "进货 ¥500.00"};
        QTest::newRow("shared") << "个体户" << true << QStringList{"进货 ¥500.00"};
    }
    void ledgerOfTheDay() {
        QFETCH(QString, ledger);
        QFETCH(bool, shared);
        awaitTask(bed_->loginManager().updateCurrentLedger(
            ledger, {.ledgerId = shared ? std::optional<qint64>(17) : std::nullopt,
                     .isShared = shared,
                     .permission = shared ? SharePermission::read : SharePermission::none}));
        std::vector<stats_views_fixtures::Rec> rows = kDay;
        if (shared) rows = {{"2026-03-11", "10:30", "进货", 500, true, true, "", false, "个体户"}};
        open(rows);
        QStringList headings;
        StatsRecordCardModel* cards = side(true)->cards();
        for (const StatsRecordCardModel::Card& card : cards->cards())
            headings << card.title + QStringLiteral(" ¥") + formatFixed(card.total, 2);
        QTEST(headings, "expense");
    }

    // The day's category totals, largest first, through the filters and the current ledger: as line
    // charts (n × 90 wide), as bars sharing the height, as pies.
    void dayCharts_data() {
        QTest::addColumn<ChartType>("type");
        QTest::newRow("line") << ChartType::line;
        QTest::newRow("bar") << ChartType::bar;
        QTest::newRow("pie") << ChartType::pie;
    }
    void dayCharts() {
        QFETCH(ChartType, type);
        open(kDay, type);
        QCOMPARE(tab_->chartSection()->content(), StatsChartSection::Content::dayChart);
        const CategoryFigures& figures = charts()->figures();
        QCOMPARE(figures.expense,
                 (QList<CategoryTotal>{{QStringLiteral("餐饮"), Money::fromMicros(35'000'000)},
                                       {QStringLiteral("交通"), Money::fromMicros(12'000'000)}}));
        QCOMPARE(figures.income,
                 (QList<CategoryTotal>{{QStringLiteral("红包"), Money::fromMicros(200'000'000)}}));
        switch (type) {
            case ChartType::line:
                QCOMPARE(charts()->shownPage(), QStringLiteral("line"));
                QVERIFY(charts()->lineCard(true)->isVisible() && charts()->lineCard(false)->isVisible());
                QCOMPARE(charts()->lineChart(true)->width(), 180);
                QCOMPARE(charts()->lineChart(true)->totals(), figures.expense);
                QCOMPARE(charts()->lineChart(false)->width(), 90);
                break;
            case ChartType::bar:
                QCOMPARE(charts()->shownPage(), QStringLiteral("bar"));
                QCOMPARE(charts()->barCard(true)->title(), QStringLiteral("支出分布"));
                QCOMPARE(charts()->barCard(true)->bars()->barModel()->totals(), figures.expense);
                QCOMPARE(charts()->barCard(false)->title(), QStringLiteral("收入分布"));
                QVERIFY(!charts()->noDataLabel()->isVisible());
                QVERIFY(qAbs(charts()->barCard(true)->height() - charts()->barCard(false)->height()) < 4);
                break;
            default:
                QCOMPARE(charts()->shownPage(), QStringLiteral("pie"));
                QCOMPARE(charts()->pieCard(true)->pie()->sections(), figures.expense);
                QVERIFY(charts()->pieCard(false)->isVisible());
                break;
        }

        // A filter change counts at once, before the reload answers.
        stats_->setExpenseFilter(StatsFilter::all);
        QCOMPARE(charts()->figures().expense.size(), 3);
        QCOMPARE(charts()->figures().expense.first().category, QStringLiteral("娱乐"));
    }

    // A double tap on a day bar opens that category's records.
    void dayBarOpensTheDetail() {
        open(kDay, ChartType::bar);
        CategoryBarList* bars = charts()->barCard(true)->bars();
        QTRY_VERIFY(bars->visualRect(bars->barModel()->index(0)).isValid());
        statsDayViewDoubleTap(bars->viewport(), bars->visualRect(bars->barModel()->index(0)).center());
        QCOMPARE(controls().detailCategory(), std::optional<QString>(QStringLiteral("餐饮")));
        QCOMPARE(tab_->chartSection()->content(), StatsChartSection::Content::detail);
    }

    // The y scale over categories, and where the points stand.
    void dayCategoryScale_data() {
        QTest::addColumn<QList<double>>("totals");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("step");
        QTest::newRow("one of 25") << QList<double>{25} << 20.0 << 31.5 << 10.0;
        QTest::newRow("one of 30: a step above") << QList<double>{30} << 30.0 << 41.5 << 10.0;
        QTest::newRow("35 and 12") << QList<double>{35, 12} << 10.0 << 44.5 << 10.0;
        QTest::newRow("3200 to 18") << QList<double>{3200, 18} << 0.0 << 4600.0 << 1000.0;
    }
    void dayCategoryScale() {
        QFETCH(QList<double>, totals);
        QList<CategoryTotal> list;
        for (double total : totals)
            list.append(
                {QStringLiteral("c%1").arg(list.size()), Money::fromMicros(qint64(total * 1'000'000))});
        const DayCategoryScale scale = ::dayCategoryScale(list);
        QTEST(scale.lo, "lo");
        QTEST(scale.hi, "hi");
        QTEST(scale.step, "step");

        DayCategoryLineChart chart(Qt::red);
        chart.resize(1, 220);
        chart.setTotals(list);
        QCOMPARE(chart.width(), int(list.size()) * 90);
        // x runs from −0.5 to n − 0.5: the first point stands half a column in.
        const QPointF first = chart.pointAt(0);
        QVERIFY(qAbs(first.x() - (44 + (chart.width() - 48) * 0.5 / list.size())) < 0.01);
        const QString tip = chart.tooltipAt(first.toPoint());
        QCOMPARE(tip, QStringLiteral("c0  ¥") + formatFixed(list[0].total, 2));
        QCOMPARE(chart.tooltipAt(QPoint(int(first.x()) + 30, 10)), QString());
    }

    // Twelve categories make a chart 1080 wide that scrolls sideways in its card.
    void twelveCategoriesScroll() {
        std::vector<stats_views_fixtures::Rec> rows;
        static const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
        for (int i = 0; i < 12; ++i) rows.push_back({"2026-03-11", "09:00", names[i], 10.0 + i});
        open(rows, ChartType::line);
        QCOMPARE(charts()->lineChart(true)->width(), 1080);
        auto* scroll = bed_->find<QScrollArea>(QStringLiteral("statsDayExpenseLineScroll"));
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(charts()->lineChart(true)->totals().first().category, QStringLiteral("l"));
    }
};

MOSS_GUI_TEST(TestStatsDayView, ui)
#include "test_stats_day_view.moc"
