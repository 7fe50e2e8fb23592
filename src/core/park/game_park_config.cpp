#include "core/park/game_park_config.h"

#include "base/app_error.h"

#include <cmath>
#include <limits>

namespace {

Json row(std::initializer_list<std::pair<const char*, Json>> members) {
    Json object = Json::object();
    for (const auto& [key, value] : members) object[key] = value;
    return object;
}

[[noreturn]] void wrongKind(const char* key, const char* kind) {
    throw FormatError(
        QStringLiteral("记账乐园配置项 %1 应为%2").arg(QLatin1StringView(key), QString::fromUtf8(kind)));
}

void readFlag(const Json& map, const char* key, bool& field) {
    const Json& value = json::member(map, key);
    if (value.is_null()) return;
    if (!value.is_boolean()) wrongKind(key, "布尔值");
    field = value.get<bool>();
}

void readInt(const Json& map, const char* key, qint64& field) {
    const Json& value = json::member(map, key);
    if (value.is_null()) return;
    const std::optional<qint64> number = parkTruncatedInt(value);
    if (!number) wrongKind(key, "数字");
    field = *number;
}

void readObjects(const Json& map, const char* key, QList<Json>& field) {
    const Json& value = json::member(map, key);
    if (value.is_null()) return;
    if (!value.is_array()) wrongKind(key, "列表");
    field.clear();
    for (const Json& element : value)
        if (element.is_object()) field.append(element);
}

void readInts(const Json& map, const char* key, QList<qint64>& field) {
    const Json& value = json::member(map, key);
    if (value.is_null()) return;
    if (!value.is_array()) wrongKind(key, "列表");
    QList<qint64> numbers;
    for (const Json& element : value) {
        const std::optional<qint64> number = parkTruncatedInt(element);
        if (!number) wrongKind(key, "数字列表");
        numbers.append(*number);
    }
    field = numbers;
}

Json task(const char* key, const char* label, qint64 coins, qint64 xp) {
    return row({{"key", key}, {"label", label}, {"coins", coins}, {"xp", xp}, {"enabled", true}});
}

}  // namespace

std::optional<qint64> parkTruncatedInt(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<quint64>();
        return number > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                    : qint64(number);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number)) return std::nullopt;
        // 2^63 is the first double past the range.
        if (number >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
        if (number < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
        return qint64(number);
    }
    return std::nullopt;
}

std::optional<qint64> parkNumToInt(const Json& value) {
    if (value.is_number()) return parkTruncatedInt(value);
    if (!value.is_string()) return std::nullopt;
    QString text = json::text(value).trimmed();
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1StringView("0x")) || text.startsWith(QLatin1StringView("0X"))) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hex)) return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok) return std::nullopt;
    const qulonglong limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

QList<Json> GameParkConfig::defaultLevels() {
    const std::pair<const char*, qint64> levels[] = {
        {"记账小白", 0},    {"新手账客", 100},  {"精打细算", 300},  {"记账能手", 600},  {"理财达人", 1000},
        {"收支行家", 1500}, {"财富管家", 2200}, {"记账大师", 3000}, {"理财宗师", 4000}, {"神级账主", 5500}};
    QList<Json> rows;
    int level = 1;
    for (const auto& [name, xp] : levels)
        rows.append(row({{"level", level++}, {"name", name}, {"xp_required", xp}}));
    return rows;
}

QList<Json> GameParkConfig::defaultPetSkins() {
    return {row({{"key", "default"}, {"label", "默认"}, {"price", 0}}),
            row({{"key", "forest"}, {"label", "森林"}, {"price", 500}}),
            row({{"key", "starry"}, {"label", "星空"}, {"price", 500}}),
            row({{"key", "ocean"}, {"label", "海洋"}, {"price", 500}}),
            row({{"key", "coin"}, {"label", "金币"}, {"price", 500}})};
}

QList<Json> GameParkConfig::defaultFixedTasks() {
    return {task("record_1", "记一笔账", 20, 10), task("record_3", "记三笔账", 40, 0),
            task("add_note", "添加一条备注", 15, 0), task("feed_pet", "喂食精灵", 10, 0)};
}

QList<Json> GameParkConfig::defaultPoolTasks() {
    return {task("ai_record", "使用AI记账", 30, 0), task("voice_record", "语音记账", 30, 0),
            task("view_data", "查看数据页", 10, 0), task("visit_park", "逛逛记账乐园", 10, 0),
            task("expense_100", "单笔支出满100元", 20, 0)};
}

QList<Json> GameParkConfig::defaultAchievementRewards() {
    const std::tuple<const char*, const char*, qint64> rewards[] = {
        {"first_expense", "首笔支出", 50},     {"first_income", "首笔收入", 50},
        {"records_100", "累计记账100笔", 100}, {"records_1000", "累计记账1000笔", 200},
        {"streak_3", "连续记账3天", 50},       {"streak_7", "连续记账7天", 80},
        {"streak_14", "连续记账14天", 100},    {"streak_30", "连续记账30天", 150},
        {"streak_60", "连续记账60天", 150},    {"streak_100", "连续记账100天", 200},
        {"streak_365", "连续记账365天", 200},  {"all_categories", "全分类打卡", 100},
        {"first_weekly", "阅读首份周报", 50},  {"level_5", "达到5级", 100},
        {"level_10", "达到10级", 200},         {"coins_1000", "金币累计1000", 100},
        {"coins_10000", "金币累计10000", 200}};
    QList<Json> rows;
    for (const auto& [key, label, coins] : rewards)
        rows.append(row({{"key", key}, {"label", label}, {"coins", coins}, {"enabled", true}}));
    return rows;
}

GameParkConfig GameParkConfig::fromMap(const Json& map) {
    if (!map.is_null() && !map.is_object()) throw FormatError(QStringLiteral("记账乐园配置应为对象"));
    GameParkConfig c;
    readFlag(map, "enabled", c.enabled);
    readFlag(map, "weekly_report_enabled", c.weeklyReportEnabled);
    readInt(map, "xp_base", c.xpBase);
    readInt(map, "xp_note_bonus", c.xpNoteBonus);
    readInt(map, "xp_attachment_bonus", c.xpAttachmentBonus);
    readInt(map, "xp_ai_bonus", c.xpAiBonus);
    readInt(map, "xp_custom_category_bonus", c.xpCustomCategoryBonus);
    readInt(map, "daily_xp_cap", c.dailyXpCap);
    readObjects(map, "levels", c.levels);
    readInt(map, "pet_feed_price", c.petFeedPrice);
    readInt(map, "pet_feed_satiety", c.petFeedSatiety);
    readInt(map, "pet_mood_up_daily", c.petMoodUpDaily);
    readInt(map, "pet_mood_down_idle_days", c.petMoodDownIdleDays);
    readInt(map, "pet_mood_down_value", c.petMoodDownValue);
    readInt(map, "pet_rename_price", c.petRenamePrice);
    readInts(map, "pet_stage_thresholds", c.petStageThresholds);
    readObjects(map, "pet_skins", c.petSkins);
    readInt(map, "daily_coin_cap", c.dailyCoinCap);
    readInt(map, "daily_pool_count", c.dailyPoolCount);
    readObjects(map, "fixed_tasks", c.fixedTasks);
    readObjects(map, "pool_tasks", c.poolTasks);
    readObjects(map, "achievement_rewards", c.achievementRewards);
    return c;
}
