#pragma once

#include <QString>

class Database;

// acct_audit_logs: what was done to a ledger's books, by whom and when. Rows are only ever added.
namespace accounting::store {

// Adds a row stamped now; inside the transaction of the change it records.
void addAuditRow(Database& db, qint64 ledgerId, const QString& actor, const QString& action,
                 const QString& targetType, const QString& targetId, const QString& detail);

}  // namespace accounting::store
