#pragma once

#include "service/acct/engine/chart.h"

class Database;

// acct_subjects: each ledger's own copy of its chart.
namespace accounting::store {

// Seeds the statutory chart of the book type once per ledger (BASIC books keep none). Concurrent
// first uses seed it once.
void ensureChart(Database& db, qint64 ledgerId, BookType type);

// The ledger's chart, by code.
Chart chartOf(Database& db, qint64 ledgerId);

// Whether the ledger's chart holds the code.
bool hasSubject(Database& db, qint64 ledgerId, const QString& code);

// The subject's name; "" when the chart has no such code.
QString subjectName(Database& db, qint64 ledgerId, const QString& code);

}  // namespace accounting::store
