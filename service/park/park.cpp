/*
 * Turns record saves, task claims, report reads and pet purchases into experience, coins,
 * achievements and pet state. An operation loads the user's State with the day counters valid for
 * today, changes it in memory, and writes the whole row back through storeState. Operations on one
 * user must therefore not overlap, or the later write drops what the earlier one changed. Gains
 * pass through the daily caps and are logged with their source; the weekly report and the week's
 * coins are summed from that log. Achievements are tried after the counters they depend on have
 * moved, and before the state is stored.
 */
#include "service/park/park.h"

#include "base/ledger_categories.h"
#include "service/server/database.h"
#include "service/server/service_clock.h"
#include "service/park/park_store.h"
#include "service/record/record_api.h"

#include <algorithm>
#include <array>

namespace {

// A level is its row's position plus one, and xp is the total experience at which it starts. The
// rows must stay in ascending order of xp, since levelOf keeps the last one reached.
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

// The key identifies the achievement in the store and in the log's source, so changing it would
// let users unlock the same achievement again. The label is what a save reports as unlocked.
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

// A key missing from the table throws instead of paying nothing, so every key handed to unlock
// needs a row above.
const Reward& reward(const char* key) {
    for (const Reward& r : kRewards)
        if (qstrcmp(r.key, key) == 0) return r;
    throw DatabaseError("unknown park reward");
}

// The target is compared with the day counter that taskProgress picks for the key. Coins and xp
// are the full amounts, before the daily caps.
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
// Positions in kPoolTasks, so reordering that table changes which tasks these numbers stand for.
constexpr std::array<int, 5> kDrawablePool{0, 1, 2, 3, 4};
constexpr int kPoolDrawCount = 2;

// Counted in saved records. Four thresholds give five stages, one for each entry of kStageNames.
constexpr std::array<qint64, 4> kPetStageThresholds{30, 100, 300, 1000};

// With the year first and fixed widths, text order equals date order. The weekly report relies on
// this when it passes "0000-01-01" as the start of all time.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
// 100,000,000 micros are 100 whole units, the amount that the expense_100 task names.
const Money kExpenseTaskAmount = Money::fromMicros(100'000'000);

QString parkDayText(QDate day) {
    return day.toString(kDayFormat);
}

// One user's park state with its day counters brought to `today`.
struct State : park::store::StateRow {
    // False for a user without a stored row, whose other fields are mere defaults. The weekly
    // report uses it to avoid writing a state for such a user.
    bool stored = false;
};

// The day's reset happens here, on reading, so no job has to run at midnight. Totals such as xp,
// coins and records carry over; the zeroed counters reach the database with the next storeState.
State parkStateOf(const std::optional<park::store::StateRow>& row, QDate today) {
    State s;
    if (!row) return s;
    static_cast<park::store::StateRow&>(s) = *row;
    s.stored = true;
    // Any stored day other than today counts as stale, not just an earlier one.
    if (row->day != parkDayText(today)) {
        s.dayXp = 0;
        s.dayCoins = 0;
        s.daySaves = 0;
        s.dayNotes = 0;
        s.dayExpense100 = 0;
        s.dayStats = 0;
        s.dayVisits = 0;
        s.dayFeeds = 0;
        s.dayAi = 0;
        s.dayVoice = 0;
    }
    return s;
}

State loadState(Database& db, qint64 userId, QDate today) {
    return parkStateOf(park::store::state(db, userId), today);
}

void storeState(Database& db, qint64 userId, const State& s, QDate today) {
    // Copying into the base type leaves the `stored` flag behind.
    park::store::StateRow row = s;
    // The day has to be written together with the counters: with the old day left in place, the
    // next load would take today's counts for stale and zero them.
    row.day = parkDayText(today);
    park::store::storeState(db, userId, row);
}

// The time a change is dated: `at`, or now when it is "".
QString datedAt(const QString& at) {
    return at.isEmpty() ? nowText() : at;
}

// `at`: the service's time the change is dated.
void logChange(Database& db, qint64 userId, QDate today, qint64 xp, qint64 coins, const QString& source,
               const QString& at = nowText()) {
    // Gains cut to nothing by a cap and free pet actions leave no entry in the log.
    if (xp == 0 && coins == 0) return;
    park::store::logChange(db, userId, parkDayText(today), at, xp, coins, source);
}

// Adds experience within the daily cap; what was added.
qint64 gainXp(State& s, qint64 amount) {
    // With 4 left under the cap, an amount of 10 gains 4. A counter already past the cap makes the
    // difference negative, which clamps to 0. The amount itself must not be negative, as clamp
    // needs its lower bound not to exceed the upper.
    const qint64 gained = std::clamp(park::kDailyXpCap - s.dayXp, qint64(0), amount);
    s.xp += gained;
    s.dayXp += gained;
    return gained;
}

// Pays coins within the daily cap; what was paid.
qint64 payCoins(State& s, qint64 amount) {
    // The balance, the day's count and the lifetime earnings rise together. Spending lowers the
    // balance alone, so the coin achievements, which look at coinsEarned, can't be lost by buying
    // something.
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
    // With the held keys at hand, a known achievement costs no statement. The new key is put in
    // the set at once, so a second try in the same run stops here too.
    if (out.held) {
        if (out.held->contains(keyText)) return;
        out.held->insert(keyText);
    }
    // The store answers whether the unlock is new, which is what keeps the payment to one time
    // even when `held` wasn't filled.
    if (!park::store::unlockAchievement(db, userId, keyText, datedAt(out.at))) return;
    const Reward& r = reward(key);
    out.names.push_back(r.label);
    // The unlock stands even if the cap leaves little or nothing to pay: with 30 left, a reward of
    // 50 pays 30 and the other 20 are not made up later. The log and the result carry the amount
    // paid, not the table's.
    const qint64 paid = payCoins(s, r.coins);
    out.coins += paid;
    logChange(db, userId, today, 0, paid, QStringLiteral("achievement:") + keyText, datedAt(out.at));
}

// Days in a row with a save ending on `last` (0 when `last` has none).
qint64 streakOfEnd(const park::store::StreakEnd& end, QDate last) {
    if (!end.hasDay) return 0;
    const QDate first = QDate::fromString(end.firstDay, kDayFormat);
    // Both ends count: a run from the 1st to the 3rd is 2 days apart and 3 days long. A first day
    // that can't be read gives 0.
    return first.isValid() ? first.daysTo(last) + 1 : 0;
}

// Days in a row with a save, ending on `last` (0 when `last` has none).
qint64 streakEndingOn(Database& db, qint64 userId, QDate last) {
    return streakOfEnd(park::store::streakEnd(db, userId, parkDayText(last)), last);
}

// The level and coin achievements, which a claim may reach as well as a save.
void unlockLevelAndCoins(Database& db, qint64 userId, QDate today, State& s, Unlocked& out) {
    // Read once for both checks, since unlocking pays coins but no experience.
    const int level = park::levelOf(s.xp);
    if (level >= 5) unlock(db, userId, today, s, "level_5", out);
    if (level >= 10) unlock(db, userId, today, s, "level_10", out);
    // In this order: the first one's own coins may bring the second within reach.
    if (s.coinsEarned >= 1000) unlock(db, userId, today, s, "coins_1000", out);
    if (s.coinsEarned >= 10000) unlock(db, userId, today, s, "coins_10000", out);
}

// Names outside the preset list don't count towards all_categories, whose goal is the size of that
// list.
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

// A price of 0 makes a skin owned by everyone without a row in the store.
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

// Counts the thresholds reached, so the result also indexes kStageNames. With 150 records, 30 and
// 100 are reached and the stage is 2.
int petStage(qint64 records) {
    int stage = 0;
    for (const qint64 threshold : kPetStageThresholds)
        if (records >= threshold) ++stage;
    return stage;
}

qint64 daysBetween(const QString& from, QDate to) {
    const QDate day = QDate::fromString(from, kDayFormat);
    // An unreadable day, or one after `to`, counts as no time passed.
    return day.isValid() ? std::max<qint64>(0, day.daysTo(to)) : 0;
}

// The day of the user's last save before or on `today`; invalid when none.
QDate lastSaveDay(Database& db, qint64 userId, QDate today) {
    // When the store has no such day, its text doesn't parse and the date comes out invalid.
    return QDate::fromString(park::store::lastSaveDay(db, userId, parkDayText(today)), kDayFormat);
}

// The mood as it reads on `today`, given the last save day.
qint64 moodOn(const State& s, QDate lastSave, QDate today) {
    // The stored mood is only a starting point, and the idle loss is worked out on each read. Last
    // save on the 1st, mood set on the 5th, today the 10th: 9 idle days make 3 periods, 1 of them
    // had ended by the 5th, so 2 are charged and the mood reads 20 lower.
    qint64 mood = s.petMood;
    // A user without any save loses no mood.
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
    // Satiety 80 set three days ago reads 50 today. Since the drop is derived from petSatietyDay,
    // whoever writes petSatiety must write that day as well.
    return std::clamp<qint64>(s.petSatiety - kSatietyDropPerDay * daysBetween(s.petSatietyDay, today), 0,
                              100);
}

// The fixed tasks, then the pool tasks drawn for the user and the day (the same all day).
QList<const TaskRule*> taskRules(qint64 userId, QDate today) {
    QList<const TaskRule*> rules;
    for (const TaskRule& rule : kFixedTasks) rules.append(&rule);
    // The number depends on the user and the day alone, so the draw needs no storage and claimTask
    // rebuilds the same list that dayTasks showed. The unsigned arithmetic may wrap, which is well
    // defined and still gives the same result each time.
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

// Accepts either task array, whatever its length. The target isn't sent here; clients get it with
// the day's tasks.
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

namespace park {

QDate parkDay(const QDateTime& time) {
    // The day turns at midnight UTC+8 whatever zone the time or the machine has: 17:00 UTC on the
    // 1st is 01:00 on the 2nd and belongs to the 2nd.
    return time.toOffsetFromUtc(8 * 3600).date();
}

QDate weekStart(QDate day) {
    // Qt numbers Monday 1 and Sunday 7, so a Wednesday goes back 2 days, a Sunday 6, and a Monday
    // stays.
    return day.addDays(1 - day.dayOfWeek());
}

// 650 experience passes 0, 100, 300 and 600, which is level 4. Level 1 is the floor, even for a
// negative total.
int levelOf(qint64 xp) {
    int level = 1;
    for (size_t i = 0; i < kLevels.size(); ++i)
        if (xp >= kLevels[i].xp) level = int(i) + 1;
    return level;
}

QString levelName(int level) {
    // Levels outside the table take the name of the nearest end instead of reading past the array.
    return QString::fromUtf8(kLevels[size_t(std::clamp(level, 1, int(kLevels.size())) - 1)].name);
}

qint64 nextLevelXp(int level) {
    // Levels count from 1 and rows from 0, so the level itself indexes the next row: level 4 gives
    // 1000. The top level has no next one and returns 0.
    return level >= int(kLevels.size()) ? 0 : kLevels[size_t(std::max(level, 1))].xp;
}

Json defaultConfig() {
    Json config = Json::object();
    // A constant of the configuration; whether a user's park is on is told by the "enabled" that
    // overview derives from the record count.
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
    // These rows repeat kSkins, which petAction charges from, so a change of key, label or price
    // has to be made in both places.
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

// Call it once per saved record, as each call counts one more save. The levels before are noted
// first, then experience and counters move, then achievements are tried against the new values,
// and the state is stored last.
Json settleRecordSave(Database& db, qint64 userId, const RecordSaveFacts& facts, QDate today) {
    // Every save runs this in the writer's turn, which all other saves wait for: one read brings
    // what the rules ask of the user's past (the state, the achievements held, whether the category
    // was used, the last day with a save and the streak that ended yesterday), and no statement is
    // run whose outcome that read already tells.
    const QString todayText = parkDayText(today);
    const park::store::SavePast past =
        park::store::savePast(db, userId, facts.category, todayText, parkDayText(today.addDays(-1)));
    State s = parkStateOf(past.state, today);
    Unlocked unlocked;
    unlocked.at = facts.at;
    unlocked.held = past.achievements;
    const bool categoryUsed = past.categoryUsed;
    const QDate lastSave = QDate::fromString(past.lastSaveDay, kDayFormat);
    const qint64 streakToYesterday = streakOfEnd(past.streakToYesterday, today.addDays(-1));

    // Taken before anything changes, so that the result can tell a level or stage that this save
    // reached.
    const int levelBefore = levelOf(s.xp);
    const int stageBefore = petStage(s.records);
    const bool firstOfDay = s.daySaves == 0;
    // Last save 7 days ago and mood 50 set that day: two idle periods bring it to 30, and the rise
    // makes it 40. The last save must be the one read before today's row is added, or the idle
    // time would already look like zero.
    if (firstOfDay) {
        // The first save of the day cheers the pet up, from the mood it had come down to.
        s.petMood = std::min<qint64>(100, moodOn(s, lastSave, today) + kPetMoodUpDaily);
        s.petMoodDay = todayText;
    }
    // A capped day gives no more experience, but the save still counts for records, tasks and
    // achievements.
    const qint64 xpGained = gainXp(s, kXpBase + (facts.hasNote ? kXpNoteBonus : 0));
    logChange(db, userId, today, xpGained, 0, QStringLiteral("record"), datedAt(facts.at));
    s.records += 1;
    s.daySaves += 1;
    if (facts.hasNote) s.dayNotes += 1;
    if (facts.source == u"ai") s.dayAi += 1;
    if (facts.source == u"voice") s.dayVoice += 1;
    if (facts.isExpense && facts.amount >= kExpenseTaskAmount) s.dayExpense100 += 1;

    // The day's row comes with its first save, in that save's transaction; the later ones find it.
    if (firstOfDay) park::store::addRecordDay(db, userId, todayText);
    bool newCategory = false;
    // The past read usually settles this without a statement. The store's answer has the last word
    // on whether the category is new, and only then are the categories counted below.
    if (facts.isExpense && !categoryUsed && isPresetPersonalExpense(facts.category)) {
        newCategory = park::store::addCategoryUsed(db, userId, facts.category);
    }
    // Today has a save now, so its run is the one that ended yesterday and today.
    const qint64 streak = streakToYesterday + 1;

    // Whatever isn't an expense counts as income here.
    unlock(db, userId, today, s, facts.isExpense ? "first_expense" : "first_income", unlocked);
    // Compared with >=, not ==, so a user already past the mark gets the achievement on the next
    // save; repeats are stopped inside unlock.
    if (s.records >= 100) unlock(db, userId, today, s, "records_100", unlocked);
    if (s.records >= 1000) unlock(db, userId, today, s, "records_1000", unlocked);
    for (const auto& [days, key] :
         {std::pair{3, "streak_3"}, std::pair{7, "streak_7"}, std::pair{14, "streak_14"},
          std::pair{30, "streak_30"}, std::pair{60, "streak_60"}, std::pair{100, "streak_100"},
          std::pair{365, "streak_365"}}) {
        // A streak of 14 tries the keys for 3, 7 and 14 days, and those already held drop out in
        // unlock.
        if (streak >= days) unlock(db, userId, today, s, key, unlocked);
    }
    // The categories used grow only by a first use, so only a first use can complete them.
    if (newCategory && park::store::categoriesUsed(db, userId) >= qint64(personalExpenseCategories.size()))
        unlock(db, userId, today, s, "all_categories", unlocked);
    // Comes after the other unlocks because their coins count towards the coin achievements.
    unlockLevelAndCoins(db, userId, today, s, unlocked);
    storeState(db, userId, s, today);

    Json result = Json::object();
    result["xp_gained"] = xpGained;
    // A save pays no coins of its own, so these are the coins of its achievements, as paid under
    // the cap.
    result["coins_gained"] = unlocked.coins;
    result["level_up"] = levelOf(s.xp) > levelBefore;
    result["streak_days"] = streak;
    result["unlocked_achievements"] = std::move(unlocked.names);
    Json events = Json::array();
    const int stage = petStage(s.records);
    // One save adds one record and so can cross at most one threshold, as from 99 to 100; a single
    // event is enough.
    if (stage != stageBefore)
        events.push_back(QStringLiteral("精灵成长为「%1」")
                             .arg(QString::fromUtf8(kStageNames[size_t(stage)]))
                             .toStdString());
    result["pet_events"] = std::move(events);
    return result;
}

// Feeds the view_data task. Reads past its target do no harm, since dayTasks limits the progress
// shown.
void countStatsRead(Database& db, qint64 userId, QDate today) {
    State s = loadState(db, userId, today);
    s.dayStats += 1;
    storeState(db, userId, s, today);
}

QList<DayTask> dayTasks(Database& db, qint64 userId, QDate today, bool countVisit) {
    State s = loadState(db, userId, today);
    // The visit is counted before the progress is worked out, so the answer to this very visit
    // already shows it.
    if (countVisit) {
        s.dayVisits += 1;
        storeState(db, userId, s, today);
    }
    const QSet<QString> claimed = park::store::claimedTasks(db, userId, parkDayText(today));
    QList<DayTask> tasks;
    for (const TaskRule* rule : taskRules(userId, today)) {
        DayTask task;
        task.key = QString::fromLatin1(rule->key);
        task.label = QString::fromUtf8(rule->label);
        task.coins = rule->coins;
        task.xp = rule->xp;
        task.target = rule->target;
        // Five saves show as 3 of 3 on record_3. The limit equals the target, so claimTask can
        // still recognise a finished task from this number.
        task.progress = std::min(taskProgress(s, QLatin1StringView(rule->key)), rule->target);
        task.claimed = claimed.contains(task.key);
        tasks.append(task);
    }
    return tasks;
}

// Reads without storing: the reset counters, the mood and the satiety are worked out for the
// answer and the saved row stays as it was.
Json overview(Database& db, qint64 userId, QDate today) {
    const State s = loadState(db, userId, today);
    const int level = levelOf(s.xp);
    // Alive while today still lacks its save: the streak then ends yesterday.
    qint64 streak = streakEndingOn(db, userId, today);
    // With saves from Monday to Wednesday, Thursday still reads 3 before its own save, and Friday
    // reads 0 if Thursday had none.
    if (streak == 0) streak = streakEndingOn(db, userId, today.addDays(-1));
    const qint64 weekCoins = park::store::coinsEarnedSince(db, userId, parkDayText(weekStart(today)));

    Json pet = Json::object();
    pet["name"] = json::str(s.petName);
    pet["skin"] = json::str(s.petSkin);
    pet["stage"] = petStage(s.records);
    pet["mood"] = moodOn(s, lastSaveDay(db, userId, today), today);
    pet["satiety"] = satietyOn(s, today);
    pet["records"] = s.records;
    // The skins that switch back for free, so the client can tell a paid skin from an owned one.
    Json owned = Json::array({"default"});
    // The default skin is put in by hand above because petAction stores a skin only when it was
    // paid for.
    for (const QString& skin : park::store::ownedSkins(db, userId)) owned.push_back(json::str(skin));
    pet["owned_skins"] = std::move(owned);

    Json data = Json::object();
    // The first saved record switches the park on; claimTask applies the same test.
    data["enabled"] = s.records > 0;
    data["level"] = level;
    data["level_name"] = json::str(levelName(level));
    data["xp"] = s.xp;
    // The total at which the next level starts, not the distance to it: 650 experience gives 1000.
    data["xp_next"] = nextLevelXp(level);
    data["coins"] = s.coins;
    data["week_coins"] = weekCoins;
    data["streak_days"] = streak;
    data["pet"] = std::move(pet);
    data["config"] = defaultConfig();
    return data;
}

// Goes through the reward table, so locked achievements are listed too and in the table's order.
// The coins are the full reward, even where the cap paid less.
Json achievements(Database& db, qint64 userId) {
    const QSet<QString> unlocked = park::store::achievements(db, userId);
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
    // Asks without counting a visit, otherwise a claim would itself complete visit_park.
    const QList<DayTask> tasks = dayTasks(db, userId, today, false);
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [&](const DayTask& t) { return t.key == taskKey; });
    // A pool task that wasn't drawn for this user today is unknown as well.
    if (task == tasks.end()) return {.kind = ClaimOutcome::Kind::unknownTask};
    State s = loadState(db, userId, today);
    if (s.records <= 0) return {.kind = ClaimOutcome::Kind::notEnabled};
    if (task->progress < task->target) return {.kind = ClaimOutcome::Kind::notComplete};
    // Comes after the other checks, so a refused attempt doesn't use up the day's claim. The
    // store's answer stops a second payment, and the claim is spent even when the caps leave
    // nothing to pay.
    if (!park::store::addClaim(db, userId, parkDayText(today), taskKey, nowText()))
        return {.kind = ClaimOutcome::Kind::claimedBefore};

    const qint64 xp = gainXp(s, task->xp);
    const qint64 coins = payCoins(s, task->coins);
    logChange(db, userId, today, xp, coins, QStringLiteral("task:") + taskKey);
    Unlocked unlocked;
    unlockLevelAndCoins(db, userId, today, s, unlocked);
    storeState(db, userId, s, today);
    // The balance includes achievements that the claim reached; the gain is the task's own share.
    return {.kind = ClaimOutcome::Kind::paid, .coins = s.coins, .coinsGained = coins};
}

Json weeklyReport(Database& db, qint64 userId, QDate monday, QDate today) {
    // A week that hasn't begun has no report. `monday` is taken as given, so the caller must pass
    // the first day of a week.
    if (monday > weekStart(today)) return Json::object();
    const QDate sunday = monday.addDays(6);
    const records::PeriodSums sums =
        records::ownPeriodSums(db, userId, parkDayText(monday), parkDayText(sunday));
    // An empty week returns before the unlock at the end, so opening it doesn't earn first_weekly.
    if (sums.count == 0) return Json::object();

    QList<QPair<QString, Money>> top = sums.expenseByCategory;
    // Largest total first. Equal totals go by name, because std::sort keeps no order among equals
    // and the top five could otherwise vary.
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
    using park::store::LogColumn;
    const auto logSum = [&](LogColumn column, const QString& fromDay, const QString& toDay,
                            bool earningsOnly) {
        return park::store::logSum(db, userId, column, fromDay, toDay, earningsOnly);
    };
    const QString before = parkDayText(monday.addDays(-1));
    const QString end = parkDayText(std::min(sunday, today));
    // The streak is the one alive today, even when the report is about an earlier week.
    qint64 streak = streakEndingOn(db, userId, today);
    if (streak == 0) streak = streakEndingOn(db, userId, today.addDays(-1));

    Json data = Json::object();
    data["week_start"] = json::str(parkDayText(monday));
    data["week_end"] = json::str(parkDayText(sunday));
    data["records"] = sums.count;
    data["expense"] = sums.expense.toJson();
    data["income"] = sums.income.toJson();
    // A difference that can't be represented is reported as zero.
    data["balance"] = sums.income.trySubtract(sums.expense).value_or(Money()).toJson();
    // Restricted to earnings, since pet purchases are logged as negative coins and would otherwise
    // be netted off.
    data["coins_gained"] = logSum(LogColumn::coins, parkDayText(monday), parkDayText(sunday), true);
    data["streak_days"] = streak;
    // Past levels aren't stored; they come from summing the logged experience up to a day. With
    // 280 before the week and 320 by its end, the report shows level 2 to level 3. This holds as
    // long as every gain is logged.
    data["level_from"] = levelOf(logSum(LogColumn::xp, QStringLiteral("0000-01-01"), before, false));
    data["level_to"] = levelOf(logSum(LogColumn::xp, QStringLiteral("0000-01-01"), end, false));
    data["top_categories"] = std::move(categories);

    // The first report read pays its achievement (within the day's cap) after it was counted.
    State s = loadState(db, userId, today);
    Unlocked unlocked;
    // A user without a stored row gets the report but no achievement, and no row is made for them.
    if (s.stored) {
        unlock(db, userId, today, s, "first_weekly", unlocked);
        unlockLevelAndCoins(db, userId, today, s, unlocked);
        storeState(db, userId, s, today);
    }

    return data;
}

// Works in two passes: the first checks the request and finds the price, the second pays and
// applies it. Each refusal comes before the first change, so a refused action costs nothing and
// writes nothing.
PetOutcome petAction(Database& db, qint64 userId, const PetRequest& request, QDate today) {
    State s = loadState(db, userId, today);
    qint64 price = 0;
    if (request.action == u"feed") {
        price = kPetFeedPrice;
    } else if (request.action == u"pet") {
        price = kPetPetPrice;
    } else if (request.action == u"rename") {
        const QString name = request.name.value_or(QString()).trimmed();
        // Counts code points, so a character that takes two UTF-16 units is one. A missing or
        // blank name counts 0 and is refused.
        const qsizetype chars = name.toUcs4().size();
        if (chars < 1 || chars > kPetNameMaxChars) return {.kind = PetOutcome::Kind::invalid};
        // Control and format characters, such as the zero-width joiner, don't show by themselves
        // and are refused anywhere in the name.
        for (const char32_t c : name.toUcs4())
            if (QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format)
                return {.kind = PetOutcome::Kind::invalid};
        price = kPetRenamePrice;
    } else if (request.action == u"skin") {
        const QString key = request.skinKey.value_or(QString());
        const auto skin = std::find_if(kSkins.begin(), kSkins.end(),
                                       [&](const Skin& k) { return key == QLatin1StringView(k.key); });
        // Choosing the skin already worn is refused rather than charged or logged.
        if (skin == kSkins.end() || key == s.petSkin) return {.kind = PetOutcome::Kind::invalid};
        const bool owned = skin->price <= 0 || park::store::ownsSkin(db, userId, key);
        price = owned ? 0 : skin->price;
    } else {
        return {.kind = PetOutcome::Kind::invalid};
    }
    // A balance equal to the price is enough, so the purchase can bring it to 0 but not below.
    if (s.coins < price) return {.kind = PetOutcome::Kind::tooFewCoins};

    s.coins -= price;
    if (request.action == u"feed") {
        // The drop so far is taken off before the meal is added: 60 set two days ago reads 40 and
        // becomes 70. What would pass 100 is lost.
        s.petSatiety = std::min<qint64>(100, satietyOn(s, today) + kPetFeedSatiety);
        s.petSatietyDay = parkDayText(today);
        s.dayFeeds += 1;
        park::store::setFedDay(db, userId, parkDayText(today));
    } else if (request.action == u"pet") {
        s.petMood = std::min<qint64>(100, moodOn(s, lastSaveDay(db, userId, today), today) + kPetPetMood);
        // Without the new day, moodOn would take off again the idle periods that the line above
        // has already charged.
        s.petMoodDay = parkDayText(today);
    } else if (request.action == u"rename") {
        // The name is present here, since a missing one was refused as empty in the first pass.
        s.petName = request.name->trimmed();
    } else {
        // A price above 0 means the skin wasn't owned, so it is recorded now and switching back to
        // it later is free.
        if (price > 0) park::store::addSkin(db, userId, *request.skinKey);
        s.petSkin = *request.skinKey;
    }
    // Spending is logged as a negative amount; a free change of skin comes to 0 and logChange
    // skips it.
    logChange(db, userId, today, 0, -price, QStringLiteral("pet:") + request.action);
    storeState(db, userId, s, today);
    return {.kind = PetOutcome::Kind::done, .coins = s.coins};
}

}  // namespace park
