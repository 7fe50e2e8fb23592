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
#include "ui/stats/category_detail_view.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_chart_section.h"
#include "ui/stats/stats_control_rows.h"
#include "ui/stats/stats_pill_button.h"
#include "ui/stats/stats_tab.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The statistics tab at the widths a user gives the window, on a desktop with a window manager:
// the top row's chips whole beside the ranking entry, and the screens that could not read their
// records saying so (the category detail, a day, the week's bars) with their retry; the pictures
// are saved for a person to look at.
class TestStatsTabWidthsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{stats_tab_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;

    void open(int width) {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(width, 800)});
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        bed_->signIn(stats_tab_fixtures::kPhone, TestSession::tokenOnly());
        stats_tab_fixtures::answerWeek(bed_->service());
        stats_ = std::make_unique<HomeStats>(stats_tab_fixtures::kPhone, bed_->loginManager());
        tab_ = new StatsTab(*stats_, {});
        tab_->setRankingAuthorized(true);
        QVERIFY(bed_->open(tab_));
        awaitTask(stats_->fetchChartData());
    }
    void shoot(const QString& name) { QVERIFY(!grabAndSave(bed_->window(), name).isNull()); }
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

private slots:
    void init() {
        clock_.set(stats_tab_fixtures::kNow);
        useClock_.emplace(clock_);
    }
    void cleanup() {
        bed_.reset();
        stats_.reset();
        useClock_.reset();
    }

    // Cumulative switch, chart type and the comparison's "单" or "双" whole, at every width.
    void topRowChipsStayWhole_data() {
        QTest::addColumn<int>("width");
        for (const int width : {360, 420, 760, 960}) QTest::addRow("%d", width) << width;
    }
    void topRowChipsStayWhole() {
        QFETCH(int, width);
        open(width);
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
        open(width);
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
        stats_tab_fixtures::answerWeek(bed_->service());
        QTest::mouseClick(tab_->chartSection()->failurePane()->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(tab_->chartSection()->content() != StatsChartSection::Content::failed);
        shoot(u"stats_day_after_retry_%1.png"_s.arg(width));
    }
};

MOSS_GUI_TEST(TestStatsTabWidthsScreenshot, x11wm)
#include "test_stats_tab_widths_screenshot.moc"
