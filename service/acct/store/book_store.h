#pragma once

#include "service/acct/engine/acct_ledger_math.h"

#include <QStringList>
#include <optional>
#include <vector>

class Database;

// What the books read of acct_vouchers and acct_voucher_entries: the lines of vouchers in the
// books, and their sums per subject and month from acct_book_sums, which triggers keep with the
// lines. A book's lines with their heads come in booking order (date, posting time, voucher,
// position), but the few lines of a whole year on a few subjects come by subject and voucher; the
// engine orders them in any case.
namespace accounting::store {

// Every line of the ledger's vouchers in the books of that year (of every year without one), with
// its voucher's head and summary.
std::vector<PostedLine> linesInBooks(Database& db, qint64 ledgerId, std::optional<int> year);

// What a book of one year reads.
struct BookRead {
    // The period's month; none for the whole year. Lines of later months are not read.
    std::optional<int> month;
    // The period's own lines carry their voucher's head and summary (detail ledger and journals);
    // otherwise, and always for the months before the period, the lines of one subject and month
    // come summed as one line (posted, dated the month's first day): all the totals need.
    bool heads = false;
    // Only lines on these subjects; every subject when empty.
    QStringList codes;
};
std::vector<PostedLine> linesForBook(Database& db, qint64 ledgerId, int year, const BookRead& read);

// Up to this many lines of a whole year on a book's few subjects, their vouchers are looked up one
// by one; past it (and for a month) the period's voucher heads are walked in booking order instead.
inline constexpr std::size_t kBookLinesLookedUpAtMost = 2500;

}  // namespace accounting::store
