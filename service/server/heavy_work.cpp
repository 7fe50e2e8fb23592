#include "service/server/heavy_work.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>

namespace {

// Niceness of the pool's threads: the request threads win a core from them at once.
constexpr int kNiceness = 10;

}  // namespace

HeavyWork::HeavyWork(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { loop(); });
}

HeavyWork::~HeavyWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

int HeavyWork::defaultThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (cores <= 0) cores = int(std::thread::hardware_concurrency());
    return std::max(1, cores - 1);
}

void HeavyWork::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HeavyWork::loop() {
    // On Linux a thread's niceness is its own (setpriority on its thread id).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Jobs still queued at shutdown are run: each has a request thread waiting for it.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

BatchScheduling::BatchScheduling() {
    if (pthread_getschedparam(pthread_self(), &policy_, &param_) != 0 || policy_ != SCHED_OTHER) return;
    const sched_param batch{};
    set_ = pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch) == 0;
}

BatchScheduling::~BatchScheduling() {
    if (set_) pthread_setschedparam(pthread_self(), policy_, &param_);
}
