#pragma once

#include "base/json_util.h"
#include "core/acct/close/acct_period_close.h"

// The period close's readers of the bank statement and periods replies. Core only.

// Whether the bank reconciliation reply's data holds a statement: "saved" true, a non-empty
// "items" list, or a "book_balance" or "bank_balance" number beyond 0.004 either way. Only numbers
// count: a balance sent as text counts as absent.
bool acctBankReconciliationExists(const Json& data);
// The latest month of `year` that has ended by `today` and is not closed in the period rows
// ({"month", "status"}; a missing status is open); nothing when there is none.
std::optional<AcctMonth> acctBankLatestUnclosedEndedPeriod(const Json& rows, const QDate& today, int year);
