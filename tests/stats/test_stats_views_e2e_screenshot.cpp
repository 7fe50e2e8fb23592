/*
 * Saves a fixed set of records in a running moss_service once, then opens the statistics tab on
 * them and checks the sums and card counts that come back. The service and its token last for the
 * whole class, while the page, the HomeStats behind it and the clock override are built anew for
 * each test function. initTestCase has to succeed first, because init passes its token on to the
 * page. The test function only reads, so the saved records stay as they were.
 */
#include "base/seam.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "stats_views_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_day_view.h"
#include "ui/stats/stats_record_models.h"
#include "ui/stats/stats_tab.h"

#include <QLabel>
#include <QTest>

namespace {

// The records are saved, the page is signed in and HomeStats is created under this one user, so
// that the tab reads back what was saved.
const QString kUser = QStringLiteral("13600000031");

// A week of a household's records, saved through the service.
const std::vector<stats_views_fixtures::Rec> kSaved{
    {"2026-03-09", "12:00", "餐饮", 32, true, true, "麻辣烫"},
    {"2026-03-10", "07:45", "餐饮", 16.5, true, true, "豆浆油条"},
    {"2026-03-10", "19:10", "餐饮", 126.8, true, true, "和同事聚餐（AA）"},
    {"2026-03-10", "18:00", "工资", 12500, false, true, "三月工资"},
    {"2026-03-11", "07:50", "餐饮", 12, true, true, "包子两个、豆浆"},
    {"2026-03-11", "08:20", "交通", 36, true, true, "打车去客户公司"},
    {"2026-03-11", "09:30", "购物", 459, true, true, "电动牙刷和替换刷头"},
    {"2026-03-11", "12:05", "餐饮", 0.5, true, false, ""},
    {"2026-03-11", "09:55", "红包", 200, false, true, "生日红包"},
};

}  // namespace

// The day view and the category detail over records saved in moss_service and read back through
// the statistics tab; the pictures are saved for a person to look at.
class TestStatsViewsE2eScreenshot : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    std::optional<PageTestBed> bed_;
    FakeClock clock_{stats_views_fixtures::kNow};
    // Declared after clock_, so that it is destroyed before the clock it was given.
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kUser);
        QVERIFY(!token_.isEmpty());
        QVERIFY(saveThroughService(service_, kUser, token_, kSaved, QStringLiteral("rec-e2e-views-")));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void init() {
        clock_.set(stats_views_fixtures::kNow);
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(390, 800)});
        bed_->pointAt(service_);
        // A static hook, so it outlasts this object unless cleared; the lambda captures this,
        // which is why cleanup sets it back to nullptr.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        DayCategoryLineChart::setAnimationsEnabled(false);
        bed_->signIn(kUser, TestSession::tokenOnly(token_));
        stats_ = std::make_unique<HomeStats>(kUser, bed_->loginManager());
        tab_ = new StatsTab(*stats_, {});
        QVERIFY(bed_->open(tab_));
    }
    void cleanup() {
        // The bed goes first because the tab it shows was built on *stats_; the clock override
        // goes last, so that both are torn down under the fake clock.
        bed_.reset();
        stats_.reset();
        HttpService::accessTokenProvider = nullptr;
        useClock_.reset();
    }

    void dayAndDetail() {
        StatsControls& controls = tab_->controls();
        controls.selectMode(ChartMode::day);
        stats_->setChartType(ChartType::data);
        awaitTask(stats_->fetchChartData());
        StatsDayDataView* day = tab_->dayDataView();
        // Wednesday's expenses are 12 + 36 + 459 = 507; the unposted 0.5 is left out of the total.
        // The label is polled because it may be filled after the fetch has ended.
        QTRY_COMPARE(day->side(true)->totalLabel()->text(), QStringLiteral("¥507.00"));
        QCOMPARE(day->side(false)->totalLabel()->text(), QStringLiteral("¥200.00"));
        QCOMPARE(day->side(true)->cards()->cards().size(), 3);
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("stats_views_e2e_day.png")).isNull());

        controls.selectMode(ChartMode::week);
        stats_->setChartType(ChartType::bar);
        awaitTask(stats_->fetchChartData());
        controls.showCategoryDetail(QStringLiteral("餐饮"), true);
        QTRY_VERIFY(!stats_->detailLoading());
        CategoryDetailView* detail = tab_->categoryDetailView();
        // The week's posted meals: 32 + 16.5 + 126.8 + 12 = 187.30, again without the unposted
        // 0.5.
        QCOMPARE(detail->totalLabel()->text(), QStringLiteral("¥187.30"));
        // One card per day, not per record: the four counted meals fall on the 9th, 10th and 11th,
        // and the newest day comes first.
        QCOMPARE(detail->cards()->cards().size(), 3);
        QCOMPARE(detail->cards()->cards().first().title, QStringLiteral("2026-03-11"));
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("stats_views_e2e_detail.png")).isNull());
    }
};

MOSS_GUI_TEST(TestStatsViewsE2eScreenshot, x11)
#include "test_stats_views_e2e_screenshot.moc"
