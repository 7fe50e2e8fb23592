#include "service/acct/store/audit_store.h"

#include "service/core/database.h"
#include "service/core/service_clock.h"

namespace accounting::store {

void addAuditRow(Database& db, qint64 ledgerId, const QString& actor, const QString& action,
                 const QString& targetType, const QString& targetId, const QString& detail) {
    db.run(QStringLiteral(
               "INSERT INTO acct_audit_logs (ledger_id, actor, action, target_type, target_id, detail, "
               "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {ledgerId, notNull(actor), action, notNull(targetType), notNull(targetId), notNull(detail),
            nowText()});
}

}  // namespace accounting::store
