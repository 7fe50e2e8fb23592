#pragma once

#include "service/acct/engine/voucher.h"

// The one place where the accounting rules' problems become result codes and messages.
namespace accounting::routes {

// A voucher that does not balance: 2003.
[[noreturn]] void refuseUnbalanced(const BalanceIssue& issue);

// What was asked of a voucher that is no longer a draft.
enum class DraftOnly { replaceFromRecord, remove };
// 3813 with the message of the action.
[[noreturn]] void refuseNotDraft(DraftOnly action);

// 3812: the month is closed.
[[noreturn]] void refuseClosedPeriod(Period period);

// 3816: the ledger keeps no compliant books.
[[noreturn]] void refuseNotEnabled();

// A plain register entry for books that are not third-tier: 2003 with its message.
[[noreturn]] void refuseNotBasicBooks();

}  // namespace accounting::routes
