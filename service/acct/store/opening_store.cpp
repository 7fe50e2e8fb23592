/*
 * Keeps a ledger's opening balances per year in acct_openings and adds up the year's movements
 * from a second table, acct_book_sums. Amounts cross the database as integer micros and turn into
 * Money on the way in and back on the way out. What replaceOpenings writes is what openingsOf and
 * savedOpeningYears read next, while movementsOf does not depend on it.
 */
#include "service/acct/store/opening_store.h"

#include "service/server/database.h"

namespace accounting::store {

std::vector<OpeningRow> openingsOf(Database& db, qint64 ledgerId, int year) {
    QSqlQuery q = db.run(QStringLiteral("SELECT subject_code, debit_micros, credit_micros FROM acct_openings "
                                        "WHERE ledger_id = ? AND year = ? ORDER BY subject_code"),
                         {ledgerId, year});
    std::vector<OpeningRow> out;
    while (q.next()) {
        out.push_back({q.value(QStringLiteral("subject_code")).toString(),
                       Money::fromMicros(q.value(QStringLiteral("debit_micros")).toLongLong()),
                       Money::fromMicros(q.value(QStringLiteral("credit_micros")).toLongLong())});
    }
    return out;
}

std::vector<int> savedOpeningYears(Database& db, qint64 ledgerId) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT DISTINCT year FROM acct_openings WHERE ledger_id = ? ORDER BY year"),
               {ledgerId});
    std::vector<int> out;
    while (q.next()) out.push_back(q.value(0).toInt());
    return out;
}

// The delete comes first so that subjects missing from `rows` lose their old balance. Empty `rows`
// leave the year without any, and savedOpeningYears then no longer lists it.
void replaceOpenings(Database& db, qint64 ledgerId, int year, const std::vector<OpeningRow>& rows) {
    db.run(QStringLiteral("DELETE FROM acct_openings WHERE ledger_id = ? AND year = ?"), {ledgerId, year});
    for (const OpeningRow& row : rows) {
        db.run(QStringLiteral("INSERT INTO acct_openings (ledger_id, year, subject_code, debit_micros, "
                              "credit_micros) VALUES (?, ?, ?, ?, ?)"),
               {ledgerId, year, row.code, row.debit.micros(), row.credit.micros()});
    }
}

std::map<QString, SubjectMovement> movementsOf(Database& db, qint64 ledgerId, int year) {
    // The year's sums per subject and month, kept with the lines; added up in Money.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT subject_code, debit_micros, credit_micros FROM acct_book_sums "
                              "WHERE ledger_id = ? AND year = ?"),
               {ledgerId, year});
    std::map<QString, SubjectMovement> out;
    while (q.next()) {
        // The first row of a subject creates its entry and later months add to it, so the query
        // needs no order: debits of 5 and 7 in two months end as 12. A subject without sums is
        // absent from the map.
        SubjectMovement& movement = out[q.value(0).toString()];
        movement.debit += Money::fromMicros(q.value(1).toLongLong());
        movement.credit += Money::fromMicros(q.value(2).toLongLong());
    }
    return out;
}

}  // namespace accounting::store
