#pragma once

#include <QtGlobal>

class Database;

// The category module's rows of a ledger.
namespace categories {

// Removes every custom category of the ledger; the module's "before ledger delete" hook, inside
// the ledger delete's transaction, so that the ledger and its categories go together.
void deleteForLedger(Database& db, qint64 ledgerId);

}  // namespace categories
