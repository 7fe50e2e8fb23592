#pragma once

#include "base/money.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The bank reconciliation statement of one month as plain values: the four kinds of outstanding
// item, how each moves an adjusted balance, and whether the two adjusted balances agree. No SQL.
namespace accounting {

// The kinds of outstanding item, in the order the statement lists them; the wire text is the kind.
inline const QString kBankReceivedNotBooked = QStringLiteral("银行已收企业未收");
inline const QString kBankPaidNotBooked = QStringLiteral("银行已付企业未付");
inline const QString kBookReceivedNotBanked = QStringLiteral("企业已收银行未收");
inline const QString kBookPaidNotBanked = QStringLiteral("企业已付银行未付");
QStringList bankItemTypes();

inline constexpr size_t kMaxBankItems = 100;
// The largest gap between the adjusted balances that still counts as agreeing.
inline const Money kBankTolerance = Money::fromCents(1);
// The largest balance or item amount taken, either way.
inline const Money kMaxBankAmount = Money::fromYuan(1'000'000'000'000);

// An item amount as typed: a plain decimal ("1200", "-3.5", "12.") with blanks around it allowed;
// "" is 0. Nothing for anything else ("1,200", "1e3", "abc") and for amounts beyond kMaxBankAmount.
std::optional<Money> bankAmountOf(const QString& text);

struct BankItem {
    QString type;
    // As sent, kept as saved; read by bankAmountOf.
    QString amountText;
};

struct BankStatement {
    Money bookBalance;
    Money bankBalance;
    std::vector<BankItem> items;
};

// The books' balance after the items the bank has and the books lack, and the bank's after those
// the books have and the bank lacks. An unreadable amount counts as 0 here.
struct BankAdjusted {
    Money book;
    Money bank;
};
BankAdjusted adjustedBalances(const BankStatement& statement);

enum class BankProblem {
    tooManyItems,
    // An item whose type is none of the four.
    unknownType,
    // An item whose amount is not a plain decimal.
    unreadableAmount,
    // A balance or amount beyond kMaxBankAmount.
    amountOutOfRange,
    // The adjusted balances differ by more than kBankTolerance.
    gap,
};

struct BankIssue {
    BankProblem problem;
    // The item at fault (0-based); -1 for the statement as a whole.
    int item = -1;
    // For `gap`: adjusted book − adjusted bank.
    Money difference;
};

// Nothing when the statement can be saved: at most kMaxBankItems items, each of a known type with
// a readable amount, every amount in range, and the adjusted balances within kBankTolerance.
// Otherwise the first problem, item by item in order, then the gap.
std::optional<BankIssue> checkBankStatement(const BankStatement& statement);

}  // namespace accounting
