// The category-to-subject map and the category-to-register map.

#include "base/result_codes.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/mapping_store.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

#include <QStringList>
#include <vector>

namespace accounting::routes {

namespace {

const QStringList kTaxDeductibilityKinds{QStringLiteral("deductible"), QStringLiteral("non_deductible"),
                                         QStringLiteral("limited"), QStringLiteral("no_impact")};

// A flag sent as a JSON bool or as the integer 0 or 1; a missing or null one is `fallback`.
bool flagOf(const Json& row, const char* key, std::optional<bool> fallback) {
    const Json& value = json::member(row, key);
    if (value.is_null() && fallback) return *fallback;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer() && (value == 0 || value == 1)) return value.get<int>() == 1;
    validate::malformed();
}

QString stringOf(const Json& row, const char* key, bool required) {
    const Json& value = json::member(row, key);
    if (value.is_null() && !required) return QStringLiteral("");
    if (!value.is_string()) validate::malformed();
    return json::text(value);
}

// One row of a saved map: every member of the right type, a category, two subjects of the
// ledger's chart and a known tax-deductibility kind; otherwise the whole save is refused.
store::MappingRow readMappingRow(Database& db, qint64 ledgerId, const Json& row) {
    if (!row.is_object()) validate::malformed();
    store::MappingRow out;
    out.category = stringOf(row, "category", true);
    out.isExpense = flagOf(row, "is_expense", std::nullopt);
    out.subjectCode = stringOf(row, "subject_code", true).trimmed();
    out.counterSubjectCode = stringOf(row, "counter_subject_code", true).trimmed();
    out.autoPost = flagOf(row, "auto_post", false);
    out.taxDeductibility = stringOf(row, "tax_deductibility", false).trimmed();
    if (out.category.trimmed().isEmpty()) refuse(codes::kInvalidInput);
    if (!out.taxDeductibility.isEmpty() && !kTaxDeductibilityKinds.contains(out.taxDeductibility))
        refuse(codes::kInvalidInput);
    for (const QString& code : {out.subjectCode, out.counterSubjectCode}) {
        if (code.isEmpty() || !store::hasSubject(db, ledgerId, code)) refuse(codes::kInvalidInput);
    }
    return out;
}

Json listData(Json list) {
    Json data = Json::object();
    data["list"] = std::move(list);
    return data;
}

}  // namespace

// The category-to-subject map in its saved order; "is_expense" and "auto_post" are 1 or 0.
Reply getCategoryMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireEnabled(ctx.db, ledgerId);
    Json list = Json::array();
    for (const store::MappingRow& mapping : store::categoryMap(ctx.db, ledgerId)) {
        Json row = Json::object();
        row["category"] = json::str(mapping.category);
        row["is_expense"] = mapping.isExpense ? 1 : 0;
        row["subject_code"] = json::str(mapping.subjectCode);
        row["counter_subject_code"] = json::str(mapping.counterSubjectCode);
        row["auto_post"] = mapping.autoPost ? 1 : 0;
        row["tax_deductibility"] = json::str(mapping.taxDeductibility);
        list.push_back(std::move(row));
    }
    return Reply::ok(listData(std::move(list)));
}

// Replaces the whole map with "rows", in their order. Every row is checked before anything is
// stored: one malformed row refuses the save (2003) and the map stays as it was.
Reply saveCategoryMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const Json& rows = json::member(request.body(), "rows");
    if (!rows.is_array()) validate::malformed();
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    store::ensureChart(ctx.db, ledgerId, profile.bookType);
    std::vector<store::MappingRow> checked;
    checked.reserve(rows.size());
    for (const Json& row : rows) checked.push_back(readMappingRow(ctx.db, ledgerId, row));

    Database::Transaction transaction(ctx.db);
    store::replaceCategoryMap(ctx.db, ledgerId, checked);
    audit(ctx.db, request, ledgerId, QStringLiteral("CATEGORY_MAP_SAVE"), QStringLiteral("category_map"), QString(),
          AuditDetail().add(QStringLiteral("rows"), qint64(checked.size())));
    transaction.commit();
    Json data = Json::object();
    data["count"] = qint64(checked.size());
    return Reply::ok(std::move(data));
}

// The category-to-register map of third-tier books; "is_expense" 1 or 0, "book" "" for none.
Reply getCategoryBookMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireEnabled(ctx.db, ledgerId);
    Json list = Json::array();
    for (const store::CategoryBookRow& book : store::categoryBooks(ctx.db, ledgerId)) {
        Json row = Json::object();
        row["category"] = json::str(book.category);
        row["is_expense"] = book.isExpense ? 1 : 0;
        row["is_system"] = book.isSystem;
        row["book"] = json::str(book.book);
        list.push_back(std::move(row));
    }
    return Reply::ok(listData(std::move(list)));
}

}  // namespace accounting::routes
