#pragma once

#include "base/json_util.h"
#include "service/acct/acct_scope.h"

#include <QString>
#include <optional>

class Database;

// The subjects the service gives a category added to a ledger with compliant books.
namespace accounting {

// How a new category's subjects came about, as the category add answers it.
struct CategoryMapping {
    // "existing" or "seed".
    QString source;
    // {"subject_code", "counter_subject_code", "debit_subject" {"code", "name"}, "credit_subject"
    // {"code", "name"}, "is_ai": false}.
    Json mapping;
};

// For a ledger whose books are enabled: a row of its category map for that name and direction
// stays as it is ("existing"); otherwise a category the seed table of the book type knows (common
// purchases, running costs, taxes, sales and service income) gets that row appended to the map
// ("seed"). Nothing for other names and for third-tier books, which keep no subjects. Call it
// inside the caller's transaction, after ensureChart.
std::optional<CategoryMapping> seedCategoryMapping(Database& db, qint64 ledgerId, const Profile& profile,
                                                   const QString& category, bool isExpense);

}  // namespace accounting
