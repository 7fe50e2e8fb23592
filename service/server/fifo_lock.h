#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

// A lock handed to its waiters in the order they came: the thread that has waited longest goes
// next, so no one waits while later ones barge past it (bill imports take turns for their batches
// with it).
class FifoLock {
public:
    void lock();
    void unlock();

private:
    std::mutex mutex_;
    bool held_ = false;
    std::deque<std::condition_variable*> waiters_;
    const std::condition_variable* handedTo_ = nullptr;
};
