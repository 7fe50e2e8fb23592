#pragma once

#include "base/json_util.h"
#include "core/threshold/expense_thresholds.h"

#include <QStringList>
#include <optional>

// The wire and file forms of the thresholds and the replies the threshold screen reads. Core only:
// screens take the typed values of expense_threshold_load.h.

// {category: threshold} in order, every value a JSON floating-point number (1500 is 1500.0):
// the body member "thresholds" and the local file.
Json expenseThresholdsToJson(const ExpenseThresholds& thresholds);
// An object whose every value is a JSON number (numeric text is not) within Money's range;
// none for anything else.
std::optional<ExpenseThresholds> expenseThresholdsFromJson(const Json& value);

// The names of the user's own categories in a category list's "data" (rows whose "is_system" is
// absent, null, 0 or false), each once, in list order; null lists nothing; none for anything but
// an array or null.
std::optional<QStringList> customExpenseCategoriesFromData(const Json& data);

// The spending per category of a category statistics reply's "data" ([{"category", "total"}]):
// rows without a category are skipped, a null total is 0. Throws FormatError for anything but an
// array or null, and for a total that is not a number within Money's range.
MonthlySpent monthlySpentFromData(const Json& data);
