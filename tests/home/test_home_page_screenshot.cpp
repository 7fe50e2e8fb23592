/*
 * Takes the home page through its states at two window sizes and saves a picture of each. Canned
 * service answers are registered first, then the window opens and the page replaces what the
 * navigator holds, so its first requests already find their answers. Clicks and direct calls then
 * move it from statistics to records to the ledger switch, each step starting from the state the
 * last one left. Waits between the steps hold a picture back until its data or widget is there.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/unread_count.h"
#include "core/stats/home_stats.h"
#include "stats/stats_tab_fixtures.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/record_page.h"
#include "ui/shell/main_window.h"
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
// The home screen with a week of records, narrow and wide: the statistics tab (line charts with
// the comparison, the pies) under the tab bar with its unread badge and the leaderboard entry, the
// records tab with and without the current-ledger toast, and the ledger quick switch open. The
// pictures are saved for a person to look at.
class TestHomePageScreenshot : public QObject {
    Q_OBJECT

    FakeClock clock_{stats_tab_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;

private slots:
    void init() {
        // One clock object serves both rows, so it is set back to the fixture's moment before each
        // of them.
        clock_.set(stats_tab_fixtures::kNow);
        useClock_.emplace(clock_);
    }
    void cleanup() {
        // The bed goes first, so its pages are torn down while the fake clock is still in force.
        bed_.reset();
        useClock_.reset();
    }

    void homeWithRecords_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("360") << QSize(360, 780);
        QTest::newRow("1200") << QSize(1200, 800);
    }
    void homeWithRecords() {
        QFETCH(QSize, size);
        const QString width = QString::number(size.width());
        bed_.emplace(PageTestBedOptions{.windowSize = size});
        // After the bed, whose environment resets them.
        LineChartCard::setAnimationsEnabled(false);
        // Both switches are static and so reach charts built later; a picture taken in
        // mid-animation would show a half-drawn chart.
        CategoryPieChart::setAnimationsEnabled(false);
        bed_->signIn(stats_tab_fixtures::kPhone, TestSession::tokenOnly());
        FakeService& service = bed_->service();
        service.on("GET", u"/mosstally/ledger/list/13800138000"_s, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 2, "name": "个体户", "ledger_type": "business"},
            {"id": 7, "name": "小店", "ledger_type": "business"}])")));
        service.on("GET", u"/mosstally/category/list/13800138000"_s,
                   FakeReply::envelope(1000, Json::array()));
        stats_tab_fixtures::answerWeek(service);
        // The two unread counts are added up by the page: 4 messages here and 1 from customer
        // service below give the 5 awaited after the page is shown.
        service.on("GET", u"/mosstally/message/unread/count/13800138000"_s,
                   FakeReply::envelope(1000, {{"count", 4}}));
        service.on("GET", u"/mosstally/customer_service/unread/count/13800138000"_s,
                   FakeReply::envelope(1000, {{"count", 1}}));
        service.on("GET", u"/mosstally/ranking/authorization/13800138000"_s,
                   FakeReply::envelope(1000, {{"authorized", true}}));
        QVERIFY(bed_->open());
        auto* page = new HomePage(stats_tab_fixtures::kPhone, bed_->loginManager());
        bed_->navigator()->replaceAll(page);
        QTRY_COMPARE(page->unreadCount().count(), 5);
        QTRY_VERIFY(page->rankingAuthorized());
        auto* stats = qobject_cast<StatsTab*>(page->statsTab());
        QTRY_VERIFY(!stats->chartSection()->lineCard(StatsSide::expense)->isEmpty());
        grabAndSave(bed_->window(), u"home_%1_statistics_tab.png"_s.arg(width));

        // The comparison curve is turned on by a real click and awaited; the chart type is then
        // stepped until it reads pie, so no number of steps is assumed.
        QTest::mouseClick(stats->topControlRow()->curveButton(), Qt::LeftButton);
        QTRY_VERIFY(stats->chartSection()->lineCard(StatsSide::expense)->comparisonShown());
        while (page->stats().chartType() != ChartType::pie) awaitTask(stats->switchChartType());
        grabAndSave(bed_->window(), u"home_%1_statistics_pies.png"_s.arg(width));

        QTest::mouseClick(page->tabBar()->button(0), Qt::LeftButton);
        auto* records = qobject_cast<RecordPage*>(page->tabPage(0));
        QTRY_COMPARE(records->day().dayEntries.size(), 4);
        // The toast has to be up still for the first picture, so it is dismissed only after that;
        // the second shows the same tab without it.
        QVERIFY(page->ledgerToast());
        grabAndSave(bed_->window(), u"home_%1_records_tab_toast.png"_s.arg(width));
        page->dismissToast();
        grabAndSave(bed_->window(), u"home_%1_records_tab.png"_s.arg(width));

        // Spawned and not awaited, so the test can look for the switch while the task is still
        // running. The button awaited next ends in the name of ledger 7 from the list answer.
        spawn(page->showLedgerQuickSwitch(0), u"测试"_s);
        QTRY_VERIFY(bed_->find<QPushButton>(u"home_ledger_switch_小店"_s));
        grabAndSave(bed_->window(), u"home_%1_ledger_quick_switch.png"_s.arg(width));
    }
};

MOSS_GUI_TEST(TestHomePageScreenshot, x11)
#include "test_home_page_screenshot.moc"
