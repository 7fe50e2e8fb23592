#pragma once

#include "base/json_util.h"
#include "core/ledger/ledger_record_query.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The JSON side of ledger_record_query.h: write fields and readings of the ledger list. Core only.

// The fields that scope a write: an empty object for a trimmed name that is empty or "全部";
// otherwise "ledger" = the trimmed name and, for an id above 0, "ledger_id" = the id as a number.
// Pass an id only when the name is the session's current ledger and that ledger is shared.
Json ledgerScopeBodyFields(std::optional<qint64> ledgerId, const QString& ledgerName);

// A ledger list row's "id" (a JSON number or numeric text), kept only when it is 1 or more.
std::optional<qint64> ledgerListRowId(const Json& row);

// The trimmed names of the ledgers shared with the user read-only: shared by no owner with
// "write" (any case) and not also the name of one of the user's own ledgers. Rows that are not
// objects, and names that are empty or "全部", are skipped; only a JSON true "is_shared" counts.
QSet<QString> readOnlySharedLedgerNamesFromList(const Json& list);

// The "全部" choice, then one option per object row with a non-empty trimmed name, in list order,
// duplicates kept. Anything but an array lists nothing beyond "全部".
QList<LedgerScopeOption> ledgerScopeOptionsFromList(const Json& list);
