/*
 * Adds a default subject mapping for a category when the ledger has none.
 * ensureDefaultCategoryMapping reads the ledger's whole map, looks for the name and direction,
 * appends one row and sends the full list back. It gives true only when a row was added and saved;
 * false covers both nothing to do and a failed call.
 */
#include "core/home/custom_category_mapping.h"

#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_record_draft.h"

namespace {

// The row the client writes when the service reported no mapping.
Json defaultCategoryMappingRow(const QString& name, bool isExpense) {
    Json row = Json::object();
    row["category"] = json::str(name);
    row["is_expense"] = isExpense ? 1 : 0;
    row["subject_code"] = isExpense ? "504" : "102";
    row["counter_subject_code"] = isExpense ? "101" : "501";
    row["auto_post"] = 0;
    return row;
}

bool hasCategoryMappingRow(const Json& rows, const QString& name, bool isExpense) {
    for (const Json& row : rows) {
        const Json& flag = json::member(row, "is_expense");
        // The flag must be a JSON number: 1 and 1.0 match an expense, while true or "1" do not.
        // The same name may have one row per direction.
        if (json::text(json::member(row, "category")) == name && flag.is_number() &&
            flag.get<double>() == (isExpense ? 1 : 0))
            return true;
    }
    return false;
}

}  // namespace

QCoro::Task<bool> ensureDefaultCategoryMapping(QString phone, qint64 ledgerId, QString name, bool isExpense) {
    // Third-tier books keep registers, not subject mappings.
    if (co_await AcctRecordDraftService::bookTypeOf(phone, ledgerId) == u"BASIC") co_return false;
    const AcctResult map = co_await AcctService::categoryMap(phone, ledgerId);
    // Stopping here matters, since a save after a failed read would send the new row alone.
    if (!map.success()) co_return false;
    Json rows = Json::array();
    for (const Json& row : map.list()) {
        // A map with rows of another shape is not written back.
        if (!row.is_object()) co_return false;
        rows.push_back(row);
    }
    if (hasCategoryMappingRow(rows, name, isExpense)) co_return false;
    rows.push_back(defaultCategoryMappingRow(name, isExpense));
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["rows"] = std::move(rows);
    const AcctResult saved = co_await AcctService::saveCategoryMap(std::move(body));
    co_return saved.success();
}
