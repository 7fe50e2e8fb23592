#pragma once

#include "service/acct/engine/voucher.h"

#include <QSet>
#include <optional>
#include <vector>

class Database;

// acct_periods: the months a ledger's books have closed. A month without a row is open.
namespace accounting::store {

bool isClosed(Database& db, qint64 ledgerId, Period period);

// The earliest month from `start` up to the one before `until` that is not closed; none when all
// are (or the start is no month).
std::optional<Period> earliestOpenBefore(Database& db, qint64 ledgerId, Period start, Period until);

// The closed months (1–12) of the year.
QSet<int> closedMonths(Database& db, qint64 ledgerId, int year);

// A month an older release closed before the books' start, queued by the schema for removal.
struct CloseRemoval {
    qint64 ledgerId = 0;
    Period period;
};

std::vector<CloseRemoval> closeRemovals(Database& db);

// The ledger's closed months that lie before its books' start (as an older release let the start
// move past them, or a restored backup of it brings them back), in order; every ledger's when
// `ledgerId` is 0.
std::vector<CloseRemoval> closesBeforeStart(Database& db, qint64 ledgerId);

// Takes the month out of the closed months with what its close kept of it: the month's report
// snapshots and archive record and, for a December, the year's archive records (those neither
// handed over nor put up for destruction). The month leaves the queue if it was in it.
void removeCloseBeforeStart(Database& db, const CloseRemoval& removal);

}  // namespace accounting::store
