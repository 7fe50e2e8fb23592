#pragma once

#include "service/acct/engine/voucher.h"

#include <QSet>

class Database;

// acct_periods: the months a ledger's books have closed. A month without a row is open.
namespace accounting::store {

bool isClosed(Database& db, qint64 ledgerId, Period period);

// The closed months (1–12) of the year.
QSet<int> closedMonths(Database& db, qint64 ledgerId, int year);

}  // namespace accounting::store
