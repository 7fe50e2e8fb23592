#include "service/category/categories.h"

#include "service/core/database.h"

namespace categories {

void deleteForLedger(Database& db, qint64 ledgerId) {
    db.run(QStringLiteral("DELETE FROM categories WHERE ledger_id = ?"), {ledgerId});
}

}  // namespace categories
