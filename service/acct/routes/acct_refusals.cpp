/*
 * Turns the problems that the accounting rules report into the replies the user sees. Each
 * function picks a result code, in most cases with a message, and hands it to refuse, which does
 * not return; callers therefore need no return of their own. The functions for entries and
 * openings work from an issue that holds the first facts to show, and look up subject names in the
 * chart they are given. They read and write no stored data, so undoing open work is left to the
 * caller's transaction.
 */
#include "service/acct/routes/acct_refusals.h"

#include "base/acct_books_start_text.h"
#include "base/acct_setup_lock_text.h"
#include "base/result_codes.h"
#include "service/acct/acct_api.h"
#include "service/server/envelope.h"

namespace accounting::routes {

void refuseUnbalanced(const BalanceIssue&) {
    // The client shows the service's message for 2003; which entry is at fault is not on the wire.
    refuse(codes::kInvalidInput);
}

void refuseNotDraft(DraftOnly action) {
    // Both actions share one result code; only the text tells the user whether deleting or
    // updating was refused.
    refuse(Reply::fail(codes::kVoucherNotDraft, 200,
                       action == DraftOnly::remove ? QStringLiteral("只有草稿凭证可以删除")
                                                   : QStringLiteral("该凭证已不是草稿，不能再由流水更新")));
}

void refuseClosedPeriod(Period period) {
    // Only the month is padded: year 2024 and month 3 read "2024-03".
    refuse(Reply::fail(codes::kPeriodClosed, 200,
                       QStringLiteral("%1-%2 期间已结账，不能再新增或修改其中的凭证和登记")
                           .arg(period.year)
                           .arg(period.month, 2, 10, QLatin1Char('0'))));
}

void refuseBeforeStart(Period start) {
    // A start month outside 1 to 12 is shown as January, so a start of year 2024 and month 0 still
    // names a real month.
    refuse(Reply::fail(
        codes::kPeriodClosed, 200,
        acctBeforeBooksStartMessage(start.year, start.month >= 1 && start.month <= 12 ? start.month : 1)));
}

void refuseNotEnabled() {
    refuse(Reply::fail(codes::kAcctNotEnabled, 200, acct_api::kNotEnabledMessage));
}

void refuseNotBasicBooks() {
    refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("该账套不是第三档账册，不能登记到账册")));
}

namespace {

// Two decimals at all times, so the totals shown side by side are easy to compare.
QString acctRefusalsAmountText(Money amount) {
    return amount.toFixed(2);
}

// "101 现金", or the code alone when the chart does not name it.
QString subjectLabel(const QString& code, const Chart& chart) {
    // A subject missing from the chart is a normal case here, as the refusal may be about a code
    // the chart does not know.
    const Subject* subject = chart.find(code);
    return subject && !subject->name.isEmpty() ? code + u' ' + subject->name : code;
}

[[noreturn]] void acctRefusalsRefuseInput(const QString& message) {
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

}  // namespace

void refuseVoucherInput(const QString& message) {
    acctRefusalsRefuseInput(message);
}

void refuseNotEditable(VoucherStatus status) {
    // Names the current status, unlike refuseNotDraft, which names the action that was refused.
    refuse(Reply::fail(codes::kVoucherNotDraft, 200,
                       QStringLiteral("该凭证状态为 %1，不能修改").arg(voucherStatusText(status))));
}

void refuseManualEntries(const EntryIssue& issue, const Chart& chart) {
    // The rules count entries from 0 and the user counts rows from 1: entry 2 is shown as 第 3 行.
    // Problems of the whole voucher, such as the entry count or the totals, leave this prefix out.
    const QString row = QStringLiteral("第 %1 行").arg(issue.entry + 1);
    // Every case but the last ends in a call that does not return, so no break is needed between
    // them.
    switch (issue.problem) {
        case EntryProblem::entryCount:
            acctRefusalsRefuseInput(QStringLiteral("凭证至少要有 2 行分录，最多 %1 行").arg(kMaxEntries));
        case EntryProblem::negative:
            acctRefusalsRefuseInput(row + QStringLiteral("金额不能为负数"));
        case EntryProblem::subCent:
            acctRefusalsRefuseInput(row + QStringLiteral("金额最多两位小数"));
        case EntryProblem::tooLarge:
            acctRefusalsRefuseInput(row + QStringLiteral("金额超出允许范围"));
        case EntryProblem::bothSides:
            acctRefusalsRefuseInput(row + QStringLiteral("借方和贷方只能填一边"));
        case EntryProblem::neitherSide:
            acctRefusalsRefuseInput(row + QStringLiteral("未填金额"));
        case EntryProblem::unknownSubject:
            // An empty code means that no subject was chosen, which reads better than a message
            // naming a blank code.
            acctRefusalsRefuseInput(issue.subjectCode.isEmpty()
                                        ? row + QStringLiteral("未选科目")
                                        : row +
                                              QStringLiteral("科目 %1 不在科目表中").arg(issue.subjectCode));
        case EntryProblem::notLeaf:
            acctRefusalsRefuseInput(row + QStringLiteral("科目 %1 不是末级科目，请选择它的下级科目")
                                              .arg(subjectLabel(issue.subjectCode, chart)));
        case EntryProblem::inactiveSubject:
            acctRefusalsRefuseInput(
                row + QStringLiteral("科目 %1 已停用").arg(subjectLabel(issue.subjectCode, chart)));
        case EntryProblem::overflow:
            acctRefusalsRefuseInput(QStringLiteral("金额合计超出允许范围"));
        // Leaves the switch for the message with both totals below, which also serves a value that
        // no case names.
        case EntryProblem::unbalanced:
            break;
    }
    acctRefusalsRefuseInput(
        QStringLiteral("借贷不平衡：借方合计 %1，贷方合计 %2")
            .arg(acctRefusalsAmountText(issue.totals.debit), acctRefusalsAmountText(issue.totals.credit)));
}

void refuseSetupLocked(const std::optional<QString>& closedMonths) {
    // With months given, the message names them; without, the plain code goes out. The first call
    // does not return, so the second is reached only when closedMonths is empty.
    if (closedMonths)
        refuse(Reply::fail(codes::kAcctSetupLocked, 200, acctSetupLockedByClosesMessage(*closedMonths)));
    refuse(codes::kAcctSetupLocked);
}

void refuseBasicOpening() {
    acctRefusalsRefuseInput(QStringLiteral("第三档账册没有期初余额"));
}

void refuseOpeningBeforeStart(int startYear) {
    acctRefusalsRefuseInput(QStringLiteral("期初余额的年度不能早于启用年度 %1 年").arg(startYear));
}

void refuseOpening(const OpeningIssue& issue, const Chart& chart) {
    // Worked out once for all the cases that name a subject; the unbalanced case uses the totals
    // instead.
    const QString label = subjectLabel(issue.code, chart);
    switch (issue.problem) {
        case OpeningProblem::notActiveLeaf:
            acctRefusalsRefuseInput(
                QStringLiteral("科目 %1 不是可用的末级科目，不能录入期初余额").arg(label));
        case OpeningProblem::pnlSubject:
            acctRefusalsRefuseInput(
                QStringLiteral("科目 %1 是损益类科目，期初余额不能用损益类科目").arg(label));
        case OpeningProblem::repeated:
            acctRefusalsRefuseInput(QStringLiteral("科目 %1 重复录入，一个科目只能占一行").arg(label));
        case OpeningProblem::negative:
            acctRefusalsRefuseInput(QStringLiteral("科目 %1 的期初余额不能为负数").arg(label));
        case OpeningProblem::bothSides:
            acctRefusalsRefuseInput(QStringLiteral("科目 %1 的期初余额只能填在借方或贷方").arg(label));
        // Breaks out to the totals message below, since a difference between the sides belongs to
        // no single subject.
        case OpeningProblem::unbalanced:
            break;
    }
    acctRefusalsRefuseInput(
        QStringLiteral("期初余额借贷不平衡：借方合计 %1 元，贷方合计 %2 元")
            .arg(acctRefusalsAmountText(issue.debitTotal), acctRefusalsAmountText(issue.creditTotal)));
}

void refuseCarryMismatch(const CarryMismatch& mismatch, const Chart& chart) {
    // Shows the expected pair before the given one, each as debit then credit. All five values go
    // into one arg call, so a "%2" inside a subject name stays as text and is not taken for a
    // place to fill.
    refuse(Reply::fail(
        codes::kOpeningCarryMismatch, 200,
        QStringLiteral("期初余额应与上年年末结转一致：科目 %1 上年结转为借方 %2 元、贷方 %3 元，"
                       "本次填写为借方 %4 元、贷方 %5 元")
            .arg(subjectLabel(mismatch.code, chart), acctRefusalsAmountText(mismatch.expected.debit),
                 acctRefusalsAmountText(mismatch.expected.credit),
                 acctRefusalsAmountText(mismatch.given.debit),
                 acctRefusalsAmountText(mismatch.given.credit))));
}

}  // namespace accounting::routes
