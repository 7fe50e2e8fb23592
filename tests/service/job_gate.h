#pragma once

#include "service/server/jobs.h"

#include <future>
#include <memory>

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
        // The job holds both states itself: the gate may go while the worker is still waking.
        return [started = started_, gate = gate_, then = std::move(then)](Database& db) {
            started->set_value();
            gate.wait();
            return then ? then(db) : Json::object();
        };
    }
    // Returns once the job holds the worker.
    void waitUntilHeld() { started_->get_future().wait(); }
    void open() {
        if (opened_) return;
        opened_ = true;
        release_.set_value();
    }

private:
    std::promise<void> release_;
    std::shared_future<void> gate_;
    std::shared_ptr<std::promise<void>> started_ = std::make_shared<std::promise<void>>();
    bool opened_ = false;
};
