#include "service/park/park.h"

#include "service/core/database.h"
#include "service/core/schema.h"
#include "service/core/service_clock.h"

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
    };
}

struct Achievement {
    const char* key;
    const char* label;
    qint64 coins;
};

const Achievement kFirstExpense{"first_expense", "首笔支出", 50};
const Achievement kFirstIncome{"first_income", "首笔收入", 50};

// Experience needed for levels 1 to 10.
constexpr std::array<qint64, 10> kLevelXp{0, 100, 300, 600, 1000, 1500, 2200, 3000, 4000, 5500};

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Days in a row with a save, ending on `today` (0 when `today` has none).
qint64 streakEndingOn(Database& db, qint64 userId, QDate today) {
    QSqlQuery q = db.run(QStringLiteral("SELECT day FROM park_record_days WHERE user_id = ? AND day <= ? "
                                        "ORDER BY day DESC"),
                         {userId, today.toString(kDayFormat)});
    qint64 streak = 0;
    QDate expected = today;
    while (q.next()) {
        if (QDate::fromString(q.value(0).toString(), kDayFormat) != expected) break;
        ++streak;
        expected = expected.addDays(-1);
    }
    return streak;
}

}  // namespace

MOSS_MODULE_SCHEMA("park", parkSchema)

namespace park {

QDate parkDay(const QDateTime& time) {
    return time.toOffsetFromUtc(8 * 3600).date();
}

int levelOf(qint64 xp) {
    int level = 1;
    for (size_t i = 0; i < kLevelXp.size(); ++i)
        if (xp >= kLevelXp[i]) level = int(i) + 1;
    return level;
}

Json settleRecordSave(Database& db, qint64 userId, const RecordSaveFacts& facts, QDate today) {
    const QString day = today.toString(kDayFormat);
    qint64 xp = 0;
    qint64 coins = 0;
    qint64 dayXp = 0;
    qint64 dayCoins = 0;
    QSqlQuery state =
        db.run(QStringLiteral("SELECT xp, coins, day, day_xp, day_coins FROM park_states WHERE user_id = ?"),
               {userId});
    if (state.next()) {
        xp = state.value(0).toLongLong();
        coins = state.value(1).toLongLong();
        if (state.value(2).toString() == day) {
            dayXp = state.value(3).toLongLong();
            dayCoins = state.value(4).toLongLong();
        }
    }

    const qint64 earned = kXpBase + (facts.hasNote ? kXpNoteBonus : 0);
    const qint64 xpGained = std::clamp(kDailyXpCap - dayXp, qint64(0), earned);
    const int levelBefore = levelOf(xp);
    xp += xpGained;
    dayXp += xpGained;

    db.run(QStringLiteral("INSERT INTO park_record_days (user_id, day) VALUES (?, ?) ON CONFLICT DO NOTHING"),
           {userId, day});

    Json unlocked = Json::array();
    qint64 achievementCoins = 0;
    const Achievement& first = facts.isExpense ? kFirstExpense : kFirstIncome;
    const QSqlQuery unlock =
        db.run(QStringLiteral("INSERT INTO park_achievements (user_id, key, unlocked_at) "
                              "VALUES (?, ?, ?) ON CONFLICT DO NOTHING"),
               {userId, QString::fromLatin1(first.key), nowText()});
    if (unlock.numRowsAffected() == 1) {
        unlocked.push_back(first.label);
        achievementCoins += first.coins;
    }
    const qint64 coinsGained = std::clamp(kDailyCoinCap - dayCoins, qint64(0), achievementCoins);
    coins += coinsGained;
    dayCoins += coinsGained;

    db.run(QStringLiteral("INSERT INTO park_states (user_id, xp, coins, day, day_xp, day_coins) "
                          "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (user_id) DO UPDATE SET xp = excluded.xp, "
                          "coins = excluded.coins, day = excluded.day, day_xp = excluded.day_xp, "
                          "day_coins = excluded.day_coins"),
           {userId, xp, coins, day, dayXp, dayCoins});

    Json result = Json::object();
    result["xp_gained"] = xpGained;
    result["coins_gained"] = coinsGained;
    result["level_up"] = levelOf(xp) > levelBefore;
    result["streak_days"] = streakEndingOn(db, userId, today);
    result["unlocked_achievements"] = std::move(unlocked);
    result["pet_events"] = Json::array();
    return result;
}

}  // namespace park
