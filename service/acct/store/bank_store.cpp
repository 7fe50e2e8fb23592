/*
 * Loads and saves a ledger's bank statement for one month, with balances held as whole micros and
 * the items as JSON text in a single column.
 */
#include "service/acct/store/bank_store.h"

#include "service/server/database.h"

#include <QSqlQuery>

namespace accounting::store {

// Gives nullopt when the month has no saved statement, which differs from a saved one whose
// balances are zero.
std::optional<BankStatementRow> bankStatementOf(Database& db, qint64 ledgerId, Period period) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT book_balance_micros, bank_balance_micros, items, saved_at FROM "
                              "acct_bank_reconciliations WHERE ledger_id = ? AND year = ? AND month = ?"),
               {ledgerId, period.year, period.month});
    if (!q.next()) return std::nullopt;
    BankStatementRow row;
    row.bookBalance = Money::fromMicros(q.value(QStringLiteral("book_balance_micros")).toLongLong());
    row.bankBalance = Money::fromMicros(q.value(QStringLiteral("bank_balance_micros")).toLongLong());
    const std::optional<Json> items = json::parse(q.value(QStringLiteral("items")).toString());
    // Text that does not parse, or parses to something other than an array, leaves the default
    // empty array, so callers can iterate items.
    if (items && items->is_array()) row.items = *items;
    row.savedAt = q.value(QStringLiteral("saved_at")).toString();
    return row;
}

// The conflict clause needs a unique key on ledger_id, year and month. A second save for the month
// replaces both balances, the items and saved_at together.
void saveBankStatement(Database& db, qint64 ledgerId, Period period, const BankStatementRow& row) {
    db.run(QStringLiteral(
               "INSERT INTO acct_bank_reconciliations (ledger_id, year, month, book_balance_micros, "
               "bank_balance_micros, items, saved_at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
               "(ledger_id, year, month) DO UPDATE SET book_balance_micros = excluded.book_balance_micros, "
               "bank_balance_micros = excluded.bank_balance_micros, items = excluded.items, "
               "saved_at = excluded.saved_at"),
           {ledgerId, period.year, period.month, row.bookBalance.micros(), row.bankBalance.micros(),
            json::dump(row.items), row.savedAt});
}

}  // namespace accounting::store
