#pragma once

#include "base/json_util.h"
#include "service/server/envelope.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

class Database;

// Long work: a bounded queue and one worker thread, each job with a status row in the table "jobs"
// that later requests read. A request thread never waits on a job: a route either answers at once
// with the job it queued, for its client to poll, or, when its client waits for the result in the
// reply (a report, a backup, an archive package), does the work within the request under a Share
// of its user. (Password hashing stays with HeavyWork.)
//
// Shares are fair: one user holds at most kJobsPerUser jobs (queued, running, or done within a
// request) and is told that they are busy beyond it, while the others are served as before; and
// the worker takes next the queued job of the user whose last job started longest ago, so one
// user's queue never stands between another user and the worker.
class JobRunner {
public:
    static constexpr int kJobsPerUser = 2;
    // The refusal of a user past their share (code as for a full queue, a text of its own).
    static inline const QString kUserBusyMessage = QStringLiteral("你已有任务正在处理，请等待完成后再试");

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

    // What submit did: the job's id, or none when the user holds their share already or the queue
    // is full.
    struct Submission {
        std::optional<qint64> id;
        bool userBusy = false;
        explicit operator bool() const { return id.has_value(); }
        qint64 operator*() const { return *id; }
    };
    // Queues `work` for the user.
    Submission submit(qint64 userId, const QString& kind, Work work);
    // The answer to a submission that queued nothing: HTTP 429 with 5001 and kUserBusyMessage for a
    // user past their share (the service is not down), HTTP 503 with 5001 for a full queue.
    static Reply refusal(const Submission& submission);

    // One of a user's jobs, done within the request that holds it; the share is given back when it
    // goes. It must not outlive its runner.
    class Share {
    public:
        Share(Share&& other) noexcept
            : runner_(std::exchange(other.runner_, nullptr)), userId_(other.userId_) {}
        Share& operator=(Share&&) = delete;
        ~Share();

    private:
        friend class JobRunner;
        Share(JobRunner* runner, qint64 userId) : runner_(runner), userId_(userId) {}
        JobRunner* runner_;
        qint64 userId_;
    };
    // What claim did: the share, or none for the same reasons as a submission (the queued jobs
    // and the shares held count together against the capacity).
    struct Claim {
        std::optional<Share> share;
        bool userBusy = false;
        explicit operator bool() const { return share.has_value(); }
    };
    // Takes one of the user's shares for work done within the request.
    Claim claim(qint64 userId);
    // The answer to a claim that got no share, as refusal(Submission).
    static Reply claimRefusal(const Claim& claim);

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

    // Waits until the queue is empty and the worker idle (shutdown and tests).
    void drain();

    // Marks jobs a stopped process left queued or running as failed; call once at start.
    static void failLeftovers(Database& db);

private:
    struct Job {
        qint64 id;
        qint64 userId;
        Work work;
    };
    void loop();
    // Takes the next job out of the queue (under mutex_).
    Job takeNext();
    // The job of the user has ended or been dropped (under mutex_).
    void release(qint64 userId);
    // Why a new job of the user cannot be taken now, if it cannot (under mutex_).
    std::optional<bool> refusedFor(qint64 userId) const;

    Database& db_;
    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    // Shares held by requests doing their work themselves.
    int claimed_ = 0;
    // Running and queued jobs per user (users with none are left out).
    std::unordered_map<qint64, int> held_;
    // When each user's latest job started (a count of started jobs); kept while the user holds jobs.
    std::unordered_map<qint64, quint64> lastStart_;
    quint64 starts_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};
