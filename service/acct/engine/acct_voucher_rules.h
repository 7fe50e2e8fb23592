#pragma once

#include "base/money.h"
#include "service/acct/engine/chart.h"
#include "service/acct/engine/voucher.h"

#include <optional>
#include <span>

// The entry rules of a voucher entered by hand: every amount whole cents on exactly one side, an
// active leaf subject of the chart on every line, debits equal to credits. Pure; the routes word
// the problems.
namespace accounting {

// The sums of a voucher's sides.
struct EntryTotals {
    Money debit;
    Money credit;
};

// The sums; nothing when they do not fit Money.
std::optional<EntryTotals> entryTotals(std::span<const Entry> entries);

// An amount the books keep: whole cents.
bool isWholeCents(Money amount);

enum class EntryProblem {
    // Fewer than two entries, or more than kMaxEntries.
    entryCount,
    negative,
    // More than two decimals.
    subCent,
    tooLarge,
    bothSides,
    neitherSide,
    // A code the chart does not hold (or an empty one).
    unknownSubject,
    notLeaf,
    inactiveSubject,
    overflow,
    unbalanced,
};

struct EntryIssue {
    EntryProblem problem;
    // The entry at fault (0-based); -1 for the whole voucher.
    int entry = -1;
    // Filled for `unbalanced`.
    EntryTotals totals;
    // The entry's subject code, for the subject problems.
    QString subjectCode;
};

// Nothing when the entries make a voucher the books take; else the first problem, entry by entry
// (each entry's amounts before its subject), the balance last.
std::optional<EntryIssue> checkManualEntries(std::span<const Entry> entries, const Chart& chart);

}  // namespace accounting

namespace accounting {

inline const QString kReverseSource = QStringLiteral("reverse");
inline const QString kCarryForwardSource = QStringLiteral("carry_forward");
inline const QString kDepreciationSource = QStringLiteral("depreciation");

// Whether a voucher may be submitted without a bound original document: a red voucher, a
// carry-forward or depreciation voucher, or one whose entry summaries or remark say it corrects
// another ("更正", "订正").
bool submitWithoutAttachmentAllowed(const Voucher& voucher, std::span<const Entry> entries);

// A red voucher's entries: the original's with both amounts negated and each summary prefixed
// "冲销 " + the original's number + "：".
std::vector<Entry> redEntries(const QString& originalNo, std::span<const Entry> entries);

// The trimmed reason of a reversal: 1 to 200 characters; nothing otherwise.
std::optional<QString> reversalReason(const QString& text);

// The reason of a manual delete normalised (runs of blanks to one, trimmed): 1 to 50 code points;
// nothing otherwise.
std::optional<QString> deleteReason(const QString& text);

}  // namespace accounting

namespace accounting {

// What a request does to a voucher's original documents.
enum class AttachmentChange { bind, unbind };

// What is known of one attachment named in a bind or unbind request.
struct AttachmentChangeInput {
    // The attachment is the caller's.
    bool owned = false;
    // When it was bound to this voucher; nothing when it is not bound.
    std::optional<QString> boundAt;
};

// Why one attachment of the request is left unchanged, or nothing when the change goes ahead. A
// REVERSED voucher is refused as a whole before this (see attachmentChangesRefused). DRAFT and
// AUDITED vouchers bind and unbind freely; a POSTED one takes further material, and lets go only of
// what was bound after its posting time (texts "yyyy-MM-dd HH:mm:ss", compared as text).
std::optional<QString> attachmentChangeRefusal(AttachmentChange change, const Voucher& voucher,
                                               const AttachmentChangeInput& attachment);

// A reversed voucher takes no change to its original documents at all.
bool attachmentChangesRefused(const Voucher& voucher);

// The time a bind on `voucher` is stored with: `now`, but on a posted voucher never at or before its
// posting time, so that the material always reads as added afterwards.
QString attachmentBindTime(const Voucher& voucher, const QString& now);

}  // namespace accounting
