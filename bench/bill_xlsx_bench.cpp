// The bill reader's speed and memory, by hand (not a test):
//
//     cmake --build build --target bench_bill_xlsx && build/bin/bench_bill_xlsx [ROWS]
//
// Writes a bill workbook of ROWS rows (10,000 by default) by 8 columns with libxlsxwriter: a
// date-time, a date, a time, four amounts and a text column. Then, in this one run:
//   - extractXlsx on it, the best and the median of 7 runs, in the processor time of the thread
//     that reads (the reading runs on one thread), with the wall-clock time beside it;
//   - its peak memory: the growth of the peak resident size of a fresh process over one
//     extraction (reset through /proc/self/clear_refs), against the unpacked size of the sheet's XML;
//   - openpyxl in read-only mode over the same file (bench/openpyxl_read.py, best of 3, in its
//     process's processor time), when python3-openpyxl is installed;
// and prints the figures and the ratio of the processor times beside the targets (at least 10x
// faster than openpyxl, peak below 3x the unpacked sheet), each with PASS or FAIL; the exit code is
// 1 when one is missed (the comparison counts only when openpyxl ran). Processor time, not the
// wall clock: a machine busy with other work slows both readings' wall-clock time as it pleases,
// while the work each does, and so the figures judged, stay what they are on a quiet machine.

#include "bench_targets.h"
#include "core/bill/bill_file.h"

#include <xlsxwriter.h>
#include <zip.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void writeBill(const QString& path, int rows) {
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "账单");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "hh:mm:ss");
    const char* heads[] = {"交易时间", "记账日期", "时间", "金额", "手续费", "余额", "数量", "备注"};
    for (int c = 0; c < 8; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), heads[c], nullptr);
    const char* notes[] = {"午饭", "地铁", "超市购物", "咖啡", "房租", "话费", "快递", "水果"};
    double balance = 100000;
    for (int r = 1; r <= rows; ++r) {
        const int day = r % 28 + 1;
        lxw_datetime at{2024, r % 12 + 1, day, r % 24, r % 60, double(r % 60)};
        lxw_datetime onDay{2024, r % 12 + 1, day, 0, 0, 0};
        worksheet_write_datetime(sheet, lxw_row_t(r), 0, &at, dateTime);
        worksheet_write_datetime(sheet, lxw_row_t(r), 1, &onDay, date);
        worksheet_write_number(sheet, lxw_row_t(r), 2, (r % 86400) / 86400.0, time);
        const double amount = (r * 37 % 100000) / 100.0 + 0.01;
        balance -= amount;
        worksheet_write_number(sheet, lxw_row_t(r), 3, amount, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 4, (r % 7) / 10.0, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 5, balance, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 6, r % 13, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 7, notes[r % 8], nullptr);
    }
    workbook_close(book);
}

// The processor time of the calling thread, in seconds.
double threadSeconds() {
    timespec at{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
    return double(at.tv_sec) + double(at.tv_nsec) / 1e9;
}

qint64 unpackedSize(const QString& path, const char* part) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) return -1;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const qint64 size = zip_stat(zip, part, 0, &stat) == 0 ? qint64(stat.size) : -1;
    zip_discard(zip);
    return size;
}

}  // namespace

// The child's part: the growth of the peak resident size over one extraction of the file, then
// the text's length, as "bytes chars".
int measureMemory(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = file.readAll();
    if (!resetPeak()) return 1;
    const qint64 before = statusKb("VmRSS:");
    const QString text = extractXlsx(bytes);
    const qint64 peak = statusKb("VmHWM:");
    std::printf("%lld %lld\n", static_cast<long long>((peak - before) * 1024),
                static_cast<long long>(text.size()));
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--measure-memory") == 0)
        return measureMemory(QString::fromLocal8Bit(argv[2]));
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.xlsx"));
    writeBill(path, rows);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the workbook could not be written\n");
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const qint64 sheetBytes = unpackedSize(path, "xl/worksheets/sheet1.xml");
    std::printf("workbook: %d rows x 8 columns, %lld bytes, sheet XML %lld bytes unpacked\n", rows,
                static_cast<long long>(bytes.size()), static_cast<long long>(sheetBytes));

    // Memory in a process of its own, so no freed page of the writing is reused.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure-memory"), path});
    child.waitForFinished(120000);
    const QList<QByteArray> measured = child.readAllStandardOutput().trimmed().split(' ');
    const qint64 peakBytes = measured.value(0).toLongLong();
    const qsizetype chars = measured.value(1).toLongLong();

    std::vector<double> times;
    std::vector<double> walls;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        const double started = threadSeconds();
        const QString text = extractXlsx(bytes);
        times.push_back(threadSeconds() - started);
        walls.push_back(clock.nsecsElapsed() / 1e9);
        if (text.size() != chars) std::fprintf(stderr, "runs differ\n");
    }
    std::sort(times.begin(), times.end());
    std::sort(walls.begin(), walls.end());
    const double best = times.front();
    std::printf(
        "extractXlsx: best %.4f s, median %.4f s of processor time (wall clock: best %.4f s, median "
        "%.4f s), %lld characters\n",
        best, times[times.size() / 2], walls.front(), walls[walls.size() / 2], static_cast<long long>(chars));
    BenchTargets targets;
    std::printf("peak memory of one extraction: %.2f MB\n", peakBytes / 1e6);
    targets.below("peak memory of one extraction, times the unpacked sheet",
                  double(peakBytes) / double(sheetBytes), 3, "x");

    const QString script = QDir(QStringLiteral(MOSS_BENCH_DIR)).filePath(QStringLiteral("openpyxl_read.py"));
    QProcess python;
    // Debian's python3-openpyxl belongs to the system's interpreter.
    QString interpreter =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (interpreter.isEmpty()) interpreter = QStringLiteral("python3");
    python.start(interpreter, {script, path, QStringLiteral("3")});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("openpyxl: not run (%s)\n", python.readAllStandardError().trimmed().constData());
        return targets.finish();
    }
    const QList<QByteArray> answer = python.readAllStandardOutput().trimmed().split(' ');
    const double reference = answer.value(0).toDouble();
    std::printf("openpyxl (read-only): best %.4f s of processor time (wall clock %s s), %s characters\n",
                reference, answer.value(2).constData(), answer.value(1).constData());
    targets.atLeast("times faster than openpyxl (processor time)", reference / best, 10, "x");
    return targets.finish();
}
