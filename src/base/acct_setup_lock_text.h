#pragma once

#include <QString>

// The words of a set-up locked by closed months alone (no voucher in the books, no register row),
// worded once for the service (its 3817 refusal) and the set-up page (its notice and button).

// The closed months, first to last, each "yyyy-MM": "2026-03" for one, "2026-01 至 2026-03" for
// several (months close in order, so the ones between are closed too).
QString acctClosedMonthsText(int firstYear, int firstMonth, int lastYear, int lastMonth);

// The 3817 refusal: "本账套 2026-03 已结账，建账设置已锁定" (`months` as acctClosedMonthsText gives).
QString acctSetupLockedByClosesMessage(const QString& months);
