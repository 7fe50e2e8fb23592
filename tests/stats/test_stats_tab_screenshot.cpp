#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "stats_tab_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/load_state_stack.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/category_chart_card.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_chart_section.h"
#include "ui/stats/stats_control_rows.h"
#include "ui/stats/stats_pill_button.h"
#include "ui/stats/stats_tab.h"

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A month of a household's spending in sixteen categories (so the pie folds the last two into
// "其他") and five kinds of income, spread over the current week.
const std::vector<stats_tab_fixtures::Row> kBusyWeek{
    {"2026-03-09", "08:00", "房租", 3200, true},
    {"2026-03-09", "12:00", "餐饮", 86.5, true},
    {"2026-03-09", "19:30", "购物", 459, true},
    {"2026-03-10", "08:10", "交通", 36, true},
    {"2026-03-10", "12:15", "餐饮", 42, true},
    {"2026-03-10", "20:00", "水电燃气", 268.4, true},
    {"2026-03-10", "21:00", "通讯", 128, true},
    {"2026-03-10", "18:00", "工资", 12500, false},
    {"2026-03-11", "07:50", "交通", 18, true},
    {"2026-03-11", "09:00", "医疗", 356.8, true},
    {"2026-03-11", "09:30", "教育", 1280, true},
    {"2026-03-11", "09:35", "娱乐", 199, true},
    {"2026-03-11", "09:40", "日用品", 73.2, true},
    {"2026-03-11", "09:45", "服饰", 689, true},
    {"2026-03-11", "09:50", "旅行", 1650, true},
    {"2026-03-11", "09:51", "人情往来", 600, true},
    {"2026-03-11", "09:52", "宠物用品与医疗", 245, true},
    {"2026-03-11", "09:53", "运动健身", 99, true},
    {"2026-03-11", "09:54", "美容", 58, true},
    {"2026-03-11", "09:55", "奖金", 3000, false},
    {"2026-03-11", "09:56", "兼职", 860, false},
    {"2026-03-11", "09:57", "理财收益", 132.45, false},
    {"2026-03-11", "09:58", "红包", 200, false},
};

}  // namespace

// The statistics tab as a user sees it, narrow and wide, on a desktop with a window manager: the
// totals cards, the line charts, the pies (one hovered) and the bar list; the top row's chips whole
// beside the ranking entry at the widths a user gives the window; the screens that could not read
// their records saying so (the category detail, a day, the week's bars) with their retry. The
// pictures are saved for a person to look at.
class TestStatsTabScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{stats_tab_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;

    void open(QSize size) {
        bed_.emplace(PageTestBedOptions{.windowSize = size});
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        bed_->signIn(stats_tab_fixtures::kPhone, TestSession::tokenOnly());
        stats_tab_fixtures::answerWeek(bed_->service(), kBusyWeek);
        stats_ = std::make_unique<HomeStats>(stats_tab_fixtures::kPhone, bed_->loginManager());
        tab_ = new StatsTab(*stats_, {});
        tab_->setRankingAuthorized(true);
        QVERIFY(bed_->open(tab_));
        awaitTask(stats_->fetchChartData());
    }
    void shoot(const QString& name) {
        const QImage shot = grabAndSave(bed_->window(), name);
        QVERIFY(!shot.isNull());
    }
    void switchTo(ChartType type) {
        while (stats_->chartType() != type) awaitTask(tab_->switchChartType());
    }
    void hoverPie(StatsSide side, int section) {
        CategoryPieChart* pie = tab_->chartSection()->pieCard(side)->pie();
        const QPoint at = pie->sectionCenter(section)->toPoint();
        // The pointer itself goes there too: the enter and leave events Qt sends when the column
        // scrolls under the pointer follow where it is, and would otherwise leave the pie.
        QCursor::setPos(pie->pieBox()->mapToGlobal(at));
        QTest::mouseMove(pie->pieBox(), QPoint(1, 1));
        QTest::mouseMove(pie->pieBox(), at);
        QTRY_COMPARE(pie->selectedIndex(), section);
    }
    void scrollPieColumnTo(StatsSide side) {
        QScrollArea* column = tab_->chartSection()->pieColumn();
        column->ensureWidgetVisible(tab_->chartSection()->pieCard(side), 0, 0);
    }

    // The chips of the top row that are narrower than they draw, or stand outside the row.
    QStringList cutChips() {
        auto* row = bed_->find<StatsTopControlRow>(u"statsTopControlRow"_s);
        QStringList cut;
        for (StatsPillButton* pill : row->findChildren<StatsPillButton*>()) {
            if (!pill->isVisible()) continue;
            const QRect at(pill->mapTo(row, QPoint(0, 0)), pill->size());
            // The ranking entry is an icon in a square of its own.
            const bool icon = pill->text().isEmpty();
            if ((!icon && pill->width() < pill->sizeHint().width()) || !row->rect().contains(at))
                cut << u"%1 (%2 of %3 at %4)"_s.arg(pill->text())
                           .arg(pill->width())
                           .arg(pill->sizeHint().width())
                           .arg(at.left());
        }
        return cut;
    }

    void allViews(const QString& width) {
        tab_->controls().toggleCurveMode();
        QTRY_VERIFY(tab_->chartSection()->lineCard(StatsSide::expense)->comparisonShown());
        shoot(QStringLiteral("stats_tab_%1_line.png").arg(width));

        switchTo(ChartType::pie);
        shoot(QStringLiteral("stats_tab_%1_pie_expense.png").arg(width));
        hoverPie(StatsSide::expense, 1);
        shoot(QStringLiteral("stats_tab_%1_pie_expense_hover.png").arg(width));
        scrollPieColumnTo(StatsSide::income);
        hoverPie(StatsSide::income, 0);
        shoot(QStringLiteral("stats_tab_%1_pie_income_hover.png").arg(width));

        switchTo(ChartType::bar);
        shoot(QStringLiteral("stats_tab_%1_bars.png").arg(width));
        tab_->controls().cycleCategoryViewMode();
        shoot(QStringLiteral("stats_tab_%1_bars_expense_only.png").arg(width));

        tab_->controls().toggleCumulativeMode();
        tab_->controls().selectMode(ChartMode::day);
        QTRY_VERIFY(!stats_->entries().isEmpty());
        shoot(QStringLiteral("stats_tab_%1_day_cumulative.png").arg(width));
    }

private slots:
    void cleanup() {
        bed_.reset();
        stats_.reset();
        useClock_.reset();
    }
    void init() {
        clock_.set(stats_tab_fixtures::kNow);
        useClock_.emplace(clock_);
    }

    void narrow() {
        open(QSize(360, 780));
        allViews(QStringLiteral("360"));
    }

    // The mode menu with the current mode marked, and a card's full amount.
    void menuAndFullAmount() {
        open(QSize(360, 780));
        StatsPillButton* mode = bed_->find<StatsPillButton>(QStringLiteral("stats_mode_menu"));
        QTest::mouseClick(mode, Qt::LeftButton, {}, mode->rect().center());
        QTRY_VERIFY(bed_->find<QPushButton>(QStringLiteral("stats_mode_1")));
        shoot(QStringLiteral("stats_tab_360_mode_menu.png"));
        QTest::keyClick(bed_->find<QPushButton>(QStringLiteral("stats_mode_1")), Qt::Key_Escape);
        QTRY_VERIFY(!bed_->find<QPushButton>(QStringLiteral("stats_mode_1")));

        StatCard* expense = bed_->find<StatCard>(QStringLiteral("stats_expense_card"));
        QTest::mouseClick(expense, Qt::LeftButton, {}, expense->rect().center());
        QTRY_VERIFY(bed_->find<QLabel>(QStringLiteral("fullAmountValue")));
        shoot(QStringLiteral("stats_tab_360_full_amount.png"));
    }

    void wide() {
        open(QSize(1200, 800));
        allViews(QStringLiteral("1200"));
    }

    // Cumulative switch, chart type and the comparison's "单" or "双" whole, at every width.
    void topRowChipsStayWhole_data() {
        QTest::addColumn<int>("width");
        for (const int width : {360, 420, 760, 960}) QTest::addRow("%d", width) << width;
    }
    void topRowChipsStayWhole() {
        QFETCH(int, width);
        open(QSize(width, 800));
        for (const bool cumulative : {false, true}) {
            if (cumulative) tab_->controls().toggleCumulativeMode();
            for (const bool dual : {false, true}) {
                if (dual != (stats_->period().curveMode == CurveMode::dual))
                    tab_->controls().toggleCurveMode();
                settleWindow(bed_->window());
                const QStringList cut = cutChips();
                shoot(u"stats_top_row_%1_%2_%3.png"_s.arg(width).arg(
                    cumulative ? u"cumulative"_s : u"segments"_s, dual ? u"dual"_s : u"single"_s));
                QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_s)));
            }
        }
    }

    // A record list the service refused (HTTP 503 with its own words): the category detail, a day
    // and the week's bars each say so, with a retry, in place of empty lists and sums of 0.
    void failuresSayWhy_data() {
        QTest::addColumn<int>("width");
        for (const int width : {360, 760, 960}) QTest::addRow("%d", width) << width;
    }
    void failuresSayWhy() {
        QFETCH(int, width);
        open(QSize(width, 800));
        const QString why = u"读取数据用时过长，已中止，请稍后重试"_s;
        bed_->service().on("GET", stats_tab_fixtures::kListPath,
                           FakeReply::envelope(5001, nullptr, why, 503));

        tab_->controls().showCategoryDetail(u"餐饮"_s, true);
        QTRY_VERIFY(!stats_->detailLoading());
        auto* failed = tab_->categoryDetailView()->findChild<QLabel*>(u"statsDetailFailed"_s);
        QTRY_VERIFY(failed && failed->isVisible());
        QCOMPARE(failed->text(), why);
        shoot(u"stats_failed_detail_%1.png"_s.arg(width));
        tab_->controls().hideCategoryDetail();

        stats_->setChartType(ChartType::bar);
        awaitTask(stats_->fetchChartData());
        QTRY_COMPARE(tab_->chartSection()->content(), StatsChartSection::Content::failed);
        shoot(u"stats_failed_week_bars_%1.png"_s.arg(width));

        tab_->controls().selectMode(ChartMode::day);
        QTRY_VERIFY(!stats_->dayFailure().isEmpty());
        QTRY_COMPARE(tab_->chartSection()->content(), StatsChartSection::Content::failed);
        QCOMPARE(tab_->chartSection()->failurePane()->failedLabel()->text(), why);
        shoot(u"stats_failed_day_%1.png"_s.arg(width));

        // Read again, the day shows its records.
        stats_tab_fixtures::answerWeek(bed_->service(), kBusyWeek);
        QTest::mouseClick(tab_->chartSection()->failurePane()->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(tab_->chartSection()->content() != StatsChartSection::Content::failed);
        shoot(u"stats_day_after_retry_%1.png"_s.arg(width));
    }
};

MOSS_GUI_TEST(TestStatsTabScreenshot, x11wm)
#include "test_stats_tab_screenshot.moc"
