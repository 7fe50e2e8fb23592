#pragma once

class Database;

namespace accounting::routes {

// The taxable-income snapshots of simple books' closed months that the schema queued, each
// computed again from the books and their registers (hand rows counted) and replaced where it
// differs, with an audit row per month changed; the queue is emptied in the same transaction, so
// this happens once. Runs at start, before any request. Answers how many months changed.
int recheckTaxableSnapshots(Database& db);

}  // namespace accounting::routes
