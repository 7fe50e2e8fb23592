/*
 * Takes pictures of the day view and the category detail over canned records, at a narrow and a
 * wide window size. Each test function calls open to build the bed, the HomeStats and the tab,
 * then drives the tab through its controls and real mouse and key events, grabbing the window
 * after each step. The steps of allViews build on one another, since mode, chart type, filter and
 * side switch carry over from one picture to the next. Beyond waiting for states to be reached,
 * the checks only ask that an image was grabbed; the look is left to a person.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "stats_views_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_day_view.h"
#include "ui/stats/stats_tab.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// A household's Tuesday and Wednesday: meals, transport and shopping with notes, attachments and
// unposted records, and two kinds of income.
const std::vector<stats_views_fixtures::Rec> kDays{
    {"2026-03-10", "07:45", "餐饮", 16.5, true, true, "豆浆油条"},
    {"2026-03-10", "12:20", "餐饮", 38, true, true, "公司楼下盖浇饭"},
    {"2026-03-10", "19:10", "餐饮", 126.8, true, true, "和同事聚餐（AA）", true},
    {"2026-03-10", "08:30", "交通", 4, true, true, "地铁"},
    {"2026-03-10", "18:00", "工资", 12500, false, true, "三月工资", true},
    {"2026-03-11", "07:50", "餐饮", 12, true, true, "包子两个、豆浆"},
    {"2026-03-11", "08:20", "交通", 36, true, true, "打车去客户公司"},
    {"2026-03-11", "09:30", "购物", 459, true, true, "电动牙刷和替换刷头", true},
    {"2026-03-11", "12:05", "餐饮", 0.5, true, false, ""},
    {"2026-03-11", "12:10", "餐饮", 28, true, true, "牛肉面"},
    {"2026-03-11", "13:40", "日用品", 73.2, true, false, "洗衣液、纸巾"},
    {"2026-03-11", "09:55", "红包", 200, false, true, "生日红包"},
    {"2026-03-11", "09:58", "理财收益", 132.45, false, false, "基金分红"},
    {"2026-03-09", "12:00", "餐饮", 32, true, true, "麻辣烫"},
    {"2026-03-09", "18:40", "餐饮", 58, true, true, ""},
};

}  // namespace

// The day view and the category detail view as a user sees them, narrow and wide; the pictures
// are saved for a person to look at.
class TestStatsViewsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{stats_views_fixtures::kNow};
    // Holds the override only between init and cleanup; declared after clock_ so that it is also
    // destroyed before it.
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;

    // Needs the clock override from init to be in place. The records are registered before
    // HomeStats and the tab exist, so that a request made while the page opens already finds its
    // answer. No chart data is awaited here; the callers do that once they have chosen a mode and
    // chart type.
    void open(QSize size) {
        bed_.emplace(PageTestBedOptions{.windowSize = size});
        // With animations off, a picture taken right after a change shows the finished chart
        // rather than a frame on the way to it.
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        DayCategoryLineChart::setAnimationsEnabled(false);
        bed_->signIn(stats_views_fixtures::kPhone, TestSession::tokenOnly());
        answerRecords(bed_->service(), kDays);
        stats_ = std::make_unique<HomeStats>(stats_views_fixtures::kPhone, bed_->loginManager());
        tab_ = new StatsTab(*stats_, {});
        QVERIFY(bed_->open(tab_));
    }
    // Returns void because QVERIFY leaves the function with a bare return.
    void shoot(const QString& name) {
        const QImage shot = grabAndSave(bed_->window(), name);
        QVERIFY(!shot.isNull());
    }

    void allViews(const QString& width) {
        StatsControls& controls = tab_->controls();
        controls.selectMode(ChartMode::day);
        stats_->setChartType(ChartType::data);
        awaitTask(stats_->fetchChartData());
        shoot(QStringLiteral("stats_views_%1_day_data.png").arg(width));

        // Wednesday gives the filter something to act on: its posted expenses come to 12 + 36 +
        // 459 + 28 = 535, and the unposted 0.5 and 73.2 bring all six records to 608.70.
        controls.selectExpenseFilter(StatsFilter::all);
        awaitTask(stats_->fetchChartData());
        StatsDaySide* expense = tab_->dayDataView()->side(true);
        QTest::mouseClick(expense->filterButton(), Qt::LeftButton, {},
                          expense->filterButton()->rect().center());
        // The menu's entries are named after the side they belong to, so this lookup finds the
        // expense side's menu. Waiting for an entry makes sure that the menu is up before the
        // picture.
        QTRY_VERIFY(bed_->find<QPushButton>(expense->objectName() + QStringLiteral("Filter_2")));
        shoot(QStringLiteral("stats_views_%1_day_filter_menu.png").arg(width));
        // Escape goes to an entry of the menu rather than to the page, to close the menu without
        // choosing a filter.
        QTest::keyClick(bed_->find<QPushButton>(expense->objectName() + QStringLiteral("Filter_2")),
                        Qt::Key_Escape);

        QToolButton* toggle = tab_->dayDataView()->sideSwitch();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        shoot(QStringLiteral("stats_views_%1_day_expense_only.png").arg(width));
        // Two more clicks without a picture move the switch on from the expense-only state before
        // the chart pictures are taken.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());

        // The line and bar pictures draw on the same day as before, whose records were awaited
        // above, so no further fetch is awaited between them.
        stats_->setChartType(ChartType::line);
        shoot(QStringLiteral("stats_views_%1_day_line.png").arg(width));
        stats_->setChartType(ChartType::bar);
        shoot(QStringLiteral("stats_views_%1_day_bar.png").arg(width));

        // The detail is pictured from the week's bars, so mode and chart type are set and the
        // week's data awaited before it is shown.
        controls.selectMode(ChartMode::week);
        stats_->setChartType(ChartType::bar);
        awaitTask(stats_->fetchChartData());
        controls.showCategoryDetail(QStringLiteral("餐饮"), true);
        QTRY_VERIFY(!stats_->detailLoading());
        shoot(QStringLiteral("stats_views_%1_detail.png").arg(width));
        // Asked for while the expense detail is still showing: the second call replaces the
        // category and the side without hiding the view first.
        controls.showCategoryDetail(QStringLiteral("工资"), false);
        QTRY_VERIFY(!stats_->detailLoading());
        shoot(QStringLiteral("stats_views_%1_detail_income.png").arg(width));
    }

private slots:
    void init() {
        clock_.set(stats_views_fixtures::kNow);
        useClock_.emplace(clock_);
    }
    void cleanup() {
        // The bed goes before stats_ because the tab it shows was built on *stats_; the fake clock
        // stays in force until both are gone.
        bed_.reset();
        stats_.reset();
        useClock_.reset();
    }

    void narrow() {
        open(QSize(360, 780));
        allViews(QStringLiteral("360"));
    }

    void wide() {
        open(QSize(1200, 800));
        allViews(QStringLiteral("1200"));
    }

    // The detail while its records load.
    void loading() {
        open(QSize(360, 780));
        // Replaces the list answer that open registered, so the detail's request never completes.
        // Nothing may wait for the load here: QTRY_VERIFY would time out, and awaitTask would
        // abort the whole test process at its limit.
        bed_->service().on("GET", stats_views_fixtures::kListPath, FakeReply::hanging());
        stats_->setChartType(ChartType::bar);
        tab_->controls().showCategoryDetail(QStringLiteral("餐饮"), true);
        shoot(QStringLiteral("stats_views_360_detail_loading.png"));
    }
};

MOSS_GUI_TEST(TestStatsViewsScreenshot, x11)
#include "test_stats_views_screenshot.moc"
