/*
 * Turns a ledger choice into query parameters or body fields, and a ledger list's JSON into the
 * export choices and the set of names that are read-only. No state is kept; each result comes from
 * the arguments alone. Names are trimmed before they are tested or sent, and list rows that are
 * not objects are passed over, so one odd row does not spoil the rest.
 */
#include "core/ledger/ledger_record_query.h"

#include "core/ledger/ledger_record_query_wire.h"
#include "core/ledger/ledger_write_guard.h"

std::optional<qint64> ledgerListRowId(const Json& row) {
    bool ok = false;
    // Going through text lets 7 and "7" give the same id; "0", "-3" and "abc" all give none.
    const qint64 id = json::text(row, "id").trimmed().toLongLong(&ok);
    if (ok && id >= 1) return id;
    return std::nullopt;
}

QueryParams ledgerRecordQueryParams(bool isShared, std::optional<qint64> ledgerId,
                                    const QString& ledgerName) {
    QueryParams params;
    const QString name = ledgerName.trimmed();
    if (isNamedLedger(name)) params.append({QStringLiteral("ledger"), name});
    if (isShared && ledgerId && *ledgerId > 0)
        params.append({QStringLiteral("ledger_id"), QString::number(*ledgerId)});
    return params;
}

Json ledgerScopeBodyFields(std::optional<qint64> ledgerId, const QString& ledgerName) {
    Json fields = Json::object();
    const QString name = ledgerName.trimmed();
    // Leaving here drops the id too, so a write never carries an id without a ledger name.
    if (!isNamedLedger(name)) return fields;
    fields["ledger"] = json::str(name);
    if (ledgerId && *ledgerId > 0) fields["ledger_id"] = *ledgerId;
    return fields;
}

QSet<QString> readOnlySharedLedgerNamesFromList(const Json& list) {
    QSet<QString> own;
    QSet<QString> writable;
    QSet<QString> shared;
    if (!list.is_array()) return {};
    for (const Json& row : list) {
        if (!row.is_object()) continue;
        const QString name = json::text(row, "name").trimmed();
        if (!isNamedLedger(name)) continue;
        if (!json::isTrue(row, "is_shared")) {
            own.insert(name);
            continue;
        }
        shared.insert(name);
        if (sharePermissionFromText(json::text(row, "share_permission")) == SharePermission::write)
            writable.insert(name);
    }
    // Decided only after the whole list is read, because a later row can change the answer: a name
    // shared first with "read" and then with "write" stays out of the set.
    QSet<QString> readOnly;
    for (const QString& name : shared)
        if (!writable.contains(name) && !own.contains(name)) readOnly.insert(name);
    return readOnly;
}

QString LedgerScopeOption::label() const {
    if (isShared && !ownerPhoneMasked.isEmpty())
        return name + QStringLiteral(" · 共享自 ") + ownerPhoneMasked;
    return name;
}

QList<LedgerScopeOption> ledgerScopeOptionsFromList(const Json& list) {
    QList<LedgerScopeOption> options{{QStringLiteral("all"), ledger_names::kAll}};
    if (!list.is_array()) return options;
    for (const Json& row : list) {
        if (!row.is_object()) continue;
        const QString name = json::text(row, "name").trimmed();
        if (name.isEmpty()) continue;
        LedgerScopeOption option;
        option.name = name;
        option.id = ledgerListRowId(row);
        option.isShared = json::isTrue(row, "is_shared");
        option.sharePermission = sharePermissionFromText(json::text(row, "share_permission"));
        option.ownerPhoneMasked = json::text(row, "owner_phone_masked").trimmed();
        const QString scope = option.isShared ? QStringLiteral("shared:") : QStringLiteral("local:");
        // An own row with id 7 gets "local:7", a shared one "shared:7"; without an id, a shared
        // row named A gets "shared:name:A".
        option.key = option.id ? scope + QString::number(*option.id) : scope + QStringLiteral("name:") + name;
        options.append(std::move(option));
    }
    return options;
}
