// The speech model download at full size, by hand (not a test):
//
//     cmake --build build --target bench_model_download && build/bin/bench_model_download [MiB]
//
// Starts the local service over TLS with a fresh data folder, places a filler model of MiB mebibytes
// (256 by default) and a token table in its models/sense-voice/, and downloads them with
// ModelDownloader as the chat's voice input does. Prints the time, how far the resident memory
// rose (target: under 20 MiB, flat in the file size as the attachment download's) and the longest
// stall of the event loop during the download and the verification (target: under 50 ms), after
// one warm-up request, each target with PASS or FAIL; exits 1 when one is missed or the files are
// not ready.

#include "base/logger.h"
#include "bench_run.h"
#include "bench_service.h"
#include "bench_sign_up.h"
#include "bench_targets.h"
#include "core/foundation/net/http_service.h"
#include "core/recognition/model_downloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

bool writeFiller(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = char(((written + i) * 131 + (written + i) / 251) & 0xFF);
        if (file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written)) < 0) return false;
    }
    return true;
}

QCoro::Task<int> run(BenchService& service, qint64 mebibytes) {
    const QString token = co_await benchSignUp(&service, QStringLiteral("13600000099"));
    const QString folder = QDir(service.dataDir()).filePath(QStringLiteral("models/sense-voice"));
    if (!writeFiller(QDir(folder).filePath(QStringLiteral("model.onnx")), mebibytes << 20) ||
        !writeFiller(QDir(folder).filePath(QStringLiteral("tokens.txt")), 4096)) {
        std::printf("setting up failed\n");
        co_return 1;
    }
    HttpService::accessTokenProvider = [token] { return std::optional<QString>(token); };

    // Warm-up: the first TLS connection of the process loads the TLS backend and the certificates
    // (a one-time cost of any first request); the service digests the files once.
    if (!co_await ModelDownloader::instance().fetchModelInfo()) {
        std::printf("no manifest\n");
        co_return 1;
    }

    // The event loop's beat: the longest gap between two 5 ms ticks is the longest stall.
    QElapsedTimer beat;
    qint64 longestStall = 0;
    double stallAt = 0;
    double lastProgress = 0;
    QTimer heart;
    heart.setInterval(5);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        const qint64 gap = beat.restart();
        if (gap > longestStall) {
            longestStall = gap;
            stallAt = lastProgress;
        }
    });

    const qint64 baseline = residentBytes();
    qint64 peak = baseline;
    QElapsedTimer timer;
    timer.start();
    beat.start();
    heart.start();
    const bool ok = co_await ModelDownloader::instance().download(
        [&peak, &lastProgress](double fraction) {
            peak = std::max(peak, residentBytes());
            lastProgress = fraction;
        },
        {});
    heart.stop();
    const double seconds = double(timer.elapsed()) / 1000.0;
    peak = std::max(peak, residentBytes());
    const bool ready = ok && ModelDownloader::instance().isReady();
    std::printf(
        "%lld MiB over TLS in %.2f s (%.1f MiB/s, verification included); resident memory %lld MiB at "
        "start; longest stall at %.0f %% of the download\n",
        static_cast<long long>(mebibytes), seconds, double(mebibytes) / std::max(seconds, 0.001),
        static_cast<long long>(baseline >> 20), stallAt * 100);
    BenchTargets targets;
    targets.below("resident memory rise", double(peak - baseline) / (1024.0 * 1024.0), 20, "MiB");
    targets.below("longest event-loop stall", double(longestStall), 50);
    targets.holds("the model is ready", ready);
    co_return targets.finish();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("MOSS_TALLY_HOME", QDir(dir.path()).filePath(QStringLiteral("home")).toUtf8());
    // The figures, not the client's log, on the terminal.
    Logger::instance().setLevel(LogLevel::warn);
    const qint64 mebibytes = argc > 1 ? std::max(2LL, QByteArray(argv[1]).toLongLong()) : 256;
    int code = 1;
    try {
        BenchService service(QStringLiteral(MOSS_SERVICE_BINARY), dir.path());
        // The client reaches it as scripts/run points it there.
        qputenv("MOSS_TALLY_API_BASE", service.baseUrl().toUtf8());
        qputenv("MOSS_TALLY_CA_FILE", service.certificate().toUtf8());
        code = runBench([&service, mebibytes] { return run(service, mebibytes); });
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
    }
    return code;
}
