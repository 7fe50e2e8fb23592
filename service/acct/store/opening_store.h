#pragma once

#include "service/acct/engine/acct_opening_math.h"

#include <map>
#include <vector>

class Database;

// acct_openings: the opening balances a ledger saved per year, and the year's movements they
// carry forward with.
namespace accounting::store {

// The rows saved for the year, by code; empty when none were.
std::vector<OpeningRow> openingsOf(Database& db, qint64 ledgerId, int year);

// The years with saved rows, ascending.
std::vector<int> savedOpeningYears(Database& db, qint64 ledgerId);

// Replaces the year's rows.
void replaceOpenings(Database& db, qint64 ledgerId, int year, const std::vector<OpeningRow>& rows);

// The sums per subject of the entries of the year's vouchers that are in the books (posted or
// reversed).
std::map<QString, SubjectMovement> movementsOf(Database& db, qint64 ledgerId, int year);

}  // namespace accounting::store
