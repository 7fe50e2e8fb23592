#include "service/acct/routes/acct_close_cleanup.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/acct/store/period_store.h"
#include "service/server/database.h"

namespace accounting::routes {

int removeClosesBeforeStart(Database& db) {
    const std::vector<store::CloseRemoval> queued = store::closeRemovals(db);
    if (queued.empty()) return 0;
    Database::Transaction transaction(db);
    for (const store::CloseRemoval& removal : queued) store::removeCloseBeforeStart(db, removal);
    transaction.commit();
    logClosesRemoved(queued);
    return int(queued.size());
}

std::vector<store::CloseRemoval> removeLedgerClosesBeforeStart(Database& db, qint64 ledgerId) {
    const std::vector<store::CloseRemoval> found = store::closesBeforeStart(db, ledgerId);
    for (const store::CloseRemoval& removal : found) store::removeCloseBeforeStart(db, removal);
    return found;
}

void logClosesRemoved(const std::vector<store::CloseRemoval>& removed) {
    for (const store::CloseRemoval& removal : removed)
        Logger::logWarn(
            QStringLiteral("已移除账套启用月份之前的结账月份"),
            {.ctx = {{QStringLiteral("ledger_id"), removal.ledgerId},
                     {QStringLiteral("period"), QStringLiteral("%1-%2")
                                                    .arg(removal.period.year, 4, 10, QLatin1Char('0'))
                                                    .arg(removal.period.month, 2, 10, QLatin1Char('0'))}},
             .logger = log_names::kService});
}

}  // namespace accounting::routes
