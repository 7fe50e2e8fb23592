/*
 * Runs queued jobs one after another on a worker thread and mirrors their progress in the table
 * "jobs". submit() writes a row and queues the work, loop() takes it, runs it and stores the
 * outcome, and status() reads the row back without touching the queue. Work done inside a request
 * goes through claim() instead: it has no row but counts in the same per-user and capacity totals.
 * mutex_ guards the queue, the counts and the flags; a job's work runs outside it.
 */
#include "service/server/jobs.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/database.h"
#include "service/server/schema.h"
#include "service/server/service_clock.h"

#include <limits>

namespace {

// AUTOINCREMENT keeps ids from being reused, so a client still polling an old id can't be shown a
// newer job. The empty defaults let submit() insert just the four columns it knows.
QList<QStringList> jobSchema() {
    return {
        {
            QStringLiteral(R"(CREATE TABLE jobs (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                kind TEXT NOT NULL,
                state TEXT NOT NULL CHECK (state IN ('queued', 'running', 'done', 'failed')),
                result TEXT NOT NULL DEFAULT '',
                error TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL,
                finished_at TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral("CREATE INDEX jobs_user ON jobs(user_id, id)"),
        },
    };
}

// Both text columns are NOT NULL and callers pass a null QString for the one that does not apply,
// hence notNull().
void finish(Database& db, qint64 id, const QString& state, const QString& result, const QString& error) {
    db.run(QStringLiteral("UPDATE jobs SET state = ?, result = ?, error = ?, finished_at = ? WHERE id = ?"),
           {state, notNull(result), notNull(error), nowText(), id});
}

}  // namespace

MOSS_MODULE_SCHEMA("jobs", jobSchema)

JobRunner::JobRunner(Database& db, int capacity)
    : db_(db), capacity_(capacity), worker_([this] { loop(); }) {}

JobRunner::~JobRunner() {
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Emptying the queue under the same lock that sets stopping_ makes the worker leave its
        // loop after the job in hand instead of working through the rest.
        left.swap(queue_);
        for (const Job& job : left) release(job.userId);
    }
    wake_.notify_all();
    worker_.join();
    for (const Job& job : left) {
        // An exception must not leave a destructor. A row that can't be written here stays queued
        // until failLeftovers() marks it at a later start.
        try {
            finish(db_, job.id, kFailed, QString(), QStringLiteral("服务已停止"));
        } catch (const DatabaseError&) {
        }
    }
}

// Three answers in one: nullopt means the job may be taken, true that the user is past their
// share, false that the runner is full or stopping. The share is checked before the capacity, so a
// user holding two jobs is told so even when the queue is full too.
std::optional<bool> JobRunner::refusedFor(qint64 userId) const {
    if (stopping_) return false;
    const auto held = held_.find(userId);
    if (held != held_.end() && held->second >= kJobsPerUser) return true;
    // A running job has left queue_ and no longer counts here. With a capacity of 3, two queued
    // jobs and one share held by a request give 2 + 1 >= 3, a refusal.
    if (qsizetype(queue_.size()) + claimed_ >= capacity_) return false;
    return std::nullopt;
}

JobRunner::Submission JobRunner::submit(qint64 userId, const QString& kind, Work work) {
    std::lock_guard lock(mutex_);
    if (const std::optional<bool> userBusy = refusedFor(userId)) return {std::nullopt, *userBusy};
    // The row is written before the job is queued, so the worker finds it when it sets the state
    // to running. If the insert throws, nothing has been queued or counted yet.
    const qint64 id = db_.run(QStringLiteral("INSERT INTO jobs (user_id, kind, state, created_at) VALUES (?, ?, ?, ?)"),
                              {userId, kind, kQueued, nowText()})
                          .lastInsertId()
                          .toLongLong();
    queue_.push_back({id, userId, std::move(work)});
    ++held_[userId];
    wake_.notify_one();
    return {id, false};
}

namespace {

Reply jobRefusal(bool userBusy) {
    if (userBusy) return Reply::fail(codes::kServiceUnavailable, 429, JobRunner::kUserBusyMessage);
    return Reply::fail(codes::kServiceUnavailable, 503);
}

}  // namespace

Reply JobRunner::refusal(const Submission& submission) {
    return jobRefusal(submission.userBusy);
}

Reply JobRunner::claimRefusal(const Claim& claim) {
    return jobRefusal(claim.userBusy);
}

JobRunner::Claim JobRunner::claim(qint64 userId) {
    std::lock_guard lock(mutex_);
    if (const std::optional<bool> userBusy = refusedFor(userId)) return {std::nullopt, *userBusy};
    ++held_[userId];
    ++claimed_;
    // Work done within a request starts now: it counts as the user's latest start.
    lastStart_[userId] = ++starts_;
    // The temporary Share is moved into the claim, which nulls its runner_, so its destructor
    // gives nothing back.
    return {Share(this, userId), false};
}

JobRunner::Share::~Share() {
    if (!runner_) return;
    std::lock_guard lock(runner_->mutex_);
    --runner_->claimed_;
    runner_->release(userId_);
}

// The queue must not be empty; loop() checks that under the same lock. Example: A queues two jobs,
// then B one, and nobody has started any. A's first is taken and A gets start 1; B still counts as
// 0, so B's job runs before A's second.
JobRunner::Job JobRunner::takeNext() {
    // Users who never started a job, or whose latest started longest ago, come first; among a
    // user's own jobs the older first.
    auto next = queue_.begin();
    quint64 nextStart = std::numeric_limits<quint64>::max();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        const auto found = lastStart_.find(it->userId);
        const quint64 start = found == lastStart_.end() ? 0 : found->second;
        // Strictly less, so that among equal starts the job nearer the front, the older one, stays
        // chosen. Started jobs are numbered from 1, which keeps 0 below them.
        if (start < nextStart) {
            next = it;
            nextStart = start;
        }
    }
    Job job = std::move(*next);
    queue_.erase(next);
    lastStart_[job.userId] = ++starts_;
    return job;
}

// Dropping both entries at zero keeps the maps from growing with users who hold nothing. Such a
// user counts as never having started a job when they come back.
void JobRunner::release(qint64 userId) {
    const auto held = held_.find(userId);
    if (held == held_.end()) return;
    if (--held->second > 0) return;
    held_.erase(held);
    lastStart_.erase(userId);
}

std::optional<JobRunner::Status> JobRunner::status(qint64 jobId) const {
    QSqlQuery q = db_.run(QStringLiteral("SELECT id, user_id, kind, state, result, error FROM jobs WHERE id = ?"),
                          {jobId});
    if (!q.next()) return std::nullopt;
    Status s;
    s.id = q.value(QStringLiteral("id")).toLongLong();
    s.userId = q.value(QStringLiteral("user_id")).toLongLong();
    s.kind = q.value(QStringLiteral("kind")).toString();
    s.state = q.value(QStringLiteral("state")).toString();
    const QString result = q.value(QStringLiteral("result")).toString();
    // Parsing without exceptions: unreadable text gives a discarded Json value rather than a
    // throw. An empty column, as in an unfinished or failed job, gives a null Json.
    s.result = result.isEmpty() ? Json() : Json::parse(result.toStdString(), nullptr, false);
    s.error = q.value(QStringLiteral("error")).toString();
    return s;
}

void JobRunner::drain() {
    std::unique_lock lock(mutex_);
    // Shares held by requests are not waited for; claimed_ plays no part here.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

// Hits each unfinished row, whoever queued it, so it has to run before new jobs are submitted or
// it would fail those as well.
void JobRunner::failLeftovers(Database& db) {
    db.run(QStringLiteral("UPDATE jobs SET state = 'failed', error = '服务已停止', finished_at = ? "
                          "WHERE state IN ('queued', 'running')"),
           {nowText()});
}

void JobRunner::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping_ is set.
            if (queue_.empty()) break;
            job = takeNext();
            // Set under the lock that took the job out; otherwise drain() could see an empty queue
            // and an idle worker while a job is about to run.
            busy_ = true;
        }
        // Two layers: the inner try turns what the work throws into the row's error, the outer one
        // catches failed writes of the row itself, so neither ends the worker thread. If the first
        // update fails, the work is not run.
        try {
            db_.run(QStringLiteral("UPDATE jobs SET state = ? WHERE id = ?"), {kRunning, job.id});
            QString result;
            QString error;
            bool ok = false;
            try {
                // dump() is inside the inner try as well: a result it can't serialise, such as one
                // with invalid UTF-8, fails the job.
                result = QString::fromStdString(job.work(db_).dump());
                ok = true;
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("任务失败");
            }
            finish(db_, job.id, ok ? kDone : kFailed, result, error);
        } catch (const DatabaseError& e) {
            Logger::logError(QStringLiteral("后台任务状态无法写入"),
                             {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
        }
        {
            // Reached after a logged database error too, so the user's share is given back however
            // the job ended.
            std::lock_guard lock(mutex_);
            busy_ = false;
            release(job.userId);
        }
        idle_.notify_all();
    }
    db_.releaseThisThread();
}
