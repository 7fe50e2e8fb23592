#pragma once

#include "base/money.h"

#include <QString>
#include <optional>

// A typed amount: an optional sign, digits and at most one point, blanks around it allowed; no
// exponent or grouping. Nothing otherwise.
std::optional<Money> acctParseTypedAmount(const QString& text);
