#pragma once

#include "service/acct/engine/voucher.h"

#include <QSet>
#include <optional>

class Database;

// acct_periods: the months a ledger's books have closed. A month without a row is open.
namespace accounting::store {

bool isClosed(Database& db, qint64 ledgerId, Period period);

// The earliest month from `start` up to the one before `until` that is not closed; none when all
// are (or the start is no month).
std::optional<Period> earliestOpenBefore(Database& db, qint64 ledgerId, Period start, Period until);

// The closed months (1–12) of the year.
QSet<int> closedMonths(Database& db, qint64 ledgerId, int year);

}  // namespace accounting::store
