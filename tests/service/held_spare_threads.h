#pragma once

#include "service/server/spare_threads.h"

#include <latch>
#include <thread>

// Every one of the service's spare threads busy with a part that waits until this goes: work
// offered to them meanwhile finds none idle, as under a crowd of requests.
class HeldSpareThreads {
public:
    HeldSpareThreads() : count_(SpareThreads::sharedCount() + 1), started_(count_) {
        SpareThreads::shared().waitUntilIdle();
        holder_ = std::thread([this] {
            SpareThreads::shared().run(count_, [this](int) {
                started_.count_down();
                released_.wait();
            });
        });
        // Every part is taken only once each thread has one: the holder's own and one per thread.
        started_.wait();
    }
    ~HeldSpareThreads() {
        released_.count_down();
        holder_.join();
        SpareThreads::shared().waitUntilIdle();
    }
    HeldSpareThreads(const HeldSpareThreads&) = delete;
    HeldSpareThreads& operator=(const HeldSpareThreads&) = delete;

private:
    const int count_;
    std::latch started_;
    std::latch released_{1};
    std::thread holder_;
};
