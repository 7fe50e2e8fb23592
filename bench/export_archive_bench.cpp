// The data export's work after the downloads: 10,000 records read from 20 pages of 500 (held in
// memory as the service's reply bodies) and 100 attachments of 200 KB (half compressible, half
// random, already in files) into the archive file. Prints wall time, CPU time, peak resident size
// and the sizes, and the target that the archive is built, with PASS or FAIL
// (exit code 1 when missed). Run from a release build: cmake --build build-release --target
// bench_export_archive.

#include "bench_targets.h"
#include "core/profile/export_archive_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kPages = 20;
constexpr int kPageSize = 500;
constexpr int kAttachments = 100;
constexpr int kAttachmentBytes = 200 * 1024;

// Takes the first number after `field` in the process's status text, so "VmRSS:" against a line
// such as "VmRSS:   5120 kB" gives 5120. The name must carry its colon, as only the start of the
// line is compared. Returns -1 when the file cannot be opened or no line matches.
qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Writing 5 to clear_refs makes Linux lower the recorded peak resident size (VmHWM) to the current
// one, so a later reading covers only what ran since.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Adds up the time of all the process's threads, so the figure can exceed the wall time.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One page of the record list as the service sends it.
QByteArray pageBody(int page) {
    Json list = Json::array();
    for (int i = 0; i < kPageSize; ++i) {
        // Pages count from 1 and the ids run on across them: page 1 holds 1 to 500, page 20 ends
        // at 10,000.
        const int id = (page - 1) * kPageSize + i + 1;
        Json r = Json::object();
        r["id"] = id;
        r["category"] = id % 3 == 0 ? "餐饮" : "交通";
        r["amount"] = double(id % 1000) + 0.25;
        r["is_expense"] = id % 4 != 0;
        r["is_posted"] = id % 2 == 0;
        r["record_date"] = json::str(QDate(2026, 1, 1).addDays(id % 365).toString(Qt::ISODate));
        r["record_time"] = "12:30";
        r["ledger"] = "私人";
        r["description"] = json::str(QStringLiteral("第%1笔 午饭和地铁\n备注 %2").arg(id).arg(id * 7));
        list.push_back(std::move(r));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    // The total counts the records of all pages, 10,000, not the 500 in this one.
    data["total"] = kPages * kPageSize;
    Json body = Json::object();
    body["code"] = 1000;
    body["data"] = std::move(data);
    return QByteArray::fromStdString(body.dump());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Holds the downloads and is handed over as input.folder, so it has to outlive the last size
    // check; its destructor deletes the folder.
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    QList<QByteArray> bodies;
    qint64 bodyBytes = 0;
    for (int page = 1; page <= kPages; ++page) {
        bodies.append(pageBody(page));
        bodyBytes += bodies.last().size();
    }
    QList<ExportAttachment> attachments;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < kAttachments; ++i) {
        QByteArray bytes(kAttachmentBytes, Qt::Uninitialized);
        if (i % 2 == 0) {
            // The literal is indexed by byte, not by character: in UTF-8 the seven Chinese
            // characters take 21 bytes, and the blank and the digits 0 to 7 fill up the repeating
            // 30.
            for (int b = 0; b < bytes.size(); ++b) bytes[b] = char("青禾簿记账数据 0123456789\n"[b % 30]);
        } else {
            // fillRange counts 32-bit words, here 204,800 / 4 = 51,200. The size has to stay a
            // multiple of four, or the last bytes of this uninitialised buffer would not be
            // written.
            random->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        }
        const QString local = dir.filePath(QStringLiteral("download-%1").arg(i));
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
        // The attachments belong to records 1, 98, 195 and so on up to 9,604, ids the pages do
        // contain. The date below follows pageBody's formula, so it equals that record's date.
        const qint64 record = qint64(i) * 97 + 1;
        attachments.append({record, QStringLiteral("票据%1.jpg").arg(i),
                            QStringLiteral("/mosstally/attachment/file/%1").arg(i),
                            QDate(2026, 1, 1).addDays(record % 365).toString(Qt::ISODate), local});
    }

    // Done after the test data is made, whose own peak would otherwise count. A failure only
    // warns, and the printed peak may then include that setup.
    if (!resetPeak()) std::fprintf(stderr, "peak not reset\n");
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();

    ExportWorkerInput input;
    for (const QByteArray& body : std::as_const(bodies)) {
        std::optional<Json> page = json::parse(body);
        if (!page) return 1;
        // Moving the records out spares a second copy of each, and what is left of a page is freed
        // before the next one is parsed.
        for (Json& record : (*page)["data"]["list"]) input.records.append(std::move(record));
    }
    input.attachments = attachments;
    input.ledger = QStringLiteral("全部");
    input.now = QDateTime::currentDateTime();
    input.folder = dir.path();
    const std::optional<ExportWorkerResult> result = buildExportArchiveFile(input);

    // Read before anything is printed, so the figures cover the parsing and the building alone.
    const double cpu = cpuSeconds() - cpu0;
    const qint64 elapsed = wall.elapsed();
    const qint64 peak = statusKb("VmHWM:");
    if (!result) {
        std::fprintf(stderr, "the archive was not built\n");
        return 1;
    }
    std::printf("records %lld, attachments %d x %d bytes, page bodies %lld bytes\n",
                static_cast<long long>(input.records.size()), kAttachments, kAttachmentBytes,
                static_cast<long long>(bodyBytes));
    std::printf("wall %lld ms, cpu %.0f ms, peak resident rise %lld KiB (peak %lld KiB)\n",
                static_cast<long long>(elapsed), cpu * 1000, static_cast<long long>(peak - before),
                static_cast<long long>(peak));
    std::printf("archive %lld bytes\n", static_cast<long long>(QFileInfo(result->path).size()));
    BenchTargets targets;
    // QFileInfo gives size 0 for a missing file, so that misses the target just as an empty
    // archive does.
    targets.holds("the archive is built", QFileInfo(result->path).size() > 0);
    return targets.finish();
}
