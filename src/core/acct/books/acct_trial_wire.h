#pragma once

#include "base/json_util.h"
#include "core/acct/books/acct_trial_balance.h"

// The trial balance reply read into its typed columns.
namespace acct_trial {

// The rows (objects only) in reply order: the label is the code and name; the opening is split
// into its two sides (read from "opening_balance" and "opening_direction" when the row has the
// field, else derived from the closing balance and the period's amounts). An amount field that is
// no number counts as 0.
Columns trialColumns(const Json& list);

}  // namespace acct_trial
