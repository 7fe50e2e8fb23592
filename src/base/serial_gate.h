#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

// The one serialised write chain: lets one coroutine at a time through work that spans co_awaits (a
// read-modify-write of a file, a sealed write of the login cache, a line of the log file); the
// others wait in the order they came. Used on the event loop thread only.
//
//   auto turn = gate.acquire();
//   const SerialGate::Hold hold = co_await turn;  // released when `hold` goes, also by an exception
//
// The gate passes from one holder to the next on a later turn of the event loop, never inside the
// frame of the holder that is finishing. With FirstTurn::nextTurn even a free gate is entered on a
// later turn, so a caller only queues its work (the log file is never written inside a log call).
// A gate destroyed with waiters abandons them: they are never resumed.
class SerialGate {
public:
    enum class FirstTurn { now, nextTurn };

    class Hold {
    public:
        explicit Hold(SerialGate* gate) : gate_(gate) {}
        Hold(Hold&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold() {
            if (gate_) gate_->release();
        }

    private:
        SerialGate* gate_;
    };

    class Awaiter {
    public:
        explicit Awaiter(SerialGate& gate) : gate_(gate) {}
        bool await_ready() {
            if (gate_.busy_ || gate_.first_ == FirstTurn::nextTurn || !gate_.waiters_.empty()) return false;
            gate_.busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) {
            gate_.waiters_.push_back(handle);
            if (!gate_.busy_) gate_.scheduleNext();
        }
        Hold await_resume() { return Hold(&gate_); }

    private:
        SerialGate& gate_;
    };

    explicit SerialGate(FirstTurn first = FirstTurn::now) : first_(first) {}
    ~SerialGate() { *alive_ = false; }
    SerialGate(const SerialGate&) = delete;
    SerialGate& operator=(const SerialGate&) = delete;

    Awaiter acquire() { return Awaiter(*this); }
    // Held now, or passed on to a waiter that has not run yet.
    bool busy() const { return busy_; }
    // Nobody holds the gate and nobody waits for it.
    bool idle() const { return !busy_ && waiters_.empty(); }

    // Lets every waiter through now, in order, each to its release. Only for holders that never
    // suspend while they hold the gate (the log file's lines when the application quits); it stops
    // at a holder that does suspend, whose successors then follow on later turns as usual.
    void drain() {
        draining_ = true;
        while (true) {
            std::coroutine_handle<> next;
            if (scheduled_) {
                next = *scheduled_;
                scheduled_.reset();
            } else if (!busy_ && !waiters_.empty()) {
                next = waiters_.front();
                waiters_.pop_front();
            } else {
                break;
            }
            busy_ = true;
            next.resume();
            if (busy_) break;  // it suspended while holding the gate
        }
        draining_ = false;
        if (!busy_) scheduleNext();
    }

private:
    void release() {
        busy_ = false;
        if (!draining_) scheduleNext();
    }

    // Hands the gate to the first waiter, which resumes from the event loop.
    void scheduleNext() {
        if (busy_ || scheduled_ || waiters_.empty()) return;
        const std::coroutine_handle<> next = waiters_.front();
        waiters_.pop_front();
        busy_ = true;
        scheduled_ = next;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive = alive_, next] {
                // A drain may have let it through already; a gone gate abandons it.
                if (!*alive || scheduled_ != next) return;
                scheduled_.reset();
                next.resume();
            },
            Qt::QueuedConnection);
    }

    FirstTurn first_;
    bool busy_ = false;
    bool draining_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
    std::optional<std::coroutine_handle<>> scheduled_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
