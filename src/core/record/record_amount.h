#pragma once

#include "base/money.h"

#include <QString>
#include <optional>

// What the amount field holds: the amount, or the text that says why not.
struct RecordAmountCheck {
    std::optional<Money> amount;
    QString error;
};

// Blank text gives "请输入金额". Trimmed text that is not plain decimal syntax (digits with at most
// one point: "12", "12.345", ".5", "3."; no sign, exponent or grouping), or an amount that is not
// above 0 once rounded to millionths, or too large for Money, gives "请输入有效金额".
RecordAmountCheck checkRecordAmount(const QString& text);
