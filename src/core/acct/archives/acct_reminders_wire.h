#pragma once

#include "base/json_util.h"
#include "core/acct/archives/acct_reminders.h"

// One row of the reminders reply {code, title, detail, due, basis, status, done_at} as its card
// shows it. Core only.
AcctReminderCard acctReminderCard(const Json& reminder);
