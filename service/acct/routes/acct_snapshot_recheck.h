#pragma once

class Database;

namespace accounting::routes {

// The taxable-income snapshots of closed months that wait in the queue (the schema queued simple
// books' months kept before their hand rows counted; a month whose snapshot of another book type
// was removed is queued too), each computed again from the books and their registers (hand rows
// counted) and replaced where it differs, with an audit row per month changed; the queue is emptied
// in the same transaction, so this happens once. Runs at start, before any request, and after a
// restore that queued months. Answers how many months changed.
int recheckTaxableSnapshots(Database& db);

}  // namespace accounting::routes
