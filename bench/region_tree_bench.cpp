// Loading the shipped region tree, by hand (not a test):
//
//     cmake --build build-release --target bench_region_tree && build-release/bin/bench_region_tree
//
// Reads, parses and builds the tree the personal information page offers, as the page's first
// load does (off the event loop, through RegionData), five times in fresh holders, and prints the
// time of each load and the rise of the process's PSS (/proc/self/smaps_rollup) while one tree is
// held, against the targets: under 100 ms and under 20 MB in a release build.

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

QCoro::Task<> run() {
    const qint64 before = pssKb();
    std::unique_ptr<RegionData> kept;
    for (int round = 1; round <= 5; ++round) {
        auto data = std::make_unique<RegionData>(RegionData::kAssetPath);
        QElapsedTimer timer;
        timer.start();
        co_await data->load();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("load %d: %.1f ms, %lld provinces\n", round, ms,
                    static_cast<long long>(data->provinceNames().size()));
        if (!kept) {
            kept = std::move(data);
            std::printf("PSS after the first load: +%.1f MB\n", double(pssKb() - before) / 1024.0);
        }
    }
    std::printf("PSS with one tree held: +%.1f MB (%lld kB before)\n", double(pssKb() - before) / 1024.0,
                static_cast<long long>(before));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    QTimer::singleShot(0, &app, [&app, &status] {
        [](QCoreApplication& a, int& out) -> QCoro::Task<> {
            try {
                co_await run();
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
