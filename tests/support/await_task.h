#pragma once

#include "base/app_error.h"
#include "support/failure_wait.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end on a nested event loop and returns its result, or rethrows its exception
// here, outside the coroutine, where QtTest's macros work and an escaped exception fails the test
// at once. (QCoro::waitFor loses an exception and waits for ever.) A task still running after
// `limit` ends the test process with a message naming the limit, rather than a silent hang until
// the CTest time-out.
template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = moss::testing::kFailureWait) {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> result;
    std::exception_ptr error;
    bool finished = false;
    QEventLoop loop;
    auto run = [](QCoro::Task<T> inner, std::optional<Value>& out, std::exception_ptr& failure, bool& done,
                  QEventLoop& waiting) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out = true;
            } else {
                out = co_await std::move(inner);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        waiting.quit();
    };
    QCoro::Task<> runner = run(std::move(task), result, error, finished, loop);
    if (!finished) {
        QTimer::singleShot(limit, &loop, [limit] {
            std::fprintf(stderr, "awaitTask: the task did not finish within %lld ms\n",
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // The coroutine is still suspended on locals of this frame: nothing safe is left to do.
            std::abort();
        });
        loop.exec();
    }
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The text of the exception that `f` throws; empty when it throws none.
template <class F>
QString thrownText(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("<not a std::exception>");
    }
    return QString();
}
