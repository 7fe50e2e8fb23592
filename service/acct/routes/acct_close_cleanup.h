#pragma once

class Database;

namespace accounting::routes {

// The months an older release closed before the books' start, which the schema queued, taken out
// of the closed months with their snapshots and archive records in one transaction, each with a
// warning in the service's log. The openings such a December close replaced are not in the file
// any more and stay as they are. Runs at start, before any request. Answers how many were removed.
int removeClosesBeforeStart(Database& db);

}  // namespace accounting::routes
