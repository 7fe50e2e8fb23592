#pragma once

#include "service/server/database.h"

#include <QDeadlineTimer>
#include <QString>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

// Saves that never stop while they run: each save, in its writer's turn, starts the next one and
// waits until it is lined up for the turn, so that whenever the turn is handed on a save waits for
// it (bulk writes that wait beside them give way to saves). Each writes its number with `insert`
// (one bound value). They stop once stop() is called, or at `deadline` (a bound for a test that
// fails); finish() (or the destructor) stops them and joins every thread.
class EndlessSaves {
public:
    EndlessSaves(Database& db, QString insert, QDeadlineTimer deadline)
        : db_(db), insert_(std::move(insert)), deadline_(deadline) {}
    ~EndlessSaves() { finish(); }
    EndlessSaves(const EndlessSaves&) = delete;
    EndlessSaves& operator=(const EndlessSaves&) = delete;

    // Starts the first save, on a thread of its own.
    void start() { spawn(0); }
    void stop() { stopped_ = true; }
    // Stops them and returns once the last has been written.
    void finish() {
        stop();
        for (;;) {
            std::thread* next = nullptr;
            {
                const std::lock_guard lock(mutex_);
                if (joined_ == threads_.size()) break;
                next = &threads_[joined_++];
            }
            next->join();
        }
    }
    int written() const { return written_; }
    // Whether the deadline stopped them (the test fails then).
    bool ranOut() const { return ranOut_; }

private:
    void spawn(int n) {
        const std::lock_guard lock(mutex_);
        threads_.emplace_back([this, n] {
            save(n);
            db_.releaseThisThread();
        });
    }
    void save(int n) {
        Database::Transaction::run(db_, [this, n] {
            db_.run(insert_, {n});
            ++written_;
            if (stopped_) return;
            if (deadline_.hasExpired()) {
                ranOut_ = true;
                return;
            }
            spawn(n + 1);
            db_.waitForQueuedWritesBesidesBulk(1);
        });
    }

    Database& db_;
    const QString insert_;
    const QDeadlineTimer deadline_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> ranOut_{false};
    std::atomic<int> written_{0};
    std::mutex mutex_;
    // A deque: a thread added while another is joined leaves that one where it is.
    std::deque<std::thread> threads_;
    std::size_t joined_ = 0;
};
