#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

// A few low-priority threads that read pictures for many users, taking turns between them: each
// user's readings wait in a queue of their own, first in first out, and a free thread takes next
// the first reading of the user whose latest reading started longest ago (a user with none started
// goes first; among equals, the user who has waited longest). One user's batch therefore holds
// another user's single picture back by the readings already running at most.
class ReadingTurns {
public:
    explicit ReadingTurns(int threads);
    // Readings still queued are run first: each has a caller waiting for it.
    ~ReadingTurns();
    ReadingTurns(const ReadingTurns&) = delete;
    ReadingTurns& operator=(const ReadingTurns&) = delete;

    // Runs `work` for the user on one of the threads, in that user's turn, and waits for it; its
    // exception, if any, is rethrown here. Never runs it on the calling thread.
    template <class F>
    std::invoke_result_t<F> run(qint64 userId, F work) {
        std::packaged_task<std::invoke_result_t<F>()> task(std::move(work));
        auto result = task.get_future();
        post(userId, [&task] { task(); });
        return result.get();
    }

    // Returns once at least `count` readings wait for a thread (for tests that line readings up).
    void waitUntilQueued(int count);

private:
    void post(qint64 userId, std::function<void()> job);
    // Takes the next reading off its user's queue (under mutex_).
    std::function<void()> takeNext(qint64* userId);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable queuedChanged_;
    std::unordered_map<qint64, std::deque<std::function<void()>>> queues_;
    // Users with queued readings, in the order they began to wait.
    std::deque<qint64> waitingUsers_;
    // Per user with readings queued or running: when the latest one started (a count of starts,
    // 0 for none yet) and how many run now.
    struct Turn {
        quint64 lastStart = 0;
        int running = 0;
    };
    std::unordered_map<qint64, Turn> turns_;
    quint64 starts_ = 0;
    int queued_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
