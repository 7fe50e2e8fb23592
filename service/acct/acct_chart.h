#pragma once

#include <QString>

class Database;

// The chart of subjects of a ledger's compliant books.
namespace accounting {

// Seeds the statutory chart of the book type once per ledger (double-entry and simple books have
// one; third-tier books keep none). Concurrent first uses seed it once.
void ensureChart(Database& db, qint64 ledgerId, const QString& bookType);

// Whether the ledger's chart holds the code.
bool hasSubject(Database& db, qint64 ledgerId, const QString& code);

}  // namespace accounting
