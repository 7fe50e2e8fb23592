#pragma once

#include "service/acct/engine/chart.h"

#include <QHash>

class Database;

// acct_subjects: each ledger's own copy of its chart.
namespace accounting::store {

// Writes the chart of the book type (BASIC books keep none) and marks the profile seeded; inside
// the caller's transaction.
void seedChart(Database& db, qint64 ledgerId, BookType type);

// Seeds the chart of the book type once per ledger, for a profile written without one. Concurrent
// first uses seed it once.
void ensureChart(Database& db, qint64 ledgerId, BookType type);

// The ledger's chart, by code.
Chart chartOf(Database& db, qint64 ledgerId);

// Whether the ledger's chart holds the code.
bool hasSubject(Database& db, qint64 ledgerId, const QString& code);

// The subject's name; "" when the chart has no such code.
QString subjectName(Database& db, qint64 ledgerId, const QString& code);

// Per subject code: how many voucher entries of the ledger use it.
QHash<QString, qint64> entryCounts(Database& db, qint64 ledgerId);
// The codes with an opening balance in any year.
QSet<QString> codesWithOpenings(Database& db, qint64 ledgerId);

}  // namespace accounting::store
