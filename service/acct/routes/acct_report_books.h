#pragma once

#include "service/acct/engine/acct_report_lines.h"
#include "service/acct/engine/simple_book_math.h"
#include "service/acct/store/profile_store.h"

#include <optional>

class Database;

// The reports read from the books: what the report route, the month-end close's snapshots and the
// book profit share. Reads only.
namespace accounting::routes {

// The hand-made rows of the simple-book registers that vouchers feed, corrected ones included.
std::vector<SimpleBookHandRow> simpleBookHandRowsOf(Database& db, qint64 ledgerId);

// The books of the ledger as the reports of that month read them: chart, the year's openings
// (saved, or carried forward from the years before), the movements January to the month with and
// without carry-forward vouchers (simple books: with their registers' hand rows), and the year's two
// entered figures.
ReportBooks reportBooksOf(Database& db, qint64 ledgerId, const store::ProfileRow& profile, int year,
                          int month);

// The rows of the report for the month; nothing when the book type does not make it.
std::optional<ReportRows> computeReport(Database& db, qint64 ledgerId, const store::ProfileRow& profile,
                                        const QString& reportType, int year, int month);

// The same over books already read (`sums` for third-tier books): for several reports of one month.
std::optional<ReportRows> computeReport(Database& db, qint64 ledgerId, const ReportBooks& books,
                                        const QString& reportType, int year, int month);

// The reports a book type makes, in the order the close keeps them.
QStringList reportTypesOf(BookType type);

// The wire forms: rows {item, title, amount (two decimals), blank[, side]} and unclassified
// subjects {code, name, amount, fallback_item, fallback_item_title}.
Json reportRowsJson(const std::vector<ReportRow>& rows);
Json unclassifiedJson(const std::vector<UnclassifiedSubject>& subjects);

// Keeps the month's computed reports as its snapshots (the close calls it inside its transaction).
void saveReportSnapshots(Database& db, qint64 ledgerId, const store::ProfileRow& profile, int year, int month);

}  // namespace accounting::routes
