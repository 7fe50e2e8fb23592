#pragma once

#include "service/acct/store/period_store.h"

#include <vector>

class Database;

namespace accounting::routes {

// The months an older release closed before the books' start, which the schema queued, taken out
// of the closed months with their snapshots and archive records in one transaction, each with a
// warning in the service's log. The openings such a December close replaced are not in the file
// any more and stay as they are. Runs at start, before any request. Answers how many were removed.
int removeClosesBeforeStart(Database& db);

// The same for one ledger whose books were just put back (a restore of a backup an older release
// made), inside the caller's transaction: its closed months before its start taken out with what
// their closes kept. Answers them, to be logged once the transaction is committed.
std::vector<store::CloseRemoval> removeLedgerClosesBeforeStart(Database& db, qint64 ledgerId);

// One warning in the service's log for each month taken out.
void logClosesRemoved(const std::vector<store::CloseRemoval>& removed);

}  // namespace accounting::routes
