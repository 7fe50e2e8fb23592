#pragma once

// The bookkeeping park: each user's growth (experience, level, coins), the days they kept books and
// their unlocked achievements, under the park's default rules. Its own tables; other modules reach
// it through these functions.

#include "base/json_util.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class Database;

namespace park {

// The park's default rules.
inline constexpr qint64 kXpBase = 10;
inline constexpr qint64 kXpNoteBonus = 5;
inline constexpr qint64 kDailyXpCap = 200;
inline constexpr qint64 kDailyCoinCap = 150;

// The park's calendar day at `time`: the day in UTC+8, whatever the host's time zone.
QDate parkDay(const QDateTime& time);

// The level that `xp` experience reaches in the default levels table (1 "记账小白" at 0 … 10
// "神级账主" at 5500).
int levelOf(qint64 xp);

// What a newly stored record save earns.
struct RecordSaveFacts {
    bool isExpense = true;
    // The description is not blank.
    bool hasNote = false;
};

// Books one newly stored record save of the user on the park day `today` and answers what it
// earned, keys in this order: "xp_gained" (the base plus the note bonus, cut so that the day's
// experience stays within the daily cap), "coins_gained" (the coins of the achievements this save
// unlocked, within the daily coin cap), "level_up", "streak_days" (the days in a row with a save,
// ending on `today`), "unlocked_achievements" (the names the user reads), "pet_events" ([]).
// The first expense and the first income each unlock their achievement once.
//
// Runs inside the caller's transaction (the one that stored the record), so two saves at once
// never both take the same room under a cap. Throws DatabaseError.
Json settleRecordSave(Database& db, qint64 userId, const RecordSaveFacts& facts, QDate today);

}  // namespace park
