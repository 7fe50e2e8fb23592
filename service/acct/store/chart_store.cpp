/*
 * Keeps each ledger's chart as rows of acct_subjects and reads them back as a Chart. ensureChart
 * tests the chart_seeded flag in acct_profiles and leaves the copying of statutoryChart to
 * seedChart, which sets that flag after the rows. The lookups and counts change nothing, filter by
 * ledger id and match subject codes exactly.
 */
#include "service/acct/store/chart_store.h"

#include "service/server/database.h"

#include <QSet>

namespace accounting::store {

namespace {

// A ledger without a profile row counts as unseeded, since the invalid value converts to 0.
bool chartSeeded(Database& db, qint64 ledgerId) {
    return db.value(QStringLiteral("SELECT chart_seeded FROM acct_profiles WHERE ledger_id = ?"), {ledgerId})
               .toInt() != 0;
}

}  // namespace

void seedChart(Database& db, qint64 ledgerId, BookType type) {
    for (const Subject& subject : statutoryChart(type)) {
        // OR IGNORE skips a row that would break a uniqueness constraint, so a subject already
        // there keeps its stored name and flags.
        db.run(QStringLiteral("INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                              "direction, category, is_leaf, is_active, is_system, sub_category, description) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {ledgerId, subject.code, subject.name, notNull(subject.parentCode), subject.level, subject.direction,
                subject.category, subject.isLeaf ? 1 : 0, subject.isActive ? 1 : 0, subject.isSystem ? 1 : 0,
                notNull(subject.subCategory), notNull(subject.description)});
    }
    // Runs even when the loop had nothing to insert, so a book type with an empty chart is marked
    // as well and ensureChart stops at its first test.
    db.run(QStringLiteral("UPDATE acct_profiles SET chart_seeded = 1 WHERE ledger_id = ?"), {ledgerId});
}

void ensureChart(Database& db, qint64 ledgerId, BookType type) {
    // This first test spares the usual case, a chart seeded long ago, the transaction below.
    if (chartSeeded(db, ledgerId)) return;
    Database::Transaction transaction(db);
    // Another request may have seeded it while this one waited for the write lock.
    if (chartSeeded(db, ledgerId)) return;
    seedChart(db, ledgerId, type);
    // The subjects and the flag are committed together, so the flag does not stand without its
    // chart.
    transaction.commit();
}

Chart chartOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT code, name, parent_code, level, direction, category, is_leaf, "
                                        "is_active, sub_category, description, is_system FROM acct_subjects "
                                        "WHERE ledger_id = ? ORDER BY code"),
                         {ledgerId});
    std::vector<Subject> subjects;
    // Columns are read by name: one used here but absent from the SELECT would come back as an
    // invalid value and turn into "" or 0.
    while (q.next()) {
        Subject s;
        s.code = q.value(QStringLiteral("code")).toString();
        s.name = q.value(QStringLiteral("name")).toString();
        s.parentCode = q.value(QStringLiteral("parent_code")).toString();
        s.level = q.value(QStringLiteral("level")).toInt();
        s.direction = q.value(QStringLiteral("direction")).toString();
        s.category = q.value(QStringLiteral("category")).toString();
        s.isLeaf = q.value(QStringLiteral("is_leaf")).toInt() != 0;
        s.isActive = q.value(QStringLiteral("is_active")).toInt() != 0;
        s.subCategory = q.value(QStringLiteral("sub_category")).toString();
        s.description = q.value(QStringLiteral("description")).toString();
        s.isSystem = q.value(QStringLiteral("is_system")).toInt() != 0;
        subjects.push_back(std::move(s));
    }
    return Chart(std::move(subjects));
}

// Tests only that a row exists; an inactive subject counts too.
bool hasSubject(Database& db, qint64 ledgerId, const QString& code) {
    return db
        .value(QStringLiteral("SELECT 1 FROM acct_subjects WHERE ledger_id = ? AND code = ?"), {ledgerId, code})
        .isValid();
}

QString subjectName(Database& db, qint64 ledgerId, const QString& code) {
    return db.value(QStringLiteral("SELECT name FROM acct_subjects WHERE ledger_id = ? AND code = ?"),
                    {ledgerId, code})
        .toString();
}

// Counts by the exact code, whatever the voucher's status: entries on 100201 add nothing to 1002.
// A code without entries is absent from the hash.
QHash<QString, qint64> entryCounts(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT subject_code, COUNT(*) FROM acct_voucher_entries "
                                        "WHERE ledger_id = ? GROUP BY subject_code"),
                         {ledgerId});
    QHash<QString, qint64> out;
    while (q.next()) out.insert(q.value(0).toString(), q.value(1).toLongLong());
    return out;
}

QSet<QString> codesWithOpenings(Database& db, qint64 ledgerId) {
    // A row with both amounts at zero is no opening balance. DISTINCT folds the rows of several
    // years into one code.
    QSqlQuery q = db.run(QStringLiteral("SELECT DISTINCT subject_code FROM acct_openings WHERE ledger_id = ? AND "
                                        "(debit_micros <> 0 OR credit_micros <> 0)"),
                         {ledgerId});
    QSet<QString> out;
    while (q.next()) out.insert(q.value(0).toString());
    return out;
}

}  // namespace accounting::store
