#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/vouchers/acct_voucher_list.h"

// The voucher list on the wire: its rows as the list answer gives them, its request and the body of
// a draft's deletion.

// One row of the list answer; a row of the defaults for anything but an object.
AcctVoucherListRow acctVoucherListRowOf(const Json& row);

// The request of page `page` for the year, the month (none: "全年") and the status filter ("":
// every status), 20 a page.
AcctVoucherQuery acctVoucherListQuery(int year, std::optional<int> month, const QString& status,
                                      int page = 1);

// The body of voucher/delete with the normalised reason.
Json acctVoucherDeleteBody(const QString& phone, qint64 ledgerId, qint64 voucherId, const QString& reason);
