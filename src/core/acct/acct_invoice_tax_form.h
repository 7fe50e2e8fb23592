#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

// Client rules of the invoice and tax-payment registers and the reads behind their
// confirmations; for now the closed months of a ledger, which a voucher drafted from a record must
// not fall in.

// The closed flags of one year's period rows (data "list" of "/mosstally/api/acct/period"):
// "yyyy-MM" (the requested year, the row's "month" as an integer padded to two digits) → whether
// the row's "status", as text, trimmed and upper-cased, is "CLOSED". Rows that are not objects or
// have no numeric "month" are skipped.
QHash<QString, bool> acctClosedPeriodsOf(const Json& rows, int year);

// The ledger's period rows of `year` read from the accounting service as acctClosedPeriodsOf
// reads them; an empty map when the read fails. Never throws.
QCoro::Task<QHash<QString, bool>> acctFetchClosedPeriods(qint64 ledgerId, QString phone, int year);
