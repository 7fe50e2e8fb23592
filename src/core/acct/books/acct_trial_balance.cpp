#include "core/acct/books/acct_trial_balance.h"

using namespace Qt::StringLiterals;

namespace acct_trial {

namespace {

const Money kThreshold = Money::fromMicros(5000);  // 0.005

// A JSON number as Money; anything else (absent, null, text) counts as 0.
Money numberOf(const Json& row, const char* key) {
    const Json& value = json::member(row, key);
    if (!value.is_number()) return Money();
    return Money::fromJson(value).value_or(Money());
}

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

Columns trialColumns(const Json& list) {
    Columns out;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        if (!item.is_object()) continue;
        Row row;
        const QString code = json::text(item, "subject_code").trimmed();
        const QString name = json::text(item, "subject_name").trimmed();
        row.label = name.isEmpty() ? code : (code + u' ' + name).trimmed();
        const Money debitAmount = numberOf(item, "debit_amount");
        const Money creditAmount = numberOf(item, "credit_amount");
        const Money debitBalance = numberOf(item, "debit_balance");
        const Money creditBalance = numberOf(item, "credit_balance");
        Money opening;
        if (item.contains("opening_balance")) {
            opening = numberOf(item, "opening_balance");
            if (json::text(item, "opening_direction").trimmed().toUpper() == u"CREDIT") opening = -opening;
        } else {
            opening = ((debitBalance - creditBalance) - (debitAmount - creditAmount)).roundedToCents();
        }
        row.amounts = {opening > Money() ? opening : Money(),
                       opening < Money() ? -opening : Money(),
                       debitAmount,
                       creditAmount,
                       debitBalance,
                       creditBalance};
        for (size_t c = 0; c < 6; ++c) out.totals[c] = (out.totals[c] + row.amounts[c]).roundedToCents();
        out.rows.append(row);
    }
    return out;
}

std::array<Money, kPairs> pairDiffs(const Columns& columns) {
    std::array<Money, kPairs> diffs;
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
        const Money rounded = diff.roundedToCents();
        clauses << pairName(p) + u"借、贷合计相差 "_s + rounded.abs().toFixed(2) + u" 元（"_s +
                       (rounded > Money() ? u"借方多"_s : u"贷方多"_s) + u"）"_s;
    }
    if (clauses.isEmpty()) return u"期初余额、本期发生额、期末余额三组借贷合计均相等，账簿记录正确。"_s;
    return clauses.join(u"；"_s) + u"。请核对是否有科目挂错方向或漏记。"_s;
}

QString tbMoney(Money amount) {
    const Money cents = amount.roundedToCents();
    return cents.isZero() ? QString() : cents.toFixed(2);
}

}  // namespace acct_trial
