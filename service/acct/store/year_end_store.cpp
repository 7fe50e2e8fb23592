/*
 * Counts a ledger's vouchers by status and upserts its month rows with bound SQL, keeping no state
 * between calls.
 */
#include "service/acct/store/year_end_store.h"

#include "service/server/database.h"

namespace accounting::store {

int unpostedCount(Database& db, qint64 ledgerId, int year, std::optional<int> month) {
    const QString sql = QStringLiteral(
        "SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ? AND year = ? AND status "
        "IN ('DRAFT', 'AUDITED')");
    // The month condition goes last because its value is bound last.
    if (month) return db.value(sql + QStringLiteral(" AND month = ?"), {ledgerId, year, *month}).toInt();
    return db.value(sql, {ledgerId, year}).toInt();
}

void closePeriod(Database& db, qint64 ledgerId, Period period, const QString& closedAt) {
    // Closing a month again keeps its single row but overwrites closed_at; the conflict clause
    // needs a unique key on ledger, year and month.
    db.run(
        QStringLiteral(
            "INSERT INTO acct_periods (ledger_id, year, month, closed, closed_at) VALUES (?, ?, ?, 1, ?) "
            "ON CONFLICT (ledger_id, year, month) DO UPDATE SET closed = 1, closed_at = excluded.closed_at"),
        {ledgerId, period.year, period.month, closedAt});
}

}  // namespace accounting::store
