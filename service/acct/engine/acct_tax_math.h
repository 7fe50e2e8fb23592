#pragma once

#include "base/json_util.h"
#include "base/money.h"

#include <QString>
#include <optional>
#include <span>
#include <vector>

// The tax adjustment of a year as plain values: the preset items in their order, how an amount
// sent for one reads, and the taxable income. No SQL; problems are values.
namespace accounting {

struct TaxAdjustItem {
    QString code;
    QString title;
    // Ends with its legal basis after "依据：".
    QString note;
};

inline const QString kTaxDeductCode = QStringLiteral("OTHER_DEDUCT");

// OWNER_SALARY … OTHER_DEDUCT, in the order the screen lists them.
std::span<const TaxAdjustItem> taxAdjustItems();
// The item of that code (compared as written); null for another code.
const TaxAdjustItem* taxAdjustItem(const QString& code);

// The largest |amount| of an item.
inline const Money kMaxTaxAdjustAmount = Money::fromYuan(1'000'000'000);

enum class TaxAmountProblem {
    // Not a JSON number.
    notNumber,
    subCent,
    tooLarge,
    // The deduction item with an amount above 0.
    positiveDeduction,
};

// An item's amount as sent: any JSON number form (300, 300.0, -0.0 read the same), whole cents,
// |amount| ≤ 1e9; the deduction item ≤ 0 (−0 reads 0). The amount, or the problem.
struct TaxAmountReading {
    std::optional<Money> amount;
    std::optional<TaxAmountProblem> problem;
};
TaxAmountReading readTaxAdjustAmount(const QString& code, const Json& value);

// Book profit plus every item's amount (the deduction stored negative).
Money taxableIncome(Money profit, std::span<const Money> amounts);

}  // namespace accounting
