/*
 * Keeps two ordered lists per ledger, one from category to subjects and one from category to
 * register, with the order in a position column that starts at 0. Replacing a list deletes its
 * rows and inserts the new ones from position 0; appending takes the highest position plus one. A
 * category is looked up together with its direction, so the same name can stand once for expense
 * and once for income. upsertMapping joins the parts of the first list: it looks with mappingOf,
 * then appends or updates in place.
 */
#include "service/acct/store/mapping_store.h"

#include "service/server/database.h"

namespace accounting::store {

namespace {

// Read by categoryMap and mappingOf; mappingRowOf takes the values by name, so a new field has to
// be added in both places and in the INSERT and UPDATE below.
const QString kMappingStoreColumns = QStringLiteral(
    "category, is_expense, subject_code, counter_subject_code, auto_post, "
    "tax_deductibility, is_ai, ai_source, ai_reason, ai_confidence, ai_basis");

MappingRow mappingRowOf(const QSqlQuery& q) {
    // The braces fill the first six members in the order MappingRow declares them. Swapping two of
    // the same type there, such as the two subject codes, would still compile and mix up their
    // values.
    MappingRow row{q.value(QStringLiteral("category")).toString(),
                   q.value(QStringLiteral("is_expense")).toInt() != 0,
                   q.value(QStringLiteral("subject_code")).toString(),
                   q.value(QStringLiteral("counter_subject_code")).toString(),
                   q.value(QStringLiteral("auto_post")).toInt() != 0,
                   q.value(QStringLiteral("tax_deductibility")).toString()};
    row.isAi = q.value(QStringLiteral("is_ai")).toInt() != 0;
    row.aiSource = q.value(QStringLiteral("ai_source")).toString();
    row.aiReason = q.value(QStringLiteral("ai_reason")).toString();
    const QVariant confidence = q.value(QStringLiteral("ai_confidence"));
    // NULL leaves the confidence unset; converted, it would read as a confidence of 0.
    if (!confidence.isNull()) row.aiConfidence = confidence.toDouble();
    row.aiBasis = q.value(QStringLiteral("ai_basis")).toString();
    return row;
}

// The one INSERT for the map. The caller chooses the position, and an empty basis is stored as
// "[]" because an empty text is no JSON array.
void insertMapping(Database& db, qint64 ledgerId, qint64 position, const MappingRow& row) {
    db.run(QStringLiteral("INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, "
                          "subject_code, counter_subject_code, auto_post, tax_deductibility, is_ai, ai_source, "
                          "ai_reason, ai_confidence, ai_basis) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {ledgerId, position, row.category, row.isExpense ? 1 : 0, row.subjectCode, row.counterSubjectCode,
            row.autoPost ? 1 : 0, notNull(row.taxDeductibility), row.isAi ? 1 : 0, notNull(row.aiSource),
            notNull(row.aiReason), row.aiConfidence ? QVariant(*row.aiConfidence) : QVariant(),
            row.aiBasis.isEmpty() ? QStringLiteral("[]") : row.aiBasis});
}

}  // namespace

std::vector<MappingRow> categoryMap(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kMappingStoreColumns +
                             QStringLiteral(" FROM acct_category_maps WHERE ledger_id = ? ORDER BY position"),
                         {ledgerId});
    std::vector<MappingRow> out;
    while (q.next()) out.push_back(mappingRowOf(q));
    return out;
}

void replaceCategoryMap(Database& db, qint64 ledgerId, const std::vector<MappingRow>& rows) {
    // The old rows go first, as the new ones are numbered from 0 again and would otherwise mix
    // with them. An empty `rows` leaves the ledger without a map.
    db.run(QStringLiteral("DELETE FROM acct_category_maps WHERE ledger_id = ?"), {ledgerId});
    qint64 position = 0;
    for (const MappingRow& row : rows) insertMapping(db, ledgerId, position++, row);
}

// Several rows may share a category and direction; the one with the lowest position wins.
std::optional<MappingRow> mappingOf(Database& db, qint64 ledgerId, const QString& category, bool isExpense) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ") + kMappingStoreColumns +
                   QStringLiteral(" FROM acct_category_maps WHERE ledger_id = ? AND category = ? AND "
                                  "is_expense = ? ORDER BY position LIMIT 1"),
               {ledgerId, category, isExpense ? 1 : 0});
    if (!q.next()) return std::nullopt;
    return mappingRowOf(q);
}

void appendMapping(Database& db, qint64 ledgerId, const MappingRow& row) {
    // MAX over no rows is NULL, so the first row gets -1 + 1 = 0; with positions 0, 1 and 4 the
    // next is 5, and gaps are not filled.
    const qint64 position =
        db.value(QStringLiteral(
                     "SELECT COALESCE(MAX(position), -1) + 1 FROM acct_category_maps WHERE ledger_id = ?"),
                 {ledgerId})
            .toLongLong();
    insertMapping(db, ledgerId, position, row);
}

void upsertMapping(Database& db, qint64 ledgerId, const MappingRow& row) {
    if (!mappingOf(db, ledgerId, row.category, row.isExpense)) {
        appendMapping(db, ledgerId, row);
        return;
    }
    // Neither position nor auto_post is set here, so an existing row keeps its place and its
    // posting choice; row.autoPost counts only when the row is appended. Without a LIMIT the
    // update reaches every duplicate, and so the one mappingOf returns too.
    db.run(QStringLiteral("UPDATE acct_category_maps SET subject_code = ?, counter_subject_code = ?, "
                          "tax_deductibility = ?, is_ai = ?, ai_source = ?, ai_reason = ?, ai_confidence = ?, "
                          "ai_basis = ? WHERE ledger_id = ? AND category = ? AND is_expense = ?"),
           {row.subjectCode, row.counterSubjectCode, notNull(row.taxDeductibility), row.isAi ? 1 : 0,
            notNull(row.aiSource), notNull(row.aiReason),
            row.aiConfidence ? QVariant(*row.aiConfidence) : QVariant(),
            row.aiBasis.isEmpty() ? QStringLiteral("[]") : row.aiBasis, ledgerId, row.category,
            row.isExpense ? 1 : 0});
}

std::vector<CategoryBookRow> categoryBooks(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT category, is_expense, is_system, book FROM acct_category_books "
                                        "WHERE ledger_id = ? ORDER BY position"),
                         {ledgerId});
    std::vector<CategoryBookRow> out;
    while (q.next()) {
        // The values follow the order in which CategoryBookRow declares its members.
        out.push_back({q.value(QStringLiteral("category")).toString(),
                       q.value(QStringLiteral("is_expense")).toInt() != 0,
                       q.value(QStringLiteral("is_system")).toInt() != 0, q.value(QStringLiteral("book")).toString()});
    }
    return out;
}

void appendCategoryBook(Database& db, qint64 ledgerId, const CategoryBookRow& row) {
    // The position is worked out inside the INSERT itself, which is why the ledger id is bound
    // twice: once for the column and once for the subquery.
    db.run(QStringLiteral("INSERT INTO acct_category_books (ledger_id, position, category, is_expense, is_system, book) "
                          "VALUES (?, (SELECT COALESCE(MAX(position), -1) + 1 FROM acct_category_books WHERE "
                          "ledger_id = ?), ?, ?, ?, ?)"),
           {ledgerId, ledgerId, row.category, row.isExpense ? 1 : 0, row.isSystem ? 1 : 0, notNull(row.book)});
}

void replaceCategoryBooks(Database& db, qint64 ledgerId, const std::vector<CategoryBookRow>& rows) {
    db.run(QStringLiteral("DELETE FROM acct_category_books WHERE ledger_id = ?"), {ledgerId});
    // After the DELETE the subquery finds no rows, so the first append gets position 0 and the
    // others follow in the order of `rows`.
    for (const CategoryBookRow& row : rows) appendCategoryBook(db, ledgerId, row);
}

// Asks only for the row: a category saved with "" as its book counts as present.
bool hasCategoryBook(Database& db, qint64 ledgerId, const QString& category, bool isExpense) {
    return db.value(QStringLiteral("SELECT 1 FROM acct_category_books WHERE ledger_id = ? AND category = ? AND "
                                   "is_expense = ? LIMIT 1"),
                    {ledgerId, category, isExpense ? 1 : 0})
        .isValid();
}

// Test and mark are one statement: the first call inserts a row and gets 1 affected row, a later
// one runs into the conflict, gets 0 and returns false. Of two callers at the same time only one
// is told to seed. Inside a transaction the mark is undone with a rollback.
bool markCategoryBooksSeeded(Database& db, qint64 ledgerId) {
    return db.run(QStringLiteral("INSERT INTO acct_category_book_seeds (ledger_id) VALUES (?) ON CONFLICT DO NOTHING"),
                  {ledgerId})
               .numRowsAffected() == 1;
}

}  // namespace accounting::store
