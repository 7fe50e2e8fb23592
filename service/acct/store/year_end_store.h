#pragma once

#include "service/acct/engine/voucher.h"

#include <optional>

class Database;

// What the year end and the month-end close ask of and write to a ledger's vouchers and periods.
namespace accounting::store {

// Vouchers dated in the year (and month, when given) that are still DRAFT or AUDITED.
int unpostedCount(Database& db, qint64 ledgerId, int year, std::optional<int> month = std::nullopt);

// Marks the month closed (acct_periods); a close is never undone.
void closePeriod(Database& db, qint64 ledgerId, Period period, const QString& closedAt);

}  // namespace accounting::store
