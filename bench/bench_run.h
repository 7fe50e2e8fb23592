#pragma once

// A bench whose steps await the client's tasks: they run as one coroutine on the application's
// event loop, which ends with it.

#include "base/spawn.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <functional>

namespace bench_run_detail {

inline QCoro::Task<> runThenQuit(std::function<QCoro::Task<int>()> run, int* code) {
    try {
        *code = co_await run();
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
    }
    QCoreApplication::quit();
}

}  // namespace bench_run_detail

// Runs the task `run` makes on the event loop of the application object (made by the caller) and
// returns its exit code once it has ended: 1 when it threw, its text printed.
inline int runBench(std::function<QCoro::Task<int>()> run) {
    int code = 1;
    QTimer::singleShot(0, QCoreApplication::instance(), [&run, &code] {
        spawn(bench_run_detail::runThenQuit(std::move(run), &code), QStringLiteral("bench"));
    });
    QCoreApplication::exec();
    return code;
}
