#pragma once

#include <QtGlobal>

class Database;

// What other modules may do to the category module's rows.
namespace categories {

// Removes every custom category of the ledger. Callers run it inside their own transaction (the
// ledger delete), so that the ledger and its categories go together.
void deleteForLedger(Database& db, qint64 ledgerId);

}  // namespace categories
