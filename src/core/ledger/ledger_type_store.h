#pragma once

// Ledgers: the process-wide cache of ledger kinds and share scopes, and the pure rules that refuse
// writes to ledgers shared read-only.

#include "base/json_util.h"
#include "core/ledger/ledger_access.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// What the cache knows of one ledger's share scope for one user.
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

// The process-wide cache of ledger kinds and share scopes, per phone and ledger name (key
// phone + "#" + name), filled from the ledger list of the service. Never persisted; nothing here
// fails towards its caller.
class LedgerTypeStore {
public:
    LedgerTypeStore() = delete;

    // Reads the ledger list of `phone` once per process (again with `force`). A failed read is
    // logged and leaves the phone unmarked, so the next call reads again. Each successful read
    // replaces what the phone's earlier reads said of the ledgers it lists.
    static QCoro::Task<> ensureLoaded(QString phone, bool force = false);

    // The scope of the trimmed name; none for an empty phone or name, "全部", or an unknown ledger.
    static std::optional<LedgerScopeInfo> scopeOf(const QString& phone, const QString& ledgerName);
    // The scope of the ledger with that id among the phone's ledgers; none when unknown or id < 1.
    static std::optional<LedgerScopeInfo> scopeOfId(const QString& phone, qint64 ledgerId);

    // The trimmed name is a ledger shared with this user read-only. A name the user owns a ledger
    // of, or that any owner shares with write permission, never is.
    static bool isReadOnlySharedLedger(const QString& phone, const QString& ledgerName);
    // The ledger with that id is shared with this user without write permission.
    static bool isReadOnlySharedLedgerId(const QString& phone, qint64 ledgerId);

    static void resetForTesting();

private:
    static inline QSet<QString> fetched_;
    static inline QHash<QString, LedgerKind> types_;
    static inline QHash<QString, LedgerScopeInfo> scopes_;
    static inline QHash<QString, QHash<qint64, LedgerScopeInfo>> scopesById_;
    static inline QSet<QString> readOnlyShared_;
};
