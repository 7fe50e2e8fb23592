#include "service/park/park.h"

#include "base/ledger_categories.h"
#include "service/core/database.h"
#include "service/core/schema.h"
#include "service/core/service_clock.h"
#include "service/record/record_api.h"

#include <algorithm>
#include <array>

namespace {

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
            QStringLiteral("UPDATE park_states SET coins_earned = coins, records = MAX(1, "
                           "(SELECT COUNT(*) FROM records r WHERE r.user_id = park_states.user_id))"),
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
            QStringLiteral("CREATE INDEX park_ranking_consents_authorized ON park_ranking_consents (authorized)"),
        },
        // 5: the day's records booked by the assistant from typed and from spoken messages.
        {
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_ai INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE park_states ADD COLUMN day_voice INTEGER NOT NULL DEFAULT 0"),
        },
    };
}

struct Level {
    qint64 xp;
    const char* name;
};
constexpr std::array<Level, 10> kLevels{{{0, "记账小白"},
                                         {100, "新手账客"},
                                         {300, "精打细算"},
                                         {600, "记账能手"},
                                         {1000, "理财达人"},
                                         {1500, "收支行家"},
                                         {2200, "财富管家"},
                                         {3000, "记账大师"},
                                         {4000, "理财宗师"},
                                         {5500, "神级账主"}}};

struct Reward {
    const char* key;
    const char* label;
    qint64 coins;
};
constexpr std::array<Reward, 17> kRewards{{{"first_expense", "首笔支出", 50},
                                           {"first_income", "首笔收入", 50},
                                           {"records_100", "累计记账100笔", 100},
                                           {"records_1000", "累计记账1000笔", 200},
                                           {"streak_3", "连续记账3天", 50},
                                           {"streak_7", "连续记账7天", 80},
                                           {"streak_14", "连续记账14天", 100},
                                           {"streak_30", "连续记账30天", 150},
                                           {"streak_60", "连续记账60天", 150},
                                           {"streak_100", "连续记账100天", 200},
                                           {"streak_365", "连续记账365天", 200},
                                           {"all_categories", "全分类打卡", 100},
                                           {"first_weekly", "阅读首份周报", 50},
                                           {"level_5", "达到5级", 100},
                                           {"level_10", "达到10级", 200},
                                           {"coins_1000", "金币累计1000", 100},
                                           {"coins_10000", "金币累计10000", 200}}};

const Reward& reward(const char* key) {
    for (const Reward& r : kRewards)
        if (qstrcmp(r.key, key) == 0) return r;
    throw DatabaseError("unknown park reward");
}

struct TaskRule {
    const char* key;
    const char* label;
    qint64 coins;
    qint64 xp;
    qint64 target;
};
constexpr std::array<TaskRule, 4> kFixedTasks{{{"record_1", "记一笔账", 20, 10, 1},
                                               {"record_3", "记三笔账", 40, 0, 3},
                                               {"add_note", "添加一条备注", 15, 0, 1},
                                               {"feed_pet", "喂食精灵", 10, 0, 1}}};
constexpr std::array<TaskRule, 5> kPoolTasks{{{"ai_record", "使用AI记账", 30, 0, 1},
                                              {"voice_record", "语音记账", 30, 0, 1},
                                              {"view_data", "查看数据页", 10, 0, 1},
                                              {"visit_park", "逛逛记账乐园", 10, 0, 1},
                                              {"expense_100", "单笔支出满100元", 20, 0, 1}}};
constexpr std::array<int, 5> kDrawablePool{0, 1, 2, 3, 4};
constexpr int kPoolDrawCount = 2;

constexpr std::array<qint64, 4> kPetStageThresholds{30, 100, 300, 1000};

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
const Money kExpenseTaskAmount = Money::fromMicros(100'000'000);

QString parkDayText(QDate day) {
    return day.toString(kDayFormat);
}

// One user's row of park_states with its day counters brought to `today`.
struct State {
    bool stored = false;
    qint64 xp = 0;
    qint64 coins = 0;
    qint64 records = 0;
    qint64 coinsEarned = 0;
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

const QString kStateColumns = QStringLiteral(
    "xp, coins, records, coins_earned, day, day_xp, day_coins, day_saves, day_notes, day_expense_100, "
    "day_stats, day_visits, day_feeds, pet_name, pet_skin, pet_mood, pet_mood_day, pet_satiety, "
    "pet_satiety_day, day_ai, day_voice");

// The state from a row whose first columns are kStateColumns (all NULL when the user has none).
State stateOfRow(const QSqlQuery& q, QDate today) {
    State s;
    if (q.value(0).isNull()) return s;
    s.stored = true;
    s.xp = q.value(0).toLongLong();
    s.coins = q.value(1).toLongLong();
    s.records = q.value(2).toLongLong();
    s.coinsEarned = q.value(3).toLongLong();
    s.petName = q.value(13).toString();
    s.petSkin = q.value(14).toString();
    s.petMood = q.value(15).toLongLong();
    s.petMoodDay = q.value(16).toString();
    s.petSatiety = q.value(17).toLongLong();
    s.petSatietyDay = q.value(18).toString();
    if (q.value(4).toString() == parkDayText(today)) {
        s.dayXp = q.value(5).toLongLong();
        s.dayCoins = q.value(6).toLongLong();
        s.daySaves = q.value(7).toLongLong();
        s.dayNotes = q.value(8).toLongLong();
        s.dayExpense100 = q.value(9).toLongLong();
        s.dayStats = q.value(10).toLongLong();
        s.dayVisits = q.value(11).toLongLong();
        s.dayFeeds = q.value(12).toLongLong();
        s.dayAi = q.value(19).toLongLong();
        s.dayVoice = q.value(20).toLongLong();
    }
    return s;
}

State loadState(Database& db, qint64 userId, QDate today) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT ") + kStateColumns + QStringLiteral(" FROM park_states WHERE user_id = ?"),
        {userId});
    return q.next() ? stateOfRow(q, today) : State();
}

void storeState(Database& db, qint64 userId, const State& s, QDate today) {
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
            parkDayText(today),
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

// The time a change is dated: `at`, or now when it is "".
QString datedAt(const QString& at) {
    return at.isEmpty() ? nowText() : at;
}

// `at`: the service's time the change is dated.
void logChange(Database& db, qint64 userId, QDate today, qint64 xp, qint64 coins, const QString& source,
               const QString& at = nowText()) {
    if (xp == 0 && coins == 0) return;
    db.run(QStringLiteral(
               "INSERT INTO park_log (user_id, day, at, xp, coins, source) VALUES (?, ?, ?, ?, ?, ?)"),
           {userId, parkDayText(today), at, xp, coins, source});
}

// Adds experience within the daily cap; what was added.
qint64 gainXp(State& s, qint64 amount) {
    const qint64 gained = std::clamp(park::kDailyXpCap - s.dayXp, qint64(0), amount);
    s.xp += gained;
    s.dayXp += gained;
    return gained;
}

// Pays coins within the daily cap; what was paid.
qint64 payCoins(State& s, qint64 amount) {
    const qint64 paid = std::clamp(park::kDailyCoinCap - s.dayCoins, qint64(0), amount);
    s.coins += paid;
    s.dayCoins += paid;
    s.coinsEarned += paid;
    return paid;
}

// What unlocking achievements came to.
struct Unlocked {
    Json names = Json::array();
    qint64 coins = 0;
    // The service's time the unlocks are dated; "" for the time of each.
    QString at;
    // The keys the user had unlocked, when they were read already: these are not tried again.
    std::optional<QSet<QString>> held;
};

// Unlocks `key` once, paying its coins within the cap.
void unlock(Database& db, qint64 userId, QDate today, State& s, const char* key, Unlocked& out) {
    const QString keyText = QString::fromLatin1(key);
    if (out.held) {
        if (out.held->contains(keyText)) return;
        out.held->insert(keyText);
    }
    const QSqlQuery q = db.run(QStringLiteral("INSERT INTO park_achievements (user_id, key, unlocked_at) "
                                              "VALUES (?, ?, ?) ON CONFLICT DO NOTHING"),
                               {userId, keyText, datedAt(out.at)});
    if (q.numRowsAffected() != 1) return;
    const Reward& r = reward(key);
    out.names.push_back(r.label);
    const qint64 paid = payCoins(s, r.coins);
    out.coins += paid;
    logChange(db, userId, today, 0, paid, QStringLiteral("achievement:") + keyText, datedAt(out.at));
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

// Days in a row with a save ending on `last`, from kStreakColumns at `column` (0 when `last` has none).
qint64 streakOfRow(const QSqlQuery& q, int column, QDate last) {
    if (!q.value(column).toBool()) return 0;
    const QDate first = QDate::fromString(q.value(column + 1).toString(), kDayFormat);
    return first.isValid() ? first.daysTo(last) + 1 : 0;
}

// Days in a row with a save, ending on `last` (0 when `last` has none).
qint64 streakEndingOn(Database& db, qint64 userId, QDate last) {
    const QString lastText = parkDayText(last);
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kStreakColumns, {userId, lastText, userId, lastText});
    return q.next() ? streakOfRow(q, 0, last) : 0;
}

// The level and coin achievements, which a claim may reach as well as a save.
void unlockLevelAndCoins(Database& db, qint64 userId, QDate today, State& s, Unlocked& out) {
    const int level = park::levelOf(s.xp);
    if (level >= 5) unlock(db, userId, today, s, "level_5", out);
    if (level >= 10) unlock(db, userId, today, s, "level_10", out);
    // In this order: the first one's own coins may bring the second within reach.
    if (s.coinsEarned >= 1000) unlock(db, userId, today, s, "coins_1000", out);
    if (s.coinsEarned >= 10000) unlock(db, userId, today, s, "coins_10000", out);
}

bool isPresetPersonalExpense(const QString& category) {
    return std::any_of(personalExpenseCategories.begin(), personalExpenseCategories.end(),
                       [&](const LedgerCategory& c) { return c.name == category; });
}

// The day's progress of a task from the counters.
qint64 taskProgress(const State& s, QLatin1StringView key) {
    if (key == "record_1" || key == "record_3") return s.daySaves;
    if (key == "add_note") return s.dayNotes;
    if (key == "feed_pet") return s.dayFeeds;
    if (key == "view_data") return s.dayStats;
    if (key == "visit_park") return s.dayVisits;
    if (key == "expense_100") return s.dayExpense100;
    if (key == "ai_record") return s.dayAi;
    if (key == "voice_record") return s.dayVoice;
    return 0;
}

// The pet's rules: a stage per threshold reached; mood up on the first save of a day and down for
// every full idle period without a save; satiety down a step a day since it was set.
constexpr qint64 kPetMoodUpDaily = 10;
constexpr qint64 kPetMoodDownIdleDays = 3;
constexpr qint64 kPetMoodDownValue = 10;
constexpr qint64 kPetFeedPrice = 20;
constexpr qint64 kPetFeedSatiety = 30;
constexpr qint64 kPetRenamePrice = 200;
constexpr qint64 kPetPetPrice = 5;
constexpr qint64 kPetPetMood = 5;
constexpr qint64 kSatietyDropPerDay = 10;
constexpr int kPetNameMaxChars = 8;

struct Skin {
    const char* key;
    const char* label;
    qint64 price;
};
constexpr std::array<Skin, 5> kSkins{{{"default", "默认", 0},
                                      {"forest", "森林", 500},
                                      {"starry", "星空", 500},
                                      {"ocean", "海洋", 500},
                                      {"coin", "金币", 500}}};
constexpr std::array<const char*, 5> kStageNames{"精灵蛋", "幼崽", "成长期", "成熟体", "完全体"};

int petStage(qint64 records) {
    int stage = 0;
    for (const qint64 threshold : kPetStageThresholds)
        if (records >= threshold) ++stage;
    return stage;
}

qint64 daysBetween(const QString& from, QDate to) {
    const QDate day = QDate::fromString(from, kDayFormat);
    return day.isValid() ? std::max<qint64>(0, day.daysTo(to)) : 0;
}

// The day of the user's last save before or on `today`; invalid when none.
QDate lastSaveDay(Database& db, qint64 userId, QDate today) {
    return QDate::fromString(
        db.value(QStringLiteral("SELECT MAX(day) FROM park_record_days WHERE user_id = ? AND day <= ?"),
                 {userId, parkDayText(today)})
            .toString(),
        kDayFormat);
}

// The mood as it reads on `today`, given the last save day.
qint64 moodOn(const State& s, QDate lastSave, QDate today) {
    qint64 mood = s.petMood;
    if (lastSave.isValid()) {
        const QDate from = QDate::fromString(s.petMoodDay, kDayFormat);
        // The idle periods that ended after the mood was set.
        const qint64 idle = lastSave.daysTo(today) / kPetMoodDownIdleDays;
        const qint64 counted =
            from.isValid() && from > lastSave ? lastSave.daysTo(from) / kPetMoodDownIdleDays : 0;
        mood -= kPetMoodDownValue * std::max<qint64>(0, idle - counted);
    }
    return std::clamp<qint64>(mood, 0, 100);
}

qint64 satietyOn(const State& s, QDate today) {
    return std::clamp<qint64>(s.petSatiety - kSatietyDropPerDay * daysBetween(s.petSatietyDay, today), 0,
                              100);
}

// The fixed tasks, then the pool tasks drawn for the user and the day (the same all day).
QList<const TaskRule*> taskRules(qint64 userId, QDate today) {
    QList<const TaskRule*> rules;
    for (const TaskRule& rule : kFixedTasks) rules.append(&rule);
    const quint64 left =
        (quint64(userId) * 2654435761u + quint64(today.toJulianDay())) % kDrawablePool.size();
    int drawn = 0;
    for (size_t i = 0; i < kDrawablePool.size() && drawn < kPoolDrawCount; ++i) {
        if (i == left) continue;
        rules.append(&kPoolTasks[size_t(kDrawablePool[i])]);
        ++drawn;
    }
    return rules;
}

QSet<QString> claimedOn(Database& db, qint64 userId, QDate today) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT task_key FROM park_task_claims WHERE user_id = ? AND day = ?"),
               {userId, parkDayText(today)});
    QSet<QString> keys;
    while (q.next()) keys.insert(q.value(0).toString());
    return keys;
}

Json taskConfigRows(const auto& rules) {
    Json rows = Json::array();
    for (const TaskRule& rule : rules) {
        Json row = Json::object();
        row["key"] = rule.key;
        row["label"] = rule.label;
        row["coins"] = rule.coins;
        row["xp"] = rule.xp;
        row["enabled"] = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

MOSS_MODULE_SCHEMA("park", parkSchema)

namespace park {

QDate parkDay(const QDateTime& time) {
    return time.toOffsetFromUtc(8 * 3600).date();
}

QDate weekStart(QDate day) {
    return day.addDays(1 - day.dayOfWeek());
}

int levelOf(qint64 xp) {
    int level = 1;
    for (size_t i = 0; i < kLevels.size(); ++i)
        if (xp >= kLevels[i].xp) level = int(i) + 1;
    return level;
}

QString levelName(int level) {
    return QString::fromUtf8(kLevels[size_t(std::clamp(level, 1, int(kLevels.size())) - 1)].name);
}

qint64 nextLevelXp(int level) {
    return level >= int(kLevels.size()) ? 0 : kLevels[size_t(std::max(level, 1))].xp;
}

Json defaultConfig() {
    Json config = Json::object();
    config["enabled"] = false;
    config["weekly_report_enabled"] = true;
    config["xp_base"] = kXpBase;
    config["xp_note_bonus"] = kXpNoteBonus;
    config["xp_attachment_bonus"] = 5;
    config["xp_ai_bonus"] = 10;
    config["xp_custom_category_bonus"] = 5;
    config["daily_xp_cap"] = kDailyXpCap;
    Json levels = Json::array();
    for (size_t i = 0; i < kLevels.size(); ++i) {
        Json row = Json::object();
        row["level"] = int(i) + 1;
        row["name"] = kLevels[i].name;
        row["xp_required"] = kLevels[i].xp;
        levels.push_back(std::move(row));
    }
    config["levels"] = std::move(levels);
    config["pet_feed_price"] = kPetFeedPrice;
    config["pet_feed_satiety"] = kPetFeedSatiety;
    config["pet_mood_up_daily"] = kPetMoodUpDaily;
    config["pet_mood_down_idle_days"] = kPetMoodDownIdleDays;
    config["pet_mood_down_value"] = kPetMoodDownValue;
    config["pet_rename_price"] = kPetRenamePrice;
    config["pet_stage_thresholds"] = Json(kPetStageThresholds);
    Json skins = Json::array();
    for (const auto& [key, label, price] :
         {std::tuple{"default", "默认", 0}, std::tuple{"forest", "森林", 500},
          std::tuple{"starry", "星空", 500}, std::tuple{"ocean", "海洋", 500},
          std::tuple{"coin", "金币", 500}}) {
        Json row = Json::object();
        row["key"] = key;
        row["label"] = label;
        row["price"] = price;
        skins.push_back(std::move(row));
    }
    config["pet_skins"] = std::move(skins);
    config["daily_coin_cap"] = kDailyCoinCap;
    config["daily_pool_count"] = kPoolDrawCount;
    config["fixed_tasks"] = taskConfigRows(kFixedTasks);
    config["pool_tasks"] = taskConfigRows(kPoolTasks);
    Json rewards = Json::array();
    for (const Reward& r : kRewards) {
        Json row = Json::object();
        row["key"] = r.key;
        row["label"] = r.label;
        row["coins"] = r.coins;
        row["enabled"] = true;
        rewards.push_back(std::move(row));
    }
    config["achievement_rewards"] = std::move(rewards);
    return config;
}

Json settleRecordSave(Database& db, qint64 userId, const RecordSaveFacts& facts, QDate today) {
    // Every save runs this in the writer's turn, which all other saves wait for: one read brings
    // what the rules ask of the user's past (the state, the achievements held, whether the category
    // was used, the last day with a save and the streak that ended yesterday), and no statement is
    // run whose outcome that read already tells.
    const QString todayText = parkDayText(today);
    const QString yesterdayText = parkDayText(today.addDays(-1));
    QSqlQuery q = db.run(
        QStringLiteral("SELECT ") + kStateColumns +
            QStringLiteral(", (SELECT group_concat(key, ',') FROM park_achievements WHERE user_id = ?), "
                           "EXISTS (SELECT 1 FROM park_categories_used WHERE user_id = ? AND category = ?), "
                           "(SELECT MAX(day) FROM park_record_days WHERE user_id = ? AND day <= ?), ") +
            kStreakColumns +
            QStringLiteral(" FROM (SELECT 1) LEFT JOIN park_states ON park_states.user_id = ?"),
        {userId, userId, facts.category, userId, todayText, userId, yesterdayText, userId, yesterdayText,
         userId});
    if (!q.next()) throw DatabaseError("park state not read");
    State s = stateOfRow(q, today);
    Unlocked unlocked;
    unlocked.at = facts.at;
    const QStringList held = q.value(21).toString().split(u',', Qt::SkipEmptyParts);
    unlocked.held = QSet<QString>(held.begin(), held.end());
    const bool categoryUsed = q.value(22).toBool();
    const QDate lastSave = QDate::fromString(q.value(23).toString(), kDayFormat);
    const qint64 streakToYesterday = streakOfRow(q, 24, today.addDays(-1));

    const int levelBefore = levelOf(s.xp);
    const int stageBefore = petStage(s.records);
    const bool firstOfDay = s.daySaves == 0;
    if (firstOfDay) {
        // The first save of the day cheers the pet up, from the mood it had come down to.
        s.petMood = std::min<qint64>(100, moodOn(s, lastSave, today) + kPetMoodUpDaily);
        s.petMoodDay = todayText;
    }
    const qint64 xpGained = gainXp(s, kXpBase + (facts.hasNote ? kXpNoteBonus : 0));
    logChange(db, userId, today, xpGained, 0, QStringLiteral("record"), datedAt(facts.at));
    s.records += 1;
    s.daySaves += 1;
    if (facts.hasNote) s.dayNotes += 1;
    if (facts.source == u"ai") s.dayAi += 1;
    if (facts.source == u"voice") s.dayVoice += 1;
    if (facts.isExpense && facts.amount >= kExpenseTaskAmount) s.dayExpense100 += 1;

    // The day's row comes with its first save, in that save's transaction; the later ones find it.
    if (firstOfDay) {
        db.run(QStringLiteral(
                   "INSERT INTO park_record_days (user_id, day) VALUES (?, ?) ON CONFLICT DO NOTHING"),
               {userId, todayText});
    }
    bool newCategory = false;
    if (facts.isExpense && !categoryUsed && isPresetPersonalExpense(facts.category)) {
        newCategory =
            db.run(QStringLiteral("INSERT INTO park_categories_used (user_id, category) VALUES (?, ?) "
                                  "ON CONFLICT DO NOTHING"),
                   {userId, facts.category})
                .numRowsAffected() == 1;
    }
    // Today has a save now, so its run is the one that ended yesterday and today.
    const qint64 streak = streakToYesterday + 1;

    unlock(db, userId, today, s, facts.isExpense ? "first_expense" : "first_income", unlocked);
    if (s.records >= 100) unlock(db, userId, today, s, "records_100", unlocked);
    if (s.records >= 1000) unlock(db, userId, today, s, "records_1000", unlocked);
    for (const auto& [days, key] :
         {std::pair{3, "streak_3"}, std::pair{7, "streak_7"}, std::pair{14, "streak_14"},
          std::pair{30, "streak_30"}, std::pair{60, "streak_60"}, std::pair{100, "streak_100"},
          std::pair{365, "streak_365"}}) {
        if (streak >= days) unlock(db, userId, today, s, key, unlocked);
    }
    // The categories used grow only by a first use, so only a first use can complete them.
    if (newCategory &&
        db.value(QStringLiteral("SELECT COUNT(*) FROM park_categories_used WHERE user_id = ?"), {userId})
                .toLongLong() >= qint64(personalExpenseCategories.size()))
        unlock(db, userId, today, s, "all_categories", unlocked);
    unlockLevelAndCoins(db, userId, today, s, unlocked);
    storeState(db, userId, s, today);

    Json result = Json::object();
    result["xp_gained"] = xpGained;
    result["coins_gained"] = unlocked.coins;
    result["level_up"] = levelOf(s.xp) > levelBefore;
    result["streak_days"] = streak;
    result["unlocked_achievements"] = std::move(unlocked.names);
    Json events = Json::array();
    const int stage = petStage(s.records);
    if (stage != stageBefore)
        events.push_back(QStringLiteral("精灵成长为「%1」")
                             .arg(QString::fromUtf8(kStageNames[size_t(stage)]))
                             .toStdString());
    result["pet_events"] = std::move(events);
    return result;
}

void countStatsRead(Database& db, qint64 userId, QDate today) {
    State s = loadState(db, userId, today);
    s.dayStats += 1;
    storeState(db, userId, s, today);
}

QList<DayTask> dayTasks(Database& db, qint64 userId, QDate today, bool countVisit) {
    State s = loadState(db, userId, today);
    if (countVisit) {
        s.dayVisits += 1;
        storeState(db, userId, s, today);
    }
    const QSet<QString> claimed = claimedOn(db, userId, today);
    QList<DayTask> tasks;
    for (const TaskRule* rule : taskRules(userId, today)) {
        DayTask task;
        task.key = QString::fromLatin1(rule->key);
        task.label = QString::fromUtf8(rule->label);
        task.coins = rule->coins;
        task.xp = rule->xp;
        task.target = rule->target;
        task.progress = std::min(taskProgress(s, QLatin1StringView(rule->key)), rule->target);
        task.claimed = claimed.contains(task.key);
        tasks.append(task);
    }
    return tasks;
}

Json overview(Database& db, qint64 userId, QDate today) {
    const State s = loadState(db, userId, today);
    const int level = levelOf(s.xp);
    // Alive while today still lacks its save: the streak then ends yesterday.
    qint64 streak = streakEndingOn(db, userId, today);
    if (streak == 0) streak = streakEndingOn(db, userId, today.addDays(-1));
    const qint64 weekCoins =
        db.value(QStringLiteral("SELECT COALESCE(SUM(coins), 0) FROM park_log WHERE user_id = ? AND day >= ? "
                                "AND coins > 0"),
                 {userId, parkDayText(weekStart(today))})
            .toLongLong();

    Json pet = Json::object();
    pet["name"] = json::str(s.petName);
    pet["skin"] = json::str(s.petSkin);
    pet["stage"] = petStage(s.records);
    pet["mood"] = moodOn(s, lastSaveDay(db, userId, today), today);
    pet["satiety"] = satietyOn(s, today);
    pet["records"] = s.records;
    // The skins that switch back for free, so the client can tell a paid skin from an owned one.
    Json owned = Json::array({"default"});
    QSqlQuery skins =
        db.run(QStringLiteral("SELECT skin FROM park_pet_skins WHERE user_id = ? ORDER BY skin"), {userId});
    while (skins.next()) owned.push_back(json::str(skins.value(0).toString()));
    pet["owned_skins"] = std::move(owned);

    Json data = Json::object();
    data["enabled"] = s.records > 0;
    data["level"] = level;
    data["level_name"] = json::str(levelName(level));
    data["xp"] = s.xp;
    data["xp_next"] = nextLevelXp(level);
    data["coins"] = s.coins;
    data["week_coins"] = weekCoins;
    data["streak_days"] = streak;
    data["pet"] = std::move(pet);
    data["config"] = defaultConfig();
    return data;
}

Json achievements(Database& db, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT key FROM park_achievements WHERE user_id = ?"), {userId});
    QSet<QString> unlocked;
    while (q.next()) unlocked.insert(q.value(0).toString());
    Json items = Json::array();
    for (const Reward& r : kRewards) {
        Json item = Json::object();
        item["key"] = r.key;
        item["label"] = r.label;
        item["coins"] = r.coins;
        item["unlocked"] = unlocked.contains(QString::fromLatin1(r.key));
        items.push_back(std::move(item));
    }
    Json data = Json::object();
    data["items"] = std::move(items);
    return data;
}

ClaimOutcome claimTask(Database& db, qint64 userId, const QString& taskKey, QDate today) {
    const QList<DayTask> tasks = dayTasks(db, userId, today, false);
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [&](const DayTask& t) { return t.key == taskKey; });
    if (task == tasks.end()) return {.kind = ClaimOutcome::Kind::unknownTask};
    State s = loadState(db, userId, today);
    if (s.records <= 0) return {.kind = ClaimOutcome::Kind::notEnabled};
    if (task->progress < task->target) return {.kind = ClaimOutcome::Kind::notComplete};
    const QSqlQuery claim =
        db.run(QStringLiteral("INSERT INTO park_task_claims (user_id, day, task_key, claimed_at) "
                              "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
               {userId, parkDayText(today), taskKey, nowText()});
    if (claim.numRowsAffected() != 1) return {.kind = ClaimOutcome::Kind::claimedBefore};

    const qint64 xp = gainXp(s, task->xp);
    const qint64 coins = payCoins(s, task->coins);
    logChange(db, userId, today, xp, coins, QStringLiteral("task:") + taskKey);
    Unlocked unlocked;
    unlockLevelAndCoins(db, userId, today, s, unlocked);
    storeState(db, userId, s, today);
    return {.kind = ClaimOutcome::Kind::paid, .coins = s.coins, .coinsGained = coins};
}

Json weeklyReport(Database& db, qint64 userId, QDate monday, QDate today) {
    if (monday > weekStart(today)) return Json::object();
    const QDate sunday = monday.addDays(6);
    const records::PeriodSums sums =
        records::ownPeriodSums(db, userId, parkDayText(monday), parkDayText(sunday));
    if (sums.count == 0) return Json::object();

    QList<QPair<QString, Money>> top = sums.expenseByCategory;
    std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? b.second < a.second : a.first < b.first;
    });
    Json categories = Json::array();
    for (qsizetype i = 0; i < std::min<qsizetype>(5, top.size()); ++i) {
        Json row = Json::object();
        row["category"] = json::str(top[i].first);
        row["total"] = top[i].second.toJson();
        categories.push_back(std::move(row));
    }
    const auto logSum = [&](const char* column, const QString& fromDay, const QString& toDay,
                            bool earningsOnly) {
        return db
            .value(
                QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM park_log WHERE user_id = ? AND day >= ? AND "
                               "day <= ?%2")
                    .arg(QLatin1StringView(column),
                         earningsOnly ? QStringLiteral(" AND coins > 0") : QString()),
                {userId, fromDay, toDay})
            .toLongLong();
    };
    const QString before = parkDayText(monday.addDays(-1));
    const QString end = parkDayText(std::min(sunday, today));
    qint64 streak = streakEndingOn(db, userId, today);
    if (streak == 0) streak = streakEndingOn(db, userId, today.addDays(-1));

    Json data = Json::object();
    data["week_start"] = json::str(parkDayText(monday));
    data["week_end"] = json::str(parkDayText(sunday));
    data["records"] = sums.count;
    data["expense"] = sums.expense.toJson();
    data["income"] = sums.income.toJson();
    data["balance"] = sums.income.trySubtract(sums.expense).value_or(Money()).toJson();
    data["coins_gained"] = logSum("coins", parkDayText(monday), parkDayText(sunday), true);
    data["streak_days"] = streak;
    data["level_from"] = levelOf(logSum("xp", QStringLiteral("0000-01-01"), before, false));
    data["level_to"] = levelOf(logSum("xp", QStringLiteral("0000-01-01"), end, false));
    data["top_categories"] = std::move(categories);

    // The first report read pays its achievement (within the day's cap) after it was counted.
    State s = loadState(db, userId, today);
    Unlocked unlocked;
    if (s.stored) {
        unlock(db, userId, today, s, "first_weekly", unlocked);
        unlockLevelAndCoins(db, userId, today, s, unlocked);
        storeState(db, userId, s, today);
    }

    return data;
}

PetOutcome petAction(Database& db, qint64 userId, const PetRequest& request, QDate today) {
    State s = loadState(db, userId, today);
    qint64 price = 0;
    if (request.action == u"feed") {
        price = kPetFeedPrice;
    } else if (request.action == u"pet") {
        price = kPetPetPrice;
    } else if (request.action == u"rename") {
        const QString name = request.name.value_or(QString()).trimmed();
        const qsizetype chars = name.toUcs4().size();
        if (chars < 1 || chars > kPetNameMaxChars) return {.kind = PetOutcome::Kind::invalid};
        for (const char32_t c : name.toUcs4())
            if (QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format)
                return {.kind = PetOutcome::Kind::invalid};
        price = kPetRenamePrice;
    } else if (request.action == u"skin") {
        const QString key = request.skinKey.value_or(QString());
        const auto skin = std::find_if(kSkins.begin(), kSkins.end(),
                                       [&](const Skin& k) { return key == QLatin1StringView(k.key); });
        if (skin == kSkins.end() || key == s.petSkin) return {.kind = PetOutcome::Kind::invalid};
        const bool owned =
            skin->price <= 0 ||
            db.value(QStringLiteral("SELECT 1 FROM park_pet_skins WHERE user_id = ? AND skin = ?"),
                     {userId, key})
                .isValid();
        price = owned ? 0 : skin->price;
    } else {
        return {.kind = PetOutcome::Kind::invalid};
    }
    if (s.coins < price) return {.kind = PetOutcome::Kind::tooFewCoins};

    s.coins -= price;
    if (request.action == u"feed") {
        s.petSatiety = std::min<qint64>(100, satietyOn(s, today) + kPetFeedSatiety);
        s.petSatietyDay = parkDayText(today);
        s.dayFeeds += 1;
        db.run(QStringLiteral("UPDATE park_states SET pet_fed_day = ? WHERE user_id = ?"),
               {parkDayText(today), userId});
    } else if (request.action == u"pet") {
        s.petMood = std::min<qint64>(100, moodOn(s, lastSaveDay(db, userId, today), today) + kPetPetMood);
        s.petMoodDay = parkDayText(today);
    } else if (request.action == u"rename") {
        s.petName = request.name->trimmed();
    } else {
        if (price > 0)
            db.run(QStringLiteral(
                       "INSERT INTO park_pet_skins (user_id, skin) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                   {userId, *request.skinKey});
        s.petSkin = *request.skinKey;
    }
    logChange(db, userId, today, 0, -price, QStringLiteral("pet:") + request.action);
    storeState(db, userId, s, today);
    return {.kind = PetOutcome::Kind::done, .coins = s.coins};
}

}  // namespace park
