/*
 * Answers whether a category still has records, either from a list in memory or from the service's
 * category statistics. The server check sends one request for the whole span up to `today`, sorts
 * the reply into thrown errors, a plain false or rows, and walks the rows until a name matches.
 */
#include "core/record/category_usage.h"

#include "base/app_error.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

#include <algorithm>

bool categoryUsedBy(const QList<RecordEntry>& entries, const QString& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&name](const RecordEntry& entry) { return entry.category == name; });
}

QCoro::Task<bool> categoryUsedOnServer(QString phone, QString name, QString type, QueryParams ledgerQuery,
                                       QDate today) {
    QueryParams query{{QStringLiteral("start"), recordDateText(QDate(1970, 1, 1))},
                      {QStringLiteral("end"), recordDateText(today)},
                      {QStringLiteral("type"), type}};
    query += ledgerQuery;
    const ServiceResult result = co_await callService(
        ServiceMethod::get, ApiConfig::recordCategoryStatsPath(phone), nullptr,
        {.reading = {.codeForm = CodeForm::integerOnly, .strictCode = true, .successFlagCounts = false},
         .query = query});
    // Thrown before the isOk test, so that a missing or unreadable reply is not taken for an
    // unused category.
    if (result.isUnreadable()) throw FormatError(result.error);
    if (result.timedOut()) throw TimeoutError(result.error);
    if (result.isFailed()) throw NetworkError(result.error);
    if (!result.isOk()) co_return false;
    if (result.data.is_null()) co_return false;
    if (!result.data.is_array()) throw FormatError(QStringLiteral("类别统计的 data 不是列表"));
    // The walk ends at the first match, so a malformed row throws only when no row before it
    // matched.
    for (const Json& row : result.data) {
        if (!row.is_object()) throw FormatError(QStringLiteral("类别统计的行不是 JSON 对象"));
        const Json& category = json::member(row, "category");
        if (!category.is_null() && !category.is_string())
            throw FormatError(QStringLiteral("\"category\" 不是文本"));
        if (json::text(category) == name) co_return true;
    }
    co_return false;
}
