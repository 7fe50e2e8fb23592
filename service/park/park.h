#pragma once

// The bookkeeping park: each user's growth (experience, level, coins), the days they kept books,
// the day's task counters and claims, and their unlocked achievements, under the park's default
// rules. Its own tables; other modules reach it through the "after record saved" and "after stats
// read" hooks.

#include "base/json_util.h"
#include "base/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class Database;

namespace park {

// The park's default rules.
inline constexpr qint64 kXpBase = 10;
inline constexpr qint64 kXpNoteBonus = 5;
inline constexpr qint64 kDailyXpCap = 200;
inline constexpr qint64 kDailyCoinCap = 150;

// The park's calendar day at `time`: the day in UTC+8, whatever the host's time zone.
QDate parkDay(const QDateTime& time);
// The Monday that starts the park week of `day`.
QDate weekStart(QDate day);

// The level that `xp` experience reaches in the default levels table (1 "记账小白" at 0 … 10
// "神级账主" at 5500).
int levelOf(qint64 xp);
// The name of a level of the default table.
QString levelName(int level);
// The experience the level after `level` asks; 0 at the top level.
qint64 nextLevelXp(int level);

// The park rules as the client reads them: every key of the configuration with its default, in
// the configuration's order.
Json defaultConfig();

// What a newly stored record save earns.
struct RecordSaveFacts {
    bool isExpense = true;
    // The description is not blank.
    bool hasNote = false;
    QString category;
    Money amount;
    // Which road booked it: "ai" (a typed message to the assistant), "voice" (a spoken one), "" else.
    QString source;
    // The service's time the save is dated ("" for the time now).
    QString at;
};

// Books one newly stored record save of the user on the park day `today` and answers what it
// earned, keys in this order: "xp_gained" (the base plus the note bonus, cut so that the day's
// experience stays within the daily cap), "coins_gained" (the coins of the achievements this save
// unlocked, within the daily coin cap; a save pays no task coins), "level_up", "streak_days" (the
// days in a row with a save, ending on `today`), "unlocked_achievements" (the names the user
// reads), "pet_events" ([]). Counts the save for the day's tasks. Each achievement unlocks once.
//
// Runs inside the caller's transaction (the one that stored the record), so two saves at once
// never both take the same room under a cap. Throws DatabaseError.
Json settleRecordSave(Database& db, qint64 userId, const RecordSaveFacts& facts, QDate today);

// Counts a read of the daily statistics for the day's "view_data" task. Throws DatabaseError.
void countStatsRead(Database& db, qint64 userId, QDate today);

// One task of the day as the tasks read answers it.
struct DayTask {
    QString key;
    QString label;
    qint64 coins = 0;
    qint64 xp = 0;
    qint64 progress = 0;
    qint64 target = 1;
    bool claimed = false;
};

// The six tasks of `today`: the fixed four, then two of the pool drawn for the user and the day.
// With `countVisit` the read first counts as the day's park visit (a write: run it in a
// transaction). Throws DatabaseError.
QList<DayTask> dayTasks(Database& db, qint64 userId, QDate today, bool countVisit);

// The overview's data, achievements and claims: see the park's routes.
Json overview(Database& db, qint64 userId, QDate today);
Json achievements(Database& db, qint64 userId);

// What a claim came to.
struct ClaimOutcome {
    enum class Kind { paid, unknownTask, notEnabled, notComplete, claimedBefore };
    Kind kind = Kind::paid;
    qint64 coins = 0;
    qint64 coinsGained = 0;
};
// Claims a task of `today` in the caller's transaction.
ClaimOutcome claimTask(Database& db, qint64 userId, const QString& taskKey, QDate today);

// The weekly report of the week from `monday` (a Monday) to Sunday over the user's own ledgers:
// {} for a week after the current one or without records. The first report with records unlocks
// "first_weekly" (a write: run it in a transaction).
Json weeklyReport(Database& db, qint64 userId, QDate monday, QDate today);

// A pet action: "feed", "pet", "skin" (with a skin key) or "rename" (with a name).
struct PetRequest {
    QString action;
    std::optional<QString> skinKey;
    std::optional<QString> name;
};
struct PetOutcome {
    enum class Kind { done, invalid, tooFewCoins };
    Kind kind = Kind::done;
    // The balance after the action.
    qint64 coins = 0;
};
// Carries out one pet action in the caller's transaction: its price is paid from the balance and
// logged as spending; with too few coins, or an action, skin or name that is not acceptable,
// nothing changes.
PetOutcome petAction(Database& db, qint64 userId, const PetRequest& request, QDate today);

}  // namespace park
