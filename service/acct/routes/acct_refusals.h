#pragma once

#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/engine/voucher.h"

#include <QString>
#include <optional>

// The one place where the accounting rules' problems become result codes and messages.
namespace accounting::routes {

// A voucher that does not balance: 2003.
[[noreturn]] void refuseUnbalanced(const BalanceIssue& issue);

// Entries of a voucher entered by hand that the books do not take: 2003 naming the row.
[[noreturn]] void refuseManualEntries(const EntryIssue& issue, const Chart& chart);
// 2003 with the message.
[[noreturn]] void refuseVoucherInput(const QString& message);
// 3813: only drafts and audited vouchers may be edited; names the status.
[[noreturn]] void refuseNotEditable(VoucherStatus status);

// What was asked of a voucher that is no longer a draft.
enum class DraftOnly { replaceFromRecord, remove };
// 3813 with the message of the action.
[[noreturn]] void refuseNotDraft(DraftOnly action);

// 3812: the month is closed.
[[noreturn]] void refuseClosedPeriod(Period period);
// 3812: the date lies before the month the books start in; names the start.
[[noreturn]] void refuseBeforeStart(Period start);

// 3816: the ledger keeps no compliant books.
[[noreturn]] void refuseNotEnabled();

// A plain register entry for books that are not third-tier: 2003 with its message.
[[noreturn]] void refuseNotBasicBooks();

// 3817: the books have started, the set-up can no longer change. With `closedMonths` (the months
// closed, when they alone lock it) the refusal names them rather than the books.
[[noreturn]] void refuseSetupLocked(const std::optional<QString>& closedMonths = std::nullopt);

// Opening balances of third-tier books, which keep none: 2003 with its message.
[[noreturn]] void refuseBasicOpening();
// Opening balances of a year before the books start: 2003 naming the start year.
[[noreturn]] void refuseOpeningBeforeStart(int startYear);
// Opening rows that cannot stand: 2003 naming the subject (or the totals).
[[noreturn]] void refuseOpening(const OpeningIssue& issue, const Chart& chart);
// 3820: a later year's rows differ from the carry forward; names the first subject with both amounts.
[[noreturn]] void refuseCarryMismatch(const CarryMismatch& mismatch, const Chart& chart);

}  // namespace accounting::routes
