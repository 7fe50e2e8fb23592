#pragma once

#include <QString>

class Database;

namespace accounting::routes {

// Adds or refreshes the ledger's archive record of the kind for the year (month 0) or one month of
// it, with its title, scope ("2026" or "2026-03") and keeping from the rules; a voucher record
// counts the original documents kept and those missing.
void keepArchiveRecord(Database& db, qint64 ledgerId, const QString& kind, int year, int month = 0,
                       int attachments = 0, int missing = 0);

}  // namespace accounting::routes
