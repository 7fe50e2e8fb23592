#include "service/acct/routes/acct_refusals.h"

#include "base/result_codes.h"
#include "service/acct/acct_api.h"
#include "service/core/envelope.h"

namespace accounting::routes {

void refuseUnbalanced(const BalanceIssue&) {
    // The client shows the service's message for 2003; which entry is at fault is not on the wire.
    refuse(codes::kInvalidInput);
}

void refuseNotDraft(DraftOnly action) {
    refuse(Reply::fail(codes::kVoucherNotDraft, 200,
                       action == DraftOnly::remove ? QStringLiteral("只有草稿凭证可以删除")
                                                   : QStringLiteral("该凭证已不是草稿，不能再由流水更新")));
}

void refuseClosedPeriod(Period period) {
    refuse(Reply::fail(codes::kPeriodClosed, 200,
                       QStringLiteral("%1-%2 期间已结账，不能再新增或修改其中的凭证和登记")
                           .arg(period.year)
                           .arg(period.month, 2, 10, QLatin1Char('0'))));
}

void refuseNotEnabled() { refuse(Reply::fail(codes::kAcctNotEnabled, 200, acct_api::kNotEnabledMessage)); }

void refuseNotBasicBooks() {
    refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("该账套不是第三档账册，不能登记到账册")));
}

}  // namespace accounting::routes
