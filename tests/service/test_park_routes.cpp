/*
 * Drives the game routes of an in-process service as a client would: it saves records, reads the
 * overview, tasks, achievements and weekly report, claims tasks and acts on the pet, then checks
 * the replies. init builds a new harness before each test, with a clock that the tests set
 * themselves, and the helper methods send their requests through it with the user's token. Coins,
 * streaks and daily counters follow that clock, while the weekly report picks its records by their
 * record_date. Where a balance or counter would take long to earn, a test writes park_states
 * directly.
 */
#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimeZone>

namespace {

// The three read routes end in a slash because the phone number is appended to them. The claim
// route takes the phone in its body instead.
const QString kOverview = QStringLiteral("/mosstally/game/overview/");
const QString kTasks = QStringLiteral("/mosstally/game/tasks/");
const QString kAchievements = QStringLiteral("/mosstally/game/achievements/");
const QString kClaim = QStringLiteral("/mosstally/game/tasks/claim");

QStringList parkRoutesKeysOf(const Json& list, const char* key = "key") {
    QStringList keys;
    for (const Json& item : list) keys.append(json::text(item, key));
    return keys;
}

// The pointer leads into the given list, so it must not outlive it; a temporary list lasts only to
// the end of the full expression. Null means that no item has the key, which is normal for a pool
// task that the day did not draw.
const Json* findByKey(const Json& list, const QString& key) {
    for (const Json& item : list)
        if (json::text(item, "key") == key) return &item;
    return nullptr;
}

}  // namespace

// The park's routes on the service, in process: the overview, the day's tasks and their claims,
// the achievements, with the daily caps, the day's counters and the park's UTC+8 day.
class TestParkRoutes : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    // Not reset by init, and shared by save and saveOn, so that each save carries a
    // client_request_id of its own.
    int requestId_ = 0;

    // The record_date stays 2026-12-14 wherever the clock stands. Tests that move the clock can
    // still use this helper, because coins, tasks and the streak go by the moment of saving; use
    // saveOn where the record's own date matters. The defaults give an expense without a note,
    // which earns 10 experience.
    ServiceReply save(const ServiceHarness::User& user, bool isExpense = true,
                      const QString& category = "餐饮", double amount = 12.5,
                      const QString& note = QString()) {
        return service_->post(
            QStringLiteral("/mosstally/record/save"),
            jsonObject({{"phone", json::str(user.phone)},
                        {"category", json::str(category)},
                        {"amount", amount},
                        {"description", json::str(note)},
                        {"is_expense", isExpense},
                        {"is_posted", true},
                        {"record_date", "2026-12-14"},
                        {"record_time", "12:30"},
                        {"client_request_id", json::str(QStringLiteral("rec-%1").arg(++requestId_))}}),
            user.token);
    }
    ServiceReply claim(const ServiceHarness::User& user, const QString& key) {
        return service_->post(
            kClaim, jsonObject({{"phone", json::str(user.phone)}, {"task_key", json::str(key)}}), user.token);
    }
    // Returns a copy, as the reply it is taken from is gone when the method returns.
    Json tasks(const ServiceHarness::User& user) {
        return json::member(service_->get(kTasks + user.phone, user.token).data(), "tasks");
    }
    // Moves the standing clock on, with a fresh access token (they last two hours).
    void advanceDays(ServiceHarness::User& user, int days) {
        // The LL makes the product 64-bit. In a 32-bit int, 25 days would already overflow: 25 *
        // 86,400,000 ms is 2,160,000,000, above 2,147,483,647.
        service_->clock().advance(days * 24LL * 3600 * 1000);
        user.token = service_->context().tokens.issue(user.id).accessToken;
    }
    // Sets an absolute time, also one before the user was added, and replaces the token in the
    // caller's own user. Call it through a non-const user, and don't keep copies of the user
    // across it.
    void setClock(ServiceHarness::User& user, const QDateTime& time) {
        service_->clock().set(time);
        user.token = service_->context().tokens.issue(user.id).accessToken;
    }
    Json overview(const ServiceHarness::User& user) {
        return service_->get(kOverview + user.phone, user.token).data();
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so neither
    // users, coins nor clock changes carry over. A failure here keeps the test itself from
    // running.
    void init() {
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        // 10:00 in UTC+8 on Monday 2026-12-14.
        service_->clock().set(QDateTime(QDate(2026, 12, 14), QTime(2, 0), QTimeZone::utc()));
    }
    void cleanup() { service_.reset(); }

    // The park answers with its full set of defaults before the first record is saved; only
    // "enabled" tells the client that the game has not begun. In the tests that save first,
    // "enabled" turns true without any further call.
    void aNewUserIsNotEnabledAndSeesTheDefaults() {
        auto user = service_->addUser(QStringLiteral("13600000101"));
        const ServiceReply reply = service_->get(kOverview + user.phone, user.token);
        QCOMPARE(reply.code(), 1000);
        const Json& data = reply.data();
        // Keys are collected in the order of the reply and compared as a list, so a moved key
        // fails as surely as a missing one.
        QStringList keys;
        for (const auto& [key, value] : data.items()) keys.append(json::toQ(key));
        QCOMPARE(keys, (QStringList{"enabled", "level", "level_name", "xp", "xp_next", "coins", "week_coins",
                                    "streak_days", "pet", "config"}));
        QCOMPARE(data["enabled"], Json(false));
        QCOMPARE(data["level"], Json(1));
        QCOMPARE(data["level_name"], Json("记账小白"));
        QCOMPARE(data["xp_next"], Json(100));
        QCOMPARE(
            json::dump(data["pet"]),
            QStringLiteral(
                R"({"name":"账小灵","skin":"default","stage":0,"mood":0,"satiety":0,"records":0,"owned_skins":["default"]})"));
        QStringList configKeys;
        for (const auto& [key, value] : data["config"].items()) configKeys.append(json::toQ(key));
        QCOMPARE(configKeys, (QStringList{"enabled",
                                          "weekly_report_enabled",
                                          "xp_base",
                                          "xp_note_bonus",
                                          "xp_attachment_bonus",
                                          "xp_ai_bonus",
                                          "xp_custom_category_bonus",
                                          "daily_xp_cap",
                                          "levels",
                                          "pet_feed_price",
                                          "pet_feed_satiety",
                                          "pet_mood_up_daily",
                                          "pet_mood_down_idle_days",
                                          "pet_mood_down_value",
                                          "pet_rename_price",
                                          "pet_stage_thresholds",
                                          "pet_skins",
                                          "daily_coin_cap",
                                          "daily_pool_count",
                                          "fixed_tasks",
                                          "pool_tasks",
                                          "achievement_rewards"}));
        QCOMPARE(data["config"]["enabled"], Json(false));
        // Must stay equal to the number of items that the achievements route lists, checked below:
        // each of the 17 has its reward in the config.
        QCOMPARE(data["config"]["achievement_rewards"].size(), size_t(17));

        const ServiceReply achievements = service_->get(kAchievements + user.phone, user.token);
        QCOMPARE(achievements.code(), 1000);
        // A reference is enough here because the reply is a named local that lives to the end of
        // the test.
        const Json& items = json::member(achievements.data(), "items");
        QCOMPARE(items.size(), size_t(17));
        QCOMPARE(parkRoutesKeysOf(items).first(), QStringLiteral("first_expense"));
        for (const Json& item : items) QCOMPARE(item["unlocked"], Json(false));

        // Not enabled: nothing can be claimed.
        const ServiceReply refused = claim(user, QStringLiteral("record_1"));
        QCOMPARE(refused.code(), 2003);
        QCOMPARE(refused.message(), QStringLiteral("记账乐园玩法尚未开启"));
    }

    void theTasksAreTheFixedFourAndTwoOfThePool() {
        auto user = service_->addUser(QStringLiteral("13600000102"));
        const ServiceReply reply = service_->get(kTasks + user.phone, user.token);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(reply.data()["task_date"], Json("2026-12-14"));
        // The fixed tasks come first and in a set order; only the last two places vary with the
        // draw, so those are checked by membership in the pool.
        const QStringList keys = parkRoutesKeysOf(reply.data()["tasks"]);
        QCOMPARE(keys.size(), 6);
        QCOMPARE(keys.mid(0, 4), (QStringList{"record_1", "record_3", "add_note", "feed_pet"}));
        for (const QString& key : keys.mid(4))
            QVERIFY2(QStringList({"ai_record", "voice_record", "view_data", "visit_park", "expense_100"}).contains(key), qPrintable(key));
        QVERIFY(keys[4] != keys[5]);
        // The same all day.
        QCOMPARE(parkRoutesKeysOf(tasks(user)), keys);
        const Json first = reply.data()["tasks"][0];
        // Compared as text to pin the order of the fields and the number format as well as the
        // values.
        QCOMPARE(json::dump(first),
                 QStringLiteral(R"({"key":"record_1","label":"记一笔账","coins":20,"xp":10,)"
                                R"("status":"pending","progress":0,"target":1})"));
        QCOMPARE(reply.data()["tasks"][1]["target"], Json(3));
    }

    void savesShowInTheOverviewTasksAndAchievements() {
        auto user = service_->addUser(QStringLiteral("13600000103"));
        // The amount of 120 serves expense_100 and the note serves add_note, so this one save
        // moves several tasks on.
        QCOMPARE(save(user, true, QStringLiteral("餐饮"), 120, QStringLiteral("午饭")).code(), 1000);
        QCOMPARE(save(user, false, QStringLiteral("工资"), 5000).code(), 1000);
        // A statistics read counts for "view_data".
        QCOMPARE(service_
                     ->get(QStringLiteral("/mosstally/record/stats/%1?start=2026-12-01&end=2026-12-31")
                               .arg(user.phone),
                           user.token)
                     .code(),
                 1000);

        const Json data = overview(user);
        QCOMPARE(data["enabled"], Json(true));
        // 10 for each of the two records and 5 more for the note on the first: 15 + 10 = 25.
        QCOMPARE(data["xp"], Json(25));
        // 50 for the first expense and 50 for the first income. Finished tasks pay nothing until
        // they are claimed, so their coins are not in here.
        QCOMPARE(data["coins"], Json(100));
        QCOMPARE(data["week_coins"], Json(100));
        QCOMPARE(data["streak_days"], Json(1));
        QCOMPARE(data["pet"]["records"], Json(2));

        const Json list = tasks(user);
        QCOMPARE((*findByKey(list, "record_1"))["status"], Json("claimable"));
        // Expense and income both count towards the target of 3, so the progress is 2 and the task
        // stays pending.
        QCOMPARE((*findByKey(list, "record_3"))["progress"], Json(2));
        QCOMPARE((*findByKey(list, "record_3"))["status"], Json("pending"));
        QCOMPARE((*findByKey(list, "add_note"))["status"], Json("claimable"));
        QCOMPARE((*findByKey(list, "feed_pet"))["progress"], Json(0));
        // Which two pool tasks appear depends on the day's draw. Each is checked only if it is
        // there, so a pass does not mean that all three were looked at.
        for (const char* key : {"view_data", "visit_park", "expense_100"})
            if (const Json* task = findByKey(list, key)) QCOMPARE((*task)["status"], Json("claimable"));

        // Copied, because the reply is a temporary that ends with this statement.
        const Json items =
            json::member(service_->get(kAchievements + user.phone, user.token).data(), "items");
        QCOMPARE((*findByKey(items, "first_expense"))["unlocked"], Json(true));
        QCOMPARE((*findByKey(items, "first_income"))["unlocked"], Json(true));
        QCOMPARE((*findByKey(items, "records_100"))["unlocked"], Json(false));
    }

    // Records the assistant books count for "ai_record" (typed) and "voice_record" (spoken); a
    // record saved from the form counts for neither. The counters are read on days that draw both.
    void theAssistantsRecordsCountForTheirPoolTasks() {
        auto user = service_->addUser(QStringLiteral("13600000109"));
        // An empty result means that the task was not drawn today, and -1 that it was drawn but
        // has no whole-number progress. A drawn task at 0 is a filled optional and so counts as
        // true in the loop below.
        const auto progressOf = [&](const QString& key) -> std::optional<qint64> {
            const Json list = tasks(user);
            const Json* task = findByKey(list, key);
            return task ? std::optional<qint64>(json::integer(*task, "progress").value_or(-1)) : std::nullopt;
        };
        // Sends a single user message as a chat of its own. The source, "ai" or "voice", decides
        // which of the two tasks a booked record counts for.
        const auto say = [&](const QString& text, const char* source) {
            Json message = Json::object();
            message["role"] = "user";
            message["content"] = json::str(text);
            Json body = Json::object();
            body["phone"] = json::str(user.phone);
            body["messages"] = Json::array({message});
            body["source"] = source;
            body["ledger"] = "私人";
            body["ledger_type"] = "personal";
            return service_->post(QStringLiteral("/mosstally/ai/chat"), body, user.token);
        };
        // Find a day that draws both tasks (the draw turns with the day).
        int days = 0;
        // Looks at the starting day and up to nine more. The tenth increment fails the check, so a
        // changed draw ends in a message instead of an endless loop.
        while (!(progressOf("ai_record") && progressOf("voice_record"))) {
            QVERIFY2(++days < 10, "no day in ten drew both assistant tasks");
            advanceDays(user, 1);
        }
        // Saved only after the day is found, since the counters start again each day and an
        // earlier save would prove nothing.
        QCOMPARE(save(user).code(), 1000);
        QCOMPARE(*progressOf("ai_record"), 0);
        QCOMPARE(*progressOf("voice_record"), 0);
        QCOMPARE(say(QStringLiteral("午饭 35"), "ai").code(), 1000);
        QCOMPARE(*progressOf("ai_record"), 1);
        QCOMPARE(*progressOf("voice_record"), 0);
        QCOMPARE(say(QStringLiteral("打车 28"), "voice").code(), 1000);
        QCOMPARE(*progressOf("voice_record"), 1);
        const Json list = tasks(user);
        QCOMPARE((*findByKey(list, "ai_record"))["status"], Json("claimable"));
        QCOMPARE(claim(user, QStringLiteral("voice_record")).code(), 1000);
        // A question books nothing and counts nothing.
        QCOMPARE(say(QStringLiteral("这个月花了多少"), "ai").code(), 1000);
        // Still 1 after the spoken record and the question, so neither of them was counted as a
        // typed one.
        QCOMPARE(*progressOf("ai_record"), 1);
    }

    void aTaskIsClaimedOnce() {
        auto user = service_->addUser(QStringLiteral("13600000104"));
        save(user);
        const ServiceReply paid = claim(user, QStringLiteral("record_1"));
        QCOMPARE(paid.code(), 1000);
        // The save paid 50 for the first expense, and the claim adds 20: 70.
        QCOMPARE(json::dump(paid.data()), QStringLiteral(R"({"coins":70,"coins_gained":20})"));
        QCOMPARE((*findByKey(tasks(user), "record_1"))["status"], Json("claimed"));
        // 10 for the record and 10 for the claimed task.
        QCOMPARE(overview(user)["xp"], Json(20));
        // A second claim has its own code, 4104, apart from the 2003 of a task that can't be
        // claimed yet. The balance read next shows that the repeat paid nothing.
        QCOMPARE(claim(user, QStringLiteral("record_1")).code(), 4104);
        QCOMPARE(overview(user)["coins"], Json(70));

        // One record of the three needed has been saved.
        const ServiceReply early = claim(user, QStringLiteral("record_3"));
        QCOMPARE(early.code(), 2003);
        QCOMPARE(early.message(), QStringLiteral("任务尚未完成"));
        // The refusal is the same whether or not the day drew ai_record: without an assistant
        // record it is either unfinished or not on the list.
        QCOMPARE(claim(user, QStringLiteral("ai_record")).code(), 2003);
        QCOMPARE(claim(user, QStringLiteral("no_such_task")).code(), 2003);
    }

    // The phone in each body is that of the user added by the test, so that the refusal comes from
    // the key and not from a foreign account.
    void aMalformedClaimIsRefusedWith400_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("no key") << R"({"phone":"13600000105"})";
        QTest::newRow("key as number") << R"({"phone":"13600000105","task_key":1})";
        QTest::newRow("key null") << R"({"phone":"13600000105","task_key":null})";
    }
    void aMalformedClaimIsRefusedWith400() {
        QFETCH(QString, body);
        auto user = service_->addUser(QStringLiteral("13600000105"));
        // Sent as raw text because the claim helper can only build a body with a string key.
        const ServiceReply reply = service_->postRaw(kClaim, body.toUtf8(), user.token);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.code(), 2003);
    }

    // The phone in the path has to belong to the owner of the token: another user's gives 403, and
    // a request without a token 401. The three read routes are each tried, as each takes the phone
    // for itself.
    void anotherUsersParkIsRefused() {
        auto user = service_->addUser(QStringLiteral("13600000106"));
        auto other = service_->addUser(QStringLiteral("13600000107"));
        QCOMPARE(service_->get(kOverview + other.phone, user.token).status, 403);
        QCOMPARE(service_->get(kTasks + other.phone, user.token).status, 403);
        QCOMPARE(service_->get(kAchievements + other.phone, user.token).status, 403);
        QCOMPARE(service_->get(kOverview + user.phone).status, 401);
    }

    void claimsPayNothingPastTheDailyCoinCap() {
        auto user = service_->addUser(QStringLiteral("13600000108"));
        // Pays the 50 coins of the first expense. The UPDATE that follows changes the day's
        // counter only, so the balance stays at 50 while 10 coins of room are left.
        save(user);
        // 140 of the day's 150 are paid already.
        service_->db().run(QStringLiteral("UPDATE park_states SET day_coins = 140 WHERE user_id = ?"),
                           {user.id});
        // The task is worth 20, but only the 10 up to the cap are paid: 50 + 10 = 60. coins_gained
        // reports what was paid, not the task's price.
        const ServiceReply part = claim(user, QStringLiteral("record_1"));
        QCOMPARE(json::dump(part.data()), QStringLiteral(R"({"coins":60,"coins_gained":10})"));
        save(user, true, QStringLiteral("餐饮"), 10, QStringLiteral("备注"));
        // A claim at the full cap still succeeds with code 1000 and uses up the task; it simply
        // pays 0.
        const ServiceReply none = claim(user, QStringLiteral("add_note"));
        QCOMPARE(none.code(), 1000);
        QCOMPARE(json::dump(none.data()), QStringLiteral(R"({"coins":60,"coins_gained":0})"));
        // The next park day has room again.
        advanceDays(user, 1);
        save(user);
        // record_1 can be claimed again because claims belong to a park day. The full 20 are paid
        // this time: 60 + 20 = 80.
        QCOMPARE(json::dump(claim(user, QStringLiteral("record_1")).data()),
                 QStringLiteral(R"({"coins":80,"coins_gained":20})"));
    }

    void aHundredSavesUnlockRecords100Once() {
        auto user = service_->addUser(QStringLiteral("13600000109"));
        for (int i = 0; i < 99; ++i) QCOMPARE(save(user).code(), 1000);
        // The cap of the day holds back the coins of the achievement: move to the next day first.
        advanceDays(user, 1);
        // The hundredth record in all: the 99 of the day before count, so this total does not
        // start again with the day. The names of new achievements come back in the reply to the
        // save itself.
        const Json earned = save(user).data()["gamification"];
        QCOMPARE(earned["unlocked_achievements"], Json::parse(R"(["累计记账100笔"])"));
        QCOMPARE(earned["coins_gained"], Json(100));
        // An empty list rather than a missing field: record 101 must not report the achievement a
        // second time.
        QCOMPARE(save(user).data()["gamification"]["unlocked_achievements"], Json::array());
        const Json items =
            json::member(service_->get(kAchievements + user.phone, user.token).data(), "items");
        QCOMPARE((*findByKey(items, "records_100"))["unlocked"], Json(true));
    }

    // The two moments tested are one minute apart, 15:59 and 16:00 UTC. Both fall on December 14
    // in UTC, so a day counted in UTC would fail here.
    void theParkDayTurnsAtMidnightInUtcPlus8() {
        auto user = service_->addUser(QStringLiteral("13600000110"));
        // 23:59 in UTC+8 on Monday.
        setClock(user, QDateTime(QDate(2026, 12, 14), QTime(15, 59), QTimeZone::utc()));
        save(user);
        QCOMPARE(service_->get(kTasks + user.phone, user.token).data()["task_date"], Json("2026-12-14"));
        // Claimed before midnight so that "pending" below shows both the claim and the progress
        // gone. With the claim alone reset, the task would be claimable.
        QCOMPARE(claim(user, QStringLiteral("record_1")).code(), 1000);
        // 00:00 on Tuesday: a new day, the claim and the counters start again.
        setClock(user, QDateTime(QDate(2026, 12, 14), QTime(16, 0), QTimeZone::utc()));
        QCOMPARE(service_->get(kTasks + user.phone, user.token).data()["task_date"], Json("2026-12-15"));
        QCOMPARE((*findByKey(tasks(user), "record_1"))["status"], Json("pending"));
        // No save yet today: the streak of yesterday is still alive.
        QCOMPARE(overview(user)["streak_days"], Json(1));
        // Now December 16 in UTC+8. The whole of the 15th went by without a save, and that gap is
        // what ends the streak.
        advanceDays(user, 1);
        QCOMPARE(overview(user)["streak_days"], Json(0));
    }

    void weekCoinsCountOnlyThisWeeksEarnings() {
        auto user = service_->addUser(QStringLiteral("13600000111"));
        // Sunday 2026-12-13 in UTC+8: the week before.
        setClock(user, QDateTime(QDate(2026, 12, 13), QTime(4, 0), QTimeZone::utc()));
        save(user);
        // The 50 of the first expense, earned on Sunday.
        QCOMPARE(overview(user)["week_coins"], Json(50));
        setClock(user, QDateTime(QDate(2026, 12, 14), QTime(4, 0), QTimeZone::utc()));
        // Only the weekly figure starts again on Monday; the balance keeps Sunday's coins, as the
        // total of 100 below shows.
        QCOMPARE(overview(user)["week_coins"], Json(0));
        save(user, false, QStringLiteral("工资"));
        const Json data = overview(user);
        QCOMPARE(data["week_coins"], Json(50));
        QCOMPARE(data["coins"], Json(100));
        // Both records carry the same record_date, December 14, yet the streak is 2: it counts the
        // days on which the user saved, Sunday and Monday.
        QCOMPARE(data["streak_days"], Json(2));
    }

    // Adds the phone to its own copy of the body, so callers give just the action and its
    // arguments. Though it stands among the private slots, Qt Test doesn't run it as a test: that
    // takes a slot without parameters that returns void.
    ServiceReply petAction(const ServiceHarness::User& user, Json body) {
        body["phone"] = json::str(user.phone);
        return service_->post(QStringLiteral("/mosstally/game/pet/action"), body, user.token);
    }

    void petActionsPayAndChangeThePet() {
        auto user = service_->addUser(QStringLiteral("13600000112"));
        save(user);
        save(user, false, QStringLiteral("工资"));
        // 100 coins from the two first-record achievements.
        const ServiceReply fed = petAction(user, jsonObject({{"action", "feed"}}));
        // Feeding costs 20: 100 - 20 = 80.
        QCOMPARE(json::dump(fed.data()), QStringLiteral(R"({"coins":80})"));
        QCOMPARE(overview(user)["pet"]["satiety"], Json(30));
        QCOMPARE((*findByKey(tasks(user), "feed_pet"))["status"], Json("claimable"));
        // Spending is not earning.
        QCOMPARE(overview(user)["week_coins"], Json(100));

        // Petting costs 5 and lifts the mood by 5: the day's first save had brought it to 10,
        // hence the 15 below.
        QCOMPARE(json::dump(petAction(user, jsonObject({{"action", "pet"}})).data()),
                 QStringLiteral(R"({"coins":75})"));
        QCOMPARE(overview(user)["pet"]["mood"], Json(15));

        // Too few coins for a rename (200) or a skin (500): refused, nothing changed.
        const ServiceReply poor = petAction(user, jsonObject({{"action", "rename"}, {"name", "小绿"}}));
        QCOMPARE(poor.code(), 2003);
        QCOMPARE(poor.message(), QStringLiteral("金币不足"));
        QCOMPARE(petAction(user, jsonObject({{"action", "skin"}, {"skin_key", "forest"}})).message(),
                 QStringLiteral("金币不足"));
        QCOMPARE(overview(user)["coins"], Json(75));
        QCOMPARE(overview(user)["pet"]["name"], Json("账小灵"));

        // Sets the balance outright, so the steps after it count down from 1000 and not from 75.
        service_->db().run(QStringLiteral("UPDATE park_states SET coins = 1000 WHERE user_id = ?"),
                           {user.id});
        // The blanks around the name are cut off before it is stored. 1000 - 200 leaves 800.
        QCOMPARE(json::dump(petAction(user, jsonObject({{"action", "rename"}, {"name", " 小绿 "}})).data()),
                 QStringLiteral(R"({"coins":800})"));
        QCOMPARE(overview(user)["pet"]["name"], Json("小绿"));
        // The first change to this skin buys it for 500. It is then owned, which is why the return
        // to it at the end leaves the 300 as they are.
        QCOMPARE(json::dump(petAction(user, jsonObject({{"action", "skin"}, {"skin_key", "forest"}})).data()),
                 QStringLiteral(R"({"coins":300})"));
        QCOMPARE(overview(user)["pet"]["skin"], Json("forest"));
        // Back to the default and to the owned skin: free.
        QCOMPARE(
            json::dump(petAction(user, jsonObject({{"action", "skin"}, {"skin_key", "default"}})).data()),
            QStringLiteral(R"({"coins":300})"));
        QCOMPARE(json::dump(petAction(user, jsonObject({{"action", "skin"}, {"skin_key", "forest"}})).data()),
                 QStringLiteral(R"({"coins":300})"));
    }

    // Two kinds of refusal, both with code 2003. A missing action or a value of the wrong type
    // gives status 400; a well-formed request that breaks a rule of the park gives status 200.
    void badPetActionsAreRefused_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no action") << R"({})" << 400;
        QTest::newRow("action as number") << R"({"action":1})" << 400;
        QTest::newRow("name as number") << R"({"action":"rename","name":5})" << 400;
        QTest::newRow("unknown action") << R"({"action":"dance"})" << 200;
        QTest::newRow("unknown skin") << R"({"action":"skin","skin_key":"../x"})" << 200;
        // A new pet already wears "default", so choosing it is refused. Going back to it from
        // another skin is allowed, as the test above does.
        QTest::newRow("current skin") << R"({"action":"skin","skin_key":"default"})" << 200;
        // Names are trimmed, so three blanks leave nothing.
        QTest::newRow("blank name") << R"({"action":"rename","name":"   "})" << 200;
        QTest::newRow("long name") << R"({"action":"rename","name":"一二三四五六七八九"})" << 200;
        // In the raw string the escape stays as written; the JSON parser turns it into the control
        // character.
        QTest::newRow("control character") << R"({"action":"rename","name":"a\u0007b"})" << 200;
    }
    void badPetActionsAreRefused() {
        QFETCH(QString, body);
        QFETCH(int, status);
        auto user = service_->addUser(QStringLiteral("13600000113"));
        save(user);
        // With 1000 coins the user could pay for a rename or a skin, so the refusal can't come
        // from the price. The save before gives the park something to update.
        service_->db().run(QStringLiteral("UPDATE park_states SET coins = 1000 WHERE user_id = ?"),
                           {user.id});
        Json object = Json::parse(body.toStdString());
        const ServiceReply reply = petAction(user, object);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), 2003);
        // The refused action must not have taken its price.
        QCOMPARE(overview(user)["coins"], Json(1000));
    }

    // Growth goes by the number of records, not by experience: at 10 a save, the day's cap of 200
    // is reached after 20 saves, but the 30th still counts.
    void theThirtiethSaveGrowsThePet() {
        auto user = service_->addUser(QStringLiteral("13600000114"));
        for (int i = 0; i < 29; ++i) QCOMPARE(save(user).data()["gamification"]["pet_events"], Json::array());
        QCOMPARE(overview(user)["pet"]["stage"], Json(0));
        QCOMPARE(save(user).data()["gamification"]["pet_events"], Json::parse(R"(["精灵成长为「幼崽」"])"));
        QCOMPARE(overview(user)["pet"]["stage"], Json(1));
        // The event belongs to the save that crosses the threshold and is not repeated while the
        // pet stays in that stage.
        QCOMPARE(save(user).data()["gamification"]["pet_events"], Json::array());
    }

    void moodAndSatietyAgeWithTheDays() {
        auto user = service_->addUser(QStringLiteral("13600000115"));
        save(user);
        save(user, false, QStringLiteral("工资"));
        // Two saves, but only the first of the day lifts the mood, by 10.
        QCOMPARE(overview(user)["pet"]["mood"], Json(10));
        petAction(user, jsonObject({{"action", "feed"}}));
        petAction(user, jsonObject({{"action", "feed"}}));
        // 30 for each feeding. The two cost 40 of the 100 coins.
        QCOMPARE(overview(user)["pet"]["satiety"], Json(60));
        // Two days on: satiety 10 less a day; mood holds until three idle days have passed.
        advanceDays(user, 2);
        QCOMPARE(overview(user)["pet"]["satiety"], Json(40));
        QCOMPARE(overview(user)["pet"]["mood"], Json(10));
        // The pet was also read on the second day, yet satiety falls only from 40 to 30. Reading
        // must not take off the same days twice.
        advanceDays(user, 1);
        QCOMPARE(overview(user)["pet"]["mood"], Json(0));
        QCOMPARE(overview(user)["pet"]["satiety"], Json(30));
        // The first save of a day cheers it up from where it came down to.
        save(user);
        QCOMPARE(overview(user)["pet"]["mood"], Json(10));
        save(user);
        QCOMPARE(overview(user)["pet"]["mood"], Json(10));
        advanceDays(user, 7);
        // Seven days would take 70 from the 30 that were left; satiety stops at 0.
        QCOMPARE(overview(user)["pet"]["satiety"], Json(0));
    }

    // Unlike save, it lets the test choose the record's own date, which may lie before or after
    // the day of the clock. The ids start with "w-" to keep them apart from those of save.
    ServiceReply saveOn(const ServiceHarness::User& user, const QString& day, bool isExpense,
                        const QString& category, double amount) {
        return service_->post(
            QStringLiteral("/mosstally/record/save"),
            jsonObject({{"phone", json::str(user.phone)},
                        {"category", json::str(category)},
                        {"amount", amount},
                        {"description", ""},
                        {"is_expense", isExpense},
                        {"is_posted", true},
                        {"record_date", json::str(day)},
                        {"record_time", "09:00"},
                        {"client_request_id", json::str(QStringLiteral("w-%1").arg(++requestId_))}}),
            user.token);
    }
    // Takes any text as the week's start, so that dates the route must refuse can be sent as well.
    ServiceReply weekly(const ServiceHarness::User& user, const QString& monday) {
        return service_->get(
            QStringLiteral("/mosstally/game/weekly/%1?week_start=%2").arg(user.phone, monday), user.token);
    }

    void theWeeklyReportSumsTheWeek() {
        auto user = service_->addUser(QStringLiteral("13600000116"));
        // Last week: one record on Sunday 2026-12-13.
        setClock(user, QDateTime(QDate(2026, 12, 13), QTime(4, 0), QTimeZone::utc()));
        QCOMPARE(saveOn(user, "2026-12-13", true, "餐饮", 30).code(), 1000);
        // This week (from Monday 2026-12-14), saved on Tuesday.
        setClock(user, QDateTime(QDate(2026, 12, 15), QTime(4, 0), QTimeZone::utc()));
        // Three expenses, 88.6 + 12.4 + 12.4 = 113.4, against an income of 1000 leave 886.6. The
        // two equal amounts pin the order of categories with the same total.
        saveOn(user, "2026-12-14", true, "餐饮", 88.6);
        saveOn(user, "2026-12-15", true, "交通", 12.4);
        saveOn(user, "2026-12-15", true, "购物", 12.4);
        // Dated one day after the clock's Tuesday, and still part of this week's sums.
        saveOn(user, "2026-12-16", false, "工资", 1000);
        // Another week's date does not count in this one.
        saveOn(user, "2026-12-21", true, "餐饮", 5);

        // coins_gained is the 50 of the first income; the 50 that this first report itself unlocks
        // are not in it. The streak is 1 although the records are dated on successive days,
        // because the clock had no save on Monday.
        const ServiceReply reply = weekly(user, "2026-12-14");
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::dump(reply.data()),
                 QStringLiteral(
                     R"({"week_start":"2026-12-14","week_end":"2026-12-20","records":4,"expense":113.4,)"
                     R"("income":1000,"balance":886.6,"coins_gained":50,"streak_days":1,"level_from":1,)"
                     R"("level_to":1,"top_categories":[{"category":"餐饮","total":88.6},)"
                     R"({"category":"交通","total":12.4},{"category":"购物","total":12.4}]})"));
        // Last week: its own record, its achievement coins.
        const ServiceReply last = weekly(user, "2026-12-07");
        // The record is dated on the Sunday, the last day of that week, and its coins were earned
        // on that day too.
        QCOMPARE(last.data()["records"], Json(1));
        QCOMPARE(last.data()["coins_gained"], Json(50));
        // An empty week, a week to come, a Tuesday, no date.
        QCOMPARE(json::dump(weekly(user, "2026-11-30").data()), QStringLiteral("{}"));
        // A record dated 2026-12-21 was saved above, so the empty answer comes from the week not
        // having begun, not from a lack of records.
        QCOMPARE(json::dump(weekly(user, "2026-12-21").data()), QStringLiteral("{}"));
        // A week must be named by its Monday. Any other day is refused with 400, not moved back to
        // the Monday before.
        QCOMPARE(weekly(user, "2026-12-15").status, 400);
        QCOMPARE(weekly(user, "2026-12-15").code(), 2003);
        QCOMPARE(weekly(user, "2026-02-30").status, 400);
        QCOMPARE(service_->get(QStringLiteral("/mosstally/game/weekly/") + user.phone, user.token).status,
                 400);
    }

    void theFirstReportUnlocksItsAchievementOnce() {
        auto user = service_->addUser(QStringLiteral("13600000117"));
        saveOn(user, "2026-12-14", true, "餐饮", 10);
        // A week without records gives an empty report, which does not count as the first: the
        // balance stays at the 50 of the first expense.
        QCOMPARE(json::dump(weekly(user, "2026-11-30").data()), QStringLiteral("{}"));
        QCOMPARE(overview(user)["coins"], Json(50));
        // This read changes state: the first report with content unlocks first_weekly and pays 50.
        // Reading the same week again pays nothing.
        weekly(user, "2026-12-14");
        QCOMPARE(overview(user)["coins"], Json(100));
        weekly(user, "2026-12-14");
        QCOMPARE(overview(user)["coins"], Json(100));
        const Json items =
            json::member(service_->get(kAchievements + user.phone, user.token).data(), "items");
        QCOMPARE((*findByKey(items, "first_weekly"))["unlocked"], Json(true));
    }

    void levelsOfTheWeekComeFromTheLog() {
        auto user = service_->addUser(QStringLiteral("13600000118"));
        // The day's cap of 200 experience in the week before (level 2 at the week's start), then 200
        // more in the week (level 3).
        setClock(user, QDateTime(QDate(2026, 12, 6), QTime(4, 0), QTimeZone::utc()));
        // 20 saves at 10 experience each reach the cap of 200 exactly; more saves that day would
        // add nothing. Saving goes by the clock, so the date in the records only has to match it
        // for the report.
        for (int i = 0; i < 20; ++i) saveOn(user, "2026-12-06", true, "餐饮", 1);
        setClock(user, QDateTime(QDate(2026, 12, 14), QTime(4, 0), QTimeZone::utc()));
        for (int i = 0; i < 20; ++i) saveOn(user, "2026-12-14", true, "餐饮", 1);
        // Read at 400 experience, the report must still give level 2 for the week's start, where
        // the user had 200. The week of December 7 has no saves, so the level has to carry over an
        // empty week.
        const Json data = weekly(user, "2026-12-14").data();
        QCOMPARE(data["level_from"], Json(2));
        QCOMPARE(data["level_to"], Json(3));
    }
};

MOSS_TEST(TestParkRoutes, unit)
#include "test_park_routes.moc"
