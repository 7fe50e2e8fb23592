#include "core/ledger/ledger_directory.h"

#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <memory>

const Json& LedgerListReply::rows() const {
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

QString LedgerDirectory::keyOf(const QString& phone, const ServiceReadOptions& reading) {
    return QStringLiteral("%1#%2/%3/%4/%5/%6/%7")
        .arg(phone)
        .arg(reading.missingCode)
        .arg(int(reading.codeForm))
        .arg(int(reading.strictCode))
        .arg(int(reading.successFlagCounts))
        .arg(int(reading.serverErrorIsUnavailable))
        .arg(int(reading.dataMustBeObject));
}

QCoro::Task<LedgerListReply> LedgerDirectory::read(QString phone, LedgerListRequest request) {
    const ServiceReadOptions& reading = request.reading;
    const QString key = keyOf(phone, reading);
    const LedgerTypeStore::Stamp stamp = LedgerTypeStore::listStamp(phone);
    if (const auto it = inFlight_.constFind(key); request.sharing == LedgerListSharing::joinInFlight &&
                                                  it != inFlight_.constEnd() && it->stamp == stamp) {
        QFuture<LedgerListReply> shared = it->reply;
        co_return co_await shared;
    }
    // A promise rather than the task: a task can be awaited once, the future by every caller.
    auto promise = std::make_shared<QPromise<LedgerListReply>>();
    promise->start();
    QFuture<LedgerListReply> future = promise->future();
    const quint64 id = ++nextId_;
    inFlight_.insert(key, {id, stamp, future});

    LedgerListReply reply;
    reply.result = co_await callService(ServiceMethod::get, ApiConfig::ledgerListPath(phone), nullptr,
                                        {.reading = reading});
    reply.stale = LedgerTypeStore::listStamp(phone) != stamp;
    if (const auto it = inFlight_.constFind(key); it != inFlight_.constEnd() && it->id == id)
        inFlight_.erase(it);
    if (request.noteInStore && !reply.stale && reply.result.isOk() && reply.result.data.is_array())
        LedgerTypeStore::noteLedgerList(phone, reply.result.data);
    promise->addResult(reply);
    promise->finish();
    co_return reply;
}

void LedgerDirectory::resetForTesting() {
    inFlight_.clear();
}

MOSS_TEST_RESET(LedgerDirectory::resetForTesting)
