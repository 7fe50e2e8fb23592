#pragma once

#include "base/json_util.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class Database;

// Work that takes seconds (archive packages, backups, batches of pictures) runs here, never on a
// request thread: a bounded queue and one worker thread, each job with a status row in the table
// "jobs" that the request which started it, and later ones, read. A request thread only enqueues
// and answers at once. (Password hashing, which a request waits for, stays with HeavyWork.)
class JobRunner {
public:
    // The states of a job's row.
    static inline const QString kQueued = QStringLiteral("queued");
    static inline const QString kRunning = QStringLiteral("running");
    static inline const QString kDone = QStringLiteral("done");
    static inline const QString kFailed = QStringLiteral("failed");

    // What a job does: its result (kept in the row as JSON) or an exception, whose text is the
    // row's error. It runs on the worker thread with that thread's database connection.
    using Work = std::function<Json(Database& db)>;

    JobRunner(Database& db, int capacity);
    // Finishes the running job; the queued ones are marked failed ("服务已停止").
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Queues `work` for the user; the job's id, or none when the queue is full (the caller answers
    // that the service is busy).
    std::optional<qint64> submit(qint64 userId, const QString& kind, Work work);

    struct Status {
        qint64 id = 0;
        qint64 userId = 0;
        QString kind;
        QString state;
        Json result;
        QString error;
    };
    // The job's row; none for an unknown id.
    std::optional<Status> status(qint64 jobId) const;

    // Waits at most `limit` for the job to end: its row once done or failed, else as it stands when
    // the time ran out (a request that waits keeps within its client's time limit); none for an
    // unknown id.
    std::optional<Status> waitFor(qint64 jobId, std::chrono::milliseconds limit);

    // Waits until the queue is empty and the worker idle (shutdown and tests).
    void drain();

    // Marks jobs a stopped process left queued or running as failed; call once at start.
    static void failLeftovers(Database& db);

private:
    struct Job {
        qint64 id;
        Work work;
    };
    void loop();

    Database& db_;
    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    // Counts finished jobs, so a waiter never misses an end between its read and its wait.
    std::condition_variable ended_;
    quint64 endedCount_ = 0;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};
