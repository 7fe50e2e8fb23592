/*
 * Trims a ledger name first, so blanks alone also count as no name.
 */
#include "core/acct/acct_record_draft.h"

#include "core/ledger/ledger_access.h"

QString acctNormalizeLedgerName(const QString& name) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed == ledger_names::kAll ? ledger_names::kPersonal : trimmed;
}
