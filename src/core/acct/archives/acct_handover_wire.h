#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_handover.h"

// The handover's readers of the records and handovers replies. Core only.

QList<AcctHandoverPick> acctHandoverPicks(const Json& records);
QList<AcctHandoverCard> acctHandoverCards(const Json& handovers);
AcctReceipt acctReceiptOf(const AcctResult& result);
