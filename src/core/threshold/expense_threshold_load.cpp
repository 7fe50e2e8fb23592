/*
 * Turns service replies and the local file into the typed values of the threshold screen, and
 * sends an edit back. A load asks the service first, falls back to ThresholdSync::readLocal, then
 * fetches the custom categories, and completeExpenseThresholds merges the results with the
 * defaults into one map. A save goes the other way: local file, then upload. The parsers reject a
 * malformed reply as a whole, and the coroutines turn that rejection into an empty optional or a
 * log line. No state is kept between calls.
 */
#include "core/threshold/expense_threshold_load.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/threshold/expense_thresholds_wire.h"
#include "core/threshold/threshold_sync.h"

using namespace Qt::StringLiterals;

namespace {

const QString kExpenseThresholdLoadOptionalFailure = u"阈值设置可选操作失败（已忽略）："_s;

// A reply the threshold screen reads: HTTP 200 with code 0, 200 or 1000.
bool expenseThresholdReplySucceeded(const ServiceResult& reply) {
    // A reply without a code counts as a failure here, even at HTTP 200.
    if (!reply.answered() || reply.httpStatus != 200 || !reply.hasCode) return false;
    return reply.code == 0 || reply.code == 200 || reply.code == codes::kOk;
}

void logExpenseThresholdFailure(const QString& error) {
    Logger::logWarn(kExpenseThresholdLoadOptionalFailure + error);
}

// The service's thresholds: a non-empty object of numbers; none for anything else.
QCoro::Task<std::optional<ExpenseThresholds>> fetchServiceThresholds(QString phone) {
    if (phone.isEmpty()) co_return std::nullopt;
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::thresholdListPath(phone));
    // An empty object counts as no answer, so loadExpenseThresholds goes on to the local file
    // instead of filling the map with defaults alone.
    if (!expenseThresholdReplySucceeded(reply) || !reply.data.is_object() || reply.data.empty())
        co_return std::nullopt;
    co_return expenseThresholdsFromJson(reply.data);
}

QCoro::Task<std::optional<QStringList>> loadCustomExpenseCategories(QString phone, QString ledger) {
    // An empty list says that there are no custom categories, while nullopt says that they are
    // unknown; completeExpenseThresholds drops unlisted categories only in the first case.
    if (phone.isEmpty()) co_return QStringList();
    QList<QPair<QString, QString>> query{{u"type"_s, u"expense"_s}};
    if (!ledger.isEmpty() && ledger != u"全部") query.append({u"ledger"_s, ledger});
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::categoryListPath(phone),
                                                     nullptr, {.query = query});
    if (!expenseThresholdReplySucceeded(reply)) co_return std::nullopt;
    co_return customExpenseCategoriesFromData(reply.data);
}

}  // namespace

Json expenseThresholdsToJson(const ExpenseThresholds& thresholds) {
    Json object = Json::object();
    for (const auto& [category, value] : thresholds.entries())
        object[json::toStd(category)] = value.toDouble();
    return object;
}

std::optional<ExpenseThresholds> expenseThresholdsFromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    ExpenseThresholds thresholds;
    for (const auto& [key, member] : value.items()) {
        // One bad value rejects the whole map. A partial one would have its gaps filled with
        // defaults, and the next save would write those over the user's values.
        if (!member.is_number()) return std::nullopt;
        const std::optional<Money> amount = Money::fromJson(member);
        if (!amount) return std::nullopt;
        thresholds.set(json::toQ(key), *amount);
    }
    return thresholds;
}

std::optional<QStringList> customExpenseCategoriesFromData(const Json& data) {
    if (!data.is_null() && !data.is_array()) return std::nullopt;
    QStringList names;
    for (const Json& row : data.is_array() ? data : Json::array()) {
        const Json& isSystem = json::member(row, "is_system");
        // The comparison is by JSON type as well as value, so the text "0" counts as a system row
        // and is skipped.
        if (!isSystem.is_null() && isSystem != Json(0) && isSystem != Json(false)) continue;
        const QString name = json::text(row, "name");
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    return names;
}

MonthlySpent monthlySpentFromData(const Json& data) {
    if (!data.is_null() && !data.is_array()) throw FormatError(u"支出统计不是列表"_s);
    MonthlySpent spent;
    for (const Json& row : data.is_array() ? data : Json::array()) {
        const QString category = json::text(row, "category");
        if (category.isEmpty()) continue;
        const Json& total = json::member(row, "total");
        // A null total starts as zero and anything else as nothing, which only a number in range
        // fills; the text "12.50" therefore ends in the throw below.
        std::optional<Money> amount = total.is_null() ? Money() : std::optional<Money>();
        if (total.is_number()) amount = Money::fromJson(total);
        if (!amount) throw FormatError(u"支出统计的金额不是有效数字：%1"_s.arg(category));
        // insert replaces, so a category listed twice keeps its later total; the rows are not
        // added up.
        spent.insert(category, *amount);
    }
    return spent;
}

QCoro::Task<LoadedExpenseThresholds> loadExpenseThresholds(QString phone, QString ledger) {
    std::optional<ExpenseThresholds> read = co_await fetchServiceThresholds(phone);
    if (!read) {
        // A local file that cannot be read is logged and leaves `read` empty, so the map below is
        // built from the defaults.
        try {
            read = co_await ThresholdSync::readLocal(phone);
        } catch (const std::exception& e) {
            logExpenseThresholdFailure(errorText(e));
        }
    }
    LoadedExpenseThresholds loaded;
    loaded.custom = co_await loadCustomExpenseCategories(phone, ledger);
    loaded.thresholds = completeExpenseThresholds(read.value_or(ExpenseThresholds()), loaded.custom);
    co_return loaded;
}

QCoro::Task<std::optional<MonthlySpent>> loadExpenseMonthlySpent(QString phone, QDate today) {
    if (phone.isEmpty()) co_return std::nullopt;
    const auto [start, end] = expenseMonthBounds(today);
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::recordCategoryStatsPath(phone), nullptr,
                             {.query = QList<QPair<QString, QString>>{
                                  {u"start"_s, start}, {u"end"_s, end}, {u"type"_s, u"expense"_s}}});
    // A refusal passes this test and ends at the next one without a log line.
    if (reply.isFailed() || reply.isUnreadable()) {
        logExpenseThresholdFailure(reply.error);
        co_return std::nullopt;
    }
    if (!expenseThresholdReplySucceeded(reply)) co_return std::nullopt;
    try {
        co_return monthlySpentFromData(reply.data);
    } catch (const std::exception& e) {
        logExpenseThresholdFailure(errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<> saveExpenseThresholds(QString phone, ExpenseThresholds thresholds) {
    if (phone.isEmpty()) co_return;
    // A failed local write does not keep the edit from the service: the exception ends here and
    // the upload still runs. writeLocal gets a copy because upload takes the original.
    try {
        co_await ThresholdSync::writeLocal(phone, thresholds);
    } catch (const std::exception& e) {
        logExpenseThresholdFailure(errorText(e));
    }
    co_await ThresholdSync::upload(phone, std::move(thresholds));
}
