/*
 * Runs the home screens against a started service instead of canned answers. The service is
 * started, signed in to and filled once for the whole class; each row then builds its own window,
 * clock override and animation clock on top of that shared data and only looks at it. A row walks
 * from the records tab through the pies of each mode to two pushed pages. Pictures go through one
 * helper that first runs the animations out, and the counts and non-empty checks depend on the
 * record table below.
 */
#include "base/seam.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "stats/stats_views_fixtures.h"
#include "support/await_task.h"
#include "support/manual_animation_clock.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/expense_threshold_page.h"
#include "ui/ledger/ledger_settings_page.h"
#include "ui/ledger/record_page.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_chart_card.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/stats_chart_section.h"
#include "ui/stats/stats_day_view.h"
#include "ui/stats/stats_tab.h"

#include <QCursor>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The same number signs in to the service, owns the saved records and opens the pages, so the
// screens show what was saved.
const QString kUser = QStringLiteral("13600000049");

// A household's records of the past months, saved through the service: this week (9–11 March),
// earlier in March, January and February, and last year.
const std::vector<stats_views_fixtures::Rec> kSaved{
    {"2026-03-09", "08:00", "房租", 2800, true, true, "三月房租"},
    {"2026-03-09", "12:10", "餐饮", 32, true, true, "麻辣烫"},
    {"2026-03-10", "07:45", "餐饮", 16.5, true, true, "豆浆油条"},
    {"2026-03-10", "08:20", "交通", 36, true, true, "打车去客户公司"},
    {"2026-03-10", "18:00", "工资", 12500, false, true, "三月工资"},
    {"2026-03-11", "08:10", "交通", 4, true, true, "地铁"},
    {"2026-03-11", "09:30", "购物", 459, true, true, "电动牙刷和替换刷头"},
    {"2026-03-11", "09:55", "红包", 200, false, true, "生日红包"},
    {"2026-03-11", "12:05", "餐饮", 28, true, true, "牛肉面"},
    {"2026-03-02", "19:30", "娱乐", 128, true, true, "电影票两张"},
    {"2026-03-05", "10:00", "医疗", 86.4, true, true, "感冒药"},
    {"2026-03-06", "20:00", "水电燃气", 268.4, true, true, "二月水电燃气"},
    {"2026-03-07", "15:00", "兼职", 860, false, true, "周末家教"},
    {"2026-02-10", "18:00", "工资", 12500, false, true, "二月工资"},
    {"2026-02-12", "09:00", "服饰", 1299, true, true, "羽绒服"},
    {"2026-02-14", "19:00", "恋爱", 520, true, true, "情人节晚餐"},
    {"2026-01-20", "09:00", "交通", 680, true, true, "春节回家高铁票"},
    {"2026-01-25", "10:00", "理财", 132.45, false, true, "货币基金收益"},
    {"2025-10-01", "08:00", "旅游/出行", 3650, true, true, "国庆旅行"},
    {"2025-12-31", "18:00", "奖金", 6000, false, true, "年终奖"},
};

}  // namespace

// The screens of daily use over a household's records in moss_service, narrow and wide, with the
// animations of the application run to their end: the records tab (both views), the statistics
// tab's pies in every mode, the thresholds and the ledger settings. The pictures are saved for a
// person to look at.
class TestHomeScreensE2eScreenshot : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Fetched once in initTestCase, then used by post, by the token provider and by each row's
    // session.
    QString token_;
    std::optional<PageTestBed> bed_;
    std::optional<ManualAnimationClock> animations_;
    FakeClock clock_{stats_views_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;

    // Path and body are taken by value, so the coroutine owns them across the co_await. Only the
    // answer's code is handed back, which the callers compare with 1000.
    QCoro::Task<int> post(QString path, Json body) {
        co_return (co_await service_.post(std::move(path), std::move(body), token_)).code();
    }

    // Scrolls the column that holds `card` until the card's top is at the column's top (as far as
    // the column scrolls).
    static void scrollTo(QWidget* card) {
        // The nearest scroll area above the card wins; a card without one is left where it is.
        for (QWidget* up = card->parentWidget(); up; up = up->parentWidget()) {
            if (auto* column = qobject_cast<QScrollArea*>(up)) {
                // The position is measured in the scrolled content, not the window, so it doesn't
                // depend on the current scroll offset. Four pixels stay free above the card: a
                // card at y 500 gives 496, and one at y 0 gives -4, which the scroll bar holds at
                // its minimum.
                column->verticalScrollBar()->setValue(card->mapTo(column->widget(), QPoint()).y() - 4);
                return;
            }
        }
    }

    void shoot(const QString& name) {
        // Finishing comes before the grab, or the picture would catch a frame in between. A failed
        // check marks the row as failed but returns from this helper only.
        QVERIFY(animations_->finishAll());
        QVERIFY(!grabAndSave(bed_->window(), name).isNull());
    }

private slots:
    void initTestCase() {
        // The order matters: the token needs a running service, and the saves below need the
        // token. If the start fails, the service's own output is the message.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kUser);
        QVERIFY(!token_.isEmpty());
        QVERIFY(saveThroughService(service_, kUser, token_, kSaved, QStringLiteral("rec-home-screens-")));
        Json thresholds = Json::object();
        // The limits fall on both sides of the March records: 餐饮 comes to 32 + 16.5 + 28 = 76.5,
        // above 60, while 交通 at 36 + 4 = 40 and 购物 at 459 stay below theirs.
        thresholds["餐饮"] = 60;
        thresholds["交通"] = 300;
        thresholds["购物"] = 1000;
        QCOMPARE(awaitTask(post(QStringLiteral("/mosstally/threshold/save"),
                                {{"phone", json::str(kUser)}, {"thresholds", thresholds}})),
                 1000);
        QCOMPARE(
            awaitTask(post(QStringLiteral("/mosstally/ledger/add"),
                           {{"phone", json::str(kUser)}, {"name", "旅行"}, {"ledger_type", "personal"}})),
            1000);
        // A business ledger carries an entity name, address and opening year, which the personal
        // one above does without. Both are added here and not per row, so the second width doesn't
        // add them again.
        QCOMPARE(awaitTask(post(QStringLiteral("/mosstally/ledger/add"),
                                {{"phone", json::str(kUser)},
                                 {"name", "早餐铺"},
                                 {"ledger_type", "business"},
                                 {"entity_name", "上海市浦东新区某某早餐店"},
                                 {"address", "上海市浦东新区某某路 100 号"},
                                 {"open_year", "2019"}})),
                 1000);
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void init() { useClock_.emplace(clock_); }
    void cleanup() {
        // Also runs after a row that failed early; resetting an optional that was never filled
        // does nothing. The window goes before the clocks its pages were built under.
        bed_.reset();
        animations_.reset();
        // The provider is static and its lambda captures this object, so it must not outlast the
        // row.
        HttpService::accessTokenProvider = nullptr;
        useClock_.reset();
    }

    void screens_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("360") << QSize(360, 780);
        QTest::newRow("1600") << QSize(1600, 900);
    }
    void screens() {
        QFETCH(QSize, size);
        const QString width = QString::number(size.width());
        bed_.emplace(PageTestBedOptions{.windowSize = size});
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        bed_->signIn(kUser, TestSession::tokenOnly(token_));
        // In place before the window opens and the first page is built, since shoot relies on it
        // from the first picture on.
        animations_.emplace();
        QVERIFY(bed_->open());
        // The X server's pointer off the window, so that nothing shows hovered.
        QCursor::setPos(bed_->window()->screen()->geometry().bottomRight());
        // Fails when the window covers the screen's bottom right corner, as a 1600 by 900 window
        // at the origin of a screen of that size would.
        QVERIFY(!bed_->window()->frameGeometry().contains(QCursor::pos()));
        auto* home = new HomePage(kUser, bed_->loginManager());
        bed_->navigator()->replaceAll(home);

        // The records tab on today.
        home->handleTabTap(HomePage::kRecordTab);
        auto* records = qobject_cast<RecordPage*>(home->tabPage(HomePage::kRecordTab));
        QVERIFY(records);
        // The table has four records dated 2026-03-11: 交通, 购物, 红包 and 餐饮. Adding or removing one
        // for that day changes this count.
        QTRY_COMPARE(records->day().dayEntries.size(), 4);
        home->dismissToast();
        shoot(QStringLiteral("home_screens_%1_records.png").arg(width));
        // The day's records in the data view.
        records->setShowDataView(true);
        shoot(QStringLiteral("home_screens_%1_records_data.png").arg(width));
        records->setShowDataView(false);

        // The statistics tab's pies in every mode.
        home->handleTabTap(HomePage::kChartTab);
        // Dismissed once more after the change of tab, to keep a toast out of the statistics
        // pictures.
        home->dismissToast();
        auto* tab = qobject_cast<StatsTab*>(home->statsTab());
        HomeStats& stats = home->stats();
        while (stats.chartType() != ChartType::pie) awaitTask(tab->switchChartType());
        const std::pair<ChartMode, const char*> modes[]{{ChartMode::day, "day"},
                                                        {ChartMode::week, "week"},
                                                        {ChartMode::month, "month"},
                                                        {ChartMode::year, "year"},
                                                        {ChartMode::all, "all"}};
        for (const auto& [mode, label] : modes) {
            tab->controls().selectMode(mode);
            // Fetched explicitly and awaited, so the cards are checked against the data of the
            // mode just selected.
            awaitTask(stats.fetchChartData());
            // Pie was chosen once, before the loop; this makes sure that changing the mode has not
            // changed the chart type.
            QCOMPARE(stats.chartType(), ChartType::pie);
            // The day has pies of its own.
            const auto pieCard = [&, mode = mode](bool isExpense) -> CategoryChartCard* {
                if (mode == ChartMode::day) return tab->dayChartSection()->pieCard(isExpense);
                return tab->chartSection()->pieCard(isExpense ? StatsSide::expense : StatsSide::income);
            };
            // The column's layout once the pies are shown.
            QVERIFY(animations_->finishAll());
            // The layout has to be final before scrollTo reads the card's position from it.
            settleWindow(bed_->window());
            for (const bool isExpense : {true, false}) {
                CategoryChartCard* card = pieCard(isExpense);
                // Both sides need records in each mode. On 2026-03-11 the only income is 红包 200,
                // so without that record the day's income pie would have nothing to show.
                QVERIFY(card->isVisible() && !card->pie()->isEmpty());
                scrollTo(card);
                // Width 360, week and income give home_screens_360_stats_week_income.png; five
                // modes with two sides make ten such pictures per width.
                shoot(QStringLiteral("home_screens_%1_stats_%2_%3.png")
                          .arg(width, QLatin1String(label),
                               isExpense ? QStringLiteral("expense") : QStringLiteral("income")));
            }
        }

        auto* thresholds = bed_->push(new ExpenseThresholdPage(kUser, QStringLiteral("私人")));
        // Being on top is not enough: the page must also have finished loading, or the picture
        // could show it without its data.
        QTRY_VERIFY(bed_->navigator()->top() == thresholds && !thresholds->isLoading());
        shoot(QStringLiteral("home_screens_%1_thresholds.png").arg(width));

        // Pushed over the thresholds page, so the wait checks that this page is now the top one.
        auto* ledgers = bed_->push(new LedgerSettingsPage(kUser, bed_->loginManager()));
        QTRY_VERIFY(bed_->navigator()->top() == ledgers && !ledgers->isLoading());
        shoot(QStringLiteral("home_screens_%1_ledger_settings.png").arg(width));
    }
};

MOSS_GUI_TEST(TestHomeScreensE2eScreenshot, x11)
#include "test_home_screens_e2e_screenshot.moc"
