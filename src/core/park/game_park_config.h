#pragma once

// The park's rules as the overview carries them. The service applies them; the client keeps them
// and reads a few (the weekly report's switch, the pet's prices and skins).

#include "base/json_util.h"

#include <QList>
#include <optional>

// An immutable set of park rules; every field has its default until an overview's "config" says
// otherwise.
struct GameParkConfig {
    bool enabled = false;
    bool weeklyReportEnabled = true;
    qint64 xpBase = 10;
    qint64 xpNoteBonus = 5;
    qint64 xpAttachmentBonus = 5;
    qint64 xpAiBonus = 10;
    qint64 xpCustomCategoryBonus = 5;
    qint64 dailyXpCap = 200;
    // {"level", "name", "xp_required"}
    QList<Json> levels = defaultLevels();
    qint64 petFeedPrice = 20;
    qint64 petFeedSatiety = 30;
    qint64 petMoodUpDaily = 10;
    qint64 petMoodDownIdleDays = 3;
    qint64 petMoodDownValue = 10;
    qint64 petRenamePrice = 200;
    QList<qint64> petStageThresholds = {30, 100, 300, 1000};
    // {"key", "label", "price"}
    QList<Json> petSkins = defaultPetSkins();
    qint64 dailyCoinCap = 150;
    qint64 dailyPoolCount = 2;
    // {"key", "label", "coins", "xp", "enabled"}
    QList<Json> fixedTasks = defaultFixedTasks();
    QList<Json> poolTasks = defaultPoolTasks();
    // {"key", "label", "coins", "enabled"}
    QList<Json> achievementRewards = defaultAchievementRewards();

    // Reads one key per field; a missing or null key keeps its default. Flags must be JSON
    // booleans, integers JSON numbers (truncated toward zero), lists JSON lists (a present list
    // replaces the default whole, even when empty; of a list of objects only the objects remain;
    // every stage threshold must be a number). Anything else throws FormatError. `map` must be an
    // object (null counts as empty).
    static GameParkConfig fromMap(const Json& map);

    static QList<Json> defaultLevels();
    static QList<Json> defaultPetSkins();
    static QList<Json> defaultFixedTasks();
    static QList<Json> defaultPoolTasks();
    static QList<Json> defaultAchievementRewards();

    bool operator==(const GameParkConfig&) const = default;
};

// A JSON number truncated toward zero (held within the 64-bit range); none for any other kind.
std::optional<qint64> parkTruncatedInt(const Json& value);

// The park's reader of numbers sent as numbers or text: a number truncated toward zero; a text
// trimmed and read as an integer (an optional sign, then decimal digits, or hexadecimal digits
// after "0x"), none when that fails ("1.5" gives none); anything else none.
std::optional<qint64> parkNumToInt(const Json& value);
