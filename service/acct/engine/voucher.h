#pragma once

#include "base/money.h"
#include "service/acct/engine/chart.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <span>
#include <vector>

// Vouchers as plain values and the rules on them: what balances, how they are numbered, which
// status may follow which. Every rule answers its problem as a value; the routes decide what the
// caller is told.
namespace accounting {

// Where a voucher stands in its life: a draft is submitted (audited), then posted into the books;
// a posted voucher may be reversed by a red voucher, and stays in the books beside it.
enum class VoucherStatus { draft, audited, posted, reversed };

// "DRAFT", "AUDITED", "POSTED", "REVERSED"; nothing for other text (compared as written).
std::optional<VoucherStatus> voucherStatusFromText(QStringView text);
QString voucherStatusText(VoucherStatus status);

// Whether a voucher of that status is in the books: posted, or reversed (a reversed original stays
// in the books; its red voucher, posted with negated amounts, cancels it). Every balance, book,
// register and report counts exactly these vouchers.
bool inBooks(VoucherStatus status);
// The same statuses as a list, for a store that selects them.
inline constexpr VoucherStatus kInBooksStatuses[] = {VoucherStatus::posted, VoucherStatus::reversed};

// What moves a voucher from one status to the next.
enum class VoucherAction { submit, post, reverse };

// The status an action leads to from `from`; nothing when the action is not allowed there
// (DRAFT -submit-> AUDITED -post-> POSTED -reverse-> REVERSED, nothing else).
std::optional<VoucherStatus> transition(VoucherStatus from, VoucherAction action);

// Only drafts may be deleted, or replaced by the record they were drafted from.
bool isDeletable(VoucherStatus status);
bool isReplaceableFromRecord(VoucherStatus status);

// The sources a voucher is drafted from.
inline const QString kRecordSource = QStringLiteral("record");
inline const QString kManualSource = QStringLiteral("manual");

// One line of a voucher: an amount on exactly one side.
struct Entry {
    QString summary;
    QString subjectCode;
    Money debit;
    Money credit;
};

// A voucher as the engine sees it.
struct Voucher {
    qint64 id = 0;
    QString voucherNo;
    QDate date;
    VoucherStatus status = VoucherStatus::draft;
    QString source;
    std::optional<qint64> sourceRecordId;
    QString summary;
    std::vector<Entry> entries;
    // The voucher a red voucher reverses.
    std::optional<qint64> reversalOf;
    // "yyyy-MM-dd HH:mm:ss" once posted, else "".
    QString postedAt;
    QString remark;
};

// The bounds on one voucher.
inline constexpr size_t kMaxEntries = 200;
// The largest amount one side of an entry takes, as for a record.
inline const Money kMaxEntryAmount = Money::fromYuan(1'000'000'000'000);

// Why a voucher does not balance.
enum class BalanceProblem {
    // Fewer than two entries, or more than kMaxEntries.
    entryCount,
    // An entry with both sides or with neither.
    oneSide,
    // An amount below zero or above kMaxEntryAmount.
    amountOutOfRange,
    // A subject code the ledger's chart does not hold (or an empty one).
    unknownSubject,
    // A subject that has children: amounts go to leaves only.
    notLeaf,
    // A subject switched off in the chart.
    inactiveSubject,
    // The sums do not fit Money.
    overflow,
    // Debits differ from credits.
    unbalanced,
};

struct BalanceIssue {
    BalanceProblem problem;
    // The entry at fault (0-based); -1 for problems of the whole voucher.
    int entry = -1;
};

// Nothing when the entries make a balanced voucher on the chart: at least two (and at most
// kMaxEntries), each with an amount in range on exactly one side and an active leaf subject of
// the chart, debits equal to credits. Otherwise the first problem found.
std::optional<BalanceIssue> checkBalanced(std::span<const Entry> entries, const Chart& chart);

// The codes of the entries' subjects, each once in entry order, joined by "," ("504,102"): what
// every audit row of a voucher carries as "subjects", so that a search by subject finds the row.
QString entrySubjectCodes(std::span<const Entry> entries);

// A month of the books.
struct Period {
    int year = 0;
    int month = 0;
    friend bool operator==(const Period&, const Period&) = default;
};
inline Period periodOf(QDate day) { return {day.year(), day.month()}; }

// Whether a day lies before the books' start month: in a year before the start year, or in a
// month of the start year before the start month. Nothing lies before a start without a year
// (year 0); a start month outside 1..12 counts as January. Nothing dated so enters the books.
bool beforeBooksStart(QDate day, Period start);

// Voucher numbers: "记-" + yyyyMM + "-" + four digits, counted per ledger and month from 0001
// ("记-202603-0001"); past 9999 the count takes more digits.
QString voucherNumber(Period period, qint64 sequence);
// The sequence of a number of that month written that way; nothing for other text.
std::optional<qint64> voucherSequence(Period period, QStringView number);
// The number after every well-formed number of `numbersOfMonth` (the month's vouchers).
QString nextVoucherNumber(Period period, const QStringList& numbersOfMonth);


// Whether a voucher dated in `from` that moves to `day` keeps its number: only within its month;
// a move to another month takes that month's next number.
bool keepsNumber(Period from, QDate day);

}  // namespace accounting
