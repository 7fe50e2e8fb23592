#pragma once

#include "service/acct/engine/audit.h"

class Database;
class Request;

// The one writer of the audit log: a change's handler calls it inside the change's transaction, so
// the row and the change are kept or dropped together. The actor is the caller, phone masked.
namespace accounting::routes {

void audit(Database& db, const Request& request, qint64 ledgerId, const QString& action, const QString& targetType,
           const QString& targetId, const AuditDetail& detail = {});

}  // namespace accounting::routes
