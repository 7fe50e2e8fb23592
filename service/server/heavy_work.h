#pragma once

#include <pthread.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// A few low-priority threads for CPU-heavy work (password hashing). A request thread hands its
// work here and waits for the result: at most `threads` such jobs run at once, whatever the number
// of requests waiting for one, and at a lower scheduling priority than the request threads, so a
// burst of sign-ins neither takes every core nor delays the requests that do not hash.
class HeavyWork {
public:
    explicit HeavyWork(int threads);
    ~HeavyWork();
    HeavyWork(const HeavyWork&) = delete;
    HeavyWork& operator=(const HeavyWork&) = delete;

    // Runs `work` on one of the pool's threads and waits for it; its exception, if any, is
    // rethrown here. Never runs it on the calling thread.
    template <class F>
    std::invoke_result_t<F> run(F work) {
        std::packaged_task<std::invoke_result_t<F>()> task(std::move(work));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    // A sensible number of threads for this machine: one core is left to the request threads.
    static int defaultThreads();

private:
    void post(std::function<void()> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// While it lives, the calling thread runs as batch work (SCHED_BATCH): at the same share of the
// cores, but a wake-up of it never takes the core from the thread running there (a save whose
// answer would then wait for the batch thread's whole slice). Put back as it was when it ends.
class BatchScheduling {
public:
    BatchScheduling();
    ~BatchScheduling();
    BatchScheduling(const BatchScheduling&) = delete;
    BatchScheduling& operator=(const BatchScheduling&) = delete;

private:
    int policy_ = SCHED_OTHER;
    sched_param param_{};
    bool set_ = false;
};
