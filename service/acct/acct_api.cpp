/*
 * Gives plain answers about a ledger's compliant books by joining the stores, which hold the rows,
 * with the engine, which holds the rules. A new category takes one of two paths, split by book
 * type: seedCategoryMapping gives it a debit and a credit subject, seedCategoryBook a register in
 * third-tier books, and each returns nothing for the other's type. Both write through the caller's
 * Database without opening a transaction here, so their rows stand or fall with the caller's work.
 */
#include "service/acct/acct_api.h"

#include "service/server/database.h"
#include "service/server/hooks.h"

#include "base/ledger_categories.h"
#include "service/acct/engine/category_judge.h"

#include "service/acct/engine/chart.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/mapping_store.h"
#include "service/acct/store/profile_store.h"
#include "service/acct/routes/acct_report_books.h"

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

// Books carries its type as text, so it is parsed back here. Text that names no known type counts
// as basic, which makes seedCategoryMapping give nothing and lets seedCategoryBook go on to the
// registers.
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
    // A row comes back as soon as one year lacks an export at or after its latest change. With a
    // change at 200, an export at 200 covers the year because equal times count, while one at 150
    // leaves it missing. Without vouchers or register rows there is no year to test, so the result
    // is false.
    return missing.isValid();
}

void ensureChart(Database& db, qint64 ledgerId, const Books& books) {
    accounting::store::ensureChart(db, ledgerId, typeOf(books));
}

std::optional<CategoryMapping> seedCategoryMapping(Database& db, qint64 ledgerId, const Books& books,
                                                   const QString& category, bool isExpense) {
    const accounting::BookType type = typeOf(books);
    if (type == accounting::BookType::basic) return std::nullopt;
    // The ledger's own row wins over the seed table and is not rewritten, so subjects saved
    // earlier survive a repeated call.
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

void ensureCategoryBooks(Database& db, const ServiceHooks& hooks, qint64 ledgerId) {
    namespace store = accounting::store;
    // The mark is set before the rows are built and doubles as the test: a ledger already marked
    // returns here. It has to share a transaction with replaceCategoryBooks, or a failure in
    // between would leave the ledger marked without its rows.
    if (!store::markCategoryBooksSeeded(db, ledgerId)) return;
    std::vector<store::CategoryBookRow> rows = store::categoryBooks(db, ledgerId);
    // Captures rows by reference, so it also sees what the loops below have just appended. The
    // same name may stand once as an expense and once as an income.
    const auto has = [&rows](const QString& name, bool isExpense) {
        for (const store::CategoryBookRow& row : rows)
            if (row.category == name && row.isExpense == isExpense) return true;
        return false;
    };
    for (bool isExpense : {true, false}) {
        for (const LedgerCategory& preset : presetCategories(true, isExpense)) {
            const QString name = preset.name.toString();
            if (!has(name, isExpense))
                rows.push_back({name, isExpense, true, accounting::defaultCategoryBook(name)});
        }
    }
    // Presets were added first, so a ledger category that shares a preset's name and direction is
    // skipped and the system row stays.
    for (const auto& [name, isExpense] : hooks.ledgerCategories(db, ledgerId)) {
        if (!has(name, isExpense))
            rows.push_back({name, isExpense, false, accounting::defaultCategoryBook(name)});
    }
    store::replaceCategoryBooks(db, ledgerId, rows);
}

std::optional<CategoryMapping> seedCategoryBook(Database& db, const ServiceHooks& hooks, qint64 ledgerId,
                                                const Books& books, const QString& category, bool isExpense) {
    if (typeOf(books) != accounting::BookType::basic) return std::nullopt;
    ensureCategoryBooks(db, hooks, ledgerId);
    if (accounting::store::hasCategoryBook(db, ledgerId, category, isExpense)) {
        // Seeding just took it from the ledger's categories: still say which register it got.
        for (const accounting::store::CategoryBookRow& row : accounting::store::categoryBooks(db, ledgerId)) {
            // A matching system row is passed over, and the call then ends with nullopt. A row of
            // the ledger's own is answered with its stored register, whether it was made a moment
            // ago or earlier.
            if (row.category != category || row.isExpense != isExpense || row.isSystem) continue;
            Json mapping = Json{{"book", json::str(row.book)},
                                {"reason", json::str(QStringLiteral("按类别名称的预置规则登记"))}};
            return CategoryMapping{QStringLiteral("book_map_seed"), std::move(mapping)};
        }
        return std::nullopt;
    }
    const QString book = accounting::defaultCategoryBook(category);
    accounting::store::appendCategoryBook(db, ledgerId, {category, isExpense, false, book});
    return CategoryMapping{
        QStringLiteral("book_map_seed"),
        Json{{"book", json::str(book)}, {"reason", json::str(QStringLiteral("按类别名称的预置规则登记"))}}};
}

Money bookProfit(Database& db, qint64 ledgerId, int year, int toMonth) {
    const std::optional<accounting::store::ProfileRow> profile = accounting::store::profileOf(db, ledgerId);
    if (!profile) return Money();
    const std::optional<accounting::ReportRows> rows = accounting::routes::computeReport(
        db, ledgerId, *profile, accounting::kTaxableIncomeReport, year, toMonth);
    // The pointer is null when the report has no such row; that, like a report that could not be
    // computed, gives zero.
    const accounting::ReportRow* profit = rows ? rows->row(QStringLiteral("ANNUAL_PROFIT")) : nullptr;
    return profit ? profit->amount : Money();
}

}  // namespace acct_api
