#pragma once

#include "service/acct/engine/voucher.h"

#include <optional>

class Database;

// What the year end and the month-end close ask of a ledger's vouchers and years.
namespace accounting::store {

// Vouchers dated in the year (and month, when given) that are still DRAFT or AUDITED.
int unpostedCount(Database& db, qint64 ledgerId, int year, std::optional<int> month = std::nullopt);

// Whether the year has been carried forward (acct_year_closings).
bool isYearCarried(Database& db, qint64 ledgerId, int year);
// Marks the year carried forward by the voucher (0: nothing had a balance).
void markYearCarried(Database& db, qint64 ledgerId, int year, qint64 voucherId);

}  // namespace accounting::store
