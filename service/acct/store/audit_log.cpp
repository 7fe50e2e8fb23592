/*
 * Adds one row to acct_audit_logs for a change to a ledger, stamped with the time of the call;
 * target and detail go through notNull, while the action is bound as given.
 */
#include "service/acct/store/audit_log.h"

#include "service/core/database.h"
#include "service/core/service_clock.h"

namespace accounting::store {

void writeAcctAudit(Database& db, qint64 ledgerId, qint64 actorUserId, const AuditEntry& entry) {
    db.run(QStringLiteral("INSERT INTO acct_audit_logs (ledger_id, actor_user_id, action, target_type, target_id, "
                          "detail, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {ledgerId, actorUserId, entry.action, notNull(entry.targetType), notNull(entry.targetId),
            notNull(entry.detail), nowText()});
}

}  // namespace accounting::store
