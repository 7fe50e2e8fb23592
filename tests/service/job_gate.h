#pragma once

#include "service/core/jobs.h"

#include <future>

// A job that holds the job runner's worker until the test opens the gate. The gate opens at the
// latest when it goes, so a test that fails half-way never leaves the worker waiting: declare it
// after the runner and after whatever waits on the runner's jobs.
class JobGate {
public:
    JobGate() : gate_(release_.get_future().share()) {}
    ~JobGate() { open(); }
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    // The job: it tells that it has started, waits for the gate, then does `then` (if any).
    JobRunner::Work job(JobRunner::Work then = {}) {
        return [this, then = std::move(then)](Database& db) {
            started_.set_value();
            gate_.wait();
            return then ? then(db) : Json::object();
        };
    }
    // Returns once the job holds the worker.
    void waitUntilHeld() { started_.get_future().wait(); }
    void open() {
        if (opened_) return;
        opened_ = true;
        release_.set_value();
    }

private:
    std::promise<void> release_;
    std::shared_future<void> gate_;
    std::promise<void> started_;
    bool opened_ = false;
};
