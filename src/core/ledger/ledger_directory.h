#pragma once

// The one road to a phone's ledger list (ids, names, kinds, shares): every screen and service that
// needs the list asks here, and LedgerTypeStore takes every fresh list read through it.

#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_type_store.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

// One read of the list.
struct LedgerListReply {
    // The reply, read with the caller's reading options.
    ServiceResult result;
    // The phone's ledgers were invalidated (a ledger added, renamed or deleted) while the read was
    // on its way: the list may name a ledger that is gone, and the store did not take it.
    bool stale = false;

    // The list's rows: "data" of an ok reply when it is an array, else null.
    const Json& rows() const;
    // The trimmed names of the rows that are objects, in list order; empty names left out.
    QStringList names() const;
};

// Whether a read may share a read of the same list that is already on its way.
enum class LedgerListSharing {
    // The caller asks the service now (a retry, a screen opened by the user): its own request.
    fresh,
    // The caller wants the list as it is now, with any caller that wants it at once (loads
    // that several screens and services start together).
    joinInFlight,
};
struct LedgerListRequest {
    ServiceReadOptions reading;
    LedgerListSharing sharing = LedgerListSharing::joinInFlight;
    // A fresh code-1000 list goes to noteLedgerList.
    bool noteInStore = true;
};

class LedgerDirectory {
public:
    LedgerDirectory() = delete;

    // Reads GET ledger list of `phone` with the request's reading. The HTTP client never merges
    // GETs; this does, only for callers that want the same list at once: a joinInFlight call while
    // a read of the phone is in flight, and started since the phone was last invalidated, shares
    // that read's reply (each caller reads the reply with its own reading); any other call reads
    // anew. A code-1000 reply whose "data" is an array goes to noteLedgerList
    // (when the request says so) unless it is stale, so a deleted ledger never comes back through a
    // list that left before the delete. Never throws.
    static QCoro::Task<LedgerListReply> read(QString phone, LedgerListRequest request = {});

    // Forgets the reads in flight (their callers still get their replies).
    static void resetForTesting();

private:
    // A reply as it came, whether the phone was invalidated while it was on its way, and whether
    // one of its readers noted it in the store already.
    struct SharedReply {
        ServiceReplyBytes reply;
        bool stale = false;
        std::shared_ptr<bool> noted = std::make_shared<bool>(false);
    };
    struct InFlight {
        quint64 id = 0;
        LedgerTypeStore::Stamp stamp;
        QFuture<SharedReply> reply;
    };

    static inline QHash<QString, InFlight> inFlight_;
    static inline quint64 nextId_ = 0;
};
