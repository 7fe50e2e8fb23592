// How long the records tab takes to rebuild when the home screen hands it a record list of 10,000
// records: the entries signature (made on every rebuild of a business ledger), the day's lists and
// totals, and the whole rebuild of the tab with its drawing of the day, in either view. Run by hand:
//
//     cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
//     cmake --build build-release --target bench_record_tab
//     QT_QPA_PLATFORM=offscreen build-release/bin/bench_record_tab
//
// Each figure is the median and the worst of 50 runs; the target is a median rebuild within 16 ms
// (one frame at 60 Hz), printed with PASS or FAIL (exit code 1 when one is missed).

#include "base/clock.h"
#include "bench_targets.h"
#include "core/foundation/session/login_manager.h"
#include "core/record/record_day.h"
#include "ui/ledger/record_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRecords = 10'000;
constexpr int kRuns = 50;
const QStringList kCategories{"餐饮", "交通", "购物", "居住", "医疗", "工资", "红包", "教育"};

// `kRecords` records over the `days` days up to today, the newest last, with every fourth one
// income and a few in another ledger.
QList<RecordEntry> records(int days) {
    const QDate today = Clock::instance().now().date();
    QList<RecordEntry> list;
    list.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        RecordEntry entry;
        entry.id = i + 1;
        entry.category = kCategories[i % kCategories.size()];
        entry.amount = Money::fromCents(100 + (i * 37) % 50'000);
        entry.description = QStringLiteral("第 %1 笔").arg(i + 1);
        entry.date = QDateTime(today.addDays(-(days - 1) + i * days / kRecords), QTime(i % 24, i % 60));
        entry.isExpense = i % 4 != 0;
        entry.isPosted = i % 7 != 0;
        entry.ledger = i % 10 == 0 ? QStringLiteral("旅行") : QStringLiteral("私人");
        entry.hasAttachment = i % 13 == 0;
        list.append(entry);
    }
    return list;
}

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures measure(const std::function<void(int run)>& work) {
    // Warm-up: first paints and allocations are not what a rebuild costs.
    for (int run = 0; run < 3; ++run) work(run);
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work(run);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void print(const char* what, Figures figures) {
    std::printf("%-58s median %7.3f ms   worst %7.3f ms\n", what, figures.median, figures.worst);
}

// One scenario: the record list spread over `days` days, shown on today.
void run(const char* title, int days, LoginManager& manager, BenchTargets& targets) {
    std::printf("\n%s\n", title);
    const QList<RecordEntry> base = records(days);
    // Each run hands over a new list: one amount changed, as after an edit.
    std::vector<QList<RecordEntry>> lists(kRuns, base);
    for (int run = 0; run < kRuns; ++run) lists[run][run].amount = Money::fromCents(run + 1);

    volatile qsizetype sink = 0;
    const Figures signature =
        measure([&](int run) { sink = sink + recordEntriesSignature(lists[run]).size(); });
    print("entries signature", signature);
    const QDate today = Clock::instance().now().date();
    // The tab holds the day it shows while it works out the next one; freeing each result before
    // the next run would time the allocator handing pages back and faulting them in again.
    RecordDay held;
    const Figures day = measure([&](int run) {
        held = recordDayOf(lists[run], today, QStringLiteral("私人"), StatsFilter::posted, StatsFilter::all);
    });
    print("day lists and totals", day);

    RecordPage page(QString(), manager, {base, 0, 0, StatsFilter::posted, StatsFilter::posted});
    page.resize(480, 820);
    page.show();
    QCoreApplication::processEvents();
    const Figures rebuild = measure([&](int run) {
        page.setInputs({lists[run], 0, 0, StatsFilter::posted, StatsFilter::all});
        page.repaint();
    });
    print("tab rebuild: new list, record view recomputed and painted", rebuild);
    page.setShowDataView(true);
    const Figures dataRebuild = measure([&](int run) {
        page.setInputs({lists[run], 0, 0, StatsFilter::posted, StatsFilter::all});
        page.repaint();
    });
    print("the same with the data view shown (cards rebuilt)", dataRebuild);
    page.setShowDataView(false);
    std::printf("records on the day shown: %lld\n", static_cast<long long>(page.day().dayEntries.size()));
    targets.below("tab rebuild, record view, median", rebuild.median, 16);
    targets.below("tab rebuild, data view, median", dataRebuild.median, 16);
    targets.below("business ledger: signature + tab rebuild, median", signature.median + rebuild.median, 16);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    LoginManager manager;
    std::printf("records tab rebuild, %d records, %d runs each\n", kRecords, kRuns);
    BenchTargets targets;
    run("a year of records (about 27 a day)", 365, manager, targets);
    run("every record on the day shown", 1, manager, targets);
    return targets.finish();
}
