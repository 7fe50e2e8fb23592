#pragma once

#include "base/money.h"

#include <QList>
#include <QString>
#include <array>

// The trial balance as the book query screen shows and copies it: each row's label and six
// amounts (opening, period and closing, each debit then credit), the column totals, the verdict and
// its wording. Pure; the reply's "list" is read by acct_trial_wire.h.
namespace acct_trial {

// The three pairs of columns, by name: "期初余额", "本期发生额", "期末余额".
inline constexpr int kPairs = 3;
QString pairName(int pair);

struct Row {
    QString label;
    std::array<Money, 6> amounts;
};

struct Columns {
    QList<Row> rows;
    // Each the running sum rounded to the cent after every add.
    std::array<Money, 6> totals;
};

// Debit total − credit total of each pair.
std::array<Money, kPairs> pairDiffs(const Columns& columns);
// No pair's totals differ by 0.005 or more.
bool isBalanced(const Columns& columns);
// "…三组借贷合计均相等，账簿记录正确。", or one clause per unequal pair naming the gap and the side
// that is larger, followed by what to check.
QString trialConclusionText(const Columns& columns);
// The amount rounded to the cent with two decimals; "" when that is 0.
QString tbMoney(Money amount);

}  // namespace acct_trial
