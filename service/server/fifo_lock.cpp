#include "service/server/fifo_lock.h"

void FifoLock::lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!held_) {
        held_ = true;
        return;
    }
    std::condition_variable turn;
    waiters_.push_back(&turn);
    turn.wait(guard, [&] { return handedTo_ == &turn; });
    handedTo_ = nullptr;
}

void FifoLock::unlock() {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (waiters_.empty()) {
        held_ = false;
        return;
    }
    // Handed straight on: the lock stays held, so nobody who comes now can take it first.
    std::condition_variable* next = waiters_.front();
    waiters_.pop_front();
    handedTo_ = next;
    next->notify_one();
}
