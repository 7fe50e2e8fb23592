#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

// Waits for `signal` of `sender` at most `timeout`; true when the signal came first.
//
// QCoro's signal awaiter with a time limit listens through a queued connection, so a signal that
// is already queued when the limit passes can resume a coroutine that has moved on. This waiter
// listens directly and settles exactly once.
template <class Sender, class Signal>
QCoro::Task<bool> waitForSignal(Sender* sender, Signal signal, std::chrono::milliseconds timeout) {
    struct Awaiter {
        QPointer<Sender> sender;
        Signal signal;
        std::chrono::milliseconds timeout;
        bool fired = false;

        bool await_ready() const { return sender.isNull(); }
        void await_suspend(std::coroutine_handle<> handle) {
            auto* timer = new QTimer();
            timer->setSingleShot(true);
            auto settled = std::make_shared<bool>(false);
            auto connection = std::make_shared<QMetaObject::Connection>();
            auto settle = [this, handle, timer, settled, connection](bool bySignal) {
                if (*settled) return;
                *settled = true;
                QObject::disconnect(*connection);
                timer->stop();
                timer->deleteLater();
                fired = bySignal;
                handle.resume();
            };
            *connection = QObject::connect(sender.data(), signal, timer, [settle](auto&&...) { settle(true); });
            QObject::connect(timer, &QTimer::timeout, timer, [settle] { settle(false); });
            timer->start(timeout);
        }
        bool await_resume() const { return fired; }
    };
    // A named awaiter: GCC 12 can destroy a braced temporary inside co_await twice.
    Awaiter awaiter{sender, signal, timeout};
    co_return co_await awaiter;
}
