// The statistics tab's category detail with many records, by hand (not a test):
//
//     cmake --build build --target bench_category_detail && build/bin/bench_category_detail [N]
//
// Opens the detail of one expense category in all mode over N records of it (10,000 by default,
// one every 54 minutes back from today, about a year and a half, with notes, attachments and
// unposted ones) plus N / 2 records of other categories and of income, which the view leaves out.
// Times the opening from the moment the records arrive to the first painted frame (filter, sort
// newest first, day cards, the first batch of the layout, paint), and the rest of the layout,
// which the list does in batches between frames. Then scrolls a 420 by 760 view through all of
// them one screenful at a time, painting each frame at once, and prints the paint time per frame
// (median, 99th percentile, worst) by the wall clock and by the process's CPU time, which a busy
// machine does not inflate. Targets: the opening under 200 ms, every frame within 16 ms; each ends
// in PASS or FAIL and the exit code is 1 when one is missed. Run it under xvfb-run to paint
// through a real X server.

#include "bench_targets.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/stats_record_models.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QList<RecordEntry> records(int count) {
    const QStringList notes{QString(), QStringLiteral("早餐"), QStringLiteral("公司楼下盖浇饭"),
                            QStringLiteral("和同事聚餐（AA），发票已开"), QStringLiteral("外卖：牛肉面加蛋")};
    const QStringList others{QStringLiteral("交通"), QStringLiteral("购物"), QStringLiteral("餐饮外卖")};
    QList<RecordEntry> list;
    list.reserve(count + count / 2);
    const QDateTime newest(QDate(2026, 3, 11), QTime(21, 0));
    for (int i = 0; i < count + count / 2; ++i) {
        RecordEntry entry;
        entry.id = i + 1;
        const bool mine = i % 3 != 2;
        entry.category = mine ? QStringLiteral("餐饮") : others[i % others.size()];
        entry.isExpense = mine || i % 2 == 0;
        entry.amount = Money::fromCents(100 + (i * 137) % 50000);
        entry.description = notes[i % notes.size()];
        // One every 54 minutes back from today, in the service's ascending order.
        entry.date = newest.addSecs(-qint64(count + count / 2 - i) * 9 * 3600 / 10);
        entry.isPosted = i % 7 != 0 || !mine;
        entry.hasAttachment = i % 11 == 0;
        entry.ledger = QStringLiteral("私人");
        list.append(entry);
    }
    return list;
}

double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    LoginManager manager;
    // No phone: nothing is fetched; the records are handed over as a fetch would.
    HomeStats stats(QString(), manager);
    StatsControls controls(stats);
    stats.period().chartMode = ChartMode::all;
    stats.period().earliestDate = QDate(2023, 1, 1);
    stats.setExpenseFilter(StatsFilter::all);
    CategoryDetailView view(controls);
    QObject::connect(&stats, &HomeStats::changed, &view, &CategoryDetailView::refresh);
    view.resize(420, 760);
    view.show();
    stats.showCategoryDetail(QStringLiteral("餐饮"), true);
    QCoreApplication::processEvents();
    view.repaint();

    const QList<RecordEntry> list = records(count);
    QElapsedTimer timer;
    timer.start();
    const double cpuOpen = cpuMs();
    stats.setDetailRecords(list);
    QCoreApplication::processEvents();
    view.list()->viewport()->repaint();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const double openCpuMs = cpuMs() - cpuOpen;
    const int rows = view.cards()->rowCount();

    // The list lays out the rest in batches between frames; done when the last row has its place.
    QScrollBar* bar = view.list()->verticalScrollBar();
    const QModelIndex lastRow = view.cards()->index(rows - 1);
    timer.restart();
    int batches = 0;
    for (; !view.list()->visualRect(lastRow).isValid() && batches < 100000; ++batches)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;

    std::vector<double> frames;
    std::vector<double> cpuFrames;
    const int step = view.list()->viewport()->height();
    for (int value = 0;; value += step) {
        bar->setValue(std::min(value, bar->maximum()));
        timer.restart();
        const double cpuStart = cpuMs();
        view.list()->viewport()->repaint();
        cpuFrames.push_back(cpuMs() - cpuStart);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (value >= bar->maximum()) break;
    }

    // A posted-state filter change on the open view: filter and cards again, one frame.
    timer.restart();
    stats.setExpenseFilter(StatsFilter::posted);
    view.list()->viewport()->repaint();
    const double filterMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("%d records of the category (+%d others): %d rows in %d day cards, total %s\n", count,
                count / 2, rows, int(view.cards()->cards().size()), qPrintable(view.totalLabel()->text()));
    std::printf("open (filter, sort, cards, layout, first frame): %.1f ms wall, %.1f ms CPU\n", openMs,
                openCpuMs);
    std::printf("rest of the layout, in batches between frames: %.1f ms (%d event loop passes)\n", layoutMs,
                batches);
    std::printf("%zu frames scrolled: median %.2f ms, p99 %.2f ms, worst %.2f ms\n", frames.size(),
                benchPercentile(frames, 0.5), benchPercentile(frames, 0.99),
                *std::max_element(frames.begin(), frames.end()));
    std::printf("  the same in CPU time: median %.2f ms, p99 %.2f ms, worst %.2f ms\n",
                benchPercentile(cpuFrames, 0.5), benchPercentile(cpuFrames, 0.99),
                *std::max_element(cpuFrames.begin(), cpuFrames.end()));
    std::printf("filter change on the open view: %.1f ms\n", filterMs);
    BenchTargets targets;
    targets.below("open to the first frame", openMs, 200);
    targets.below("the worst frame scrolled", *std::max_element(frames.begin(), frames.end()), 16);
    return targets.finish();
}
