#pragma once

#include <QtGlobal>

class Database;

// What other modules may ask of the record module's rows.
namespace records {

// Whether the record belongs to the ledger.
bool belongsToLedger(Database& db, qint64 ledgerId, qint64 recordId);

}  // namespace records
