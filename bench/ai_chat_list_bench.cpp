// The assistant tab's message list with a long conversation, by hand (not a test):
//
//     cmake --build build-release --target bench_ai_chat_list && xvfb-run -a
//     build-release/bin/bench_ai_chat_list [N]
//
// Opens the assistant page at 420 by 860 and hands its conversation N messages at once (5,000 by
// default: both sides, texts of varied length, a tenth with a table, a fiftieth with a chart, user
// pictures from a few local photos and voice messages with transcripts). Prints:
// - the time from the filled model to the first painted frame at the list's end (target under
//   200 ms), by the wall clock and in CPU time;
// - the paint time per frame while it scrolls to the top a screenful at a time (median, 99th
//   percentile, worst; target: the 99th percentile within 16 ms), by the wall clock and in CPU
//   time. Pictures and chart pictures that became ready between frames are counted in the frame
//   that shows them; and the time of each scroll step before its frame, in which the rows coming
//   into view are laid out;
// - the time from one more message on the full list (a reply arriving) to its frame, and from
//   entering selection mode to its frame;
// - the resident memory at the end.
// Each target's line ends in PASS or FAIL; the exit code is 1 when one is missed.

#include "bench_targets.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "ui/ai/ai_chat_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString kPhone = QStringLiteral("13800138000");

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// The CPU time of the event loop's thread: pictures decoding on the pool meanwhile are not the
// frame's.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Photos of a phone's size, so decoding and scaling cost what they cost in use.
QStringList makePhotos(const QString& dir) {
    QStringList paths;
    for (int k = 0; k < 6; ++k) {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        QPainter p(&photo);
        for (int y = 0; y < photo.height(); y += 40)
            p.fillRect(0, y, photo.width(), 40, QColor::fromHsv((k * 50 + y / 8) % 360, 120, 230));
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 48));
        p.drawText(photo.rect(), Qt::AlignCenter, QStringLiteral("收据 %1 合计 ¥%2").arg(k).arg(35 + k * 12));
        p.end();
        const QString path = QDir(dir).filePath(QStringLiteral("photo%1.jpg").arg(k));
        photo.save(path, "JPG", 85);
        paths.append(path);
    }
    return paths;
}

QString sentence(int i) {
    static const QStringList parts = {
        QStringLiteral("昨天午饭 35"),
        QStringLiteral("已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"),
        QStringLiteral("这个月在交通上花了多少钱？帮我把打车和地铁分开算一下，顺便看看和上个月比是多了还是少了。"),
        QStringLiteral("本月交通支出 ¥486.50，共 31 笔：打车 ¥312.00（9 笔），地铁 ¥174.50（22 笔）。比上月多 ¥58.20，"
                       "主要是月中几次加班后打车回家。"),
        QStringLiteral("好的"),
        QStringLiteral("晚上打车回家 28.5，超市买菜 126.8，给妈妈转账 500"),
    };
    QString text = parts.at(i % parts.size());
    // Now and then a long answer of several paragraphs.
    if (i % 13 == 0)
        for (int k = 0; k < 4; ++k) text += u'\n' + parts.at((i + k) % parts.size());
    return text;
}

AiContentBlocks tableBlocks(int i) {
    AiTableBlock table;
    table.title = QStringLiteral("已记 %1 笔").arg(3 + i % 5);
    for (const char* title : {"类型", "分类", "金额", "说明", "日期"}) {
        AiTableColumn column;
        column.title = QString::fromUtf8(title);
        table.columns.append(column);
    }
    table.columns[2].align = QStringLiteral("right");
    for (int r = 0; r < 3 + i % 5; ++r) {
        AiTableDataRow row;
        for (const QString& cell : {QStringLiteral("支出"), QStringLiteral("餐饮"),
                                    QStringLiteral("¥%1.50").arg(20 + r * 7), QStringLiteral("和同事一起吃的午饭"),
                                    QStringLiteral("2026-12-%1").arg(r + 1, 2, 10, QChar(u'0'))}) {
            AiTableCellData c;
            c.text = cell;
            row.cells.append(c);
        }
        table.rows.append(row);
    }
    AiTextBlock intro;
    intro.text = QStringLiteral("已为你记好下面这些账：");
    return {intro, table};
}

AiContentBlocks chartBlocks(int i) {
    AiChartBlock chart;
    chart.title = QStringLiteral("本月各类支出占比");
    chart.unit = QStringLiteral("元");
    const int kind = i / 50 % 3;
    chart.chartKind = kind == 0 ? AiChartKind::pie : kind == 1 ? AiChartKind::bar : AiChartKind::line;
    const QStringList names = {QStringLiteral("餐饮"), QStringLiteral("交通"), QStringLiteral("购物"),
                               QStringLiteral("娱乐"), QStringLiteral("居住")};
    if (chart.chartKind == AiChartKind::pie) {
        for (int k = 0; k < names.size(); ++k) chart.slices.append({names.at(k), 100.0 + k * 37 + i % 11});
    } else {
        for (int d = 1; d <= 14; ++d) chart.categories.append(QStringLiteral("12-%1").arg(d, 2, 10, QChar(u'0')));
        for (int s = 0; s < 2; ++s) {
            AiChartSeries series;
            series.name = names.at(s);
            for (int d = 0; d < 14; ++d) series.values.append(20 + (d * 17 + s * 31 + i) % 90);
            chart.series.append(series);
        }
    }
    return {chart};
}

QList<AiChatMessage> conversation(int count, const QStringList& photos) {
    QList<AiChatMessage> messages;
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        AiChatMessage::Options options;
        options.time = start.addSecs(qint64(i) * 613);
        QString content = sentence(i);
        if (user && i % 14 == 4) {
            options.imagePath = photos.at(i / 14 % photos.size());
            content.clear();
        } else if (user && i % 14 == 8) {
            options.audioPath = QStringLiteral("/nonexistent/voice%1.m4a").arg(i);
            options.audioDuration = i % 40 + 1;
            options.transcript = sentence(i + 3);
            content.clear();
        } else if (!user && i % 50 == 1) {
            options.blocks = chartBlocks(i);
            options.isAi = true;
        } else if (!user && i % 10 == 3) {
            options.blocks = tableBlocks(i);
        }
        messages.append(AiChatMessage(content, user ? QStringLiteral("user") : QStringLiteral("assistant"),
                                      std::move(options)));
    }
    return messages;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5000;
    QApplication app(argc, argv);
    QTemporaryDir photosDir;
    const QStringList photos = makePhotos(photosDir.path());
    const QList<AiChatMessage> messages = conversation(count, photos);
    int tables = 0, charts = 0, pictures = 0, voices = 0;
    for (const AiChatMessage& m : messages) {
        for (const AiContentBlock& b : m.blocks) {
            tables += std::holds_alternative<AiTableBlock>(b);
            charts += std::holds_alternative<AiChartBlock>(b);
        }
        pictures += m.imagePath.has_value();
        voices += m.audioPath.has_value();
    }

    // A home of its own and a service address that refuses at once: the page's own requests end
    // quickly and touch nothing.
    QTemporaryDir home;
    qputenv("MOSS_TALLY_HOME", home.path().toLocal8Bit());
    qputenv("MOSS_TALLY_API_BASE", "http://127.0.0.1:9");
    qputenv("MOSS_TALLY_LOG_LEVEL", "warn");
    AppContext::instance().bind();
    auto* page = new AiChatPage(kPhone, 0, AppContext::instance().loginManager(), {});
    page->resize(420, 860);
    page->show();
    // The start's own work (the empty cache's greeting, the service's answers) first.
    for (int i = 0; i < 50 && page->conversation().messages().size() != 1; ++i)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    app.processEvents();
    QListView* view = page->listView();
    QScrollBar* bar = view->verticalScrollBar();

    // The filled model to the first frame at the end.
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    page->conversation().replaceMessages(messages);
    const double filled = ms(timer);
    view->scrollToBottom();
    const double atEnd = ms(timer);
    view->viewport()->repaint();
    const double firstFrame = ms(timer);
    const double firstFrameCpu = cpuMs() - cpuStart;
    std::printf(
        "%d messages (%d tables, %d charts, %d pictures, %d voice): filled model to first frame "
        "%.1f ms wall, %.1f ms CPU\n",
        count, tables, charts, pictures, voices, firstFrame, firstFrameCpu);
    std::printf("  of which the list's layout %.1f ms, to the end %.1f ms, the frame %.1f ms\n", filled,
                atEnd - filled, firstFrame - atEnd);

    // What the first frame left for later turns (pictures, chart pictures) settles.
    timer.restart();
    for (int i = 0; i < 200; ++i) app.processEvents(QEventLoop::AllEvents, 5);
    std::printf("after the first frame: %.1f ms of later turns\n", ms(timer));

    // To the top a screenful at a time; each frame painted at once, then the event loop's turn
    // (decoded pictures, chart pictures) before the next.
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    std::vector<double> steps;
    std::vector<double> cpuSteps;
    const int step = view->viewport()->height();
    double turnsMs = 0;
    for (int value = bar->maximum();; value -= step) {
        timer.restart();
        const double cpuStep = cpuMs();
        bar->setValue(std::max(0, value));
        cpuSteps.push_back(cpuMs() - cpuStep);
        steps.push_back(ms(timer));
        timer.restart();
        const double cpu = cpuMs();
        view->viewport()->repaint();
        cpuFrames.push_back(cpuMs() - cpu);
        frames.push_back(ms(timer));
        QElapsedTimer turns;
        turns.start();
        app.processEvents();
        turnsMs += ms(turns);
        if (bar->value() == 0) break;
    }
    std::printf("scroll to the top: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms wall\n",
                frames.size(), benchPercentile(frames, 0.5), benchPercentile(frames, 0.99),
                *std::max_element(frames.begin(), frames.end()));
    std::printf(
        "  CPU: median %.2f ms, p99 %.2f ms, worst %.2f ms; event-loop turns between frames %.1f ms in all\n",
        benchPercentile(cpuFrames, 0.5), benchPercentile(cpuFrames, 0.99),
        *std::max_element(cpuFrames.begin(), cpuFrames.end()), turnsMs);
    std::printf(
        "  the scroll steps before their frames (rows coming into view laid out): median %.2f ms, p99 %.2f "
        "ms, "
        "worst %.2f ms wall; CPU median %.2f ms, p99 %.2f ms, worst %.2f ms\n",
        benchPercentile(steps, 0.5), benchPercentile(steps, 0.99),
        *std::max_element(steps.begin(), steps.end()), benchPercentile(cpuSteps, 0.5),
        benchPercentile(cpuSteps, 0.99), *std::max_element(cpuSteps.begin(), cpuSteps.end()));
    // One more message on the full list, as a reply arrives: the list's update to its frame at the end.
    {
        bar->setValue(bar->maximum());
        app.processEvents();
        timer.restart();
        const double cpu = cpuMs();
        page->conversation().append(AiChatMessage(sentence(3), QStringLiteral("assistant")));
        bar->setValue(bar->maximum());
        view->viewport()->repaint();
        std::printf("one more message on the full list to its frame: %.1f ms wall, %.1f ms CPU\n", ms(timer),
                    cpuMs() - cpu);
    }

    // Selection mode on the full list: every row's room changes, so every text is laid out again.
    {
        timer.restart();
        const double cpu = cpuMs();
        page->enterSelection(page->model().rowCount() - 1);
        view->viewport()->repaint();
        std::printf("selection mode on the full list to its frame: %.1f ms wall, %.1f ms CPU\n", ms(timer),
                    cpuMs() - cpu);
        page->leaveSelection();
    }

    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS") || line.startsWith("VmHWM")) std::printf("%s\n", line.simplified().constData());
    BenchTargets targets;
    targets.below("filled model to the first frame at the end", firstFrame, 200);
    targets.below("scroll to the top, p99 of the frames", benchPercentile(frames, 0.99), 16);
    delete page;
    return targets.finish();
}
