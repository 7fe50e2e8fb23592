#pragma once

#include "base/json_util.h"
#include "core/acct/close/acct_bank_reconciliation.h"

// The bank reconciliation's reader of an amount as the statement reply sends it. Core only.

// An amount of a reply as field text: "" for 0 or below 0.004 either way (absent and unreadable
// are 0); else two decimals without a trailing ".00" or a single trailing "0" (1200, 12.5, 12.34).
QString acctBankMoneyText(const Json& value);
