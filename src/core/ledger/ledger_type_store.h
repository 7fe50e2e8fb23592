#pragma once

// Ledgers: the process-wide cache of ledger kinds and share scopes (behind the session's
// LedgerScopes), the ledger directory, the rules that scope reads and writes to a ledger and refuse
// writes to ledgers shared read-only, the ledger menu, and the category tables.

#include "core/foundation/session/ledger_access.h"
#include "core/foundation/session/ledger_scopes.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// What one ledger list says of a phone's ledgers (read by ledgerListFactsOf, ledger_type_store_wire.h).
struct LedgerListFacts {
    QHash<QString, LedgerScopeInfo> scopes;
    QHash<qint64, LedgerScopeInfo> byId;
    QHash<QString, LedgerKind> types;
    QSet<QString> readOnlyShared;
    bool operator==(const LedgerListFacts&) const = default;
};

// Announces every rise of LedgerTypeStore's revision; screens that show ledger kinds, categories
// or ledger names connect to it (with themselves as the context) and reload.
class LedgerTypeRevision : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed(int revision);
    // A ledger list of the phone was read and stored (after `changed` when it changed the cache).
    void loaded(const QString& phone);
};

// The process-wide cache of ledger kinds and share scopes, per phone and ledger name (key
// phone + "#" + name), filled from the ledger list of the service. Never persisted; shared by every
// account that signs in during the run; nothing here fails towards its caller. Everything runs on
// the user-interface thread. It stands behind the session's LedgerScopes from the library's load.
class LedgerTypeStore {
public:
    LedgerTypeStore() = delete;

    // What a list read must still match when it ends for its rows to be stored: taken when the
    // read starts (listStamp), it changes with each invalidate of the phone and each reset.
    struct Stamp {
        quint64 reset = 0;
        quint64 invalidations = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp listStamp(const QString& phone) { return stampOf(phone); }

    // Reads the ledger list of `phone` once per process (again with `force`). Calls for one phone
    // while its read is in flight share that read, unless the phone was invalidated after the read
    // started: such a read stores nothing when it ends, so a ledger renamed or deleted meanwhile
    // does not come back. A failed read is logged ("账本属性读取失败，按过渡口径判定") and leaves the
    // phone unmarked, so the next call reads again. A reply without a list counts as read, with
    // nothing stored. A list replaces what the cache held for the phone, as noteLedgerList.
    static QCoro::Task<> ensureLoaded(QString phone, bool force = false);

    // Takes what a ledger list that was read for the phone anyway says (noteLedgerList,
    // ledger_type_store_wire.h), so that shares granted, changed or withdrawn after the first read
    // reach every screen: when the phone has been read before and the list says something else of
    // its ledgers than the cache (a ledger added or gone, a share added, withdrawn or given other
    // rights), the phone's entries are replaced by the list's, reads in flight go stale and the
    // revision rises. A phone not read yet is simply filled. Nothing for an empty phone.
    static void noteLedgerView(const QString& phone, LedgerListFacts view);
    // Whether a ledger list of the phone has been read (and not invalidated since).
    static bool isLoaded(const QString& phone) { return fetched_.contains(phone); }

    // Whether the trimmed name is a business ledger of the phone: its cached kind, or while none
    // is cached, whether the name is "个体户". False for an empty name and for "全部".
    static bool isBusiness(const QString& phone, const QString& ledgerName);

    // The scope of the trimmed name; none for an empty phone or name, "全部", or an unknown ledger.
    static std::optional<LedgerScopeInfo> scopeOf(const QString& phone, const QString& ledgerName);
    // The scope of the ledger with that id among the phone's ledgers; none when unknown or id < 1.
    static std::optional<LedgerScopeInfo> scopeOfId(const QString& phone, qint64 ledgerId);

    // The trimmed name is a ledger shared with this user read-only. A name the user owns a ledger
    // of, or that any owner shares with write permission, never is.
    static bool isReadOnlySharedLedger(const QString& phone, const QString& ledgerName);
    // The ledger with that id is shared with this user without write permission.
    static bool isReadOnlySharedLedgerId(const QString& phone, qint64 ledgerId);

    // Forgets everything cached for the phone (other phones keep theirs), makes its reads in
    // flight stale, and raises the revision by one. Nothing for an empty phone.
    static void invalidate(const QString& phone);
    // invalidate(phone), then a forced read. Called after a ledger is added, renamed or deleted.
    static QCoro::Task<> refresh(QString phone);

    // Starts at 0 and rises by one with each invalidate and each list that changed the cache.
    static int revision() { return revision_; }
    // Emits changed(revision) on each rise.
    static LedgerTypeRevision& revisionSignal();

    // Empties the cache, makes reads in flight stale and puts the revision back to 0.
    static void resetForTesting();

private:
    struct Read {
        quint64 id = 0;
        Stamp stamp;
        QFuture<void> done;
    };

    static Stamp stampOf(const QString& phone);
    static QCoro::Task<> readList(QString phone, Stamp stamp);
    static LedgerListFacts cachedView(const QString& phone);
    // Replaces the phone's entries by the list's and marks the phone read; raises the revision
    // when the phone had been read and the list changes what the cache said.
    static void storeList(const QString& phone, LedgerListFacts next);

    static inline QSet<QString> fetched_;
    static inline QHash<QString, LedgerKind> types_;
    static inline QHash<QString, LedgerScopeInfo> scopes_;
    static inline QHash<QString, QHash<qint64, LedgerScopeInfo>> scopesById_;
    static inline QSet<QString> readOnlyShared_;
    static inline QHash<QString, Read> reads_;
    static inline QHash<QString, quint64> invalidations_;
    static inline quint64 resets_ = 0;
    static inline quint64 nextReadId_ = 0;
    static inline int revision_ = 0;
};
