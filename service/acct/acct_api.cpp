#include "service/acct/acct_api.h"

#include "service/core/database.h"

#include "service/acct/engine/chart.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/mapping_store.h"
#include "service/acct/store/profile_store.h"

namespace acct_api {

namespace {

Json subjectJson(Database& db, qint64 ledgerId, const QString& code) {
    Json subject = Json::object();
    subject["code"] = json::str(code);
    subject["name"] = json::str(accounting::store::subjectName(db, ledgerId, code));
    return subject;
}

Json mappingJson(Database& db, qint64 ledgerId, const QString& debit, const QString& credit) {
    Json mapping = Json::object();
    mapping["subject_code"] = json::str(debit);
    mapping["counter_subject_code"] = json::str(credit);
    mapping["debit_subject"] = subjectJson(db, ledgerId, debit);
    mapping["credit_subject"] = subjectJson(db, ledgerId, credit);
    mapping["is_ai"] = false;
    return mapping;
}

accounting::BookType typeOf(const Books& books) {
    return accounting::bookTypeFromText(books.bookType).value_or(accounting::BookType::basic);
}

}  // namespace

std::optional<Books> booksOf(Database& db, qint64 ledgerId) {
    const std::optional<accounting::store::ProfileRow> profile = accounting::store::profileOf(db, ledgerId);
    if (!profile) return std::nullopt;
    return Books{accounting::bookTypeText(profile->bookType), profile->enabled};
}

bool archiveExportMissing(Database& db, qint64 ledgerId) {
    if (!booksOf(db, ledgerId)) return false;
    // Per year: the latest change of its vouchers and register rows, against its latest export.
    const QVariant missing = db.value(
        QStringLiteral(
            "SELECT 1 FROM (SELECT year, MAX(updated_at) AS changed FROM ("
            "SELECT year, MAX(created_at, updated_at) AS updated_at FROM acct_vouchers WHERE ledger_id = ? "
            "UNION ALL SELECT year, MAX(created_at, updated_at) FROM acct_register_rows WHERE ledger_id = ?) "
            "GROUP BY year) c "
            "WHERE NOT EXISTS (SELECT 1 FROM acct_archive_exports e WHERE e.ledger_id = ? AND e.year = "
            "c.year "
            "AND e.exported_at >= c.changed) LIMIT 1"),
        {ledgerId, ledgerId, ledgerId});
    return missing.isValid();
}

void ensureChart(Database& db, qint64 ledgerId, const Books& books) {
    accounting::store::ensureChart(db, ledgerId, typeOf(books));
}

std::optional<CategoryMapping> seedCategoryMapping(Database& db, qint64 ledgerId, const Books& books,
                                                   const QString& category, bool isExpense) {
    const accounting::BookType type = typeOf(books);
    if (type == accounting::BookType::basic) return std::nullopt;
    if (const auto existing = accounting::store::mappingOf(db, ledgerId, category, isExpense)) {
        return CategoryMapping{QStringLiteral("existing"), mappingJson(db, ledgerId, existing->subjectCode,
                                                                       existing->counterSubjectCode)};
    }
    const std::optional<accounting::SeedMapping> seed = accounting::seedMappingFor(type, category, isExpense);
    if (!seed) return std::nullopt;
    accounting::store::appendMapping(
        db, ledgerId, {category, isExpense, seed->debitCode, seed->creditCode, false, QStringLiteral("")});
    return CategoryMapping{QStringLiteral("seed"),
                           mappingJson(db, ledgerId, seed->debitCode, seed->creditCode)};
}

}  // namespace acct_api
