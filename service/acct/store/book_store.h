#pragma once

#include "service/acct/engine/acct_ledger_math.h"

#include <vector>

class Database;

// What the books read of acct_vouchers and acct_voucher_entries: a year's lines in the books.
namespace accounting::store {

// Every entry line of the ledger's vouchers of that year that are in the books, with its voucher's
// head; in no particular order (the engine orders them). One query over the (ledger, year, status)
// index.
std::vector<PostedLine> linesInBooks(Database& db, qint64 ledgerId, int year);

}  // namespace accounting::store
