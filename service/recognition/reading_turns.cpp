/*
 * Runs posted jobs on a fixed set of threads. post() files a job under its user and wakes a
 * thread; loop() picks one through takeNext(), runs it and then updates that user's turn. The
 * queues, turns and counters are shared and touched only with mutex_ held. A user stands in
 * waitingUsers_ exactly while their queue has a job, which takeNext() relies on.
 */
#include "service/recognition/reading_turns.h"

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <limits>

namespace {

// Niceness of the reading threads: the request threads win a core from them at once.
constexpr int kReadingNiceness = 10;

}  // namespace

// Zero or a negative count still starts one thread, as run() would otherwise wait forever.
ReadingTurns::ReadingTurns(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { loop(); });
}

ReadingTurns::~ReadingTurns() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ReadingTurns::post(qint64 userId, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        std::deque<std::function<void()>>& queue = queues_[userId];
        if (queue.empty()) waitingUsers_.push_back(userId);
        queue.push_back(std::move(job));
        // Leaves an existing turn alone, so a user with a reading under way keeps their lastStart.
        turns_.try_emplace(userId);
        ++queued_;
    }
    wake_.notify_one();
    queuedChanged_.notify_all();
}

void ReadingTurns::waitUntilQueued(int count) {
    std::unique_lock lock(mutex_);
    queuedChanged_.wait(lock, [&] { return queued_ >= count; });
}

std::function<void()> ReadingTurns::takeNext(qint64* userId) {
    auto next = waitingUsers_.begin();
    quint64 nextStart = std::numeric_limits<quint64>::max();
    // With lastStart 5, 3 and 0 the third user is next; the strict comparison leaves equals to the
    // one who has waited longest.
    for (auto it = waitingUsers_.begin(); it != waitingUsers_.end(); ++it) {
        const quint64 start = turns_[*it].lastStart;
        if (start < nextStart) {
            next = it;
            nextStart = start;
        }
    }
    *userId = *next;
    std::deque<std::function<void()>>& queue = queues_[*userId];
    std::function<void()> job = std::move(queue.front());
    queue.pop_front();
    if (queue.empty()) {
        queues_.erase(*userId);
        waitingUsers_.erase(next);
    }
    Turn& turn = turns_[*userId];
    turn.lastStart = ++starts_;
    ++turn.running;
    --queued_;
    return job;
}

void ReadingTurns::loop() {
    // On Linux a thread's niceness is its own (setpriority on its thread id).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReadingNiceness);
    for (;;) {
        std::function<void()> job;
        qint64 userId = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waitingUsers_.empty(); });
            // When stopping, a thread leaves only once no queue holds a job.
            if (waitingUsers_.empty()) return;
            job = takeNext(&userId);
        }
        queuedChanged_.notify_all();
        // Runs without the mutex, so other threads can post and take jobs meanwhile.
        job();
        std::lock_guard lock(mutex_);
        Turn& turn = turns_[userId];
        // A user with nothing queued or running starts afresh next time.
        if (--turn.running == 0 && !queues_.contains(userId)) turns_.erase(userId);
    }
}
