#pragma once

#include "base/json_util.h"
#include "core/acct/reports/acct_tax_adjust.h"

#include <QHash>
#include <QList>
#include <QString>
#include <variant>

// The tax adjustment's items {code, title, note, amount} read once, and the rows it saves. Core
// only.

// The amount text of an item's field: its amount (0 when absent or no number), the deduction's
// as its absolute value; whole numbers without decimals, others with two ("300", "-12", "12.50").
QString acctTaxAdjustAmountText(const Json& item);
// The key of an item's field: its code, or its title when it has none.
QString acctTaxAdjustItemKey(const Json& item);

AcctTaxAdjustItemTexts acctTaxAdjustItemTexts(const Json& item);

// The rows of a save from the typed texts by item key: a text that is not a plain decimal number
// gives the item's title (else its code) instead; empty reads 0; the deduction goes negative
// whatever its sign (0 as −0.0). Each row is {"code" as sent, "amount"}.
std::variant<Json, QString> acctTaxAdjustRowsOf(const QList<AcctTaxAdjustItemTexts>& items,
                                                const QHash<QString, QString>& texts);
