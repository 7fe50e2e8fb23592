/*
 * Reads a phone's ledger list and lets callers who want it at the same time share one request. The
 * first caller registers a future under the phone, sends the request and publishes the raw reply;
 * joiners await that future, and each parses the bytes with its own options. A stamp taken before
 * sending and compared afterwards marks replies overtaken by an invalidation, which are kept out
 * of the store.
 */
#include "core/ledger/ledger_directory.h"

#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/ledger/ledger_type_store_wire.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <memory>

const Json& LedgerListReply::rows() const {
    // Static, so the returned reference stays valid when there is no array to refer to.
    static const Json none;
    return result.isOk() && result.data.is_array() ? result.data : none;
}

QStringList LedgerListReply::names() const {
    QStringList names;
    if (!rows().is_array()) return names;
    for (const Json& row : rows()) {
        if (!row.is_object()) continue;
        const QString name = json::text(json::member(row, "name")).trimmed();
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

QCoro::Task<LedgerListReply> LedgerDirectory::read(QString phone, LedgerListRequest request) {
    const LedgerTypeStore::Stamp stamp = LedgerTypeStore::listStamp(phone);
    SharedReply shared;
    if (const auto it = inFlight_.constFind(phone); request.sharing == LedgerListSharing::joinInFlight &&
                                                    it != inFlight_.constEnd() && it->stamp == stamp) {
        // Copied out of the table before waiting, since the entry may be erased or replaced during
        // the co_await.
        QFuture<SharedReply> reply = it->reply;
        shared = co_await reply;
    } else {
        // A promise rather than the task: a task can be awaited once, the future by every caller.
        auto promise = std::make_shared<QPromise<SharedReply>>();
        promise->start();
        const quint64 id = ++nextId_;
        // Replaces an earlier entry of the same phone, so later joiners get the newest read.
        inFlight_.insert(phone, {id, stamp, promise->future()});
        shared.reply = co_await callServiceForBytes(ServiceMethod::get, ApiConfig::ledgerListPath(phone));
        shared.stale = LedgerTypeStore::listStamp(phone) != stamp;
        // The id guards a newer entry: if read 1 ends after read 2 took its place, the ids differ
        // and read 2 stays joinable.
        if (const auto it = inFlight_.constFind(phone); it != inFlight_.constEnd() && it->id == id)
            inFlight_.erase(it);
        promise->addResult(shared);
        promise->finish();
    }
    LedgerListReply reply{shared.reply.read(request.reading), shared.stale};
    // One note per reply, whichever of its readers asked for it.
    if (request.noteInStore && !*shared.noted && !reply.stale && reply.result.isOk() &&
        reply.result.data.is_array()) {
        *shared.noted = true;
        noteLedgerList(phone, reply.result.data);
    }
    co_return reply;
}

void LedgerDirectory::resetForTesting() {
    inFlight_.clear();
}

MOSS_TEST_RESET(LedgerDirectory::resetForTesting)
