// Loading the shipped region tree, by hand (not a test):
//
//     cmake --build build-release --target bench_region_tree && build-release/bin/bench_region_tree
//
// Reads, parses and builds the tree the personal information page offers, as the page's first
// load does (off the event loop, through RegionData), five times in fresh holders, and prints the
// time of each load and the rise of the process's PSS (/proc/self/smaps_rollup) while one tree is
// held, against the targets: every load under 100 ms and under 20 MB in a release build, each with
// PASS or FAIL (exit code 1 when one is missed).

#include "bench_targets.h"
#include "core/account/region_data.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// Kilobytes of proportional set size; 0 when the kernel does not say.
qint64 pssKb() {
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // The file reports no size: read it whole rather than line by line up to an "end".
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QCoro::Task<> run(int& status) {
    BenchTargets targets;
    const qint64 before = pssKb();
    double slowest = 0;
    std::unique_ptr<RegionData> kept;
    for (int round = 1; round <= 5; ++round) {
        auto data = std::make_unique<RegionData>(RegionData::kAssetPath);
        QElapsedTimer timer;
        timer.start();
        co_await data->load();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        slowest = std::max(slowest, ms);
        std::printf("load %d: %.1f ms, %lld provinces\n", round, ms,
                    static_cast<long long>(data->provinceNames().size()));
        if (!kept) {
            kept = std::move(data);
            std::printf("PSS after the first load: +%.1f MB\n", double(pssKb() - before) / 1024.0);
        }
    }
    std::printf("PSS before: %lld kB\n", static_cast<long long>(before));
    targets.below("the slowest of 5 loads", slowest, 100);
    targets.below("PSS rise with one tree held", double(pssKb() - before) / 1024.0, 20, "MB");
    status = targets.finish();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    QTimer::singleShot(0, &app, [&app, &status] {
        [](QCoreApplication& a, int& out) -> QCoro::Task<> {
            try {
                co_await run(out);
            } catch (const std::exception& e) {
                std::printf("failed: %s\n", e.what());
                out = 1;
            }
            a.quit();
        }(app, status);
    });
    app.exec();
    return status;
}
