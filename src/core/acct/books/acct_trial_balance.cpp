/*
 * Subtracts credit from debit totals for each column pair and judges the gaps against one shared
 * threshold, so that isBalanced and the conclusion sentence agree.
 */
#include "core/acct/books/acct_trial_balance.h"

using namespace Qt::StringLiterals;

namespace acct_trial {

namespace {

// Column totals are kept in whole cents, so half a cent separates equal totals from the smallest
// real gap, 0.01.
const Money kThreshold = Money::fromMicros(5000);  // 0.005

}  // namespace

QString pairName(int pair) {
    switch (pair) {
        case 0:
            return u"期初余额"_s;
        case 1:
            return u"本期发生额"_s;
        default:
            return u"期末余额"_s;
    }
}

std::array<Money, kPairs> pairDiffs(const Columns& columns) {
    std::array<Money, kPairs> diffs;
    // Debit and credit alternate in the array: pair 1 is totals[2] minus totals[3].
    for (size_t p = 0; p < size_t(kPairs); ++p) diffs[p] = columns.totals[2 * p] - columns.totals[2 * p + 1];
    return diffs;
}

bool isBalanced(const Columns& columns) {
    for (const Money diff : pairDiffs(columns))
        if (diff.abs() >= kThreshold) return false;
    return true;
}

QString trialConclusionText(const Columns& columns) {
    QStringList clauses;
    const std::array<Money, kPairs> diffs = pairDiffs(columns);
    for (int p = 0; p < kPairs; ++p) {
        const Money diff = diffs[size_t(p)];
        if (diff.abs() < kThreshold) continue;
        // A positive gap means debit is larger: 100.00 against 99.50 reads 0.50 with 借方多.
        const Money rounded = diff.roundedToCents();
        clauses << pairName(p) + u"借、贷合计相差 "_s + rounded.abs().toFixed(2) + u" 元（"_s +
                       (rounded > Money() ? u"借方多"_s : u"贷方多"_s) + u"）"_s;
    }
    if (clauses.isEmpty()) return u"期初余额、本期发生额、期末余额三组借贷合计均相等，账簿记录正确。"_s;
    return clauses.join(u"；"_s) + u"。请核对是否有科目挂错方向或漏记。"_s;
}

QString tbMoney(Money amount) {
    // Rounding comes before the zero test, so 0.004 shows as blank instead of "0.00".
    const Money cents = amount.roundedToCents();
    return cents.isZero() ? QString() : cents.toFixed(2);
}

}  // namespace acct_trial
