/*
 * Finds the two subjects for a category newly added to a ledger with double-entry or simple books.
 * The ledger's own map is asked first; failing that, a fixed table supplies the codes, and the
 * chosen pair is appended to the map and returned as JSON with the subjects' names. Those names
 * are read from acct_subjects, which is why the chart has to be seeded beforehand.
 */
#include "service/acct/acct_category_seed.h"

#include "service/core/database.h"

namespace accounting {

namespace {

// One category in one direction, with a pair of codes for each book type. 进货 as an expense gives
// 121 against 101 in FULL books and 03 against 01 in SIMPLE ones.
struct SeedRow {
    const char16_t* category;
    bool isExpense;
    // Debit and credit subjects of double-entry (FULL) and simple books.
    const char* fullDebit;
    const char* fullCredit;
    const char* simpleDebit;
    const char* simpleCredit;
};

constexpr SeedRow kSeedRows[] = {
    {u"进货", true, "121", "101", "03", "01"},      {u"水电费", true, "504", "101", "32", "01"},
    {u"网费", true, "504", "101", "32", "01"},      {u"快递费", true, "504", "101", "32", "01"},
    {u"广告费", true, "504", "101", "32", "01"},    {u"维修费", true, "504", "101", "32", "01"},
    {u"办公用品", true, "504", "101", "32", "01"},  {u"交通费", true, "504", "101", "32", "01"},
    {u"税费", true, "213", "101", "11", "01"},      {u"销售收入", false, "101", "501", "01", "31"},
    {u"服务收入", false, "101", "501", "01", "31"},
};

Json subjectJson(Database& db, qint64 ledgerId, const QString& code) {
    Json subject = Json::object();
    subject["code"] = json::str(code);
    subject["name"] =
        json::str(db.value(QStringLiteral("SELECT name FROM acct_subjects WHERE ledger_id = ? AND code = ?"),
                           {ledgerId, code})
                      .toString());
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

}  // namespace

std::optional<CategoryMapping> seedCategoryMapping(Database& db, qint64 ledgerId, const Profile& profile,
                                                   const QString& category, bool isExpense) {
    const bool full = profile.bookType == u"FULL";
    if (!full && profile.bookType != u"SIMPLE") return std::nullopt;

    // Should the map hold the name twice for one direction, the lowest position wins.
    QSqlQuery existing =
        db.run(QStringLiteral("SELECT subject_code, counter_subject_code FROM acct_category_maps "
                              "WHERE ledger_id = ? AND category = ? AND is_expense = ? "
                              "ORDER BY position LIMIT 1"),
               {ledgerId, category, isExpense ? 1 : 0});
    if (existing.next())
        return CategoryMapping{
            QStringLiteral("existing"),
            mappingJson(db, ledgerId, existing.value(0).toString(), existing.value(1).toString())};

    for (const SeedRow& row : kSeedRows) {
        // Name and direction both have to match exactly: 进货 sent as an income finds no row and
        // ends in nullopt.
        if (row.isExpense != isExpense || category != QString::fromUtf16(row.category)) continue;
        const QString debit = QString::fromLatin1(full ? row.fullDebit : row.simpleDebit);
        const QString credit = QString::fromLatin1(full ? row.fullCredit : row.simpleCredit);
        // COALESCE turns the NULL maximum of an empty map into -1, so the first row gets 0; a map
        // whose highest position is 4 gives 5. Reading the maximum and inserting are two
        // statements, so the caller's transaction has to span both.
        const qint64 position =
            db.value(
                  QStringLiteral(
                      "SELECT COALESCE(MAX(position), -1) + 1 FROM acct_category_maps WHERE ledger_id = ?"),
                  {ledgerId})
                .toLongLong();
        db.run(QStringLiteral("INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, "
                              "subject_code, counter_subject_code, auto_post, tax_deductibility) "
                              "VALUES (?, ?, ?, ?, ?, ?, 0, '')"),
               {ledgerId, position, category, isExpense ? 1 : 0, debit, credit});
        return CategoryMapping{QStringLiteral("seed"), mappingJson(db, ledgerId, debit, credit)};
    }
    return std::nullopt;
}

}  // namespace accounting
