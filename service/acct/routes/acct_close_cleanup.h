#pragma once

#include "service/acct/store/period_store.h"
#include "service/acct/store/report_store.h"

#include <vector>

class Database;

namespace accounting::routes {

// What the rules forbid that books may still hold from an older release, or bring back in a backup
// it made: months closed before the books' start (an older release let the start move past them),
// with their snapshots and archive records; and snapshots of reports the ledger's book type does
// not make (a double-entry balance sheet kept after a switch to simple books), whose month's
// taxable-income snapshot is then checked once against the books as they are now. The openings a
// December close before the start replaced are not in the file any more and stay as they are.
struct ForbiddenBooks {
    std::vector<store::CloseRemoval> closes;
    std::vector<store::SnapshotOfReport> snapshots;
    bool empty() const { return closes.empty() && snapshots.empty(); }
};

// Every ledger's, taken out at start, before any request, in one transaction, each with a warning in
// the service's log; a start that finds nothing writes and logs nothing. Answers what it removed.
ForbiddenBooks removeForbiddenBooks(Database& db);

// One ledger's whose books were just put back (a restore), inside the caller's transaction.
// Answers them, to be logged once the transaction is committed.
ForbiddenBooks removeLedgerForbiddenBooks(Database& db, qint64 ledgerId);

// One warning in the service's log for each month and snapshot taken out.
void logForbiddenRemoved(const ForbiddenBooks& removed);

}  // namespace accounting::routes
