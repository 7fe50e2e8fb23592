#pragma once

#include "base/money.h"
#include "service/acct/engine/chart.h"
#include "service/acct/engine/voucher.h"

#include <QString>
#include <map>
#include <optional>
#include <span>
#include <vector>

// Opening balances as plain values: what a saved year must satisfy, and how a year's closing
// balances become the next year's openings. No SQL; problems are values.
namespace accounting {

// One subject's balance at the start of a year: at most one side is above zero.
struct OpeningRow {
    QString code;
    Money debit;
    Money credit;
    friend bool operator==(const OpeningRow&, const OpeningRow&) = default;
};

// A subject's movement in the books over a year: the sums of its posted entries.
struct SubjectMovement {
    Money debit;
    Money credit;
};

// Why a year's opening rows cannot be saved.
enum class OpeningProblem {
    // A code the chart lacks, a parent subject or a switched-off one.
    notActiveLeaf,
    // A profit-and-loss subject: its balance closed at the last year end.
    pnlSubject,
    // The same code twice.
    repeated,
    // An amount below zero.
    negative,
    // Amounts on both sides of one row.
    bothSides,
    // Debits differ from credits.
    unbalanced,
};

struct OpeningIssue {
    OpeningProblem problem;
    // The row at fault; "" for the whole set.
    QString code;
    Money debitTotal;
    Money creditTotal;
};

// Every amount rounded to whole cents, half away from zero, as the books store them.
std::vector<OpeningRow> roundedToCents(std::span<const OpeningRow> rows);

// The debit and credit totals of the rows.
struct OpeningTotals {
    Money debit;
    Money credit;
};
OpeningTotals totalsOf(std::span<const OpeningRow> rows);

// Nothing when the rows can be the year's opening balances on the chart: each an active leaf that
// is not P&L, each code once, no amount below zero, at most one side filled once rounded to cents,
// debits equal to credits in cents. Otherwise the first problem, row by row in order, then the
// totals (in cents).
std::optional<OpeningIssue> checkOpening(std::span<const OpeningRow> rows, const Chart& chart);

// The openings of the year after one whose openings and movements are given: every subject's
// closing balance, P&L leaves closed into their target (closeTargetOf), then the year's taxable
// income carried into retained profit (FULL 311 into 312, SIMPLE 22 into 21). Balances of zero are
// left out; a debit balance stands on the debit side, a credit balance on the credit side. Ordered
// by code. The result always balances when the inputs do.
std::vector<OpeningRow> openingsOfNextYear(BookType type, const Chart& chart, std::span<const OpeningRow> openings,
                                           const std::map<QString, SubjectMovement>& movements);

// The first subject, by code, whose amounts differ between the rows given and the carry forward.
struct CarryMismatch {
    QString code;
    // Amounts of the carry forward, and of the rows given (zero when absent there).
    OpeningRow expected;
    OpeningRow given;
};
std::optional<CarryMismatch> firstCarryMismatch(std::span<const OpeningRow> given,
                                                std::span<const OpeningRow> carried);

// The frame the openings stand in: the book type and the start month. Once the openings are
// locked it no longer changes.
struct BooksFrame {
    BookType bookType = BookType::full;
    Period start;
};

// Whether `next` moves the book type, the start year or the start month of `stored`.
bool profileFrameChanged(const BooksFrame& stored, const BooksFrame& next);

}  // namespace accounting
