#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/setup/acct_ledger_picker.h"

#include <QList>
#include <optional>

// The ledger picker's readers of the ledger list and the status reply. Core only.

// The id of a ledger row: the text form of "id" read as a whole decimal number.
std::optional<qint64> acctPickerLedgerIdOf(const Json& row);
// The row as the picker shows it.
AcctPickerLedger acctPickerLedgerOf(const Json& row);
// The business ledgers of a list ("ledger_type" trimmed and lower-cased is "business"), in order.
QList<AcctPickerLedger> acctBusinessLedgersOf(const Json& rows);
// The reading of a status reply for the ledgers: a failed reply or an empty list makes every
// ledger unknown; a ledger missing from the list is unknown. A row's id is "ledger_id", or "id"
// when that is absent or null, read as a whole number; "enabled" through acctProfileEnabled.
AcctLedgerStatuses acctReadLedgerStatuses(const AcctResult& result, const QList<AcctPickerLedger>& ledgers);
