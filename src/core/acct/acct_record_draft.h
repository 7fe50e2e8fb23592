#pragma once

#include <QString>

// The trimmed ledger name; an empty name or "全部" becomes "私人", the ledger a record without one
// belongs to.
QString acctNormalizeLedgerName(const QString& name);
