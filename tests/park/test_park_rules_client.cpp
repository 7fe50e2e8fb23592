/*
 * Checks how JSON from the service becomes park settings, controller state and display text,
 * without opening a page or sending a request. Most tests are tables whose JSON is kept as text
 * and parsed inside the test. Two attitudes to bad input are pinned down: the settings and
 * overview readers throw FormatError on a wrong kind, while the claim number reader returns no
 * value. The overview test instead runs one controller through a series of replies, so its order
 * matters.
 */
#include "base/app_error.h"
#include "core/park/game_park_config.h"
#include "core/park/park_controller.h"
#include "core/park/park_controller_wire.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// For literals in the code; tests driven by a table hold a QString and parse it through
// toStdString().
Json parsed(const char* text) {
    return Json::parse(text);
}

}  // namespace

// What the park tab reads of the service's replies and how it words the figures: the rules'
// reader, the overview's reading rules, the number reader of claims, the experience bar, the task
// lines and the badge table.
class TestParkRulesClient : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;

private slots:
    // Each test function and each data row gets a new environment, dropped again in cleanup().
    void init() { environment_.emplace(); }
    void cleanup() { environment_.reset(); }

    void anEmptyMapGivesEveryDefault() {
        const GameParkConfig config = GameParkConfig::fromMap(Json::object());
        QCOMPARE(config, GameParkConfig());
        // A JSON null in place of the map is accepted like an empty object, although other kinds,
        // such as a list, fail.
        QCOMPARE(GameParkConfig::fromMap(nullptr), GameParkConfig());
        QCOMPARE(config.enabled, false);
        // The two flags differ when absent: the park is off, the weekly report on.
        QCOMPARE(config.weeklyReportEnabled, true);
        QCOMPARE(config.levels.size(), 10);
        // Index 9 is the last of the ten levels. Checks by index pin the order of the default
        // lists as well as their size.
        QCOMPARE(json::text(config.levels[9], "name"), QStringLiteral("神级账主"));
        QCOMPARE(json::integerOr(config.levels[9], "xp_required", 0), 5500);
        QCOMPARE(config.petStageThresholds, (QList<qint64>{30, 100, 300, 1000}));
        QCOMPARE(config.petSkins.size(), 5);
        QCOMPARE(config.fixedTasks.size(), 4);
        QCOMPARE(config.poolTasks.size(), 5);
        QCOMPARE(config.achievementRewards.size(), 17);
        QCOMPARE(json::text(config.achievementRewards[12], "key"), QStringLiteral("first_weekly"));
        QCOMPARE(config.petRenamePrice, 200);
        QCOMPARE(config.dailyCoinCap, 150);
    }

    // One map mixes good, odd and null values, to show which are converted, which are skipped and
    // which fall back.
    void fromMapReadsEachKind() {
        const GameParkConfig config = GameParkConfig::fromMap(parsed(
            R"({"enabled":true,"weekly_report_enabled":false,"xp_base":12.9,"daily_coin_cap":-3.7,
                "levels":[],"pet_stage_thresholds":[30.9,100,300,1000],
                "pet_skins":[1,"x",{"key":"forest","label":"森林","price":500},null],
                "pet_feed_price":null})"));
        QCOMPARE(config.enabled, true);
        QCOMPARE(config.weeklyReportEnabled, false);
        // Fractions are cut towards zero: 12.9 gives 12 and -3.7 gives -3, where rounding down
        // would give -4.
        QCOMPARE(config.xpBase, 12);
        QCOMPARE(config.dailyCoinCap, -3);
        // A present list replaces the default whole, even empty.
        QVERIFY(config.levels.isEmpty());
        // The same cut applies inside a list, so 30.9 becomes 30.
        QCOMPARE(config.petStageThresholds, (QList<qint64>{30, 100, 300, 1000}));
        // Of the four entries only the object is kept; the number, the text and the null are
        // skipped without an error.
        QCOMPARE(config.petSkins.size(), 1);
        QCOMPARE(json::text(config.petSkins[0], "key"), QStringLiteral("forest"));
        // Null keeps the default.
        QCOMPARE(config.petFeedPrice, 20);
    }

    // Nothing is coerced between kinds: text is not read as a number or a flag, and 1 is not true.
    // One bad threshold fails the whole map, unlike the skipped entries of pet_skins.
    void aValueOfTheWrongKindFails_data() {
        QTest::addColumn<QString>("map");
        QTest::newRow("xp_base as text") << R"({"xp_base":"10"})";
        QTest::newRow("flag as number") << R"({"weekly_report_enabled":1})";
        QTest::newRow("flag as text") << R"({"enabled":"true"})";
        QTest::newRow("list as object") << R"({"levels":{}})";
        QTest::newRow("threshold as text") << R"({"pet_stage_thresholds":[30,"100"]})";
        QTest::newRow("not an object") << R"([])";
    }
    void aValueOfTheWrongKindFails() {
        QFETCH(QString, map);
        QVERIFY_THROWS_EXCEPTION(FormatError, GameParkConfig::fromMap(Json::parse(map.toStdString())));
    }

    // The value column is JSON source, so a text case carries its own quotes. An empty optional
    // means the value cannot be read as a whole number.
    void numToIntReadsNumbersAndIntegerText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("integer") << "30" << std::optional<qint64>(30);
        QTest::newRow("fraction") << "30.9" << std::optional<qint64>(30);
        // Cut towards zero, so -2.5 gives -2 and not -3.
        QTest::newRow("negative fraction") << "-2.5" << std::optional<qint64>(-2);
        QTest::newRow("text with spaces") << R"(" 30 ")" << std::optional<qint64>(30);
        QTest::newRow("signed text") << R"("-7")" << std::optional<qint64>(-7);
        QTest::newRow("plus text") << R"("+7")" << std::optional<qint64>(7);
        // Text may be hexadecimal with a 0x prefix: 1F is 16 + 15 = 31.
        QTest::newRow("hex text") << R"("0x1F")" << std::optional<qint64>(31);
        // A fraction is cut only when it is a JSON number; as text it is refused, so "1.5" gives
        // nothing while 30.9 gives 30.
        QTest::newRow("text with a point") << R"("1.5")" << std::optional<qint64>();
        QTest::newRow("no number") << R"("abc")" << std::optional<qint64>();
        QTest::newRow("empty text") << R"("")" << std::optional<qint64>();
        QTest::newRow("null") << "null" << std::optional<qint64>();
        // A flag is not taken for 1 or 0.
        QTest::newRow("bool") << "true" << std::optional<qint64>();
        QTest::newRow("list") << "[1]" << std::optional<qint64>();
    }
    void numToIntReadsNumbersAndIntegerText() {
        QFETCH(QString, value);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(parkNumToInt(Json::parse(value.toStdString())), expected);
    }

    // The same controller takes every reply in turn, so each step is checked against the state the
    // last one left.
    void theOverviewFollowsItsReadingRules() {
        ParkController park(QStringLiteral("13800138000"));
        park.applyOverview(readParkOverview(parsed(
            R"({"enabled":true,"level":5,"level_name":"理财达人","xp":1200,"xp_next":1500,"coins":80,
                "week_coins":30,"streak_days":4,"pet":{"name":"小绿"},"config":{"pet_feed_price":25}})")));
        QCOMPARE(park.parkEnabled(), true);
        QCOMPARE(park.level(), 5);
        QCOMPARE(park.config().petFeedPrice, 25);
        QCOMPARE(park.pet().name, QStringLiteral("小绿"));

        // Missing figures keep their values; a missing "enabled" turns the park off; no config is
        // every default; no pet is an empty object.
        park.applyOverview(readParkOverview(parsed(R"({"coins":90})")));
        // Figures and switches are treated differently on purpose of this check: level stays 5
        // from the first reply, while enabled and the config go back to their defaults.
        QCOMPARE(park.parkEnabled(), false);
        QCOMPARE(park.level(), 5);
        QCOMPARE(park.levelName(), QStringLiteral("理财达人"));
        QCOMPARE(park.xp(), 1200);
        QCOMPARE(park.coins(), 90);
        QCOMPARE(park.streakDays(), 4);
        QCOMPARE(park.config(), GameParkConfig());
        QCOMPARE(park.pet(), ParkPet());

        // "enabled" as a text that reads true is not enabled.
        park.applyOverview(readParkOverview(parsed(R"({"enabled":"true"})")));
        QCOMPARE(park.parkEnabled(), false);

        // A value of the wrong kind fails the load and changes nothing.
        park.applyOverview(readParkOverview(parsed(R"({"enabled":true,"coins":5})")));
        // Only xp_base is wrong here; enabled and coins are readable. Neither may be taken over,
        // so the whole reply has to be read before anything is stored.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 park.applyOverview(readParkOverview(parsed(R"({"enabled":false,"coins":7,
                                                                           "config":{"xp_base":"10"}})"))));
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 park.applyOverview(readParkOverview(parsed(R"({"level":"3"})"))));
        QVERIFY_THROWS_EXCEPTION(FormatError, park.applyOverview(readParkOverview(parsed(R"({"pet":[]})"))));
        QCOMPARE(park.parkEnabled(), true);
        QCOMPARE(park.coins(), 5);
    }

    // The fill is xp divided by next, kept within 0 and 1: 250 of 300 gives about 0.83, 350 of 300
    // gives 1 and -20 of 100 gives 0. The caption shows the figures unclamped. A next of zero or
    // less means the top level, with a full bar and its own caption.
    void xpProgressAndCaption_data() {
        QTest::addColumn<qint64>("xp");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("caption");
        QTest::newRow("part") << qint64(250) << qint64(300) << 250.0 / 300.0 << "经验 250 / 300";
        QTest::newRow("over") << qint64(350) << qint64(300) << 1.0 << "经验 350 / 300";
        QTest::newRow("top") << qint64(5600) << qint64(0) << 1.0 << "已达最高等级，经验照常累计";
        QTest::newRow("negative next") << qint64(10) << qint64(-5) << 1.0 << "已达最高等级，经验照常累计";
        QTest::newRow("negative xp") << qint64(-20) << qint64(100) << 0.0 << "经验 -20 / 100";
        QTest::newRow("initial") << qint64(0) << qint64(100) << 0.0 << "经验 0 / 100";
    }
    void xpProgressAndCaption() {
        QFETCH(qint64, xp);
        QFETCH(qint64, next);
        QFETCH(double, fill);
        QFETCH(QString, caption);
        // QCOMPARE on doubles allows a small relative difference, so the quotient need not match
        // to the last bit.
        QCOMPARE(park_text::xpProgress(xp, next), fill);
        QCOMPARE(park_text::xpCaption(xp, next), caption);
    }

    // The detail line starts with the coins, adds experience only when there is some, and adds
    // progress only while the task is pending. Missing figures read as 0 coins, progress 0 and
    // target 1.
    void taskLinesAndChips_data() {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("chip");
        QTest::newRow("pending with xp")
            << R"({"key":"record_1","label":"记一笔账","coins":20,"xp":10,"status":"pending","progress":0,"target":1})"
            << "记一笔账"
            << "20 金币 · 10 经验 · 进度 0/1"
            << "未完成";
        QTest::newRow("claimed")
            << R"({"key":"add_note","label":"添加一条备注","coins":15,"xp":0,"status":"claimed"})"
            << "添加一条备注"
            << "15 金币"
            << "已领取";
        // Without a label the title falls back to the key, and without a status the task counts as
        // pending, so its progress 2/3 is shown.
        QTest::newRow("no status is pending") << R"({"key":"record_3","coins":40,"progress":2,"target":3})"
                                              << "record_3"
                                              << "40 金币 · 进度 2/3"
                                              << "未完成";
        // Even an empty object gives a full line; with neither label nor key the title is empty.
        QTest::newRow("defaults") << R"({})"
                                  << ""
                                  << "0 金币 · 进度 0/1"
                                  << "未完成";
        QTest::newRow("claimable") << R"({"label":"x","coins":10,"status":"claimable"})"
                                   << "x"
                                   << "10 金币"
                                   << "可领取";
        // A status with no wording of its own is shown as it came.
        QTest::newRow("other status") << R"({"label":"x","coins":10,"status":"expired"})"
                                      << "x"
                                      << "10 金币"
                                      << "expired";
    }
    void taskLinesAndChips() {
        QFETCH(QString, task);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, chip);
        const Json object = Json::parse(task.toStdString());
        QCOMPARE(park_text::taskTitle(object), title);
        QCOMPARE(park_text::taskDetail(object), detail);
        // taskStatus() supplies pending when the field is missing, so the label is asked for
        // through it and not from the raw field.
        QCOMPARE(park_text::taskStatusLabel(park_text::taskStatus(object)), chip);
        // The row the tab shows says the same, and keeps the key a claim sends.
        const ParkTaskRow row = readParkTaskRow(object);
        QCOMPARE(row.title, title);
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.statusLabel, chip);
        QCOMPARE(row.key, json::text(object, "key"));
    }

    // Only the JSON value true unlocks; 1, the text "true" and a missing field leave the
    // achievement locked without an error.
    void onlyTrueUnlocks() {
        QVERIFY(park_text::achievementUnlocked(parsed(R"({"unlocked":true})")));
        QVERIFY(!park_text::achievementUnlocked(parsed(R"({"unlocked":1})")));
        QVERIFY(!park_text::achievementUnlocked(parsed(R"({"unlocked":"true"})")));
        QVERIFY(!park_text::achievementUnlocked(parsed(R"({})")));
        // The row reader must follow the same rule, or the tab could show an achievement as
        // unlocked that the text function calls locked.
        QVERIFY(readParkAchievementRow(parsed(R"({"key":"a","unlocked":true})")).unlocked);
        QVERIFY(!readParkAchievementRow(parsed(R"({"key":"a","unlocked":1})")).unlocked);
    }
};

// Registered as a unit test, since nothing here needs a window.
MOSS_TEST(TestParkRulesClient, unit)
#include "test_park_rules_client.moc"
