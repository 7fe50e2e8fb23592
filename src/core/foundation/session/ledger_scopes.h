#pragma once

#include "core/foundation/session/ledger_access.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// What is known of one ledger's share scope for one user.
struct LedgerScopeInfo {
    // The service's id of the ledger; present only when the list gave one of 1 or more.
    std::optional<qint64> id;
    // The ledger belongs to another user who shares it with this one.
    bool isShared = false;
    // Read or write for a shared ledger (a text other than "write" reads as read); none for an own one.
    SharePermission sharePermission = SharePermission::none;

    // Shared with this user without write permission.
    bool isReadOnlyShared() const;
    bool operator==(const LedgerScopeInfo&) const = default;
};

// The share scopes of the user's ledgers as the session needs them to follow its current ledger.
// The session lies beneath the ledger area, so it reaches the scopes through this seam: the ledger
// area installs the real ones (its process-wide cache of the ledger list) when its library loads,
// and a test may put a fake in with ScopedOverride. Until something is installed nothing is known
// and nothing is read. Everything runs on the user-interface thread.
class LedgerScopes : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reads the ledger list of `phone` unless it was read (again with `force`); never fails
    // towards its caller.
    virtual QCoro::Task<> ensureLoaded(QString phone, bool force = false) = 0;
    // The scope of the trimmed name; none for an empty phone or name, "全部", or an unknown ledger.
    virtual std::optional<LedgerScopeInfo> scopeOf(const QString& phone, const QString& ledgerName) = 0;
    // The scope of the ledger with that id among the phone's ledgers; none when unknown or id < 1.
    virtual std::optional<LedgerScopeInfo> scopeOfId(const QString& phone, qint64 ledgerId) = 0;

    // The override, else the installed scopes, else scopes that know nothing.
    static LedgerScopes& instance();
    // For ScopedOverride: puts `fake` in (nullptr: none) and returns the previous override.
    static LedgerScopes* setInstance(LedgerScopes* fake);
    // The real scopes, made on first use by `standard`; the ledger area installs it once.
    static void installStandard(LedgerScopes& (*standard)());

signals:
    // A ledger list of the phone was read and stored.
    void loaded(const QString& phone);
};
