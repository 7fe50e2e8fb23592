/*
 * Checks the park rules by settling record saves for fresh users in a temporary database and
 * comparing the returned JSON with expected values. In most tests a user is inserted, a helper
 * settles each save in its own committed transaction, and the test then reads the result or
 * queries the park tables. Two tests need no user and call the pure day and level functions
 * directly. Each test function and each data row gets a new environment, directory and database,
 * so no state passes between them. Within a test the order of saves matters, because caps, streaks
 * and unlocked achievements build on what was stored before.
 */
#include "base/ledger_categories.h"
#include "service/server/database.h"
#include "service/park/park.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

// Saves of one day: a category and whether it is an expense.
using ParkRulesSaves = QList<std::pair<QString, bool>>;

// The park's rules as a saved record meets them, on the service's own database: the UTC+8 day,
// the daily experience and coin caps, levels, streaks and first-record achievements, per user.
class TestParkRules : public QObject {
    Q_OBJECT

private:
    // The database is opened inside dir_, so the members are built in this order and released in
    // reverse.
    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
    // Base day for the saves; tests that need other days add offsets to it, so no test depends on
    // the host's clock.
    const QDate day_{2026, 3, 5};

    // Inserts the user row directly and returns its generated id. Rows of a data-driven test can
    // reuse one phone number because init() gives each row an empty database.
    qint64 user(const QString& phone) {
        return db_
            ->run(
                QStringLiteral("INSERT INTO users (phone, password_hash, password_salt, password_iterations, "
                               "age_group, created_at) VALUES (?, 'h', 's', 1, 'adult', '')"),
                {phone})
            .lastInsertId()
            .toLongLong();
    }
    // Settles one save on the given day and commits before returning, so the next save or query
    // sees its effects. Category and time are left at their defaults; tests that need them use
    // settleExpense() or call settleRecordSave() themselves.
    Json settle(qint64 userId, QDate day, bool isExpense = true, bool hasNote = false) {
        Database::Transaction transaction(*db_);
        Json earned = park::settleRecordSave(*db_, userId, {.isExpense = isExpense, .hasNote = hasNote}, day);
        transaction.commit();
        return earned;
    }

    // Like settle(), but names the category and stays on day_. Despite the name, isExpense may be
    // false, which lets a test save an income under an expense category.
    Json settleExpense(qint64 userId, const QString& category, bool isExpense = true) {
        Database::Transaction transaction(*db_);
        Json earned =
            park::settleRecordSave(*db_, userId, {.isExpense = isExpense, .category = category}, day_);
        transaction.commit();
        return earned;
    }

private slots:
    // Qt Test runs this before every test function and again before every data row.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>();
        QString error;
        QVERIFY2(db_->open(dir_->path(), &error), qPrintable(error));
    }
    void cleanup() {
        // The database must go first: destroying the QTemporaryDir deletes the directory that
        // holds its files.
        db_.reset();
        dir_.reset();
        environment_.reset();
    }

    void parkDayIsTheDayInUtcPlus8_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDate>("day");
        const QTimeZone utc = QTimeZone::utc();
        // 15:59:59 UTC is 23:59:59 at UTC+8, the last second of the 5th; one second later, in the
        // next row, it is midnight on the 6th.
        QTest::newRow("15:59 UTC") << QDateTime(QDate(2026, 3, 5), QTime(15, 59, 59), utc)
                                   << QDate(2026, 3, 5);
        QTest::newRow("16:00 UTC") << QDateTime(QDate(2026, 3, 5), QTime(16, 0), utc) << QDate(2026, 3, 6);
        // Whatever zone the host's clock gives the time in.
        QTest::newRow("11:30 at UTC-5")
            << QDateTime(QDate(2026, 3, 5), QTime(11, 30), QTimeZone(-5 * 3600)) << QDate(2026, 3, 6);
        // 00:59 at UTC+9 is 15:59 UTC on the 5th, thus 23:59 at UTC+8: the park day is one behind
        // the date the caller's own zone shows.
        QTest::newRow("00:59 at UTC+9")
            << QDateTime(QDate(2026, 3, 6), QTime(0, 59), QTimeZone(9 * 3600)) << QDate(2026, 3, 5);
    }
    void parkDayIsTheDayInUtcPlus8() {
        QFETCH(QDateTime, time);
        QFETCH(QDate, day);
        QCOMPARE(park::parkDay(time), day);
    }

    void levelsFollowTheDefaultTable_data() {
        // The values are wrapped in qint64 because Qt Test requires streamed data to have exactly
        // the column's type; a plain int would be rejected.
        QTest::addColumn<qint64>("xp");
        QTest::addColumn<int>("level");
        QTest::newRow("none") << qint64(0) << 1;
        QTest::newRow("just short of 2") << qint64(99) << 1;
        QTest::newRow("2") << qint64(100) << 2;
        QTest::newRow("5") << qint64(1000) << 5;
        QTest::newRow("just short of 10") << qint64(5499) << 9;
        QTest::newRow("10") << qint64(5500) << 10;
        // Level 10 is the highest, so experience far beyond 5500 must not raise it further.
        QTest::newRow("past the top") << qint64(99999) << 10;
    }
    void levelsFollowTheDefaultTable() {
        QFETCH(qint64, xp);
        QFETCH(int, level);
        QCOMPARE(park::levelOf(xp), level);
    }

    void firstSaveEarnsTheBaseTheAchievementAndADay() {
        const qint64 id = user(QStringLiteral("13600000051"));
        const Json first = settle(id, day_);
        // Compares the whole serialized text, so a renamed, added or reordered key fails here as
        // well as a wrong value.
        QCOMPARE(json::dump(first), QStringLiteral(R"({"xp_gained":10,"coins_gained":50,"level_up":false,)"
                                                   R"("streak_days":1,"unlocked_achievements":["首笔支出"],)"
                                                   R"("pet_events":[]})"));
        // A note earns its bonus; the achievement was unlocked once.
        const Json second = settle(id, day_, true, true);
        // 15 is the base of 10 plus 5 for the note.
        QCOMPARE(second["xp_gained"], Json(15));
        QCOMPARE(second["coins_gained"], Json(0));
        QCOMPARE(second["unlocked_achievements"], Json::array());
        QCOMPARE(second["streak_days"], Json(1));
        // The first income has an achievement of its own.
        const Json income = settle(id, day_, false);
        QCOMPARE(income["unlocked_achievements"], Json::parse(R"(["首笔收入"])"));
        QCOMPARE(income["coins_gained"], Json(50));
        QCOMPARE(settle(id, day_, false)["unlocked_achievements"], Json::array());
        // Four saves add up to 50 + 0 + 50 + 0 coins: only the two that unlock a first-record
        // achievement pay.
        QCOMPARE(
            db_->value(QStringLiteral("SELECT coins FROM park_states WHERE user_id = ?"), {id}).toLongLong(),
            100);

        // Another user's park is their own.
        const Json other = settle(user(QStringLiteral("13600000052")), day_);
        QCOMPARE(other["unlocked_achievements"], Json::parse(R"(["首笔支出"])"));
        QCOMPARE(other["xp_gained"], Json(10));
    }

    void experienceStopsAtTheDailyCapAndLevelsRise() {
        const qint64 id = user(QStringLiteral("13600000053"));
        // Collected per save, so that the exact save where the cap bites or the level rises can be
        // checked, not just the totals.
        QList<qint64> gained;
        QList<bool> levelUps;
        for (int i = 0; i < 15; ++i) {
            const Json earned = settle(id, day_, true, true);
            gained.append(earned["xp_gained"].get<qint64>());
            levelUps.append(earned["level_up"].get<bool>());
        }
        // 13 × 15 = 195; the 14th takes what is left of 200, the 15th nothing.
        QCOMPARE(gained.mid(12), (QList<qint64>{15, 5, 0}));
        // 100 is reached by the 7th save (105).
        QCOMPARE(levelUps.indexOf(true), 6);
        // Six saves give 90 and the seventh 105; the day then ends at 200 without a further rise.
        // level_up must be true only on the save that crosses a threshold, not on those after it.
        QCOMPARE(levelUps.count(true), 1);
        // The cap is per park day.
        QCOMPARE(settle(id, day_.addDays(1), true, true)["xp_gained"], Json(15));
    }

    void coinsStayWithinTheDailyCap() {
        const qint64 id = user(QStringLiteral("13600000054"));
        // This save has to come first: it creates the state row that the UPDATE changes, and it
        // uses up the first-expense achievement.
        settle(id, day_);
        // Coins of the day paid elsewhere (a claimed task) share the cap with achievements.
        db_->run(QStringLiteral("UPDATE park_states SET day_coins = 130 WHERE user_id = ?"), {id});
        // The first income would pay 50, but 130 of 150 are already taken, so 20 are left. The
        // stored day total must end exactly on the cap.
        QCOMPARE(settle(id, day_, false)["coins_gained"], Json(20));
        QCOMPARE(db_->value(QStringLiteral("SELECT day_coins FROM park_states WHERE user_id = ?"), {id})
                     .toLongLong(),
                 150);
    }

    void streakCountsDaysInARowEndingToday() {
        const qint64 id = user(QStringLiteral("13600000055"));
        QCOMPARE(settle(id, day_)["streak_days"], Json(1));
        QCOMPARE(settle(id, day_.addDays(1))["streak_days"], Json(2));
        // A second save on the same day neither lengthens the streak nor resets it.
        QCOMPARE(settle(id, day_.addDays(1))["streak_days"], Json(2));
        QCOMPARE(settle(id, day_.addDays(2))["streak_days"], Json(3));
        // A day without a save breaks it.
        QCOMPARE(settle(id, day_.addDays(4))["streak_days"], Json(1));
        QCOMPARE(settle(id, day_.addDays(5))["streak_days"], Json(2));
    }

    // The days of the saves, in the order they were made; the last save's streak and the
    // achievements it unlocked.
    // After every preset expense category but the last, the saves that follow (a category and
    // whether it is an expense); the one that completes the presets unlocks the achievement (its
    // place among them, -1 for none), and only that one.
    void allCategoriesUnlockWithTheLastNewOne_data() {
        QTest::addColumn<ParkRulesSaves>("saves");
        QTest::addColumn<int>("unlocking");
        // The names come from the preset list itself, so the rows keep working when presets are
        // added or reordered.
        const QString last = personalExpenseCategories.back().name.toString();
        const QString first = personalExpenseCategories.front().name.toString();
        QTest::newRow("the last preset") << ParkRulesSaves{{last, true}} << 0;
        QTest::newRow("a used one again, then the last")
            << ParkRulesSaves{{first, true}, {last, true}, {first, true}} << 1;
        // An income under the missing category does not count towards the set; the expense after
        // it, at index 1, does.
        QTest::newRow("the last as an income, then as an expense")
            << ParkRulesSaves{{last, false}, {last, true}} << 1;
        QTest::newRow("a category of one's own") << ParkRulesSaves{{QStringLiteral("自定义"), true}} << -1;
        QTest::newRow("the last twice") << ParkRulesSaves{{last, true}, {last, true}} << 0;
    }
    void allCategoriesUnlockWithTheLastNewOne() {
        QFETCH(ParkRulesSaves, saves);
        QFETCH(int, unlocking);
        const qint64 id = user(QStringLiteral("13600000057"));
        const QString achievement = QStringLiteral("全分类打卡");
        // Searches the dumped array for the name, so other achievements unlocked by the same save
        // do not disturb the check. It relies on dump() writing non-ASCII text as it is, not as
        // escapes.
        const auto unlocks = [&](const Json& earned) {
            return earned["unlocked_achievements"].dump().find(achievement.toStdString()) !=
                   std::string::npos;
        };
        // Stops one short of the end, leaving the last preset open, and none of these saves may
        // unlock the achievement.
        for (std::size_t i = 0; i + 1 < personalExpenseCategories.size(); ++i)
            QVERIFY(!unlocks(settleExpense(id, personalExpenseCategories[i].name.toString())));
        // With unlocking at -1 the comparison is false for every index, so no save may unlock it.
        for (int i = 0; i < saves.size(); ++i)
            QCOMPARE(unlocks(settleExpense(id, saves[i].first, saves[i].second)), i == unlocking);
    }

    void streakRunsOverCalendarEdges_data() {
        QTest::addColumn<QList<QDate>>("days");
        QTest::addColumn<int>("streak");
        // Lists only what the last save unlocks. In the seven-day row the three-day achievement is
        // therefore absent, having come with an earlier save.
        QTest::addColumn<QStringList>("unlocked");
        const auto run = [](QDate first, int count) {
            QList<QDate> days;
            for (int i = 0; i < count; ++i) days.append(first.addDays(i));
            return days;
        };
        QTest::newRow("over a month's end, three days reached")
            << run(QDate(2026, 2, 27), 3) << 3 << QStringList{QStringLiteral("连续记账3天")};
        // 2024 has a 29 February, so the three days are 28 and 29 February and 1 March; in 2026
        // the row above goes from the 28th straight to 1 March.
        QTest::newRow("over a leap day")
            << run(QDate(2024, 2, 28), 3) << 3 << QStringList{QStringLiteral("连续记账3天")};
        QTest::newRow("over a year's end") << run(QDate(2025, 12, 31), 2) << 2 << QStringList{};
        QTest::newRow("a month's last day missing")
            << QList<QDate>{QDate(2026, 1, 30), QDate(2026, 2, 1)} << 1 << QStringList{};
        QTest::newRow("seven days over a month's end")
            << run(QDate(2026, 3, 28), 7) << 7 << QStringList{QStringLiteral("连续记账7天")};
        QTest::newRow("thirty days over a month's end")
            << run(QDate(2026, 1, 15), 30) << 30 << QStringList{QStringLiteral("连续记账30天")};
        // Thirty days from 15 January end on 13 February (17 in January, 13 in February), so the
        // added save repeats the last day: the streak stays 30 and nothing is unlocked again.
        QTest::newRow("a second save on the thirtieth day")
            << run(QDate(2026, 1, 15), 30) + QList<QDate>{QDate(2026, 2, 13)} << 30 << QStringList{};
        // A clock set back: the streak ends on the day saved, whatever came after it.
        QTest::newRow("a day before the latest")
            << QList<QDate>{QDate(2026, 3, 10), QDate(2026, 3, 11), QDate(2026, 3, 5)} << 1 << QStringList{};
        // The last save is on 28 February, so the streak counts the 27th and 28th; 1 March is
        // stored already but lies after the day saved.
        QTest::newRow("a gap filled joins the days before it")
            << QList<QDate>{QDate(2026, 2, 27), QDate(2026, 3, 1), QDate(2026, 2, 28)} << 2 << QStringList{};
    }
    void streakRunsOverCalendarEdges() {
        QFETCH(QList<QDate>, days);
        QFETCH(int, streak);
        QFETCH(QStringList, unlocked);
        const qint64 id = user(QStringLiteral("13600000056"));
        Json last;
        // All saves are incomes, and every row has at least two, so the first-income achievement
        // falls to an earlier save and never shows up in the last result.
        for (const QDate& day : days) last = settle(id, day, false);
        QCOMPARE(last["streak_days"], Json(streak));
        Json names = Json::array();
        for (const QString& name : unlocked) names.push_back(name.toStdString());
        QCOMPARE(last["unlocked_achievements"], names);
    }

    // Saves on these days (from day_, in the order made): each save's streak is the one the
    // overview reads from the stored days right after it, and no achievement is earned twice.
    void aSavesStreakIsTheStoredOneAndNoAchievementComesTwice_data() {
        QTest::addColumn<QList<int>>("days");
        QTest::newRow("one day") << QList<int>{0};
        QTest::newRow("three days, two saves each") << QList<int>{0, 0, 1, 1, 2, 2};
        QTest::newRow("a gap") << QList<int>{0, 1, 3, 4, 4};
        // The final save returns to day 6 after 2, 3 and 4 have joined the stored 5 and 6, so its
        // streak spans five days.
        QTest::newRow("a clock set back") << QList<int>{5, 6, 2, 3, 4, 6};
        QTest::newRow("a gap filled") << QList<int>{0, 2, 1, 1, 3};
        QTest::newRow("a week and a day") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 7};
    }
    void aSavesStreakIsTheStoredOneAndNoAchievementComesTwice() {
        QFETCH(QList<int>, days);
        const qint64 id = user(QStringLiteral("13600000058"));
        QStringList earnedNames;
        for (const int offset : days) {
            const QDate day = day_.addDays(offset);
            // Even offsets are expenses and odd ones incomes, so rows with both kinds of day meet
            // both first-record achievements.
            const Json earned = settle(id, day, offset % 2 == 0);
            // settle() has committed by now, so the overview works from the same stored days,
            // asked for the day of the save and not the latest one.
            QCOMPARE(earned["streak_days"], park::overview(*db_, id, day)["streak_days"]);
            for (const Json& name : earned["unlocked_achievements"]) {
                const QString text = QString::fromStdString(name.get<std::string>());
                QVERIFY2(!earnedNames.contains(text), qPrintable(text));
                earnedNames.append(text);
            }
        }
        // The stored rows must match the names reported, which catches an achievement that is
        // stored but never returned, or returned but not stored.
        QCOMPARE(db_->value(QStringLiteral("SELECT COUNT(*) FROM park_achievements WHERE user_id = ?"), {id})
                     .toInt(),
                 earnedNames.size());
    }

    // A save is dated by the time it was made, given with it, in the log and its achievements.
    void aSaveIsDatedByItsGivenTime() {
        const qint64 id = user(QStringLiteral("13600000059"));
        const QString at = QStringLiteral("2026-03-05 23:59:58");
        {
            // Called directly because settle() passes no time. The inner scope ends the
            // transaction before the queries below.
            Database::Transaction transaction(*db_);
            park::settleRecordSave(*db_, id, {.isExpense = true, .at = at}, day_);
            transaction.commit();
        }
        // DISTINCT folds equal times into one, so the result equals the given time only if every
        // row carries it. A differing row would add a second value, and no rows at all would give
        // NULL, which reads as an empty string.
        QCOMPARE(
            db_->value(QStringLiteral("SELECT group_concat(DISTINCT at) FROM park_log WHERE user_id = ?"),
                       {id})
                .toString(),
            at);
        QCOMPARE(db_->value(QStringLiteral("SELECT group_concat(DISTINCT unlocked_at) FROM park_achievements "
                                           "WHERE user_id = ?"),
                            {id})
                     .toString(),
                 at);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
MOSS_TEST(TestParkRules, unit)
#include "test_park_rules.moc"
