#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

class Database;

// The park's SQL over its own tables ("park_states", "park_record_days", "park_achievements",
// "park_log", "park_task_claims", "park_categories_used", "park_pet_skins",
// "park_ranking_consents"). Days are the park's "yyyy-MM-dd" texts; every write runs in the
// caller's transaction when it has one.
namespace park::store {

// One user's row of park_states as stored; `day` is the day its day counters count.
struct StateRow {
    qint64 xp = 0;
    qint64 coins = 0;
    qint64 records = 0;
    qint64 coinsEarned = 0;
    QString day;
    qint64 dayXp = 0;
    qint64 dayCoins = 0;
    qint64 daySaves = 0;
    qint64 dayNotes = 0;
    qint64 dayExpense100 = 0;
    qint64 dayStats = 0;
    qint64 dayVisits = 0;
    qint64 dayFeeds = 0;
    qint64 dayAi = 0;
    qint64 dayVoice = 0;
    QString petName = QStringLiteral("账小灵");
    QString petSkin = QStringLiteral("default");
    qint64 petMood = 0;
    QString petMoodDay;
    qint64 petSatiety = 0;
    QString petSatietyDay;
};

std::optional<StateRow> state(Database& db, qint64 userId);
// Inserts or replaces the user's row.
void storeState(Database& db, qint64 userId, const StateRow& row);

// The run of days with a save that ends on a day: whether that day has a save, and the first day
// of its run.
struct StreakEnd {
    bool hasDay = false;
    QString firstDay;
};
StreakEnd streakEnd(Database& db, qint64 userId, const QString& lastDay);

// What a record save's rules ask of the user's past, in one read: the state, the keys of the
// achievements held, whether `category` was used before, the last day with a save on or before
// `today` and the run that ends on `yesterday`.
struct SavePast {
    std::optional<StateRow> state;
    QSet<QString> achievements;
    bool categoryUsed = false;
    QString lastSaveDay;
    StreakEnd streakToYesterday;
};
SavePast savePast(Database& db, qint64 userId, const QString& category, const QString& today,
                  const QString& yesterday);

// The latest day with a save on or before `day`; "" when none.
QString lastSaveDay(Database& db, qint64 userId, const QString& day);
// Marks `day` as one with a save.
void addRecordDay(Database& db, qint64 userId, const QString& day);

// Whether it was the category's first use.
bool addCategoryUsed(Database& db, qint64 userId, const QString& category);
qint64 categoriesUsed(Database& db, qint64 userId);

// Whether the achievement was newly unlocked (false when it was held).
bool unlockAchievement(Database& db, qint64 userId, const QString& key, const QString& at);
QSet<QString> achievements(Database& db, qint64 userId);

// One change of experience and coins, with its source ("record", "task:…", "pet:…", …).
void logChange(Database& db, qint64 userId, const QString& day, const QString& at, qint64 xp, qint64 coins,
               const QString& source);
// The sum of the log's experience or coins over [fromDay, toDay]; `earningsOnly` counts only
// positive coin changes.
enum class LogColumn { xp, coins };
qint64 logSum(Database& db, qint64 userId, LogColumn column, const QString& fromDay, const QString& toDay,
              bool earningsOnly);
// The coins earned from `fromDay` on.
qint64 coinsEarnedSince(Database& db, qint64 userId, const QString& fromDay);

QSet<QString> claimedTasks(Database& db, qint64 userId, const QString& day);
// Whether the claim is new (false when the task was claimed that day already).
bool addClaim(Database& db, qint64 userId, const QString& day, const QString& taskKey, const QString& at);

// The skins the user paid for, by key.
QStringList ownedSkins(Database& db, qint64 userId);
bool ownsSkin(Database& db, qint64 userId, const QString& skin);
void addSkin(Database& db, qint64 userId, const QString& skin);
void setFedDay(Database& db, qint64 userId, const QString& day);

// The user's choice about the rankings: whether to be on them, and which of the conditions
// (region, gender, age, occupation, in that order) narrow the user's board.
struct Consent {
    bool authorized = false;
    bool items[4] = {false, false, false, false};
};
Consent consent(Database& db, qint64 userId);
// Replaces the user's whole choice, stamped `at`.
void saveConsent(Database& db, qint64 userId, const Consent& consent, const QString& at);

// A user on the rankings, with the personal information the conditions compare.
struct RankedUser {
    qint64 id = 0;
    QString nickname;
    QString phone;
    QString province;
    QString city;
    QString gender;
    qint64 age = 0;
    QString occupation;
};
// Every user who agreed to be on the rankings.
QList<RankedUser> rankedUsers(Database& db);

}  // namespace park::store
