/*
 * Reads and replaces the map from categories to subjects, and reads the one from categories to
 * registers. Before touching a map, each handler settles the ledger from the request and requires
 * enabled books. A save then seeds the chart, turns the JSON rows into MappingRow values through
 * readMappingRow and, once the last one has passed, rewrites the table in one transaction. The
 * array's order becomes the position column, which the reads sort by.
 */
#include "base/result_codes.h"
#include "service/acct/acct_chart.h"
#include "service/acct/acct_routes.h"
#include "service/acct/acct_scope.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

#include <QStringList>
#include <vector>

namespace {

// The empty string is accepted as well, but readMappingRow tests for it separately.
const QStringList kTaxDeductibilityKinds{QStringLiteral("deductible"), QStringLiteral("non_deductible"),
                                         QStringLiteral("limited"), QStringLiteral("no_impact")};

// The flags hold 0 or 1, ready to bind to SQL. readMappingRow sets every field, so the defaults
// here never reach the table.
struct MappingRow {
    QString category;
    int isExpense = 1;
    QString subjectCode;
    QString counterSubjectCode;
    int autoPost = 0;
    QString taxDeductibility;
};

// A flag sent as a JSON bool or as the integer 0 or 1; a missing or null one is `fallback`.
int flagOf(const Json& row, const char* key, std::optional<int> fallback) {
    const Json& value = json::member(row, key);
    // Without a fallback, a null matches none of the tests below and ends in malformed(), which is
    // how a flag becomes required.
    if (value.is_null() && fallback) return *fallback;
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // 1.0 is a JSON float and fails the integer test; 2 passes that test but is neither 0 nor 1.
    // Both are refused.
    if (value.is_number_integer() && (value == 0 || value == 1)) return value.get<int>();
    validate::malformed();
}

// An optional member that is missing or null becomes an empty string. A required one then fails
// the string test and is refused.
QString stringOf(const Json& row, const char* key, bool required) {
    const Json& value = json::member(row, key);
    if (value.is_null() && !required) return QStringLiteral("");
    if (!value.is_string()) validate::malformed();
    return json::text(value);
}

// One row of a saved map: every member of the right type, a category, two subjects of the
// ledger's chart and a known tax-deductibility kind; otherwise the whole save is refused.
MappingRow readMappingRow(Database& db, qint64 ledgerId, const Json& row) {
    if (!row.is_object()) validate::malformed();
    MappingRow out;
    out.category = stringOf(row, "category", true);
    out.isExpense = flagOf(row, "is_expense", std::nullopt);
    out.subjectCode = stringOf(row, "subject_code", true).trimmed();
    out.counterSubjectCode = stringOf(row, "counter_subject_code", true).trimmed();
    out.autoPost = flagOf(row, "auto_post", 0);
    out.taxDeductibility = stringOf(row, "tax_deductibility", false).trimmed();
    // Bound to SQL, a null QString is NULL rather than "".
    if (out.taxDeductibility.isNull()) out.taxDeductibility = QStringLiteral("");
    // The category is trimmed just for this test and stored as sent, spaces included, whereas the
    // subject codes and the kind were trimmed above.
    if (out.category.trimmed().isEmpty()) refuse(codes::kInvalidInput);
    if (!out.taxDeductibility.isEmpty() && !kTaxDeductibilityKinds.contains(out.taxDeductibility))
        refuse(codes::kInvalidInput);
    for (const QString& code : {out.subjectCode, out.counterSubjectCode}) {
        if (code.isEmpty() || !accounting::hasSubject(db, ledgerId, code)) refuse(codes::kInvalidInput);
    }
    return out;
}

Json listData(Json list) {
    Json data = Json::object();
    data["list"] = std::move(list);
    return data;
}

}  // namespace

void registerAcctMappingRoutes(Routes& routes, ServiceContext& ctx) {
    // The category-to-subject map in its saved order; "is_expense" and "auto_post" are 1 or 0.
    routes.get(QStringLiteral("/mosstally/api/acct/category-map"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        accounting::requireEnabled(ctx.db, ledgerId);
        QSqlQuery q =
            ctx.db.run(QStringLiteral("SELECT category, is_expense, subject_code, counter_subject_code, "
                                      "auto_post, tax_deductibility FROM acct_category_maps "
                                      "WHERE ledger_id = ? ORDER BY position"),
                       {ledgerId});
        Json list = Json::array();
        // The indexes passed to value() follow the column order of the SELECT, so the two have to
        // change together.
        while (q.next()) {
            Json row = Json::object();
            row["category"] = json::str(q.value(0).toString());
            row["is_expense"] = q.value(1).toInt() != 0 ? 1 : 0;
            row["subject_code"] = json::str(q.value(2).toString());
            row["counter_subject_code"] = json::str(q.value(3).toString());
            row["auto_post"] = q.value(4).toInt() != 0 ? 1 : 0;
            row["tax_deductibility"] = json::str(q.value(5).toString());
            list.push_back(std::move(row));
        }
        return Reply::ok(listData(std::move(list)));
    });

    // Replaces the whole map with "rows", in their order. Every row is checked before anything is
    // stored: one malformed row refuses the save (2003) and the map stays as it was.
    routes.post(
        QStringLiteral("/mosstally/api/acct/category-map/save"), Access::owner, [&ctx](Request& request) {
            const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
            const Json& rows = json::member(request.body(), "rows");
            if (!rows.is_array()) validate::malformed();
            const accounting::Profile profile = accounting::requireEnabled(ctx.db, ledgerId);
            // Has to run before the checks, which look codes up in the stored chart and would
            // refuse good codes on a first save. It also has to stay outside the transaction
            // below, because it opens its own.
            accounting::ensureChart(ctx.db, ledgerId, profile.bookType);
            std::vector<MappingRow> checked;
            checked.reserve(rows.size());
            for (const Json& row : rows) checked.push_back(readMappingRow(ctx.db, ledgerId, row));

            Database::Transaction transaction(ctx.db);
            // The delete and the inserts share the transaction, so a failure partway leaves the
            // old map in place. An empty "rows" array passes the checks and clears the map.
            ctx.db.run(QStringLiteral("DELETE FROM acct_category_maps WHERE ledger_id = ?"), {ledgerId});
            int position = 0;
            for (const MappingRow& row : checked) {
                ctx.db.run(QStringLiteral(
                               "INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, "
                               "subject_code, counter_subject_code, auto_post, tax_deductibility) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                           {ledgerId, position++, row.category, row.isExpense, row.subjectCode,
                            row.counterSubjectCode, row.autoPost, row.taxDeductibility});
            }
            transaction.commit();
            Json data = Json::object();
            // position went up once per row, so it now equals the number stored: three rows took
            // 0, 1 and 2, and the count is 3.
            data["count"] = position;
            return Reply::ok(std::move(data));
        });

    // The category-to-register map of third-tier books; "is_expense" 1 or 0, "book" "" for none.
    routes.get(QStringLiteral("/mosstally/api/acct/category-book-map"), Access::owner,
               [&ctx](Request& request) {
                   const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
                   accounting::requireEnabled(ctx.db, ledgerId);
                   QSqlQuery q = ctx.db.run(
                       QStringLiteral("SELECT category, is_expense, is_system, book FROM acct_category_books "
                                      "WHERE ledger_id = ? ORDER BY position"),
                       {ledgerId});
                   Json list = Json::array();
                   while (q.next()) {
                       Json row = Json::object();
                       row["category"] = json::str(q.value(0).toString());
                       row["is_expense"] = q.value(1).toInt() != 0 ? 1 : 0;
                       // Sent as a JSON bool, unlike is_expense just above, which is 1 or 0. A
                       // client has to read the two differently.
                       row["is_system"] = q.value(2).toInt() != 0;
                       row["book"] = json::str(q.value(3).toString());
                       list.push_back(std::move(row));
                   }
                   return Reply::ok(listData(std::move(list)));
               });
}
