/*
 * Reads and edits single subjects of a ledger's chart, addressed by ledger and code, and tells
 * what still refers to a code. The edits are bare statements that check no use and adjust no other
 * subject. A caller has to ask entryCount, hasOpeningBalance, isMapped and hasChildren before an
 * edit that depends on them, and has to keep a parent's leaf flag right with setLeaf.
 */
#include "service/acct/store/subject_store.h"

#include "service/server/database.h"

namespace accounting::store {

std::optional<SubjectRow> subjectRowOf(Database& db, qint64 ledgerId, const QString& code) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT code, name, parent_code, level, direction, category, is_leaf, "
                              "is_active, is_system, sub_category, description FROM acct_subjects "
                              "WHERE ledger_id = ? AND code = ?"),
               {ledgerId, code});
    if (!q.next()) return std::nullopt;
    SubjectRow row;
    // Subject is filled by position, so these values must stay in the order of its members. Flags
    // are stored as integers, and a value other than 0 reads as true.
    row.subject = {
        q.value(QStringLiteral("code")).toString(),        q.value(QStringLiteral("name")).toString(),
        q.value(QStringLiteral("parent_code")).toString(), q.value(QStringLiteral("level")).toInt(),
        q.value(QStringLiteral("direction")).toString(),   q.value(QStringLiteral("category")).toString(),
        q.value(QStringLiteral("is_leaf")).toInt() != 0,   q.value(QStringLiteral("is_active")).toInt() != 0};
    row.isSystem = q.value(QStringLiteral("is_system")).toInt() != 0;
    row.subCategory = q.value(QStringLiteral("sub_category")).toString();
    row.description = q.value(QStringLiteral("description")).toString();
    return row;
}

// Writes the new row alone. When it is the first child of a subject, the parent's is_leaf stays as
// it was until setLeaf is called.
void insertSubject(Database& db, qint64 ledgerId, const SubjectRow& row) {
    const Subject& s = row.subject;
    db.run(
        QStringLiteral(
            "INSERT INTO acct_subjects (ledger_id, code, name, parent_code, level, direction, category, "
            "is_leaf, is_active, is_system, sub_category, description) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {ledgerId, s.code, s.name, notNull(s.parentCode), s.level, s.direction, s.category, s.isLeaf ? 1 : 0,
         s.isActive ? 1 : 0, row.isSystem ? 1 : 0, notNull(row.subCategory), notNull(row.description)});
}

// Changes the name, description and active flag only. Code, parent, level, direction and category
// stay as inserted, and a code without a row changes nothing and raises no error here.
void updateSubject(Database& db, qint64 ledgerId, const QString& code, const QString& name,
                   const QString& description, bool isActive) {
    db.run(QStringLiteral("UPDATE acct_subjects SET name = ?, description = ?, is_active = ? "
                          "WHERE ledger_id = ? AND code = ?"),
           {name, notNull(description), isActive ? 1 : 0, ledgerId, code});
}

void setLeaf(Database& db, qint64 ledgerId, const QString& code, bool isLeaf) {
    db.run(QStringLiteral("UPDATE acct_subjects SET is_leaf = ? WHERE ledger_id = ? AND code = ?"),
           {isLeaf ? 1 : 0, ledgerId, code});
}

// Leaves the parent's leaf flag alone, so after the last child is gone setLeaf has to turn the
// parent back into a leaf.
void deleteSubject(Database& db, qint64 ledgerId, const QString& code) {
    db.run(QStringLiteral("DELETE FROM acct_subjects WHERE ledger_id = ? AND code = ?"), {ledgerId, code});
}

// Counts entries of vouchers in whatever status, and matches the exact code: lines on child
// subjects are not included.
int entryCount(Database& db, qint64 ledgerId, const QString& code) {
    return db
        .value(QStringLiteral(
                   "SELECT COUNT(*) FROM acct_voucher_entries WHERE ledger_id = ? AND subject_code = ?"),
               {ledgerId, code})
        .toInt();
}

// The query selects a constant, so the answer lies in whether a row came back, which isValid
// tells. An opening row with zero on both sides does not count.
bool hasOpeningBalance(Database& db, qint64 ledgerId, const QString& code) {
    return db
        .value(QStringLiteral("SELECT 1 FROM acct_openings WHERE ledger_id = ? AND subject_code = ? AND "
                              "(debit_micros <> 0 OR credit_micros <> 0) LIMIT 1"),
               {ledgerId, code})
        .isValid();
}

bool isMapped(Database& db, qint64 ledgerId, const QString& code) {
    return db
        .value(QStringLiteral("SELECT 1 FROM acct_category_maps WHERE ledger_id = ? AND "
                              "(subject_code = ? OR counter_subject_code = ?) LIMIT 1"),
               {ledgerId, code, code})
        .isValid();
}

// Sees direct children, inactive ones included; a grandchild counts through its own parent only.
bool hasChildren(Database& db, qint64 ledgerId, const QString& code) {
    return db
        .value(QStringLiteral("SELECT 1 FROM acct_subjects WHERE ledger_id = ? AND parent_code = ? LIMIT 1"),
               {ledgerId, code})
        .isValid();
}

}  // namespace accounting::store
