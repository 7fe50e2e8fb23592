#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that take parts of one request's work alongside the request's own thread: a long
// read split by months, a long reply split by rows. A part never waits for a thread: only threads
// idle when the work begins take parts, the caller takes the rest itself, and when no thread is
// idle the caller does the work its usual way, whole. Many requests at once so cost no more than
// before, and one request alone finishes sooner.
class SpareThreads {
public:
    explicit SpareThreads(int threads);
    ~SpareThreads();
    SpareThreads(const SpareThreads&) = delete;
    SpareThreads& operator=(const SpareThreads&) = delete;

    // Runs part(0) … part(count − 1), each once, on the calling thread and on whichever of these
    // threads are idle now. False, nothing run, when none is (or `count` is below 2). Otherwise
    // returns true once every part has ended, rethrowing what the first part (in order) to throw
    // threw. `whenDone`, when given, runs on each thread of these that took parts, after its last
    // part and before that part counts as ended: what it gives back is back when run() returns.
    bool run(int count, const std::function<void(int)>& part, const std::function<void()>& whenDone = {});

    // Returns once every thread is idle (for tests that need them all).
    void waitUntilIdle();

    // The service's threads, started on first use: one per core beyond the first, at most three.
    static SpareThreads& shared();
    static int sharedCount();

private:
    struct Run;
    void loop();

    std::mutex mutex_;
    std::condition_variable wanted_;
    std::condition_variable idleAgain_;
    std::deque<std::shared_ptr<Run>> runs_;
    int idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
