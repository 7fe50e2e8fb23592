#pragma once

#include "base/json_util.h"

#include <QString>
#include <functional>

// The rules that refuse writes to ledgers shared read-only. They are pure; the HTTP client
// reaches them through its write-guard hook, which installLedgerWriteGuard() sets.

// A trimmed ledger name that names one ledger: neither empty nor "全部".
bool isNamedLedger(const QString& trimmedName);

// The paths whose POSTs and uploads change a ledger: the record, category and attachment writes,
// and everything under "/mosstally/api/acct/" except its export and backup reads.
bool isLedgerWritePath(const QString& path);

// Whether a write with this body (its "ledger" and "ledger_id" fields) targets a ledger shared
// read-only. A body naming a ledger ("ledger" neither empty nor "全部") is judged by that name; one
// naming only "ledger_id" above 0 by that id; only a body naming no ledger by the current ledger.
bool isLedgerWriteTargetReadOnlyShared(const Json& body, bool currentLedgerReadOnly,
                                       const std::function<bool(const QString& name)>& readOnlyByName,
                                       const std::function<bool(qint64 id)>& readOnlyById = {});

// The session's current ledger is shared with the user without write permission. `Manager` is the
// login manager: session() (empty without a session) with currentLedgerShared, and
// userCurrentLedgerCanWrite().
template <class Manager>
bool isCurrentLedgerReadOnlyShared(const Manager& manager) {
    const auto& session = manager.session();
    if (!session || !session->currentLedgerShared) return false;
    return !manager.userCurrentLedgerCanWrite();
}

// Sets the HTTP client's write-guard hook to these rules over its read-only hooks
// (currentLedgerReadOnly, ledgerReadOnlyByName, ledgerReadOnlyById), read at each request.
void installLedgerWriteGuard();
