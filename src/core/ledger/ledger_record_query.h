#pragma once

#include "base/json_util.h"
#include "core/foundation/session/ledger_access.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

// The pure functions that turn a ledger choice into what a request carries: the query parameters
// of a read, the fields of a write, and the choices and read-only names read from the ledger list
// (the "data" array of "/mosstally/ledger/list/" + phone). "全部" is never a ledger here: it adds
// no filter and is never read-only.

// Query parameters in the order they are sent.
using QueryParams = QList<QPair<QString, QString>>;

// The parameters that scope a record or category read to one ledger: "ledger" = the trimmed name
// unless it is empty or "全部"; then "ledger_id" = the id when `isShared` and the id is above 0
// (whatever the name). Callers pass the session's current ledger and append the result to their
// own query.
QueryParams ledgerRecordQueryParams(bool isShared, std::optional<qint64> ledgerId, const QString& ledgerName);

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

// One choice of the export dialog: the constant "全部" or one row of the ledger list.
struct LedgerScopeOption {
    // "all", or "shared:" / "local:" followed by the id, or by "name:" and the name without one.
    QString key;
    QString name;
    // The ledger's id, present only when the row gave one of 1 or more.
    std::optional<qint64> id;
    bool isShared = false;
    SharePermission sharePermission = SharePermission::none;
    QString ownerPhoneMasked;

    // name + " · 共享自 " + the owner's masked phone for a shared option that has one; else the name.
    QString label() const;
    bool operator==(const LedgerScopeOption&) const = default;
};

// The "全部" choice, then one option per object row with a non-empty trimmed name, in list order,
// duplicates kept. Anything but an array lists nothing beyond "全部".
QList<LedgerScopeOption> ledgerScopeOptionsFromList(const Json& list);
