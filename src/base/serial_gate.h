#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>

// Lets one coroutine at a time through a read-modify-write that spans co_awaits; the others wait
// in the order they came. Used on the event loop thread only.
//
//   auto turn = gate.acquire();
//   const SerialGate::Hold hold = co_await turn;  // released when `hold` goes, also by an exception
class SerialGate {
public:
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
            if (gate_.busy_) return false;
            gate_.busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { gate_.waiters_.push_back(handle); }
        Hold await_resume() { return Hold(&gate_); }

    private:
        SerialGate& gate_;
    };

    SerialGate() = default;
    SerialGate(const SerialGate&) = delete;
    SerialGate& operator=(const SerialGate&) = delete;

    Awaiter acquire() { return Awaiter(*this); }
    bool busy() const { return busy_; }

private:
    void release() {
        if (waiters_.empty()) {
            busy_ = false;
            return;
        }
        // The gate passes straight to the next waiter, which resumes from the event loop rather
        // than inside the frame of the holder that is finishing.
        const std::coroutine_handle<> next = waiters_.front();
        waiters_.pop_front();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};
