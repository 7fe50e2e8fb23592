#pragma once

#include "core/ledger/ledger_access.h"

#include <QString>

// Which ledger a record belongs to, and whether that ledger keeps compliant books (business) or
// not (personal). Every place that saves records asks this before it drafts vouchers.
class AcctEntryLedger {
public:
    // The name is normalised with acctNormalizeLedgerName.
    AcctEntryLedger(const QString& ledgerName, LedgerKind scope);

    const QString& ledgerName() const { return ledgerName_; }
    LedgerKind scope() const { return scope_; }
    bool isBusiness() const { return scope_ == LedgerKind::business; }

    bool operator==(const AcctEntryLedger&) const = default;

private:
    QString ledgerName_;
    LedgerKind scope_;
};

// The normalised ledger name with its scope as LedgerTypeStore::isBusiness answers it now, from
// the cache as it was last loaded: callers that need a current answer await
// LedgerTypeStore::ensureLoaded(phone) first.
AcctEntryLedger acctEntryLedgerOf(const QString& ledgerName, const QString& phone);
