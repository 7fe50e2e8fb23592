/*
 * Reads typed amounts, moves the book and bank balances by the outstanding items and decides
 * whether a statement agrees. checkBankStatement drives the rest: it checks the count, the two
 * balances and then each item, and only afterwards calls adjustedBalances and compares the
 * results. bankAmountOf is the one reader of amount texts, so checking and summing see the same
 * numbers.
 */
#include "service/acct/engine/bank_statement.h"

#include <QRegularExpression>

namespace accounting {

QStringList bankItemTypes() {
    return {kBankReceivedNotBooked, kBankPaidNotBooked, kBookReceivedNotBanked, kBookPaidNotBanked};
}

std::optional<Money> bankAmountOf(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return Money();
    // Money::parse also reads exponents; a typed amount is a plain decimal only.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!plain.match(trimmed).hasMatch()) return std::nullopt;
    const std::optional<Money> amount = Money::parse(trimmed);
    // The pattern admits any number of digits, so the parse can still fail and the size still has
    // to be checked, for both signs.
    if (!amount || amount->abs() > kMaxBankAmount) return std::nullopt;
    return amount;
}

// Each item moves one side only. With book 1000 and bank 1200, 300 received by the bank alone and
// 100 received by the books alone bring both sides to 1300. An item of unknown type moves neither.
BankAdjusted adjustedBalances(const BankStatement& statement) {
    BankAdjusted adjusted{statement.bookBalance, statement.bankBalance};
    for (const BankItem& item : statement.items) {
        const Money amount = bankAmountOf(item.amountText).value_or(Money());
        if (item.type == kBankReceivedNotBooked) {
            adjusted.book += amount;
        } else if (item.type == kBankPaidNotBooked) {
            adjusted.book -= amount;
        } else if (item.type == kBookReceivedNotBanked) {
            adjusted.bank += amount;
        } else if (item.type == kBookPaidNotBanked) {
            adjusted.bank -= amount;
        }
    }
    return adjusted;
}

std::optional<BankIssue> checkBankStatement(const BankStatement& statement) {
    if (statement.items.size() > kMaxBankItems) return BankIssue{BankProblem::tooManyItems};
    if (statement.bookBalance.abs() > kMaxBankAmount || statement.bankBalance.abs() > kMaxBankAmount)
        return BankIssue{BankProblem::amountOutOfRange};
    const QStringList types = bankItemTypes();
    for (size_t i = 0; i < statement.items.size(); ++i) {
        const BankItem& item = statement.items[i];
        if (!types.contains(item.type)) return BankIssue{BankProblem::unknownType, int(i)};
        if (!bankAmountOf(item.amountText)) return BankIssue{BankProblem::unreadableAmount, int(i)};
    }
    // At most 101 amounts of at most 10^12 each: the sums stay far inside Money's range.
    const BankAdjusted adjusted = adjustedBalances(statement);
    const Money difference = adjusted.book - adjusted.bank;
    // A gap of one cent passes and two cents are reported. The difference keeps its sign: positive
    // means the books stand higher.
    if (difference.abs() > kBankTolerance) return BankIssue{BankProblem::gap, -1, difference};
    return std::nullopt;
}

}  // namespace accounting
