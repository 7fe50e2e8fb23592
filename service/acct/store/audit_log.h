#pragma once

#include <QString>

class Database;

// acct_audit_logs: one row per change of a ledger's books, written in the change's transaction.
namespace accounting::store {

struct AuditEntry {
    QString action;
    QString targetType;
    QString targetId;
    // "key=value;…".
    QString detail;
};

void writeAcctAudit(Database& db, qint64 ledgerId, qint64 actorUserId, const AuditEntry& entry);

}  // namespace accounting::store
