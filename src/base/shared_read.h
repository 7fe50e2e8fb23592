#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>
#include <functional>
#include <limits>
#include <memory>

// Since when a caller wants a thing read (SharedReads::mark): a read in flight then, or sent
// since, answers it even when its answer came before the caller asked. The default mark takes no
// answer that has already come.
struct ReadMark {
    quint64 firstRead = std::numeric_limits<quint64>::max();
};

// Reads of one thing by several owners: a screen and its host that both read it at start send
// one request. run() always sends its own read and makes it the one in flight under its key;
// join() takes the answer of the read in flight, or the last answer of a read its mark admits, or
// sends one when there is neither. A read that asks after the answer came, without a mark taken
// before, is a new read. The read must not throw. Use on one thread only.
template <class T>
class SharedReads {
public:
    // Taken when a caller knows it will want the thing but asks later (after the event loop has
    // run): the read in flight now and every later one may answer it.
    ReadMark mark(const QString& key) const {
        const auto it = inflight_.constFind(key);
        return {it != inflight_.cend() ? it->id : lastId_ + 1};
    }

    QCoro::Task<T> join(QString key, std::function<QCoro::Task<T>()> read, ReadMark since = {}) {
        if (const auto it = inflight_.constFind(key); it != inflight_.cend()) {
            const QFuture<T> shared = it->future;
            co_return co_await shared;
        }
        if (const auto it = answered_.constFind(key); it != answered_.cend() && it->id >= since.firstRead)
            co_return it->value;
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
        // An older read that ends last does not replace a newer answer.
        if (const auto it = answered_.constFind(key); it == answered_.cend() || it->id < mine)
            answered_.insert(key, {value, mine});
        promise->addResult(value);
        promise->finish();
        co_return value;
    }

    // Forgets the reads in flight and the answers kept (tests: a read of a finished test must not
    // serve the next one).
    void reset() {
        inflight_.clear();
        answered_.clear();
    }

private:
    struct Entry {
        QFuture<T> future;
        quint64 id = 0;
    };
    struct Answer {
        T value;
        quint64 id = 0;
    };
    QHash<QString, Entry> inflight_;
    QHash<QString, Answer> answered_;
    quint64 lastId_ = 0;
};
