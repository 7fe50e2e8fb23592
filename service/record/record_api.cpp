#include "service/record/record_api.h"

#include "service/core/database.h"

namespace records {

bool belongsToLedger(Database& db, qint64 ledgerId, qint64 recordId) {
    return db.value(QStringLiteral("SELECT 1 FROM records WHERE id = ? AND ledger_id = ?"), {recordId, ledgerId})
        .isValid();
}

}  // namespace records
