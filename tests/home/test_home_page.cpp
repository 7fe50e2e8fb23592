#include "base/spawn.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/startup/home_prewarm.h"
#include "core/message/unread_count.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/stats/home_stats.h"
#include "stats/stats_tab_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/expense_threshold_page.h"
#include "ui/ledger/record_page.h"
#include "ui/ports/page_ports.h"
#include "ui/profile/profile_page.h"
#include "ui/profile/profile_section_page.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/stats_control_rows.h"
#include "ui/stats/stats_pill_button.h"
#include "ui/stats/stats_tab.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kHomePagePhone = u"13800138000"_s;
const QString kCurrentLedger = u"/mosstally/ledger/current/13800138000"_s;
const QString kCurrentSave = u"/mosstally/ledger/current/save"_s;
const QString kEarliest = u"/mosstally/record/earliest/13800138000"_s;
const QString kRanking = u"/mosstally/ranking/authorization/13800138000"_s;
const QString kHomePageMessageCount = u"/mosstally/message/unread/count/13800138000"_s;
const QString kHomePageServiceCount = u"/mosstally/customer_service/unread/count/13800138000"_s;
const QString kLedgerList = u"/mosstally/ledger/list/13800138000"_s;

Json homePageQueued(const QString& requestId) {
    Json body = Json::object();
    body["phone"] = json::str(kHomePagePhone);
    body["category"] = "餐饮";
    body["amount"] = 9;
    body["description"] = "";
    body["is_expense"] = true;
    body["is_posted"] = false;
    body["record_date"] = "2026-12-14";
    body["record_time"] = "09:30";
    body["client_request_id"] = json::str(requestId);
    body["ledger"] = "私人";
    return body;
}

FakeReply homePageCounted(int count) {
    return FakeReply::envelope(1000, {{"count", count}});
}

// One tap of a table: the tab and the milliseconds since the tap before.
struct Tap {
    int tab;
    int afterMs;
};

// The tabs as a test plays them: what the home screen handed each, and its callbacks.
// Counts the events of one type that reach `target`.
class EventCounter : public QObject {
public:
    EventCounter(QObject* target, QEvent::Type type, int* count) : type_(type), count_(count) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++*count_;
        return false;
    }

private:
    QEvent::Type type_;
    int* count_;
};

struct TabProbe {
    QList<RecordTabInputs> recordInputs;
    RecordTabCallbacks recordCallbacks;
    std::function<void(int)> unreadDecreased;
    std::function<void()> avatarTapped;
    int messageTick = 0;
    int aiTick = 0;
    int parkTick = 0;
    int profileTick = 0;
};

// Puts the tabs of `probe` into the page factories while alive, and the ones before back after.
class ProbeTabs {
public:
    explicit ProbeTabs(TabProbe& probe)
        : record_(LedgerPages::recordTab),
          message_(MessagePages::messageTab),
          ai_(AiPages::aiTab),
          park_(ParkPages::parkTab),
          profile_(ProfilePages::profileTab) {
        LedgerPages::recordTab = [&probe](const QString&, LoginManager&, RecordTabInputs inputs,
                                          RecordTabCallbacks callbacks, QWidget* parent) -> HostedRecordTab {
            probe.recordInputs.append(inputs);
            probe.recordCallbacks = std::move(callbacks);
            return {new QWidget(parent), [&probe](RecordTabInputs next) { probe.recordInputs.append(next); }};
        };
        MessagePages::messageTab = [&probe](const QString&, LoginManager&, int tick,
                                            std::function<void(int)> unread) -> HostedTab {
            probe.messageTick = tick;
            probe.unreadDecreased = std::move(unread);
            return {new QWidget(), [&probe](int t) { probe.messageTick = t; }};
        };
        AiPages::aiTab = [&probe](const QString&, LoginManager&, int tick, std::function<void()> avatar,
                                  QWidget* parent) -> HostedTab {
            probe.aiTick = tick;
            probe.avatarTapped = std::move(avatar);
            return {new QWidget(parent), [&probe](int t) { probe.aiTick = t; }};
        };
        ParkPages::parkTab = [&probe](const QString&, int tick) -> HostedTab {
            probe.parkTick = tick;
            return {new QWidget(), [&probe](int t) { probe.parkTick = t; }};
        };
        ProfilePages::profileTab = [&probe](const QString&, LoginManager&, const QString&,
                                            int tick) -> HostedTab {
            probe.profileTick = tick;
            return {new QWidget(), [&probe](int t) { probe.profileTick = t; }};
        };
    }
    ~ProbeTabs() {
        LedgerPages::recordTab = record_;
        MessagePages::messageTab = message_;
        AiPages::aiTab = ai_;
        ParkPages::parkTab = park_;
        ProfilePages::profileTab = profile_;
    }

private:
    decltype(LedgerPages::recordTab) record_;
    decltype(MessagePages::messageTab) message_;
    decltype(AiPages::aiTab) ai_;
    decltype(ParkPages::parkTab) park_;
    decltype(ProfilePages::profileTab) profile_;
};

}  // namespace

Q_DECLARE_METATYPE(QList<Tap>)

// The home screen against the fake service: its start, the tab rules (taps, quick second taps,
// long presses), the hosted tabs and their counters, the 300 s tick, the life cycle with the date
// rollover, the unread badge and the ledger quick switch.
class TestHomePage : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    FakeAppLifecycle lifecycle_;
    std::optional<ScopedOverride<AppLifecycle>> useLifecycle_;
    std::optional<PageTestBed> bed_;
    QList<std::pair<QWidget*, GameSettlement>> settlements_;

    FakeService& service() { return bed_->service(); }
    LoginManager& manager() { return bed_->loginManager(); }

    // The window first, so that the shell's page factories are in place when the screen builds
    // its tabs (the test's own after them); then the home screen as its only page.
    HomePage* openHome() {
        if (!bed_->navigator() && !bed_->open()) return nullptr;
        // The park's result dialog is caught instead of shown.
        ParkPages::gameSettlementDialog = [this](QWidget* context, GameSettlement result) -> QCoro::Task<> {
            settlements_.append({context, result});
            co_return;
        };
        auto* page = new HomePage(kHomePagePhone, manager());
        bed_->navigator()->replaceAll(page);
        // The tests reach every tab from the start: the tabs the home builds when first shown are
        // built now.
        for (int tab = 0; tab <= HomePage::kProfileTab; ++tab) page->tabPage(tab);
        return page;
    }

    ManualTicker* ticker(const QString& name) {
        for (ManualTicker* t : bed_->tickers().tickers())
            if (t->objectName() == name) return t;
        return nullptr;
    }
    ManualTicker* refreshTicker() { return ticker(HomePage::kRefreshTimerName); }

    // The start's reads have all been sent and answered.
    void settleStart() {
        QTRY_COMPARE(bed_->sentCount(kHomePageServiceCount), 1);
        QTRY_COMPARE(service().countOf("GET", kHomePageServiceCount), 1);
    }

private slots:
    void init() {
        clock_.set(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        useClock_.emplace(clock_);
        useLifecycle_.emplace(lifecycle_);
        lifecycle_.setState(AppLifecycleState::resumed);
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        // The statistics read an empty history unless a test says otherwise.
        service().on("GET", u"/mosstally/record/stats/13800138000"_s,
                     FakeReply::envelope(1000, Json::array()));
        service().on("GET", u"/mosstally/record/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::array()));
        settlements_.clear();
    }
    void cleanup() {
        ParkPages::gameSettlementDialog = {};
        bed_.reset();
        useLifecycle_.reset();
        useClock_.reset();
    }

    // The start: the statistics tab first, the session bound, the current ledger, the earliest
    // date, the consent, both unread counts and the update check asked for, the tick running.
    void startsOnTheStatisticsTab() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        service().on("GET", kEarliest, FakeReply::envelope(1000, {{"earliest_record_date", "2023-05-03"}}));
        service().on("GET", kRanking, FakeReply::envelope(1000, {{"authorized", true}}));
        service().on("GET", kHomePageMessageCount, homePageCounted(2));
        service().on("GET", kHomePageServiceCount, homePageCounted(1));
        HomePage* page = openHome();
        QVERIFY(page);
        QCOMPARE(page->currentTab(), int(HomePage::kChartTab));
        QCOMPARE(page->tabBar()->currentIndex(), int(HomePage::kChartTab));
        QVERIFY(page->tabBar()->button(2)->isCurrent());
        QVERIFY(!page->tabBar()->button(0)->isCurrent());
        QCOMPARE(page->findChild<QStackedWidget*>(u"homeTabStack"_s)->currentWidget(), page->tabPage(2));
        QCOMPARE(AutoBookkeepingManager::instance().session(), &manager());
        QCOMPARE(page->todayAnchor(), QDate(2026, 12, 14));
        QCOMPARE(page->period().dayTarget, QDate(2026, 12, 14));
        QCOMPARE(page->period().weekMonth, QDate(2026, 12, 1));
        QCOMPARE(page->period().weekIndex, 3);
        QVERIFY(refreshTicker() && refreshTicker()->isActive());
        QCOMPARE(refreshTicker()->period(), std::chrono::milliseconds(300000));

        QTRY_COMPARE(page->earliestDate(), std::optional<QDate>(QDate(2023, 5, 3)));
        QTRY_VERIFY(page->rankingAuthorized());
        QTRY_COMPARE(page->unreadCount().count(), 3);
        QCOMPARE(page->tabBar()->badge()->text(), u"3"_s);
        QVERIFY(page->findChild<QAbstractButton*>(u"stats_ranking_entry"_s)->isVisible());
        QCOMPARE(service().countOf("GET", kCurrentLedger), 1);
        QTRY_COMPARE(bed_->sentCount(u"/mosstally/api/app/update"_s), 1);
        // The tabs of the shell, built when asked for: the records tab and the park tab themselves.
        QVERIFY(qobject_cast<RecordPage*>(page->tabPage(0)));
        QCOMPARE(page->tabPage(4)->objectName(), u"ledgerParkPage"_s);
    }

    // The start's reads leave before the screen is built: the service works on them while the
    // widgets are made. When the screen's first widget is made, the statistics of the week, the
    // current ledger and the unread count have been asked for.
    void theReadsLeaveBeforeTheScreenIsBuilt() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        QVERIFY(bed_->open());
        struct FirstWidget : QObject {
            std::function<void()> made;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (made && event->type() == QEvent::ChildAdded && qobject_cast<HomePage*>(watched) &&
                    static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
                    made();
                    made = {};
                }
                return false;
            }
        } firstWidget;
        QStringList sentBefore;
        firstWidget.made = [&] {
            for (const QString& path : {u"/mosstally/record/stats/13800138000"_s, kCurrentLedger,
                                        kHomePageMessageCount})
                if (bed_->sentCount(path) > 0) sentBefore.append(path);
        };
        qApp->installEventFilter(&firstWidget);
        auto* page = new HomePage(kHomePagePhone, manager());
        qApp->removeEventFilter(&firstWidget);
        bed_->navigator()->replaceAll(page);
        QCOMPARE(sentBefore, QStringList({u"/mosstally/record/stats/13800138000"_s, kCurrentLedger,
                                          kHomePageMessageCount}));
    }

    // The first frame is the statistics tab's alone, and the other tabs are not built until they
    // are shown: after the first frame only the earliest date and the consent are read; a tab is
    // built when first tapped, with the tick of that tap (one load, not two), in its place.
    void otherTabsAreBuiltWhenFirstShown() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        int paints = 0;
        int paintsAtTheReads = -1;
        auto* page = new HomePage(kHomePagePhone, this->manager());
        EventCounter painted(page, QEvent::Paint, &paints);
        service().on("GET", kEarliest, [&](const FakeRequest&) {
            paintsAtTheReads = paints;
            return FakeReply::envelope(1000, {{"earliest_record_date", "2023-05-03"}});
        });
        bed_->navigator()->replaceAll(page);
        auto* stack = page->findChild<QStackedWidget*>(u"homeTabStack"_s);
        QCOMPARE(stack->count(), 6);
        QCOMPARE(stack->currentIndex(), int(HomePage::kChartTab));
        QCOMPARE(bed_->sentCount(kEarliest), 0);
        QCOMPARE(bed_->sentCount(kRanking), 0);
        QTRY_COMPARE(bed_->sentCount(kEarliest), 1);
        QTRY_COMPARE(bed_->sentCount(kRanking), 1);
        QTRY_VERIFY(paintsAtTheReads >= 0);
        QVERIFY2(paintsAtTheReads > 0, qPrintable(QString::number(paintsAtTheReads)));
        QVERIFY(probe.recordInputs.isEmpty());
        QVERIFY(!probe.unreadDecreased && !probe.avatarTapped);
        QCOMPARE(probe.parkTick, 0);

        // A tab is built on its first tap, made with that tap's tick and not handed it again.
        page->handleTabTap(HomePage::kMessageTab);
        QVERIFY(probe.unreadDecreased);
        QCOMPARE(probe.messageTick, 1);
        QVERIFY(!probe.avatarTapped);
        QVERIFY(probe.recordInputs.isEmpty());
        QCOMPARE(stack->count(), 6);
        QCOMPARE(stack->currentIndex(), int(HomePage::kMessageTab));
        QCOMPARE(page->tabPage(HomePage::kMessageTab), stack->widget(HomePage::kMessageTab));
        page->handleTabTap(HomePage::kRecordTab);
        QCOMPARE(probe.recordInputs.size(), 1);
        QCOMPARE(probe.recordInputs.constFirst().refreshTick, 1);
        QCOMPARE(stack->currentWidget(), page->tabPage(HomePage::kRecordTab));
        // Asked for by the AI tab, the personal centre is built as it is shown.
        page->tabPage(HomePage::kAiTab);
        QVERIFY(probe.avatarTapped);
        probe.avatarTapped();
        QCOMPARE(page->currentTab(), int(HomePage::kProfileTab));
        QCOMPARE(probe.profileTick, 1);
        QCOMPARE(stack->currentWidget(), page->tabPage(HomePage::kProfileTab));
        QCOMPARE(stack->count(), 6);
    }

    // A total the launch without a window read for this phone less than a minute ago is the
    // badge's first count, without asking the service; a minute later the service is asked again.
    void startTakesAFreshPrewarmedUnreadTotal() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        service().on("GET", kHomePageMessageCount, homePageCounted(5));
        service().on("GET", kHomePageServiceCount, homePageCounted(4));
        awaitTask(HomePrewarm::instance().warm(manager()));
        QCOMPARE(HomePrewarm::instance().unreadTotal(), 9);
        service().on("GET", kHomePageMessageCount, homePageCounted(1));
        service().on("GET", kHomePageServiceCount, homePageCounted(1));
        const int asked = bed_->sentCount(kHomePageMessageCount);
        clock_.advance(59000);
        HomePage* page = openHome();
        QVERIFY(page);
        QCOMPARE(page->unreadCount().count(), 9);
        QCOMPARE(page->tabBar()->badge()->text(), u"9"_s);
        QCOMPARE(bed_->sentCount(kHomePageMessageCount), asked);
        clock_.advance(1000);
        page->handleTabTap(HomePage::kMessageTab);
        QTRY_COMPARE(page->unreadCount().count(), 2);
    }

    // The statistics tab is the screen's own, over its statistics: the control rows and the
    // totals of the shown week; entering it again reads the period again (a compare period moved
    // elsewhere goes back to the week before); its filter menus reach the records tab.
    void statisticsTab() {
        using namespace stats_tab_fixtures;
        clock_.set(kNow);
        bed_->signIn(kHomePagePhone, u"私人"_s);
        answerWeek(service());
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        HomePage* page = openHome();
        auto* stats = qobject_cast<StatsTab*>(page->statsTab());
        QVERIFY(stats);
        QCOMPARE(page->findChild<QStackedWidget*>(u"homeTabStack"_s)->currentWidget(), stats);
        for (const QString& row :
             {u"statsTopControlRow"_s, u"statsCards"_s, u"statsModeFilterRow"_s, u"statsChartSection"_s})
            QVERIFY2(stats->findChild<QWidget*>(row) && stats->findChild<QWidget*>(row)->isVisible(),
                     qPrintable(row));
        auto* expense = stats->findChild<StatCard*>(u"stats_expense_card"_s);
        auto* income = stats->findChild<StatCard*>(u"stats_income_card"_s);
        // 2000 + 35.5 + 12 + 999.5 posted expense, 8000 + 200 income.
        QTRY_COMPARE(expense->value(), Money::fromYuan(3047));
        QCOMPARE(income->value(), Money::fromYuan(8200));

        // A record arrives elsewhere (another device, a share partner), and nothing tells this
        // client of it: leaving the tab reads nothing; entering it reads the shown period again,
        // and the cards keep their figures until the new ones come.
        std::vector<Row> more = kWeek;
        more.push_back({"2026-03-11", "11:00", "餐饮", 53, true});
        answerWeek(service(), more);
        const int readsBefore = bed_->sentCount(kStatsPath);
        page->handleTabTap(HomePage::kParkTab);
        QCOMPARE(bed_->sentCount(kStatsPath), readsBefore);
        QCOMPARE(expense->value(), Money::fromYuan(3047));
        clock_.advance(1000);
        QList<Money> shown;
        const QMetaObject::Connection watching = connect(&page->stats(), &HomeStats::changed, this,
                                                         [&shown, expense] { shown << expense->value(); });
        QTest::mouseClick(page->tabBar()->button(HomePage::kChartTab), Qt::LeftButton);
        QVERIFY(bed_->sentCount(kStatsPath) > readsBefore);
        QCOMPARE(expense->value(), Money::fromYuan(3047));
        QTRY_COMPARE(expense->value(), Money::fromYuan(3100));
        disconnect(watching);
        for (const Money& value : std::as_const(shown))
            QVERIFY2(value == Money::fromYuan(3047) || value == Money::fromYuan(3100),
                     qPrintable(value.toDecimalText()));

        // The comparison on: the week before; moved to another week, entering the tab points it
        // at the week before again.
        QTest::mouseClick(stats->topControlRow()->curveButton(), Qt::LeftButton);
        QCOMPARE(page->period().curveMode, CurveMode::dual);
        QCOMPARE(page->period().dualWeekIndex, 2);
        page->stats().period().dualWeekIndex = 1;
        page->handleTabTap(HomePage::kAiTab);
        clock_.advance(1000);
        page->handleTabTap(HomePage::kChartTab);
        QCOMPARE(page->period().dualWeekMonth, QDate(2026, 3, 1));
        QCOMPARE(page->period().dualWeekIndex, 2);

        // The tab's expense filter menu is the records tab's filter too.
        QTest::mouseClick(stats->modeFilterRow()->findChild<QWidget*>(u"stats_expense_filter"_s),
                          Qt::LeftButton);
        QPushButton* all = nullptr;
        QTRY_VERIFY((all = bed_->find<QPushButton>(u"stats_expense_filter_"_s +
                                                   QString::number(int(StatsFilter::all)))));
        all->click();
        QTRY_COMPARE(page->expenseFilter(), StatsFilter::all);
        QCOMPARE(probe.recordInputs.last().expenseFilter, StatsFilter::all);
        // With the unposted 66 now counted.
        QTRY_COMPARE(expense->value(), Money::fromYuan(3166));
    }

    // A record tapped in the category detail opens the record edit dialog; its save reaches the
    // service and reloads both the shown period and the open detail.
    void aRecordOfTheStatisticsIsEditedAndReloaded() {
        using namespace stats_tab_fixtures;
        clock_.set(kNow);
        bed_->signIn(kHomePagePhone, u"私人"_s);
        answerWeek(service());
        service().on("POST", u"/mosstally/record/update"_s, FakeReply::envelope(1000, nullptr));
        QVERIFY(bed_->open());
        HomePage* page = openHome();
        auto* stats = qobject_cast<StatsTab*>(page->statsTab());
        QVERIFY(stats && stats->categoryDetailView());
        page->stats().showCategoryDetail(u"餐饮"_s, true);
        QTRY_VERIFY(!page->stats().detailLoading());
        // The period's records; the view picks the category's.
        RecordEntry meal;
        for (const RecordEntry& entry : page->stats().detailRecords())
            if (entry.category == u"餐饮") meal = entry;
        QVERIFY(meal.id);
        const int listReads = bed_->sentCount(kListPath);
        const int statsReads = bed_->sentCount(kStatsPath);

        stats->categoryDetailView()->onRecordTapped(meal);
        QLineEdit* amount = nullptr;
        QTRY_VERIFY((amount = bed_->find<QLineEdit>(u"recordEditAmount"_s)) && amount->isVisible());
        amount->setText(u"40"_s);
        bed_->find<QPushButton>(u"recordEditSave"_s)->click();

        QTRY_COMPARE(service().requestsTo(u"/mosstally/record/update"_s).size(), 1);
        const Json body = service().requestsTo(u"/mosstally/record/update"_s).first().json();
        QCOMPARE(body.at("id").get<qint64>(), *meal.id);
        QCOMPARE(body.at("amount").get<double>(), 40.0);
        QTRY_VERIFY(bed_->sentCount(kListPath) > listReads);
        QTRY_VERIFY(bed_->sentCount(kStatsPath) > statsReads);
    }

    // The dialog's paper clip opens the record's attachments over the home screen; changed
    // attachments reload the statistics, unchanged ones do not.
    void aRecordsAttachmentsOpenFromTheStatistics_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed") << true;
        QTest::newRow("unchanged") << false;
    }
    void aRecordsAttachmentsOpenFromTheStatistics() {
        QFETCH(bool, changed);
        using namespace stats_tab_fixtures;
        clock_.set(kNow);
        bed_->signIn(kHomePagePhone, u"私人"_s);
        answerWeek(service());
        QVERIFY(bed_->open());
        struct Restore {
            decltype(AttachmentPages::attachmentPage) previous = AttachmentPages::attachmentPage;
            ~Restore() { AttachmentPages::attachmentPage = previous; }
        } restore;
        QList<qint64> opened;
        AttachmentPages::attachmentPage = [&opened](const QString&, qint64 recordId) {
            opened.append(recordId);
            auto* stub = new QWidget();
            stub->setObjectName(u"stubAttachmentPage"_s);
            return stub;
        };
        HomePage* page = openHome();
        page->stats().showCategoryDetail(u"餐饮"_s, true);
        QTRY_VERIFY(!page->stats().detailLoading());
        const RecordEntry first = page->stats().detailRecords().first();
        const int statsReads = bed_->sentCount(kStatsPath);

        qobject_cast<StatsTab*>(page->statsTab())->categoryDetailView()->onRecordTapped(first);
        QAbstractButton* clip = nullptr;
        QTRY_VERIFY((clip = bed_->find<QAbstractButton>(u"recordEditAttachments"_s)) && clip->isVisible());
        clip->click();
        QTRY_COMPARE(bed_->navigator()->top()->objectName(), u"stubAttachmentPage"_s);
        QCOMPARE(opened, QList<qint64>{*first.id});
        bed_->navigator()->pop(changed);
        QTRY_COMPARE(bed_->navigator()->top(), page);
        if (changed) {
            QTRY_VERIFY(bed_->sentCount(kStatsPath) > statsReads);
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(bed_->sentCount(kStatsPath), statsReads);
        }
    }

    // Which taps raise which counters, when the unread counts and the consent are read again, and
    // whether the current-ledger toast stands at the end.
    void tabTaps_data() {
        QTest::addColumn<QList<Tap>>("taps");
        QTest::addColumn<int>("shown");
        // recordRefresh, recordToday, message, ai, park, profile
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<int>("unreadReads");
        QTest::addColumn<int>("consentReads");
        QTest::addColumn<bool>("toast");
        QTest::newRow("records") << QList<Tap>{{0, 1000}} << 0 << QList<int>{1, 0, 0, 0, 0, 0} << 0 << 0
                                 << true;
        QTest::newRow("records twice within 399 ms")
            << QList<Tap>{{0, 1000}, {0, 399}} << 0 << QList<int>{1, 1, 0, 0, 0, 0} << 0 << 0 << true;
        QTest::newRow("records twice 400 ms apart")
            << QList<Tap>{{0, 1000}, {0, 400}} << 0 << QList<int>{2, 0, 0, 0, 0, 0} << 0 << 0 << true;
        QTest::newRow("statistics twice within 399 ms: only the jump")
            << QList<Tap>{{5, 1000}, {2, 1000}, {2, 399}} << 2 << QList<int>{0, 0, 0, 0, 0, 1} << 0 << 1
            << true;
        QTest::newRow("statistics twice 400 ms apart") << QList<Tap>{{5, 1000}, {2, 1000}, {2, 400}} << 2
                                                       << QList<int>{0, 0, 0, 0, 0, 1} << 0 << 2 << true;
        QTest::newRow("statistics while shown")
            << QList<Tap>{{2, 1000}} << 2 << QList<int>{0, 0, 0, 0, 0, 0} << 0 << 1 << true;
        QTest::newRow("messages twice quickly: two ordinary taps")
            << QList<Tap>{{1, 1000}, {1, 100}} << 1 << QList<int>{0, 0, 2, 0, 0, 0} << 2 << 0 << false;
        QTest::newRow("leaving the messages reads the counts")
            << QList<Tap>{{1, 1000}, {4, 1000}} << 4 << QList<int>{0, 0, 1, 0, 1, 0} << 2 << 0 << false;
        QTest::newRow("park then records quickly: different tabs")
            << QList<Tap>{{4, 1000}, {0, 100}} << 0 << QList<int>{1, 0, 0, 0, 1, 0} << 0 << 0 << true;
        QTest::newRow("AI shows the toast, the personal centre removes it")
            << QList<Tap>{{3, 1000}, {5, 100}} << 5 << QList<int>{0, 0, 0, 1, 0, 1} << 0 << 0 << false;
        QTest::newRow("the park keeps the toast")
            << QList<Tap>{{3, 1000}, {4, 100}} << 4 << QList<int>{0, 0, 0, 1, 1, 0} << 0 << 0 << true;
        QTest::newRow("AI twice quickly")
            << QList<Tap>{{3, 1000}, {3, 10}} << 3 << QList<int>{0, 0, 0, 2, 0, 0} << 0 << 0 << true;
    }
    void tabTaps() {
        QFETCH(QList<Tap>, taps);
        QFETCH(int, shown);
        QFETCH(QList<int>, ticks);
        QFETCH(int, unreadReads);
        QFETCH(int, consentReads);
        QFETCH(bool, toast);
        bed_->signIn(kHomePagePhone, u"私人"_s);
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        HomePage* page = openHome();
        settleStart();
        QTRY_COMPARE(service().countOf("GET", kRanking), 1);
        const int unreadBefore = bed_->sentCount(kHomePageMessageCount);
        const int consentBefore = bed_->sentCount(kRanking);
        for (const Tap& tap : taps) {
            clock_.advance(tap.afterMs);
            page->handleTabTap(tap.tab);
        }
        QCOMPARE(page->currentTab(), shown);
        QCOMPARE(page->tabBar()->currentIndex(), shown);
        QCOMPARE(page->findChild<QStackedWidget*>(u"homeTabStack"_s)->currentIndex(), shown);
        const QList<int> got{page->recordRefreshTick(), page->recordTodayTick(), page->messageRefreshTick(),
                             page->aiRefreshTick(),     page->parkRefreshTick(), page->profileRefreshTick()};
        QCOMPARE(got, ticks);
        // Every tab holds what the screen handed it last.
        QCOMPARE(probe.recordInputs.last().refreshTick, ticks[0]);
        QCOMPARE(probe.recordInputs.last().jumpToTodayTick, ticks[1]);
        QCOMPARE(probe.messageTick, ticks[2]);
        QCOMPARE(probe.aiTick, ticks[3]);
        QCOMPARE(probe.parkTick, ticks[4]);
        QCOMPARE(probe.profileTick, ticks[5]);
        QTRY_COMPARE(bed_->sentCount(kHomePageMessageCount) - unreadBefore, unreadReads);
        QTRY_COMPARE(bed_->sentCount(kHomePageServiceCount) - unreadBefore, unreadReads);
        QCOMPARE(bed_->sentCount(kRanking) - consentBefore, consentReads);
        QCOMPARE(page->ledgerToast() != nullptr, toast);
        if (toast) QCOMPARE(page->ledgerToast()->text(), u"当前账本：私人"_s);
    }

    // Every tap hides the chart tooltip; the quick second tap on the statistics moves the charts
    // back to today's day and week and to offset 0.
    void tapsHideTheTooltipAndTheQuickTapJumpsToToday() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        HomePage* page = openHome();
        QVERIFY(page);
        showChartTooltip(page, u"12月14日 支出 ¥9.00"_s, page->mapToGlobal(QPoint(100, 100)));
        QVERIFY(currentChartTooltip());
        page->handleTabTap(4);
        QVERIFY(!currentChartTooltip());

        // Days pass without a reload; the jump catches up with today.
        clock_.set(QDateTime(QDate(2027, 1, 5), QTime(8, 0)));
        page->handleTabTap(2);
        QCOMPARE(page->todayAnchor(), QDate(2027, 1, 5));
        clock_.advance(100);
        page->handleTabTap(2);
        QCOMPARE(page->todayAnchor(), QDate(2027, 1, 5));
        QCOMPARE(page->period().dayTarget, QDate(2027, 1, 5));
        QCOMPARE(page->period().weekMonth, QDate(2027, 1, 1));
        QCOMPARE(page->period().weekIndex, 2);
        QCOMPARE(page->period().periodOffset, 0);
    }

    // The records tab is the real one, fed with the screen's list: a day it reads reaches the
    // screen and comes back to it; entering it again reloads it, a quick second tap moves it to
    // today.
    void recordsTabSharesTheList() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        service().on("GET", u"/mosstally/record/list/13800138000"_s, [](const FakeRequest& r) {
            if (r.queryValue(u"date"_s).isEmpty()) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000, Json::parse(R"([
                {"id": 1, "category": "餐饮", "amount": 28.5, "description": "午饭", "is_expense": true,
                 "is_posted": true, "has_attachment": false, "ledger": "私人", "record_date": "2026-12-14",
                 "record_time": "12:10"},
                {"id": 2, "category": "工资", "amount": 8600, "description": "", "is_expense": false,
                 "is_posted": true, "has_attachment": false, "ledger": "私人", "record_date": "2026-12-14",
                 "record_time": "09:00"}])"));
        });
        HomePage* page = openHome();
        QVERIFY(page);
        auto* records = qobject_cast<RecordPage*>(page->tabPage(0));
        QVERIFY(records);
        QTRY_COMPARE(page->entries().size(), 2);
        QCOMPARE(records->inputs().entries, page->entries());
        QCOMPARE(records->day().dayEntries.size(), 2);

        page->handleTabTap(0);
        QCOMPARE(records->inputs().refreshTick, 1);
        clock_.advance(200);
        page->handleTabTap(0);
        QCOMPARE(records->inputs().jumpToTodayTick, 1);
        QCOMPARE(records->inputs().refreshTick, 1);
    }

    // The callbacks the tabs are handed: the records tab's list, filters and park result, the
    // message tab's read count, the AI tab's avatar.
    void callbacksOfTheTabs() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        HomePage* page = openHome();
        RecordEntry entry;
        entry.category = u"交通"_s;
        entry.amount = Money::fromYuan(12);
        entry.date = QDateTime(QDate(2026, 12, 14), QTime(8, 0));
        probe.recordCallbacks.entriesChanged({entry});
        QCOMPARE(page->entries().size(), 1);
        QCOMPARE(probe.recordInputs.last().entries.size(), 1);
        probe.recordCallbacks.expenseFilterChanged(StatsFilter::all);
        probe.recordCallbacks.incomeFilterChanged(StatsFilter::unposted);
        QCOMPARE(page->expenseFilter(), StatsFilter::all);
        QCOMPARE(probe.recordInputs.last().expenseFilter, StatsFilter::all);
        QCOMPARE(probe.recordInputs.last().incomeFilter, StatsFilter::unposted);
        probe.recordCallbacks.gamificationShown();
        QCOMPARE(page->parkRefreshTick(), 1);
        QCOMPARE(probe.parkTick, 1);

        showChartTooltip(page, u"提示"_s, page->mapToGlobal(QPoint(50, 50)));
        probe.avatarTapped();
        QVERIFY(!currentChartTooltip());
        QCOMPARE(page->currentTab(), int(HomePage::kProfileTab));
        QCOMPARE(probe.profileTick, 1);
    }

    // The badge: nothing below 1, the count up to 99, "99+" from 100; the message tab lowers it
    // within 0..999.
    void unreadBadge_data() {
        QTest::addColumn<int>("system");
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("read");
        QTest::addColumn<QString>("badgeAfter");
        QTest::newRow("none") << 0 << 0 << QString() << 0 << QString();
        QTest::newRow("99") << 90 << 9 << u"99"_s << 1 << u"98"_s;
        QTest::newRow("100") << 100 << 0 << u"99+"_s << 1 << u"99"_s;
        QTest::newRow("150, 60 read") << 140 << 10 << u"99+"_s << 60 << u"90"_s;
        QTest::newRow("more read than counted") << 2 << 1 << u"3"_s << 5 << QString();
        QTest::newRow("above the cap") << 1500 << 0 << u"99+"_s << 1400 << u"99+"_s;
    }
    void unreadBadge() {
        QFETCH(int, system);
        QFETCH(int, service);
        QFETCH(QString, badge);
        QFETCH(int, read);
        QFETCH(QString, badgeAfter);
        bed_->signIn(kHomePagePhone, u"私人"_s);
        this->service().on("GET", kHomePageMessageCount, homePageCounted(system));
        this->service().on("GET", kHomePageServiceCount, homePageCounted(service));
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        HomePage* page = openHome();
        QTRY_COMPARE(page->unreadCount().count(), system + service);
        QCOMPARE(page->tabBar()->badge()->isVisible(), !badge.isEmpty());
        QCOMPARE(page->tabBar()->badge()->text(), badge);
        probe.unreadDecreased(read);
        QCOMPARE(page->tabBar()->badge()->isVisible(), !badgeAfter.isEmpty());
        if (!badgeAfter.isEmpty()) QCOMPARE(page->tabBar()->badge()->text(), badgeAfter);
        QVERIFY(page->unreadCount().count() >= 0 && page->unreadCount().count() <= UnreadCount::kMaxCount);
    }

    // The tick: the queued records go up (the screen's record gets its id), the unread counts are
    // read and a pending current ledger is sent; two runs never walk the queue at once; the tick
    // does not follow the calendar.
    void tickRunsItsThreeDuties() {
        bed_->signIn(kHomePagePhone, {.ledger = u"个体户"_s, .markDirty = true});
        service().on("GET", u"/mosstally"_s, FakeReply::envelope(1000));
        int nextId = 40;
        service().on("POST", u"/mosstally/record/save"_s, [&nextId](const FakeRequest&) {
            return FakeReply::envelope(1000, {{"id", ++nextId}});
        });
        service().on("POST", kCurrentSave, FakeReply::envelope(1000, {{"ledger", "个体户"}}));
        service().on("GET", kCurrentLedger, FakeReply::envelope(1000, {{"ledger", "个体户"}}));
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        HomePage* page = openHome();
        settleStart();
        // The start pushed the pending choice already.
        QTRY_VERIFY(!manager().session()->currentLedgerDirty);
        awaitTask(manager().updateCurrentLedger(u"私人"_s, {.markDirty = true}));

        RecordEntry offline;
        offline.category = u"餐饮"_s;
        offline.amount = Money::fromYuan(9);
        offline.date = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
        offline.clientRequestId = u"rec-tick"_s;
        probe.recordCallbacks.entriesChanged({offline});
        QVERIFY(awaitTask(OfflineCache::addRecord(homePageQueued(u"rec-tick"_s))));
        service().clearRequests();

        // Midnight passes before the tick: the tick does not move today.
        clock_.set(QDateTime(QDate(2026, 12, 15), QTime(0, 1)));
        refreshTicker()->fire();
        QTRY_VERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QTRY_COMPARE(page->entries().first().id, std::optional<qint64>(41));
        QCOMPARE(probe.recordInputs.last().entries.first().id, std::optional<qint64>(41));
        QCOMPARE(service().countOf("POST", u"/mosstally/record/save"_s), 1);
        QTRY_COMPARE(service().countOf("GET", kHomePageMessageCount), 1);
        QTRY_COMPARE(service().countOf("GET", kHomePageServiceCount), 1);
        QTRY_COMPARE(service().countOf("POST", kCurrentSave), 1);
        QCOMPARE(service().requestsTo(kCurrentSave).first().json()["ledger"], Json("私人"));
        QTRY_VERIFY(!manager().session()->currentLedgerDirty);
        QCOMPARE(page->todayAnchor(), QDate(2026, 12, 14));

        // Two ticks in a row: one walk of the queue; nothing pending is sent again.
        QVERIFY(awaitTask(OfflineCache::addRecord(homePageQueued(u"rec-tick-2"_s))));
        service().clearRequests();
        refreshTicker()->fire();
        refreshTicker()->fire();
        QTRY_VERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QTRY_COMPARE(service().countOf("GET", kHomePageServiceCount), 2);
        QCOMPARE(service().countOf("POST", u"/mosstally/record/save"_s), 1);
        QCOMPARE(service().countOf("GET", u"/mosstally"_s), 1);
        QCOMPARE(service().countOf("POST", kCurrentSave), 0);
        // No park result dialog from a tick.
        QVERIFY(settlements_.isEmpty());
    }

    void startUploadsTheQueueWithOneParkResult() {
        for (const char* id : {"rec-1", "rec-2"})
            QVERIFY(awaitTask(OfflineCache::addRecord(homePageQueued(QString::fromLatin1(id)))));
        service().on("GET", u"/mosstally"_s, FakeReply::envelope(1000));
        int nextId = 40;
        service().on("POST", u"/mosstally/record/save"_s, [&nextId](const FakeRequest&) {
            return FakeReply::envelope(
                1000, {{"id", ++nextId}, {"gamification", {{"xp_gained", 5}, {"coins_gained", 1}}}});
        });
        HomePage* page = openHome();
        QVERIFY(page);
        QTRY_COMPARE(settlements_.size(), 1);
        QCOMPARE(settlements_.first().first, page);
        QCOMPARE(settlements_.first().second.xpGained, 10);
        QCOMPARE(settlements_.first().second.coinsGained, 2);
        // The park tab reloads for the result.
        QCOMPARE(page->parkRefreshTick(), 1);
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QCOMPARE(service().countOf("POST", u"/mosstally/record/save"_s), 2);
    }

    // Returning to the foreground on the next day: what showed today follows it and the statistics
    // reload; inactive and resumed count alike; hidden, paused and detached are the background.
    void rolloverOnReturnToTheForeground() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        // Sunday 1 March 2026 is the whole of week 1.
        clock_.set(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 30)));
        HomePage* page = openHome();
        QVERIFY(page);
        QCOMPARE(page->period().weekIndex, 1);
        QVERIFY(page->isForeground());

        const QString stats = u"/mosstally/record/stats/13800138000"_s;
        QTRY_VERIFY(bed_->sentCount(stats) > 0);
        clock_.set(QDateTime(QDate(2026, 3, 2), QTime(0, 0, 10)));
        const int reads = bed_->sentCount(stats);
        lifecycle_.setState(AppLifecycleState::inactive);
        QVERIFY(page->isForeground());
        lifecycle_.setState(AppLifecycleState::resumed);
        QCOMPARE(page->todayAnchor(), QDate(2026, 3, 1));
        QCOMPARE(bed_->sentCount(stats), reads);

        for (AppLifecycleState background :
             {AppLifecycleState::hidden, AppLifecycleState::paused, AppLifecycleState::detached}) {
            lifecycle_.setState(background);
            QVERIFY(!page->isForeground());
        }
        // The tick runs on in the background.
        QVERIFY(refreshTicker()->isActive());
        QCOMPARE(bed_->sentCount(stats), reads);
        lifecycle_.setState(AppLifecycleState::inactive);
        QVERIFY(page->isForeground());
        // Back in the foreground the statistics reload.
        QTRY_VERIFY(bed_->sentCount(stats) > reads);
        QCOMPARE(page->todayAnchor(), QDate(2026, 3, 2));
        QCOMPARE(page->period().dayTarget, QDate(2026, 3, 2));
        QCOMPARE(page->period().weekMonth, QDate(2026, 3, 1));
        QCOMPARE(page->period().weekIndex, 2);
    }

    // Entering the statistics tab reloads it, which follows the calendar too; other tabs do not.
    void rolloverOnStatisticsReload() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        clock_.set(QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
        HomePage* page = openHome();
        QVERIFY(page);
        clock_.set(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
        page->handleTabTap(5);
        QCOMPARE(page->todayAnchor(), QDate(2026, 12, 31));
        page->handleTabTap(2);
        QCOMPARE(page->todayAnchor(), QDate(2027, 1, 1));
        QCOMPARE(page->period().dayTarget, QDate(2027, 1, 1));
        QCOMPARE(page->period().weekMonth, QDate(2027, 1, 1));
        QCOMPARE(page->period().weekIndex, 1);
    }

    // The real life cycle follows the main window: minimised is the background, restored the
    // foreground again, with the rollover.
    void minimiseAndRestore() {
        useLifecycle_.reset();
        QtAppLifecycle real;
        ScopedOverride<AppLifecycle> useReal(real);
        bed_->signIn(kHomePagePhone, u"私人"_s);
        HomePage* page = openHome();
        QVERIFY(page);
        QVERIFY(page->isForeground());
        clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 0)));
        bed_->window()->showMinimized();
        QTRY_COMPARE(real.state(), AppLifecycleState::hidden);
        QVERIFY(!page->isForeground());
        QCOMPARE(page->todayAnchor(), QDate(2026, 12, 14));
        bed_->window()->showNormal();
        QTRY_VERIFY(real.state() != AppLifecycleState::hidden);
        QVERIFY(page->isForeground());
        QCOMPARE(page->todayAnchor(), QDate(2026, 12, 15));
        bed_->close();
    }

    // A long press on "记账" opens the ledger menu over the tab; choosing a ledger switches the
    // session to it with its scope, sends it to the service and tells the records and AI tabs.
    void quickSwitch() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        service().on("GET", kLedgerList, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal", "is_shared": false},
            {"id": 2, "name": "个体户", "ledger_type": "business", "is_shared": false},
            {"id": 9, "name": " 私人 ", "ledger_type": "personal", "is_shared": false},
            {"id": 7, "name": "小店", "ledger_type": "business", "is_shared": false},
            {"id": 31, "name": "家庭", "ledger_type": "personal", "is_shared": true, "share_permission": "write"}])")));
        service().on("POST", kCurrentSave, FakeReply::envelope(1000, {{"ledger", "家庭"}}));
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        HomePage* page = openHome();
        settleStart();
        HomeTabButton* records = page->tabBar()->button(0);
        QTest::mousePress(records, Qt::LeftButton);
        ManualTicker* hold = records->findChild<ManualTicker*>(HomeTabButton::kLongPressTimerName);
        QVERIFY(hold && hold->isActive());
        QCOMPARE(hold->period(), std::chrono::milliseconds(500));
        hold->fire();
        QTest::mouseRelease(records, Qt::LeftButton);
        // The release after a long press is no tap.
        QCOMPARE(page->recordRefreshTick(), 0);
        QPushButton* family = nullptr;
        QTRY_VERIFY((family = bed_->find<QPushButton>(u"home_ledger_switch_家庭"_s)));
        QStringList menu;
        for (QPushButton* item : bed_->find<QWidget>(u"popupMenu"_s)->findChildren<QPushButton*>()) {
            menu.append(item->text());
            QCOMPARE(item->property("selected").toBool(), item->text() == u"私人"_s);
        }
        QCOMPARE(menu, (QStringList{u"全部"_s, u"私人"_s, u"个体户"_s, u"小店"_s, u"家庭"_s}));
        QCOMPARE(bed_->log().linesContaining(u"长按底部标签(0)：弹出账本快速切换菜单"_s).size(), 1);
        // The menu stands over the tab.
        const QRect menuRect = bed_->find<QWidget>(u"popupMenu"_s)->geometry();
        QVERIFY(menuRect.bottom() <= records->mapTo(static_cast<QWidget*>(bed_->window()), QPoint(0, 0)).y());

        family->click();
        QTRY_COMPARE(service().countOf("POST", kCurrentSave), 1);
        QCOMPARE(service().requestsTo(kCurrentSave).first().json(),
                 Json::parse(R"({"phone": "13800138000", "ledger": "家庭", "ledger_id": 31})"));
        QTRY_COMPARE(page->recordRefreshTick(), 1);
        const LoginSession& session = *manager().session();
        QCOMPARE(session.currentLedger, u"家庭"_s);
        QCOMPARE(session.currentLedgerId, std::optional<qint64>(31));
        QVERIFY(session.currentLedgerShared);
        QCOMPARE(session.currentLedgerPermission, SharePermission::write);
        QVERIFY(!session.currentLedgerDirty);
        QCOMPARE(page->aiRefreshTick(), 1);
        QCOMPARE(probe.recordInputs.last().refreshTick, 1);
        QCOMPARE(probe.aiTick, 1);
        QCOMPARE(probe.messageTick, 0);
        QCOMPARE(probe.parkTick, 0);
        QVERIFY(page->ledgerToast());
        QCOMPARE(page->ledgerToast()->text(), u"当前账本：家庭"_s);
        QCOMPARE(bed_->log().linesContaining(u"长按底部标签切换当前账本：家庭"_s).size(), 1);
    }

    // Choosing the current ledger, or dismissing the menu, changes nothing.
    void quickSwitchToTheCurrentLedgerDoesNothing() {
        bed_->signIn(kHomePagePhone, u"全部"_s);
        service().on("GET", kLedgerList, FakeReply::envelope(1000, Json::array()));
        HomePage* page = openHome();
        QVERIFY(page);
        settleStart();
        spawn(page->showLedgerQuickSwitch(3), u"测试"_s);
        QPushButton* all = nullptr;
        QTRY_VERIFY((all = bed_->find<QPushButton>(u"home_ledger_switch_全部"_s)));
        QVERIFY(all->property("selected").toBool());
        all->click();
        QTRY_VERIFY(!bed_->find<QWidget>(u"popupMenu"_s));
        QCOMPARE(bed_->sentCount(kCurrentSave), 0);
        QCOMPARE(manager().session()->currentLedger, u"全部"_s);
        QCOMPARE(page->aiRefreshTick(), 0);
    }

    // A ledger list that cannot be read leaves the preset ledgers and the current one, and says so.
    void quickSwitchWithoutTheLedgerList_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("warned");
        QTest::newRow("dropped") << FakeReply::dropped() << true;
        QTest::newRow("data not a list") << FakeReply::envelope(1000, {{"name", "小店"}}) << true;
        QTest::newRow("refused") << FakeReply::envelope(5999) << false;
    }
    void quickSwitchWithoutTheLedgerList() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, warned);
        bed_->signIn(kHomePagePhone, u"旅行"_s);
        service().on("GET", kLedgerList, reply);
        HomePage* page = openHome();
        QVERIFY(page);
        const QStringList names = awaitTask(page->loadSwitchableLedgerNames());
        QCOMPARE(names, (QStringList{u"全部"_s, u"私人"_s, u"个体户"_s, u"旅行"_s}));
        QCOMPARE(bed_->log().linesContaining(u"账本清单加载失败（快速切换菜单按预置账本展示）："_s).size(),
                 warned ? 1 : 0);
    }

    // Long presses: only on "记账", "可视化" and "AI"; a move cancels the press and its tap.
    void longPressRules() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        TabProbe probe;
        QVERIFY(bed_->open());
        ProbeTabs tabs(probe);
        HomePage* page = openHome();
        QVERIFY(page);
        for (int tab : {1, 4, 5}) {
            HomeTabButton* button = page->tabBar()->button(tab);
            QTest::mousePress(button, Qt::LeftButton);
            QVERIFY(!button->findChild<ManualTicker*>(HomeTabButton::kLongPressTimerName)->isActive());
            QTest::mouseRelease(button, Qt::LeftButton);
        }
        QCOMPARE(page->currentTab(), 5);
        HomeTabButton* ai = page->tabBar()->button(3);
        ManualTicker* hold = ai->findChild<ManualTicker*>(HomeTabButton::kLongPressTimerName);
        QTest::mousePress(ai, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(hold->isActive());
        QTest::mouseMove(ai, QPoint(40, 40));
        QVERIFY(!hold->isActive());
        hold->fire();
        QTest::mouseRelease(ai, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(page->currentTab(), 5);
        QCOMPARE(bed_->sentCount(kLedgerList), 0);
        // A plain click is a tap.
        QTest::mouseClick(ai, Qt::LeftButton);
        QCOMPARE(page->currentTab(), 3);
    }

    // The current-ledger toast: centred, lets the pointer through, goes after its second; each new
    // toast starts the second again.
    void currentLedgerToast() {
        bed_->signIn(kHomePagePhone, u"个体户"_s);
        HomePage* page = openHome();
        QVERIFY(page);
        page->showCurrentLedgerToast();
        QLabel* toast = page->ledgerToast();
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->text(), u"当前账本：个体户"_s);
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(std::abs(toast->geometry().center().x() - page->rect().center().x()) <= 1);
        ManualTicker* timer = ticker(HomePage::kLedgerToastTimerName);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->period(), std::chrono::milliseconds(1000));
        timer->fire();
        QVERIFY(!page->ledgerToast());
        QVERIFY(!timer->isActive());
        page->showCurrentLedgerToast();
        page->showCurrentLedgerToast();
        QVERIFY(timer->isActive());
        QVERIFY(page->ledgerToast());
        timer->fire();
        QVERIFY(!page->ledgerToast());
    }

    void errorToast() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        HomePage* page = openHome();
        QVERIFY(page);
        page->showToast(u"数据加载失败，请检查网络后重试"_s);
        QCOMPARE(bed_->toastText(), u"数据加载失败，请检查网络后重试"_s);
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(QColor(0xEF, 0x53, 0x50)));
        QCOMPARE(bed_->toast()->bar().duration, std::chrono::milliseconds(2000));
        QCOMPARE(bed_->toast()->bar().margin, QMargins(20, 0, 20, 20));
    }

    // The leaderboard entry stands only while the user consented, and opens the leaderboards.
    void rankingEntry() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        service().on("GET", kRanking, FakeReply::envelope(1000, {{"authorized", true}}));
        HomePage* page = openHome();
        QVERIFY(page);
        auto* entry = page->findChild<QAbstractButton*>(u"stats_ranking_entry"_s);
        QVERIFY(!entry->isVisible());
        QTRY_VERIFY(entry->isVisible());
        entry->click();
        QTRY_COMPARE(bed_->navigator()->top()->objectName(), u"rankingPage"_s);
        // Withdrawn elsewhere: the next visit of the statistics tab reads it again.
        service().on("GET", kRanking, FakeReply::envelope(1000, {{"authorized", false}}));
        bed_->navigator()->pop();
        QTRY_COMPARE(bed_->navigator()->top(), page);
        page->handleTabTap(2);
        QTRY_VERIFY(!page->rankingAuthorized());
        QVERIFY(!entry->isVisible());
    }

    // The screen goes: the session is unbound, its overlays are removed.
    void disposal() {
        bed_->signIn(kHomePagePhone, u"私人"_s);
        HomePage* page = openHome();
        QVERIFY(page);
        QPointer<HomePage> alive(page);
        page->handleTabTap(0);
        showChartTooltip(page, u"提示"_s, page->mapToGlobal(QPoint(50, 50)));
        QVERIFY(AutoBookkeepingManager::instance().session());
        bed_->navigator()->replaceAll(new QWidget());
        QTRY_VERIFY(!alive);
        QVERIFY(!AutoBookkeepingManager::instance().session());
        QVERIFY(!currentChartTooltip());
    }

    void thresholdRowOpensTheThresholdsOfTheCurrentLedger() {
        bed_->signIn(kHomePagePhone, u"个体户"_s);
        HomePage* page = openHome();
        QVERIFY(page);
        settleStart();
        page->handleTabTap(HomePage::kProfileTab);
        auto* profile = qobject_cast<ProfilePage*>(page->tabPage(HomePage::kProfileTab));
        QVERIFY(profile);
        ProfileSectionPage* services =
            profile->openProfileSection(u"服务"_s, profile->rowsBuilderOf(u"服务"_s));
        QTRY_COMPARE(bed_->navigator()->top(), services);
        service().clearRequests();
        QTest::mouseClick(services->tile(u"支出阈值"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->top<ExpenseThresholdPage>());
        QTRY_COMPARE(service().requestsTo(u"/mosstally/category/list/13800138000"_s).size(), 1);
        QCOMPARE(
            service().requestsTo(u"/mosstally/category/list/13800138000"_s).first().queryValue(u"ledger"_s),
            u"个体户"_s);
    }
};

MOSS_GUI_TEST(TestHomePage, ui)
#include "test_home_page.moc"
