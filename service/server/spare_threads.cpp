#include "service/server/spare_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>

// One run() call: its parts, taken one at a time by the threads running them.
struct SpareThreads::Run {
    Run(int count, const std::function<void(int)>& part, const std::function<void()>& whenDone)
        : count(count), part(part), whenDone(whenDone), errors(std::size_t(count)) {}

    // Takes parts and runs them until none is left to take; `lastDone`, when given, is called as
    // the thread finds none left, before its last part counts as ended. False when no part was
    // left to take at all (`lastDone` not called).
    bool runParts(const std::function<void()>* lastDone) {
        int index = next++;
        if (index >= count) return false;
        while (index < count) {
            std::exception_ptr error;
            try {
                part(index);
            } catch (...) {
                error = std::current_exception();
            }
            const int following = next++;
            if (following >= count && lastDone) (*lastDone)();
            const std::lock_guard<std::mutex> lock(mutex);
            errors[std::size_t(index)] = error;
            if (++ended == count) allEnded.notify_all();
            index = following;
        }
        return true;
    }

    const int count;
    // Called only for a part taken, and every part taken ends before run() returns, so the
    // caller's functions outlive their every use; a thread that comes late finds no part left.
    const std::function<void(int)>& part;
    const std::function<void()>& whenDone;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allEnded;
    int ended = 0;
    std::vector<std::exception_ptr> errors;
};

SpareThreads::SpareThreads(int threads) : idle_(std::max(1, threads)) {
    for (int i = 0; i < idle_; ++i) threads_.emplace_back([this] { loop(); });
}

SpareThreads::~SpareThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

int SpareThreads::sharedCount() {
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 3);
}

SpareThreads& SpareThreads::shared() {
    // Never destroyed: its threads wait for work until the process ends.
    static SpareThreads* const threads = new SpareThreads(sharedCount());
    return *threads;
}

bool SpareThreads::run(int count, const std::function<void(int)>& part, const std::function<void()>& whenDone) {
    if (count < 2) return false;
    auto run = std::make_shared<Run>(count, part, whenDone);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const int helpers = stopping_ ? 0 : std::min(idle_, count - 1);
        if (helpers == 0) return false;
        for (int i = 0; i < helpers; ++i) runs_.push_back(run);
        idle_ -= helpers;
    }
    wanted_.notify_all();
    run->runParts(nullptr);
    {
        // Every part is taken by now; those still running are on threads that run nothing else.
        std::unique_lock<std::mutex> lock(run->mutex);
        run->allEnded.wait(lock, [&] { return run->ended == run->count; });
    }
    for (const std::exception_ptr& error : run->errors)
        if (error) std::rethrow_exception(error);
    return true;
}

void SpareThreads::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idleAgain_.wait(lock, [this] { return idle_ == int(threads_.size()); });
}

void SpareThreads::loop() {
    for (;;) {
        std::shared_ptr<Run> run;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wanted_.wait(lock, [this] { return stopping_ || !runs_.empty(); });
            if (runs_.empty()) return;
            run = std::move(runs_.front());
            runs_.pop_front();
        }
        // The thread is idle again, and what the run's `whenDone` gives back is back, before the
        // run's caller goes on.
        const std::function<void()> idleAgain = [this] {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++idle_;
            }
            idleAgain_.notify_all();
        };
        const std::function<void()> done = [&run, &idleAgain] {
            if (run->whenDone) run->whenDone();
            idleAgain();
        };
        if (!run->runParts(&done)) idleAgain();
    }
}
