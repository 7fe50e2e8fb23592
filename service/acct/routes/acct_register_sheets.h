#pragma once

#include "service/acct/export/archive_files.h"

#include <vector>

class Database;

namespace accounting::routes {

// The five registers of simple books as workbook sheets for the months `fromMonth` to `toMonth` of
// the year, one sheet each in the register's order: its rows oldest first as the register shows
// them (hand rows, rows from the vouchers in the books, the 利润表's monthly rows, each with its
// origin and the words of its correction), then its totals (all, from vouchers, by hand), with
// corrected rows counting nowhere. Reads only.
std::vector<archive_files::Sheet> simpleRegisterSheets(Database& db, qint64 ledgerId, int year, int fromMonth,
                                                       int toMonth);

}  // namespace accounting::routes
