#pragma once

#include "base/json_util.h"

#include <QString>
#include <optional>
#include <vector>

class Database;

// Backups of a ledger's books: the acct_ tables' rows of one ledger read out as JSON and put back
// (row ids kept), and acct_backups, the list of a ledger's backups.
namespace accounting::store {

// {table: [{column: value}]} of every acct_ table with rows of the ledger (by its ledger_id, or by
// its parent's for a table that hangs off one), except the tables backups leave out.
Json dumpLedgerTables(Database& db, qint64 ledgerId);

// Replaces the ledger's rows of every table in `tables` that the books still have (unknown tables
// and columns are skipped, ledger_id is always the ledger's). Bindings of voucher attachments are
// put back only for attachments the user still has, and the attachments' voucher counts follow.
// Call inside a transaction.
void replaceLedgerTables(Database& db, qint64 ledgerId, qint64 userId, const Json& tables);

struct BackupRow {
    qint64 id = 0;
    qint64 artefactId = 0;
    QString title;
    QString fileName;
    qint64 sizeBytes = 0;
    QString createdAt;
};
qint64 insertBackup(Database& db, qint64 ledgerId, const BackupRow& row);
// Newest first.
std::vector<BackupRow> backupsOf(Database& db, qint64 ledgerId);
std::optional<BackupRow> backupOf(Database& db, qint64 ledgerId, qint64 id);

// The ledger's latest close: when it happened and which month; none before the first close.
struct LatestClose {
    QString closedAt;
    int year = 0;
    int month = 0;
};
std::optional<LatestClose> latestCloseOf(Database& db, qint64 ledgerId);

}  // namespace accounting::store
