#include "service/acct/store/year_end_store.h"

#include "service/core/database.h"
#include "service/core/service_clock.h"

namespace accounting::store {

int unpostedCount(Database& db, qint64 ledgerId, int year, std::optional<int> month) {
    const QString sql = QStringLiteral(
        "SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ? AND year = ? AND status "
        "IN ('DRAFT', 'AUDITED')");
    if (month) return db.value(sql + QStringLiteral(" AND month = ?"), {ledgerId, year, *month}).toInt();
    return db.value(sql, {ledgerId, year}).toInt();
}

}  // namespace accounting::store
