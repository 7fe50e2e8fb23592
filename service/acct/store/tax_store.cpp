/*
 * Reads and replaces the tax-adjustment amounts of one ledger and year as a set. Saving deletes
 * the year's rows before it inserts the new ones, so an item missing from the new set disappears.
 */
#include "service/acct/store/tax_store.h"

#include "service/server/database.h"

#include <QSqlQuery>

namespace accounting::store {

QHash<QString, Money> taxAdjustments(Database& db, qint64 ledgerId, int year) {
    QSqlQuery q =
        db.run(QStringLiteral(
                   "SELECT code, amount_micros FROM acct_tax_adjustments WHERE ledger_id = ? AND year = ?"),
               {ledgerId, year});
    QHash<QString, Money> out;
    while (q.next()) out.insert(q.value(0).toString(), Money::fromMicros(q.value(1).toLongLong()));
    return out;
}

// An empty hash clears the year. A zero amount is still stored and read back as an entry. Call it
// inside a transaction, since a failure between the delete and the last insert would otherwise
// leave a partial set.
void replaceTaxAdjustments(Database& db, qint64 ledgerId, int year, const QHash<QString, Money>& amounts) {
    db.run(QStringLiteral("DELETE FROM acct_tax_adjustments WHERE ledger_id = ? AND year = ?"),
           {ledgerId, year});
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it)
        db.run(QStringLiteral("INSERT INTO acct_tax_adjustments (ledger_id, year, code, amount_micros) "
                              "VALUES (?, ?, ?, ?)"),
               {ledgerId, year, it.key(), it.value().micros()});
}

}  // namespace accounting::store
