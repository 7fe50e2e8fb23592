#include "core/acct/acct_entry_ledger.h"

#include "core/acct/acct_record_draft.h"
#include "core/ledger/ledger_type_store.h"

AcctEntryLedger::AcctEntryLedger(const QString& ledgerName, LedgerKind scope)
    : ledgerName_(acctNormalizeLedgerName(ledgerName)), scope_(scope) {}

AcctEntryLedger acctEntryLedgerOf(const QString& ledgerName, const QString& phone) {
    const QString name = acctNormalizeLedgerName(ledgerName);
    return AcctEntryLedger(
        name, LedgerTypeStore::isBusiness(phone, name) ? LedgerKind::business : LedgerKind::personal);
}
