/*
 * Turns the JSON list of a statistics reply into StatsRow values, checking each row's shape as it
 * goes; the first bad row throws, so no partial list is returned.
 */
#include "core/stats/stats_series_wire.h"

#include "base/app_error.h"

namespace {

[[noreturn]] void statsSeriesUnreadable(qsizetype index, const QString& what) {
    throw FormatError(QStringLiteral("统计数据第 %1 行：").arg(index + 1) + what);
}

// The order of the checks matters: null means zero and must pass before the number test, and only
// a number can be out of range.
Money statsSeriesAmountOf(const Json& row, const char* key, qsizetype index) {
    const Json& value = json::member(row, key);
    if (value.is_null()) return Money();
    if (!value.is_number())
        statsSeriesUnreadable(index, QStringLiteral("\"%1\" 不是数字").arg(QLatin1String(key)));
    const std::optional<Money> money = Money::fromJson(value);
    if (!money) statsSeriesUnreadable(index, QStringLiteral("\"%1\" 超出范围").arg(QLatin1String(key)));
    return *money;
}

}  // namespace

QList<StatsRow> readStatsRows(const Json& data) {
    if (data.is_null()) return {};
    if (!data.is_array()) throw FormatError(QStringLiteral("统计数据的 data 不是列表"));
    QList<StatsRow> rows;
    rows.reserve(qsizetype(data.size()));
    // Counts from 0; the error text adds 1, so the first row is reported as row 1.
    qsizetype index = 0;
    for (const Json& row : data) {
        if (!row.is_object()) statsSeriesUnreadable(index, QStringLiteral("不是 JSON 对象"));
        StatsRow out;
        const Json& date = json::member(row, "date");
        if (!date.is_null()) {
            if (!date.is_string()) statsSeriesUnreadable(index, QStringLiteral("\"date\" 不是文本"));
            // The text is not checked as a date here; seriesFromStatsRows later skips rows it
            // cannot place.
            out.date = json::toQ(date.get<std::string>());
        }
        out.income = statsSeriesAmountOf(row, "income", index);
        out.expense = statsSeriesAmountOf(row, "expense", index);
        rows.append(std::move(out));
        ++index;
    }
    return rows;
}
