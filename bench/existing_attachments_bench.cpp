// The library screen's list with many attachments, by hand (not a test):
//
//     cmake --build build --target bench_existing_attachments && build/bin/bench_existing_attachments [N]
//
// Fills the model of the library screen with N entries (5,000 by default; names, dates and counts
// of every shape the cards show, a third of them pictures without a reachable file, so every card
// paints its icon), sorts them newest first through the proxy, and scrolls a 420 by 760 list
// through all of them one screenful at a time, painting each frame at once. Prints the time to
// load and sort, the paint time per frame (median, 99th percentile, worst), a select-all and a
// clear, and the target: the 99th percentile of the frames' CPU time within 16 ms (60 frames a
// second), with PASS or FAIL (exit code 1 when missed). Frames are timed by the wall clock and by
// the process's CPU time, which a busy machine does not inflate.

#include "bench_targets.h"
#include "core/attachment/attachment_record.h"
#include "ui/attachment/existing_attachments_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QList<ExistingAttachmentItem> entries(int count) {
    const QStringList kinds{QStringLiteral("发票扫描件_%1.pdf"),
                            QStringLiteral("午餐小票_%1.jpg"),
                            QStringLiteral("2024年3月上海增值税电子普通发票（餐饮服务）_%1.pdf"),
                            QStringLiteral("会议录音_%1.m4a"),
                            QStringLiteral("报销单_%1.xlsx"),
                            QStringLiteral("行程单_%1.png")};
    QList<ExistingAttachmentItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ExistingAttachmentItem item;
        item.id = i + 1;
        item.name = kinds[i % kinds.size()].arg(i + 1);
        // No address: a picture keeps its icon, so the frames measure painting, not the network.
        item.filePath = QString();
        item.createdAt = i % 97 == 0 ? QString()
                                     : QStringLiteral("2024-%1-%2 %3:%4:00")
                                           .arg(i % 12 + 1, 2, 10, QChar(u'0'))
                                           .arg(i % 28 + 1, 2, 10, QChar(u'0'))
                                           .arg(i % 24, 2, 10, QChar(u'0'))
                                           .arg(i % 60, 2, 10, QChar(u'0'));
        item.refCount = i % 3;
        item.voucherRefCount = i % 5 == 0 ? 1 : 0;
        items << item;
    }
    return items;
}

// CPU time of the whole process (the paint engine's helper threads included), in ms: on a busy
// machine the wall clock measures the other processes too.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;

    ExistingAttachmentsModel model;
    ExistingAttachmentsProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0);
    QListView view;
    view.setModel(&proxy);
    view.setItemDelegate(new ExistingAttachmentDelegate(true, &view));
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(420, 760);
    view.show();
    QCoreApplication::processEvents();

    const QList<ExistingAttachmentItem> items = entries(count);
    QElapsedTimer timer;
    timer.start();
    model.setItems(items);
    QCoreApplication::processEvents();
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;

    // The first frame loads fonts and icons once; it is not one of a scroll.
    view.viewport()->repaint();
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    QScrollBar* bar = view.verticalScrollBar();
    const int step = view.viewport()->height();
    for (int value = 0;; value += step) {
        bar->setValue(std::min(value, bar->maximum()));
        timer.restart();
        const double cpuStart = cpuMs();
        view.viewport()->repaint();
        cpuFrames.push_back(cpuMs() - cpuStart);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (value >= bar->maximum()) break;
    }

    timer.restart();
    model.selectAll();
    view.viewport()->repaint();
    const double selectMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    model.clearSelection();
    view.viewport()->repaint();
    const double clearMs = double(timer.nsecsElapsed()) / 1e6;

    const double worst = *std::max_element(frames.begin(), frames.end());
    std::printf("%d entries: load and sort newest first %.1f ms\n", count, loadMs);
    std::printf("%zu frames scrolled: median %.2f ms, p99 %.2f ms, worst %.2f ms\n", frames.size(),
                benchPercentile(frames, 0.5), benchPercentile(frames, 0.99), worst);
    std::printf("  the same in CPU time: median %.2f ms, p99 %.2f ms, worst %.2f ms\n",
                benchPercentile(cpuFrames, 0.5), benchPercentile(cpuFrames, 0.99),
                *std::max_element(cpuFrames.begin(), cpuFrames.end()));
    std::printf("select all %.1f ms, clear %.1f ms\n", selectMs, clearMs);
    BenchTargets targets;
    targets.below("scroll, p99 of the frames' CPU time", benchPercentile(cpuFrames, 0.99), 16);
    return targets.finish();
}
