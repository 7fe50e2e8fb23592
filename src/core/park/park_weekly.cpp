/*
 * Reads a weekly reply into a WeeklyReport and words it for the dialog, the card and the shared
 * text. readWeeklyReport settles the defaults once, so the methods of the report work on typed
 * values and need no JSON. The two levels alone stay optional, because levelRose must tell a
 * missing level from 0.
 */
#include "core/park/park_weekly.h"

#include "core/park/park_weekly_wire.h"

#include "base/money.h"
#include "core/park/game_park_config.h"

QString parkThisMondayDate(const QDateTime& now) {
    // The shift comes before the date is taken: Sunday 20:00 UTC is already Monday 04:00 at UTC+8.
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so Monday moves by 0 days and Sunday back
    // by 6.
    const QDate day = now.toUTC().addSecs(8 * 3600).date();
    return day.addDays(1 - day.dayOfWeek()).toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

double parkWeeklyNumberOr(const Json& object, const char* key) {
    return json::number(json::member(object, key)).value_or(0);
}

qint64 parkWeeklyIntegerOr(const Json& object, const char* key) {
    return parkTruncatedInt(json::member(object, key)).value_or(0);
}

}  // namespace

WeeklyReport readWeeklyReport(const Json& data) {
    WeeklyReport report;
    report.weekStart = json::text(data, "week_start");
    report.weekEnd = json::text(data, "week_end");
    report.records = parkWeeklyIntegerOr(data, "records");
    report.expense = parkWeeklyNumberOr(data, "expense");
    report.income = parkWeeklyNumberOr(data, "income");
    report.balance = parkWeeklyNumberOr(data, "balance");
    report.coinsGained = parkWeeklyIntegerOr(data, "coins_gained");
    report.streakDays = parkWeeklyIntegerOr(data, "streak_days");
    report.levelFrom = parkTruncatedInt(json::member(data, "level_from"));
    report.levelTo = parkTruncatedInt(json::member(data, "level_to"));
    const Json& top = json::member(data, "top_categories");
    if (top.is_array()) {
        for (const Json& item : top) {
            if (!item.is_object()) continue;
            report.topCategories.append({json::text(item, "category"), parkWeeklyNumberOr(item, "total")});
        }
    }
    return report;
}

bool WeeklyReport::levelRose() const {
    return levelFrom && levelTo && *levelFrom < *levelTo;
}

QString WeeklyReport::levelText() const {
    // A missing level is worded as Lv.0, so levelRose is the test for whether there is a rise to
    // show.
    return QStringLiteral("Lv.%1 → Lv.%2").arg(levelFrom.value_or(0)).arg(levelTo.value_or(0));
}

QString WeeklyReport::shareText() const {
    return QStringLiteral(
               "我的青禾簿周报（%1 ~ %2）\n记账 %3 笔 · 支出 %4 · 收入 %5 · 结余 %6\n"
               "本周记账乐园金币 +%7\n来和我一起记账吧！")
        .arg(weekStart, weekEnd)
        .arg(records)
        .arg(weeklyAmount(expense), weeklyAmount(income), weeklyAmount(balance))
        .arg(coinsGained);
}

QString weeklyAmount(double value) {
    return QStringLiteral("¥") + formatFixed(value, 2);
}

QString weeklyCardAmount(double value) {
    return QStringLiteral("¥") + formatFixed(value, 0);
}

QList<double> weeklyBarFills(const QList<WeeklyCategory>& categories) {
    double sum = 0;
    for (const WeeklyCategory& c : categories) sum += c.total;
    QList<double> fills;
    for (const WeeklyCategory& c : categories)
        fills.append(sum > 0 ? std::clamp(c.total / sum, 0.0, 1.0) : 0.0);
    return fills;
}
