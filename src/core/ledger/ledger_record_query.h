#pragma once

#include "core/foundation/session/ledger_access.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

// The pure functions that turn a ledger choice into what a request carries: the query parameters
// of a read, the fields of a write, and the choices and read-only names read from the ledger list
// (the "data" array of "/mosstally/ledger/list/" + phone); those that read or write JSON are in
// ledger_record_query_wire.h. "全部" is never a ledger here: it adds
// no filter and is never read-only.

// Query parameters in the order they are sent.
using QueryParams = QList<QPair<QString, QString>>;

// The parameters that scope a record or category read to one ledger: "ledger" = the trimmed name
// unless it is empty or "全部"; then "ledger_id" = the id when `isShared` and the id is above 0
// (whatever the name). Callers pass the session's current ledger and append the result to their
// own query.
QueryParams ledgerRecordQueryParams(bool isShared, std::optional<qint64> ledgerId, const QString& ledgerName);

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
