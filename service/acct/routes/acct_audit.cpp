/*
 * Turns a handler's call into one stored row: the actor's id and masked phone come from the
 * request, the detail becomes text, and no transaction is opened here.
 */
#include "service/acct/routes/acct_audit.h"

#include "base/log_mask.h"
#include "service/acct/store/audit_store.h"
#include "service/server/routes.h"

namespace accounting::routes {

void audit(Database& db, const Request& request, qint64 ledgerId, const QString& action, const QString& targetType,
           const QString& targetId, const AuditDetail& detail) {
    store::addAuditRow(db, ledgerId, request.caller().userId, maskPhone(request.caller().phone), action, targetType,
                       targetId, detail.text());
}

}  // namespace accounting::routes
