#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>

// Reads of one thing by several owners: a screen and its host that both read it at start send
// one request. run() always sends its own read and makes it the one in flight under its key;
// join() takes the answer of the read in flight, or sends one when there is none. A read that
// asks after the answer came is a new read. The read must not throw. Use on one thread only.
template <class T>
class SharedReads {
public:
    QCoro::Task<T> join(QString key, std::function<QCoro::Task<T>()> read) {
        if (const auto it = inflight_.constFind(key); it != inflight_.cend()) {
            const QFuture<T> shared = it->future;
            co_return co_await shared;
        }
        co_return co_await run(std::move(key), std::move(read));
    }

    QCoro::Task<T> run(QString key, std::function<QCoro::Task<T>()> read) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        const quint64 mine = ++lastId_;
        inflight_.insert(key, {promise->future(), mine});
        T value = co_await read();
        // Only its own entry: a reset may have let a newer read take the key meanwhile.
        if (const auto it = inflight_.constFind(key); it != inflight_.cend() && it->id == mine)
            inflight_.remove(key);
        promise->addResult(value);
        promise->finish();
        co_return value;
    }

    // Forgets the reads in flight (tests: a read of a finished test must not serve the next one).
    void reset() { inflight_.clear(); }

private:
    struct Entry {
        QFuture<T> future;
        quint64 id = 0;
    };
    QHash<QString, Entry> inflight_;
    quint64 lastId_ = 0;
};
