#pragma once

#include "base/json_util.h"
#include "core/ledger/ledger_type_store.h"

#include <QString>

// The ledger list as LedgerTypeStore reads it. Core only.

// What a ledger list (the "data" array of "/mosstally/ledger/list/" + phone) says: an own ledger
// wins over a shared one of the same name, otherwise the first row of a name wins; only own
// ledgers have a kind. Rows that are not objects are skipped; anything but an array says nothing.
LedgerListFacts ledgerListFactsOf(const Json& list);

// LedgerTypeStore::noteLedgerView of a list that was read for the phone anyway (the "data" array
// of a code-1000 reply). Anything but an array, and an empty phone, are ignored.
void noteLedgerList(const QString& phone, const Json& list);
