#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/close/acct_integrity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <variant>

// The integrity check over the voucher rows as the list reply sends them. Core only.

// "voucher_no" trimmed; else "未编号（" + trimmed date + "）"; else "未编号凭证".
QString acctVoucherLabel(const Json& row);

// The check over the rows, in their order. Numbers are read as "记-" + six digits + "-" + four
// digits exactly (untrimmed); other rows are left out of the numbering. Per period the numbers
// are sorted and the first index k whose number is not k + 1 is the period's one gap, so a repeat
// also shows as a gap and numbering must start at 1.
AcctIntegrityReport acctCheckIntegrity(int year, const QList<Json>& rows);

// The year's vouchers, read 200 a page until the reply's "total" is reached (or a page comes back
// empty); the first failed page is the answer instead. Never throws.
QCoro::Task<std::variant<QList<Json>, AcctResult>> acctLoadYearVouchers(QString phone, qint64 ledgerId,
                                                                        int year);
