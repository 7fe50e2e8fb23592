#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/close/acct_year_end.h"

// The year end's readers of the archive records {id, kind, title, scope, created_at, keep_until,
// status, ...} and of the carry-forward reply. Core only.

AcctArchiveRecord acctArchiveRecordOf(const Json& record);
// The lines under a record's heading (see AcctArchiveRecord).
QStringList acctArchiveSubtitleLines(const Json& record);
// "data.voucher_no" of a carry-forward reply, trimmed.
QString acctCarryForwardVoucherNo(const AcctResult& result);
