/*
 * Runs whole-file writes, deletions and renames as jobs on a single worker thread and lets a
 * coroutine await each outcome as a bool. A write takes a ticket before it is queued, and the
 * worker drops the job if a newer ticket exists for the same path by the time it starts. The mutex
 * guards the ticket counter and the per-path map, which the calling side and the worker both use.
 */
#include "base/sealed_file_writer.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <exception>

struct SealedFileWriter::State {
    QThreadPool pool;
    QMutex mutex;
    quint64 nextTicket = 0;
    // The newest write asked for, per path: an older one that has not started is skipped.
    QHash<QString, quint64> latestWrite;

    State() {
        // One worker: operations run in the order they were queued.
        pool.setMaxThreadCount(1);
        // A negative timeout keeps the idle worker thread alive between jobs.
        pool.setExpiryTimeout(-1);
    }
    ~State() { pool.waitForDone(); }

    // Queues `job` (run on the worker, answering success) and hands back its result.
    QFuture<bool> queue(std::function<bool()> job) {
        // QPromise can only be moved; holding it by shared pointer keeps the lambda below
        // copyable.
        auto promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> future = promise->future();
        promise->start();
        pool.start([promise, job = std::move(job)] {
            bool ok = false;
            try {
                ok = job();
            } catch (...) {
                // An exception must not leave the worker, and the promise still has to finish or
                // the awaiting coroutine would never resume.
                ok = false;
            }
            promise->addResult(ok);
            promise->finish();
        });
        return future;
    }
};

SealedFileWriter& SealedFileWriter::instance() {
    static SealedFileWriter writer;
    return writer;
}

SealedFileWriter::SealedFileWriter() : state_(std::make_shared<State>()) {}

SealedFileWriter::~SealedFileWriter() {
    state_->pool.waitForDone();
}

QCoro::Task<bool> SealedFileWriter::write(QString path, Produce produce, std::function<void(QString)> onError,
                                          QFileDevice::Permissions permissions) {
    quint64 ticket = 0;
    {
        const QMutexLocker lock(&state_->mutex);
        ticket = ++state_->nextTicket;
        state_->latestWrite.insert(path, ticket);
    }
    auto error = std::make_shared<QString>();
    std::weak_ptr<State> weak = state_;
    QFuture<bool> done =
        state_->queue([weak, path, ticket, produce = std::move(produce), error, permissions]() -> bool {
            const std::shared_ptr<State> state = weak.lock();
            if (!state) return false;
            {
                // With tickets 4 and 5 queued for one path, job 4 finds 5 in the map and returns
                // true without calling produce; job 5 then writes. The lock covers only this
                // lookup, so a slow disk does not hold up callers taking tickets.
                const QMutexLocker lock(&state->mutex);
                // A later state of the same file is queued: it is the one to write.
                if (state->latestWrite.value(path) != ticket) return true;
            }
            try {
                const QByteArray bytes = produce();
                const QString folder = QFileInfo(path).absolutePath();
                if (!QDir().mkpath(folder)) {
                    *error = QStringLiteral("无法创建目录 ") + folder;
                    return false;
                }
                // QSaveFile fills a temporary file and replaces the target only in commit(), so
                // any earlier return leaves the old contents in place. Empty permissions skip
                // setPermissions.
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly) || (permissions && !file.setPermissions(permissions)) ||
                    file.write(bytes) != bytes.size() || !file.commit()) {
                    *error = file.errorString();
                    return false;
                }
                return true;
            } catch (const std::exception& e) {
                *error = QString::fromUtf8(e.what());
                return false;
            }
        });
    const bool ok = co_await done;
    // The worker has finished with the error text by now, so reading it needs no lock. It is still
    // empty when produce threw something other than std::exception, hence the fallback text.
    if (!ok && onError) onError(error->isEmpty() ? QStringLiteral("写入失败") : *error);
    co_return ok;
}

QCoro::Task<bool> SealedFileWriter::remove(QString path) {
    // A file that is already missing counts as removed.
    QFuture<bool> done = state_->queue([path] { return !QFile::exists(path) || QFile::remove(path); });
    co_return co_await done;
}

QCoro::Task<bool> SealedFileWriter::rename(QString from, QString to) {
    QFuture<bool> done = state_->queue([from, to] {
        if (!QFile::exists(from)) return true;
        // QFile::rename does not overwrite an existing file, so the target goes first; if that
        // fails, the source stays where it was.
        if (QFile::exists(to) && !QFile::remove(to)) return false;
        return QFile::rename(from, to);
    });
    co_return co_await done;
}

void SealedFileWriter::waitForIdle() {
    state_->pool.waitForDone();
}
