#pragma once

#include "base/json_util.h"
#include "core/acct/archives/acct_book_change_log.h"

// The change log's readers of a register row as the service sends it.

// "date　summary" (an ideographic space between), either alone when the other is empty.
QString acctBookChangeLogRowTitle(const Json& row);
// How rows of the row's origin change.
QString acctBookChangeLogDescription(const Json& row);
// The row's id, title and description.
AcctBookChangeLogTarget acctBookChangeLogTargetOf(const Json& row);
// A copy of the objects of `logs`, by the text of "created_at", larger first (plain text order, so
// rows without a time come last).
Json acctAuditLogsNewestFirst(const Json& logs);
