#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/close/acct_month_close.h"

// The month-end close's readers of the close and report-inputs replies. Core only.

// The toast of a successful close: the carried-into year named when the answer says the year's
// balances were carried ("next_year", else year + 1).
QString acctCloseSuccessToast(const Json& data, int year);
// Whether the report inputs of a year say its December may close as far as the year end goes: the
// year is carried forward, or the service says it has nothing to carry.
bool acctYearEndDoneOf(const Json& inputs);
// "结账失败：" + the message, with the hint to check the subjects' categories when the answer names
// unclassified subjects.
QString acctCloseFailureText(const AcctResult& result);
