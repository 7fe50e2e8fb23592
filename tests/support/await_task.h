#pragma once

#include "base/app_error.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

// Runs a task to its end and returns its result, or rethrows its exception here, outside the
// coroutine, where QtTest macros work. (QCoro::waitFor alone loses an exception and never returns.)
template <class T>
T awaitTask(QCoro::Task<T> task) {
    std::exception_ptr error;
    auto run = [](QCoro::Task<T> inner, std::exception_ptr& out) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            out = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(run(std::move(task), error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

// The text of the exception that `f` throws; empty when it throws none.
template <class F>
QString thrownText(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QString();
}
