/*
 * Opens the park page on a signed-in test bed whose service answers from scripted routes, then
 * checks labels, controller state, toasts, log lines and request counts against each other. A test
 * first registers its replies, then opens the page, which sends the overview, tasks and
 * achievements requests. Replies registered later replace earlier ones for the same path, which is
 * how a test changes the answer to a reload. Held replies freeze a request in flight until the
 * test releases it, so states between request and answer can be checked without relying on timing.
 */
#include "base/spawn.h"
#include "core/park/park_controller.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/park/ledger_park_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kLedgerParkPagePhone = QStringLiteral("13800138000");
// The three load paths end in the phone the page is opened with. Change them together with it, or
// the page's requests no longer match the routes.
const QString kLedgerParkPageOverview = QStringLiteral("/mosstally/game/overview/13800138000");
const QString kLedgerParkPageTasks = QStringLiteral("/mosstally/game/tasks/13800138000");
const QString kLedgerParkPageAchievements = QStringLiteral("/mosstally/game/achievements/13800138000");
const QString kClaim = QStringLiteral("/mosstally/game/tasks/claim");

// The balance of 120 matters to the claim tests: it is what the coins fall back to when a claim
// reply brings no balance of its own.
Json overviewData(bool enabled = true) {
    return Json::parse(
        std::string(R"({"enabled":)") + (enabled ? "true" : "false") +
        R"(,"level":3,"level_name":"精打细算","xp":250,"xp_next":300,"coins":120,"week_coins":40,
           "streak_days":4,"pet":{},"config":{}})");
}

// One task for each status, plus a bare string among the objects that the reader has to skip. The
// claimable task comes first, and tests rely on that when they take the first task's key.
Json tasksData() {
    return Json::parse(R"({"task_date":"2026-12-14","tasks":[
        {"key":"record_1","label":"记一笔账","coins":20,"xp":10,"status":"claimable","progress":1,"target":1},
        "not a task",
        {"key":"record_3","label":"记三笔账","coins":40,"xp":0,"status":"pending","progress":1,"target":3},
        {"key":"add_note","label":"添加一条备注","coins":15,"xp":0,"status":"claimed","progress":1,"target":1}]})");
}

// The first `unlocked` items are unlocked and the rest are not. Keys repeat after nine, so with
// the default count the item at index 8 has the key "first_weekly".
Json achievementsData(int count, int unlocked) {
    Json items = Json::array();
    const char* keys[] = {"first_expense", "first_income", "records_100", "records_1000", "streak_3",
                          "streak_7",      "streak_14",    "streak_30",   "first_weekly"};
    for (int i = 0; i < count; ++i) {
        Json item = Json::object();
        item["key"] = keys[i % 9];
        item["label"] = "成就" + std::to_string(i);
        item["coins"] = 50;
        // Locked items carry the number 1, not false, to show that only a real boolean true
        // unlocks. With unlocked = 3, items 0 to 2 hold true and items 3 to 8 hold 1.
        item["unlocked"] = i < unlocked ? Json(true) : Json(1);
        items.push_back(item);
    }
    Json data = Json::object();
    data["items"] = items;
    return data;
}

// Collects the texts of all labels that share an object name, so a list row that is missing or
// doubled changes the result. Labels hidden inside the root are left out.
QStringList ledgerParkPageLabelTexts(const QWidget* root, const QString& name) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisibleTo(root)) texts.append(label->text());
    return texts;
}

}  // namespace

// The park tab against the fake service: its three loads and their failures, the claims with
// their toasts and reloads, and the achievement card and wall.
class TestLedgerParkPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<LedgerParkPage> page_;

    FakeService& service() { return bed_->service(); }
    ParkController& park() { return *page_->controller(); }

    // Gives all three loads a good answer. Tests that need another reply register it after this
    // call, since the later route for a path wins.
    void routeAll(bool enabled = true, int achievements = 9) {
        service().on("GET", kLedgerParkPageOverview, FakeReply::envelope(1000, overviewData(enabled)));
        service().on("GET", kLedgerParkPageTasks, FakeReply::envelope(1000, tasksData()));
        service().on("GET", kLedgerParkPageAchievements,
                     FakeReply::envelope(1000, achievementsData(achievements, 3)));
    }
    void open() {
        page_ = new LedgerParkPage(kLedgerParkPagePhone, 0);
        QVERIFY(bed_->open(page_));
    }
    // Waits for the flags and also for the three requests to arrive, so that what a test counts or
    // clears afterwards is not mixed with late requests of the opening.
    void openLoaded() {
        open();
        QTRY_VERIFY(!park().loading());
        QTRY_COMPARE(service().receivedCount(), 3);
        QTRY_VERIFY(!park().achievementsLoading());
    }
    QPushButton* claimButton() const {
        return page_->findChild<QPushButton*>(QStringLiteral("parkTaskClaim"));
    }

private slots:
    // QTest calls this before each test function and each data row, so routes, toasts and log
    // lines do not carry over. Signing in comes before a test opens the page.
    void init() {
        bed_.emplace();
        bed_->signIn(kLedgerParkPagePhone);
    }
    void cleanup() {
        // Only drops the pointer and deletes nothing. It goes first so that page_ is not left
        // pointing into a bed that is being torn down.
        page_.clear();
        bed_.reset();
    }

    void theTabShowsItsStateAfterTheLoads() {
        routeAll();
        open();
        // Only the progress indicator until load-all ends.
        QVERIFY(page_->findChild<QWidget*>(QStringLiteral("parkLoading"))->isVisible());
        QTRY_VERIFY(!park().loading());
        // Achievements have a loading flag of their own, so the end of load-all does not prove
        // that the badges are there.
        QTRY_VERIFY(!park().achievementsLoading());
        QVERIFY(page_->listArea()->isVisible());
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkLevelPill")),
                 QStringList{QStringLiteral("Lv.3 精打细算")});
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkStreak")),
                 QStringList{QStringLiteral("连续 4 天")});
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkXpCaption")),
                 QStringList{QStringLiteral("经验 250 / 300")});
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkCoins")),
                 QStringList{QStringLiteral("120")});
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkWeekCoins")),
                 QStringList{QStringLiteral("+40")});
        // The text in the list is left out: three tasks, one claimed.
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkTaskCount")),
                 QStringList{QStringLiteral("1/3")});
        // The detail depends on the task: coins and XP when there is XP, progress while it is
        // pending, and coins alone for the claimed one, whose XP is 0.
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkTaskDetail")),
                 (QStringList{QStringLiteral("20 金币 · 10 经验"), QStringLiteral("40 金币 · 进度 1/3"),
                              QStringLiteral("15 金币")}));
        // Two chips for three tasks, because the claimable row has the claim button.
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkTaskChip")),
                 (QStringList{QStringLiteral("未完成"), QStringLiteral("已领取")}));
        QVERIFY(claimButton()->isEnabled());
        QVERIFY(!page_->findChild<QWidget*>(QStringLiteral("parkDisabledBanner")));
        // Nine achievements: eight badges on the card, the count over all nine.
        QCOMPARE(page_->findChild<QWidget*>(QStringLiteral("parkBadges"))
                     ->findChildren<AchievementBadge*>()
                     .size(),
                 8);
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkUnlockedCount")),
                 QStringList{QStringLiteral("已解锁 3/9")});
    }

    void aDisabledParkShowsTheBannerAndDisablesClaims() {
        routeAll(false);
        openLoaded();
        QVERIFY(page_->findChild<QWidget*>(QStringLiteral("parkDisabledBanner")));
        QVERIFY(!claimButton()->isEnabled());
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkTaskNote")),
                 QStringList{QStringLiteral("玩法尚未开启：开启后才能领取任务奖励。")});
        // Calls the controller past the disabled button, to show that it refuses by itself: a
        // toast appears and no request goes out.
        awaitTask(park().claimTask(QStringLiteral("record_1")));
        QCOMPARE(bed_->toastText(), QStringLiteral("记账乐园玩法尚未开启，开启后才能领取任务奖励"));
        QCOMPARE(service().countOf("POST", kClaim), 0);
    }

    void eachFailedLoadIsLoggedAndKeepsTheState() {
        // Three different ways to fail: an HTTP error with a body that is not JSON, a lost
        // connection, and a success code whose items are an object where a list is expected. Each
        // must log one line and leave the other loads alone.
        service().on("GET", kLedgerParkPageOverview, FakeReply::raw("oops", "text/plain", 502));
        service().on("GET", kLedgerParkPageTasks, FakeReply::dropped());
        service().on("GET", kLedgerParkPageAchievements,
                     FakeReply::envelope(1000, Json::parse(R"({"items":{}})")));
        open();
        QTRY_VERIFY(!park().loading());
        QTRY_VERIFY(!park().achievementsLoading());
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("加载记账乐园总览失败: ")).size(), 1);
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("加载今日任务失败: ")).size(), 1);
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("加载成就列表失败: ")).size(), 1);
        // With no overview read, the page stays at its starting values: level 1, 0 of 100 XP, and
        // a park that counts as not enabled, hence the banner.
        QCOMPARE(park().level(), 1);
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkXpCaption")),
                 QStringList{QStringLiteral("经验 0 / 100")});
        QVERIFY(page_->findChild<QWidget*>(QStringLiteral("parkDisabledBanner")));

        // Another code changes nothing and logs nothing.
        bed_->log().clear();
        service().on("GET", kLedgerParkPageTasks, FakeReply::envelope(5001));
        awaitTask(park().fetchTasks());
        // Still empty from the dropped load above, so the reply with code 5001 has not put
        // anything in.
        QVERIFY(park().tasks().isEmpty());
        QVERIFY(bed_->log().linesContaining(QStringLiteral("加载今日任务失败")).isEmpty());
        // A config value of the wrong kind fails the overview and keeps what the tab had.
        service().on("GET", kLedgerParkPageOverview, FakeReply::envelope(1000, overviewData()));
        awaitTask(park().fetchOverview());
        QCOMPARE(park().level(), 3);
        // The text "10" stands where a number belongs. Level 7 and enabled = false come before it
        // in the reply, so the checks below prove that an overview is taken as a whole or not at
        // all.
        service().on("GET", kLedgerParkPageOverview,
                     FakeReply::envelope(
                         1000, Json::parse(R"({"enabled":false,"level":7,"config":{"xp_base":"10"}})")));
        awaitTask(park().fetchOverview());
        QCOMPARE(park().level(), 3);
        QVERIFY(park().parkEnabled());
        // One line, not two: the log was cleared above and the good overview in between added
        // none.
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("加载记账乐园总览失败: ")).size(), 1);
    }

    void loadingClearsWhenAllThreeTimeOut() {
        service().on("GET", kLedgerParkPageOverview, FakeReply::hanging());
        service().on("GET", kLedgerParkPageTasks, FakeReply::hanging());
        service().on("GET", kLedgerParkPageAchievements, FakeReply::hanging());
        open();
        // Nothing answers, so loading ends only when the requests give up. That can take longer
        // than the five seconds QTRY_VERIFY waits by default.
        QTRY_VERIFY_WITH_TIMEOUT(!park().loading(), 30000);
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkLevelPill")),
                 QStringList{QStringLiteral("Lv.1 记账小白")});
        QCOMPARE(ledgerParkPageLabelTexts(page_, QStringLiteral("parkXpCaption")),
                 QStringList{QStringLiteral("经验 0 / 100")});
        QVERIFY(page_->findChild<QWidget*>(QStringLiteral("parkDisabledBanner")));
    }

    void aTickDuringAnAchievementsLoadSkipsIt() {
        routeAll();
        // Replaces the route set by routeAll() with a held reply of two items, which keeps the
        // achievements load in flight while the tick arrives.
        service().on("GET", kLedgerParkPageAchievements,
                     FakeReply::envelope(1000, achievementsData(2, 1)).held(QStringLiteral("a")));
        open();
        QTRY_COMPARE(service().heldCount(QStringLiteral("a")), 1);
        // The first tasks request must have arrived before the tick, or the count of 2 below could
        // not be told apart from a late first load.
        QTRY_COMPARE(service().countOf("GET", kLedgerParkPageTasks), 1);
        page_->setRefreshTick(1);
        QTRY_COMPARE(service().countOf("GET", kLedgerParkPageTasks), 2);
        QCOMPARE(service().countOf("GET", kLedgerParkPageOverview), 2);
        // Requests are counted on arrival, so the held one makes this 1. A second achievements
        // load started by the tick would make it 2.
        QCOMPARE(service().countOf("GET", kLedgerParkPageAchievements), 1);
        // The same tick again reloads nothing.
        page_->setRefreshTick(1);
        service().release(QStringLiteral("a"));
        QTRY_VERIFY(!park().achievementsLoading());
        QTRY_VERIFY(!park().loading());
        QCOMPARE(park().achievements().size(), 2);
        // Checked again after everything has settled: one load from opening and one from the first
        // tick, so the repeated tick added none.
        QCOMPARE(service().countOf("GET", kLedgerParkPageOverview), 2);
    }

    // The last two columns are the reloads a claim must cause. A paid or capped claim reloads
    // overview and tasks, a task claimed before reloads the tasks alone, and the other failures
    // reload nothing.
    void claimOutcomes_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        // QTest checks the type of each cell against its column when the row is built, so the
        // numbers below are wrapped in qint64 and not left as int.
        QTest::addColumn<qint64>("coins");
        QTest::addColumn<int>("overviewLoads");
        QTest::addColumn<int>("taskLoads");
        QTest::newRow("gained") << FakeReply::envelope(1000,
                                                       Json::parse(R"({"coins":140,"coins_gained":20})"))
                                << "领取成功，+20 金币已到账！" << qint64(140) << 1 << 1;
        // The amount is text with spaces around it and still counts as 30. The reply has no
        // "coins", so the balance stays at 120.
        QTest::newRow("gained as text")
            << FakeReply::envelope(1000, Json::parse(R"({"coins_gained":" 30 "})"))
            << "领取成功，+30 金币已到账！" << qint64(120) << 1 << 1;
        QTest::newRow("cap reached") << FakeReply::envelope(1000,
                                                            Json::parse(R"({"coins":120,"coins_gained":0})"))
                                     << "领取成功，今日金币已达上限，本次奖励未发放" << qint64(120) << 1 << 1;
        // Text that is no number is not taken for 0: the claim still succeeds, and the toast
        // leaves the amount out where the row above reports the cap.
        QTest::newRow("no number") << FakeReply::envelope(1000, Json::parse(R"({"coins_gained":"abc"})"))
                                   << "领取成功，金币已到账！" << qint64(120) << 1 << 1;
        QTest::newRow("claimed before")
            << FakeReply::envelope(4104) << "该任务奖励已领取" << qint64(120) << 0 << 1;
        QTest::newRow("refused") << FakeReply::envelope(2003) << "提交的信息不完整或不符合要求，请检查后重试"
                                 << qint64(120) << 0 << 0;
        QTest::newRow("unknown code")
            << FakeReply::envelope(7777) << "操作失败，请稍后重试" << qint64(120) << 0 << 0;
        // An object without a code gets its own text and is not reported as a network failure.
        QTest::newRow("no code") << FakeReply::json(Json::parse(R"({"message":"?"})")) << "未知错误"
                                 << qint64(120) << 0 << 0;
        // A code of the wrong type does not pass for success, even though its text reads 1000. It
        // ends like a lost connection, with the same toast.
        QTest::newRow("code as text") << FakeReply::json(Json::parse(R"({"code":"1000"})"))
                                      << "网络异常，请稍后重试" << qint64(120) << 0 << 0;
        QTest::newRow("dropped") << FakeReply::dropped() << "网络异常，请稍后重试" << qint64(120) << 0 << 0;
    }
    void claimOutcomes() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        QFETCH(qint64, coins);
        QFETCH(int, overviewLoads);
        QFETCH(int, taskLoads);
        routeAll();
        openLoaded();
        // The overview's reload answers the old balance: the claim's own balance is seen first.
        service().on("GET", kLedgerParkPageOverview,
                     FakeReply::envelope(1000, overviewData()).held(QStringLiteral("o")));
        service().on("POST", kClaim, reply);
        // Forgets the three opening loads, so the counts below are only what the claim caused.
        service().clearRequests();
        claimButton()->click();
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(bed_->toast()->bar().duration, std::chrono::milliseconds(2000));
        QCOMPARE(service().requestsTo(kClaim).first().json(),
                 Json::parse(R"({"phone":"13800138000","task_key":"record_1"})"));
        QTRY_COMPARE(service().countOf("GET", kLedgerParkPageTasks), taskLoads);
        QTRY_COMPARE(service().countOf("GET", kLedgerParkPageOverview), overviewLoads);
        // The overview reload is still held here. In the "gained" row 140 can therefore come only
        // from the claim reply, since the reload would bring back 120.
        QCOMPARE(park().coins(), coins);
        service().release(QStringLiteral("o"));
        QCOMPARE(service().countOf("GET", kLedgerParkPageAchievements), 0);
        // The toast picks the rows that must also log: the dropped connection and the code sent as
        // text.
        if (toast == QStringLiteral("网络异常，请稍后重试"))
            QCOMPARE(bed_->log().linesContaining(QStringLiteral("领取任务奖励失败: ")).size(), 1);
    }

    void aSecondPressWhileTheClaimRunsSendsNothing() {
        routeAll();
        openLoaded();
        service().on("POST", kClaim,
                     FakeReply::envelope(1000, Json::parse(R"({"coins":140,"coins_gained":20})"))
                         .held(QStringLiteral("c")));
        claimButton()->click();
        QTRY_COMPARE(service().heldCount(QStringLiteral("c")), 1);
        // Tries twice while the first claim is held: once through the button and once straight on
        // the controller, so the test does not depend on the button's state alone.
        claimButton()->click();
        awaitTask(park().claimTask(park().tasks().first().key));
        QCOMPARE(service().countOf("POST", kClaim), 1);
        service().release(QStringLiteral("c"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("领取成功，+20 金币已到账！"));
        // Requests were not cleared after opening, so 2 means the opening load plus one reload
        // from the single claim.
        QTRY_COMPARE(service().countOf("GET", kLedgerParkPageTasks), 2);
        QCOMPARE(service().countOf("POST", kClaim), 1);
    }

    void theWallShowsEveryAchievement() {
        routeAll();
        openLoaded();
        auto* all = page_->findChild<QToolButton*>(QStringLiteral("parkAllAchievements"));
        QCOMPARE(all->toolTip(), QStringLiteral("查看全部成就"));
        all->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("parkAchievementWall")));
        // Looked up again once the wait has succeeded, because QTRY_VERIFY only tests its
        // expression and keeps no pointer.
        AppDialog* wall = bed_->find<AppDialog>(QStringLiteral("parkAchievementWall"));
        QCOMPARE(wall->findChildren<QWidget*>(QStringLiteral("parkAchievementCell")).size(), 9);
        // The badges are indexed below as in achievementsData(), so the wall has to keep the order
        // of the reply.
        const QList<AchievementBadge*> badges = wall->findChildren<AchievementBadge*>();
        QCOMPARE(badges.size(), 9);
        QCOMPARE(badges[0]->unlocked(), true);
        // "unlocked": 1 is locked.
        QCOMPARE(badges[3]->unlocked(), false);
        // "first_weekly" takes the trophy in amber.
        QCOMPARE(badges[8]->badgeStyle(),
                 (AchievementBadgeStyle{QStringLiteral("emoji_events"), QColor::fromRgba(0xFFFF8F00)}));
        QCOMPARE(badges[8]->toolTip(), QStringLiteral("成就8"));
        wall->findChild<QPushButton*>(QStringLiteral("parkAchievementWallClose"))->click();
        QTRY_VERIFY(!bed_->find<AppDialog>(QStringLiteral("parkAchievementWall")));
    }

    // Colours are written as 0xAARRGGBB for QColor::fromRgba, with FF as full opacity. The u
    // suffix makes each literal unsigned, to match the quint32 column.
    void theBadgeTable_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<quint32>("color");
        QTest::newRow("first_expense") << "first_expense"
                                       << "shopping_bag" << 0xFFE53935u;
        QTest::newRow("first_income") << "first_income"
                                      << "trending_up" << 0xFF43A047u;
        QTest::newRow("records_1000") << "records_1000"
                                      << "workspace_premium" << 0xFF8E24AAu;
        QTest::newRow("streak_60") << "streak_60"
                                   << "local_fire_department" << 0xFFBF360Cu;
        QTest::newRow("streak_365") << "streak_365"
                                    << "whatshot" << 0xFFB71C1Cu;
        QTest::newRow("weekly_report_read") << "weekly_report_read"
                                            << "article" << 0xFF00897Bu;
        QTest::newRow("coins_10000") << "coins_10000"
                                     << "savings" << 0xFFF57F17u;
        QTest::newRow("first_weekly") << "first_weekly"
                                      << "emoji_events" << 0xFFFF8F00u;
        // An empty key still gets a drawable badge, the same amber trophy as "first_weekly".
        QTest::newRow("empty") << ""
                               << "emoji_events" << 0xFFFF8F00u;
    }
    void theBadgeTable() {
        QFETCH(QString, key);
        QFETCH(QString, icon);
        QFETCH(quint32, color);
        QCOMPARE(achievementBadgeStyle(key), (AchievementBadgeStyle{icon, QColor::fromRgba(color)}));
    }
};

MOSS_GUI_TEST(TestLedgerParkPage, ui)
#include "test_ledger_park_page.moc"
