/*
 * Keeps the park's lasting data in SQLite: the schema steps come first, then the reads and writes
 * that the park's rules call. A user's totals, the counters of one day and the pet sit in one row
 * of park_states, which is read whole, changed in memory and stored whole. Save days,
 * achievements, claims, skins and used categories are sets whose primary keys turn away repeats,
 * while park_log holds a row for each change of experience or coins. No function here opens a
 * transaction, so a read and the writes that depend on it must share the caller's.
 */
#include "service/park/park_store.h"

#include "service/record/record_api.h"
#include "service/server/database.h"
#include "service/server/schema.h"

#include <QSqlQuery>

namespace {

// Builds the numbered schema steps, whose order matters: step 2 alters the park_states table that
// step 1 creates, then fills the new columns and the log from its rows. A step cannot be run twice
// on one database, since a second CREATE TABLE or ADD COLUMN of the same name fails. SQLite
// accepts a new NOT NULL column only with a default that is not NULL, which rows already stored
// then take. In step 2 a balance of 30 coins becomes coins_earned 30 and an opening log row of 30
// coins.
QList<QStringList> parkSchema() {
    return {
        // 1: growth per user, the days with a save, unlocked achievements.
        {
            // "day" is the park day that "day_xp" and "day_coins" count for.
            QStringLiteral(R"(CREATE TABLE park_states (
                user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                xp INTEGER NOT NULL DEFAULT 0,
                coins INTEGER NOT NULL DEFAULT 0,
                day TEXT NOT NULL DEFAULT '',
                day_xp INTEGER NOT NULL DEFAULT 0,
                day_coins INTEGER NOT NULL DEFAULT 0))"),
            QStringLiteral(R"(CREATE TABLE park_record_days (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                day TEXT NOT NULL,
                PRIMARY KEY (user_id, day)) WITHOUT ROWID)"),
            QStringLiteral(R"(CREATE TABLE park_achievements (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                key TEXT NOT NULL,
                unlocked_at TEXT NOT NULL,
                PRIMARY KEY (user_id, key)) WITHOUT ROWID)"),
        },
        // 2: records saved, coins ever earned, the day's task counters (of "day"), the log of
        // experience and coin changes, claimed tasks, preset expense categories used.
        {
            QStringLiteral("ALTER TABLE park_states ADD COLUMN records INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN coins_earned INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_saves INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_notes INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_expense_100 INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_stats INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_visits INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_feeds INTEGER NOT NULL DEFAULT 0"),
            // Until now nothing was spent, so the balance is what was earned; a row exists only for
            // users who saved, so the count of their ledgers' records is at least one.
            QStringLiteral("UPDATE park_states SET coins_earned = coins, records = MAX(1, ") +
                records::countOfUserSql(QStringLiteral("park_states.user_id")) + QStringLiteral(")"),
            // "amount" negative for spending; "day" the park day, "at" the service's time.
            QStringLiteral(R"(CREATE TABLE park_log (
                id INTEGER PRIMARY KEY,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                day TEXT NOT NULL,
                at TEXT NOT NULL,
                xp INTEGER NOT NULL DEFAULT 0,
                coins INTEGER NOT NULL DEFAULT 0,
                source TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX park_log_user_day ON park_log (user_id, day)"),
            // What users have, dated before any week, so no weekly figure counts it.
            QStringLiteral("INSERT INTO park_log (user_id, day, at, xp, coins, source) "
                           "SELECT user_id, '0000-01-01', '', xp, coins, 'opening' FROM park_states"),
            QStringLiteral(R"(CREATE TABLE park_task_claims (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                day TEXT NOT NULL,
                task_key TEXT NOT NULL,
                claimed_at TEXT NOT NULL,
                PRIMARY KEY (user_id, day, task_key)) WITHOUT ROWID)"),
            QStringLiteral(R"(CREATE TABLE park_categories_used (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                category TEXT NOT NULL,
                PRIMARY KEY (user_id, category)) WITHOUT ROWID)"),
        },
        // 3: the pet. Mood and satiety hold their value as of the day they were last set ("" when
        // never); the read rules age them from there.
        {
            QStringLiteral("ALTER TABLE park_states ADD COLUMN pet_name TEXT NOT NULL DEFAULT '账小灵'"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN pet_skin TEXT NOT NULL DEFAULT 'default'"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN pet_mood INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN pet_mood_day TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN pet_satiety INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN pet_satiety_day TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN pet_fed_day TEXT NOT NULL DEFAULT ''"),
            QStringLiteral(R"(CREATE TABLE park_pet_skins (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                skin TEXT NOT NULL,
                PRIMARY KEY (user_id, skin)) WITHOUT ROWID)"),
        },
        // 4: the leaderboard consents: whether the user takes part, and which of their own
        // attributes narrow the boards they see.
        {
            QStringLiteral(R"(CREATE TABLE park_ranking_consents (
                user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                authorized INTEGER NOT NULL,
                region INTEGER NOT NULL,
                gender INTEGER NOT NULL,
                age INTEGER NOT NULL,
                occupation INTEGER NOT NULL,
                updated_at TEXT NOT NULL))"),
            QStringLiteral(
                "CREATE INDEX park_ranking_consents_authorized ON park_ranking_consents (authorized)"),
        },
        // 5: the day's records booked by the assistant from typed and from spoken messages.
        {
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_ai INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_voice INTEGER NOT NULL DEFAULT 0"),
        },
    };
}

}  // namespace

MOSS_MODULE_SCHEMA("park", parkSchema)

namespace park::store {

namespace {

// These names fix the positions that stateOfRow reads, 0 for xp to 20 for day_voice. A new column
// goes at the end, and then the extra columns of savePast, which start at 21, move up by one. The
// insert list of storeState is written out separately and has to gain the column too. pet_fed_day
// is left out, so StateRow does not carry it.
const QString kStateColumns = QStringLiteral(
    "xp, coins, records, coins_earned, day, day_xp, day_coins, day_saves, day_notes, day_expense_100, "
    "day_stats, day_visits, day_feeds, pet_name, pet_skin, pet_mood, pet_mood_day, pet_satiety, "
    "pet_satiety_day, day_ai, day_voice");

// The row from a read whose first columns are kStateColumns (all NULL when the user has none).
std::optional<StateRow> stateOfRow(const QSqlQuery& q) {
    // In the table xp is NOT NULL, so a NULL here can only come from the LEFT JOIN in savePast
    // finding no row for the user. This test needs xp to stay the first column.
    if (q.value(0).isNull()) return std::nullopt;
    StateRow s;
    s.xp = q.value(0).toLongLong();
    s.coins = q.value(1).toLongLong();
    s.records = q.value(2).toLongLong();
    s.coinsEarned = q.value(3).toLongLong();
    s.day = q.value(4).toString();
    s.dayXp = q.value(5).toLongLong();
    s.dayCoins = q.value(6).toLongLong();
    s.daySaves = q.value(7).toLongLong();
    s.dayNotes = q.value(8).toLongLong();
    s.dayExpense100 = q.value(9).toLongLong();
    s.dayStats = q.value(10).toLongLong();
    s.dayVisits = q.value(11).toLongLong();
    s.dayFeeds = q.value(12).toLongLong();
    s.petName = q.value(13).toString();
    s.petSkin = q.value(14).toString();
    s.petMood = q.value(15).toLongLong();
    s.petMoodDay = q.value(16).toString();
    s.petSatiety = q.value(17).toLongLong();
    s.petSatietyDay = q.value(18).toString();
    s.dayAi = q.value(19).toLongLong();
    s.dayVoice = q.value(20).toLongLong();
    return s;
}

// Two columns of a streak, bound (user, day, user, day) with its last day: whether that day has a
// save, and the first day of its run. Every save asks it inside the writer's turn, so the user's
// history of days is not read: the index is walked back from the last day to the first day of its
// run (the latest day whose day before has no save).
const QString kStreakColumns = QStringLiteral(
    "EXISTS (SELECT 1 FROM park_record_days WHERE user_id = ? AND day = ?), "
    "(SELECT p.day FROM park_record_days p WHERE p.user_id = ? AND p.day <= ? AND NOT EXISTS "
    "(SELECT 1 FROM park_record_days b WHERE b.user_id = p.user_id AND b.day = date(p.day, '-1 day')) "
    "ORDER BY p.day DESC LIMIT 1)");

// Reads the two kStreakColumns starting at `column`, 0 when they stand alone and 24 behind the
// other columns of savePast. With saves on the 1st, 2nd, 4th, 5th and 6th and the 6th as last day,
// the result is true and the 4th. With the 7th as last day it is false, yet the day is still the
// 4th, so the day means a running streak only when the first value is true.
StreakEnd streakOfRow(const QSqlQuery& q, int column) {
    return {q.value(column).toBool(), q.value(column + 1).toString()};
}

// Collects the first column of the rows that are left in `q`, which is used up afterwards. The set
// has no order, so a caller that shows the keys has to bring its own.
QSet<QString> keysOf(QSqlQuery& q) {
    QSet<QString> keys;
    while (q.next()) keys.insert(q.value(0).toString());
    return keys;
}

}  // namespace

// Answers nullopt for a user without a row, which is different from a row of zeros: the caller
// decides what a user new to the park starts with.
std::optional<StateRow> state(Database& db, qint64 userId) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT ") + kStateColumns + QStringLiteral(" FROM park_states WHERE user_id = ?"),
        {userId});
    return q.next() ? stateOfRow(q) : std::nullopt;
}

// Inserts the user's row or overwrites its listed columns with the values in `s`. These are
// absolute values, not differences, so a change made by someone else between state() and this call
// would be lost; both belong in one write transaction. The upsert leaves pet_fed_day as it is,
// where INSERT OR REPLACE would delete the row and set that column back to its default. The bound
// values follow the order of the column list, user_id first.
void storeState(Database& db, qint64 userId, const StateRow& s) {
    db.run(QStringLiteral(
               "INSERT INTO park_states (user_id, xp, coins, records, coins_earned, day, day_xp, day_coins, "
               "day_saves, day_notes, day_expense_100, day_stats, day_visits, day_feeds, pet_name, pet_skin, "
               "pet_mood, pet_mood_day, pet_satiety, pet_satiety_day, day_ai, day_voice) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
               "ON CONFLICT (user_id) DO UPDATE SET "
               "xp = excluded.xp, coins = excluded.coins, records = excluded.records, "
               "coins_earned = excluded.coins_earned, day = excluded.day, day_xp = excluded.day_xp, "
               "day_coins = excluded.day_coins, day_saves = excluded.day_saves, "
               "day_notes = excluded.day_notes, day_expense_100 = excluded.day_expense_100, "
               "day_stats = excluded.day_stats, day_visits = excluded.day_visits, "
               "day_feeds = excluded.day_feeds, pet_name = excluded.pet_name, pet_skin = excluded.pet_skin, "
               "pet_mood = excluded.pet_mood, pet_mood_day = excluded.pet_mood_day, "
               "pet_satiety = excluded.pet_satiety, pet_satiety_day = excluded.pet_satiety_day, "
               "day_ai = excluded.day_ai, day_voice = excluded.day_voice"),
           {userId,
            s.xp,
            s.coins,
            s.records,
            s.coinsEarned,
            s.day,
            s.dayXp,
            s.dayCoins,
            s.daySaves,
            s.dayNotes,
            s.dayExpense100,
            s.dayStats,
            s.dayVisits,
            s.dayFeeds,
            notNull(s.petName),
            notNull(s.petSkin),
            s.petMood,
            notNull(s.petMoodDay),
            s.petSatiety,
            notNull(s.petSatietyDay),
            s.dayAi,
            s.dayVoice});
}

// Binds the user and day twice, once for the test of the last day and once for the search for the
// run's start. The start is found by comparing with date(day, '-1 day'), which yields yyyy-MM-dd,
// so days must be stored in exactly that form. The length of the run is left to the caller.
StreakEnd streakEnd(Database& db, qint64 userId, const QString& lastDay) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kStreakColumns, {userId, lastDay, userId, lastDay});
    return q.next() ? streakOfRow(q, 0) : StreakEnd{};
}

// Gathers in one statement what a save needs to know about the user's past. The bound values
// follow the question marks in the text: achievements, category, last save day up to `today`,
// streak up to `yesterday`, then the join. Since the last save day includes `today`, an earlier
// save on the same day shows up there, while the streak stops at `yesterday` and is the same
// before and after today's day is added.
SavePast savePast(Database& db, qint64 userId, const QString& category, const QString& today,
                  const QString& yesterday) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT ") + kStateColumns +
            QStringLiteral(", (SELECT group_concat(key, ',') FROM park_achievements WHERE user_id = ?), "
                           "EXISTS (SELECT 1 FROM park_categories_used WHERE user_id = ? AND category = ?), "
                           "(SELECT MAX(day) FROM park_record_days WHERE user_id = ? AND day <= ?), ") +
            kStreakColumns +
            QStringLiteral(" FROM (SELECT 1) LEFT JOIN park_states ON park_states.user_id = ?"),
        {userId, userId, category, userId, today, userId, yesterday, userId, yesterday, userId});
    // The one-row SELECT 1 on the left of the join gives a row even to a user without a
    // park_states row, because the user is matched in ON and not in WHERE. No row at all therefore
    // means that the read failed, not that the user is new.
    if (!q.next()) throw DatabaseError("park state not read");
    SavePast past;
    past.state = stateOfRow(q);
    // group_concat gives NULL when nothing is unlocked, which reads as an empty string and, with
    // the empty parts skipped, as an empty set. The comma is the separator, so an achievement key
    // must not contain one.
    const QStringList held = q.value(21).toString().split(u',', Qt::SkipEmptyParts);
    past.achievements = QSet<QString>(held.begin(), held.end());
    past.categoryUsed = q.value(22).toBool();
    past.lastSaveDay = q.value(23).toString();
    // Positions 21 to 23 are the three columns added after the state, so the streak pair starts at
    // 24.
    past.streakToYesterday = streakOfRow(q, 24);
    return past;
}

// The latest save day not after `day`, or an empty string when there is none, as MAX over no rows
// is NULL. The comparison is one of text, which agrees with the calendar because yyyy-MM-dd sorts
// by date.
QString lastSaveDay(Database& db, qint64 userId, const QString& day) {
    return db
        .value(QStringLiteral("SELECT MAX(day) FROM park_record_days WHERE user_id = ? AND day <= ?"),
               {userId, day})
        .toString();
}

// However many saves a day has, it keeps one row here, and the streak reads count on these rows.
// Repeating the call for the same day changes nothing.
void addRecordDay(Database& db, qint64 userId, const QString& day) {
    db.run(QStringLiteral("INSERT INTO park_record_days (user_id, day) VALUES (?, ?) ON CONFLICT DO NOTHING"),
           {userId, day});
}

// True only when this call added the category for the user: the insert affects one row the first
// time and none when the key is already there.
bool addCategoryUsed(Database& db, qint64 userId, const QString& category) {
    return db.run(QStringLiteral("INSERT INTO park_categories_used (user_id, category) VALUES (?, ?) "
                                 "ON CONFLICT DO NOTHING"),
                  {userId, category})
               .numRowsAffected() == 1;
}

// The primary key allows one row per user and category, so the row count is the number of
// different categories.
qint64 categoriesUsed(Database& db, qint64 userId) {
    return db.value(QStringLiteral("SELECT COUNT(*) FROM park_categories_used WHERE user_id = ?"), {userId})
        .toLongLong();
}

// True only for the call that really unlocks the key, so a reward tied to this result is given
// once. A later call leaves the first unlocked_at in place.
bool unlockAchievement(Database& db, qint64 userId, const QString& key, const QString& at) {
    return db.run(QStringLiteral("INSERT INTO park_achievements (user_id, key, unlocked_at) "
                                 "VALUES (?, ?, ?) ON CONFLICT DO NOTHING"),
                  {userId, key, at})
               .numRowsAffected() == 1;
}

QSet<QString> achievements(Database& db, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT key FROM park_achievements WHERE user_id = ?"), {userId});
    return keysOf(q);
}

// Appends a row and leaves park_states alone: the matching change of the balance has to be stored
// with storeState in the same transaction, or the log and the balance drift apart. Spending is
// passed as negative coins.
void logChange(Database& db, qint64 userId, const QString& day, const QString& at, qint64 xp, qint64 coins,
               const QString& source) {
    db.run(QStringLiteral(
               "INSERT INTO park_log (user_id, day, at, xp, coins, source) VALUES (?, ?, ?, ?, ?, ?)"),
           {userId, day, at, xp, coins, source});
}

// Sums one column over the days from `fromDay` to `toDay`, both included, and answers 0 when no
// row matches. The earnings filter looks at coins even when experience is summed. Take three rows
// with xp and coins of (10, 0), (15, 20) and (0, -30): coins come to -10, or 20 with
// `earningsOnly`, and experience to 25, or 15 with it.
qint64 logSum(Database& db, qint64 userId, LogColumn column, const QString& fromDay, const QString& toDay,
              bool earningsOnly) {
    // The column and the condition are ours, never the caller's text.
    return db
        .value(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM park_log WHERE user_id = ? AND day >= ? AND "
                              "day <= ?%2")
                   .arg(column == LogColumn::xp ? QStringLiteral("xp") : QStringLiteral("coins"),
                        earningsOnly ? QStringLiteral(" AND coins > 0") : QString()),
               {userId, fromDay, toDay})
        .toLongLong();
}

// Has no last day, so rows dated after today would count as well. Spending is left out, which
// makes this what was earned and not the change of the balance. The opening rows of schema step 2
// stay out as long as `fromDay` is later than their '0000-01-01'.
qint64 coinsEarnedSince(Database& db, qint64 userId, const QString& fromDay) {
    return db
        .value(
            QStringLiteral(
                "SELECT COALESCE(SUM(coins), 0) FROM park_log WHERE user_id = ? AND day >= ? AND coins > 0"),
            {userId, fromDay})
        .toLongLong();
}

// The claims of that one day; a task claimed the day before is not among them, since the day is
// part of the key.
QSet<QString> claimedTasks(Database& db, qint64 userId, const QString& day) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT task_key FROM park_task_claims WHERE user_id = ? AND day = ?"), {userId, day});
    return keysOf(q);
}

// False when the user already claimed this task on this day, in which case nothing was written and
// nothing should be paid. The primary key decides this, so the result holds even if the caller did
// not look at claimedTasks first.
bool addClaim(Database& db, qint64 userId, const QString& day, const QString& taskKey, const QString& at) {
    return db.run(QStringLiteral("INSERT INTO park_task_claims (user_id, day, task_key, claimed_at) "
                                 "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                  {userId, day, taskKey, at})
               .numRowsAffected() == 1;
}

// Sorted by key, so that the list comes out in the same order on each read.
QStringList ownedSkins(Database& db, qint64 userId) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT skin FROM park_pet_skins WHERE user_id = ? ORDER BY skin"), {userId});
    QStringList skins;
    while (q.next()) skins.append(q.value(0).toString());
    return skins;
}

// Relies on value() giving an invalid QVariant when no row matches. The schema sets pet_skin to
// 'default' without adding a row to park_pet_skins, so that skin is not owned in the sense of this
// test unless addSkin was called for it.
bool ownsSkin(Database& db, qint64 userId, const QString& skin) {
    return db
        .value(QStringLiteral("SELECT 1 FROM park_pet_skins WHERE user_id = ? AND skin = ?"), {userId, skin})
        .isValid();
}

// Records ownership only: the skin being worn is pet_skin in park_states, and paying for it is up
// to the caller. Adding an owned skin again does nothing.
void addSkin(Database& db, qint64 userId, const QString& skin) {
    db.run(QStringLiteral("INSERT INTO park_pet_skins (user_id, skin) VALUES (?, ?) ON CONFLICT DO NOTHING"),
           {userId, skin});
}

// An UPDATE without an insert, so it does nothing for a user who has no park_states row yet;
// storeState has to come first for a new user. As storeState does not write pet_fed_day, a later
// store keeps the day set here.
void setFedDay(Database& db, qint64 userId, const QString& day) {
    db.run(QStringLiteral("UPDATE park_states SET pet_fed_day = ? WHERE user_id = ?"), {day, userId});
}

Consent consent(Database& db, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT authorized, region, gender, age, occupation FROM "
                                        "park_ranking_consents WHERE user_id = ?"),
                         {userId});
    Consent consent;
    // A user who has not saved a choice gets Consent as it is default-constructed.
    if (!q.next()) return consent;
    consent.authorized = q.value(0).toBool();
    // The four items go by position: 0 region, 1 gender, 2 age, 3 occupation. The SELECT above and
    // the values bound in saveConsent use the same order, and changing one alone would swap a
    // user's choices.
    for (int i = 0; i < 4; ++i) consent.items[i] = q.value(i + 1).toBool();
    return consent;
}

// Replaces the whole choice, so the caller passes all five flags and not only the changed one.
// Withdrawing keeps the row with authorized at 0, which takes the user out of rankedUsers.
void saveConsent(Database& db, qint64 userId, const Consent& consent, const QString& at) {
    const auto bit = [](bool on) { return on ? 1 : 0; };
    db.run(QStringLiteral("INSERT INTO park_ranking_consents (user_id, authorized, region, gender, age, "
                          "occupation, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id) DO "
                          "UPDATE SET authorized = excluded.authorized, region = excluded.region, "
                          "gender = excluded.gender, age = excluded.age, occupation = excluded.occupation, "
                          "updated_at = excluded.updated_at"),
           {userId, bit(consent.authorized), bit(consent.items[0]), bit(consent.items[1]),
            bit(consent.items[2]), bit(consent.items[3]), at});
}

// One entry for each user who takes part, as user_id is the primary key of the consents. The rows
// have no set order, so ranking them is the caller's work. The four item flags are not applied
// here: the attributes come back whatever the user chose for them.
QList<RankedUser> rankedUsers(Database& db) {
    QSqlQuery q = db.run(QStringLiteral(
        "SELECT u.id, u.nickname, u.phone, u.province, u.city, u.gender, u.age, u.occupation "
        "FROM park_ranking_consents c JOIN users u ON u.id = c.user_id WHERE c.authorized = 1"));
    QList<RankedUser> users;
    // The values fill RankedUser by position, so the SELECT list and the order of its fields must
    // change together. A NULL in a users column would read as an empty string, or as 0 for the
    // age.
    while (q.next())
        users.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                      q.value(6).toLongLong(), q.value(7).toString()});
    return users;
}

}  // namespace park::store
