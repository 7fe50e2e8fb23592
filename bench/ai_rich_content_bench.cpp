// A reply at the limits of its blocks, by hand (not a test):
//
//     cmake --build build --target bench_ai_rich_content && build/bin/bench_ai_rich_content
//
// Builds the JSON of 50 blocks (a table of 200 rows of 20 cells with long texts, three charts and
// text blocks), then times reading it, laying it out at 320 px and painting the first screenful
// (320 by 760) and the screenful in the middle of the table. Targets: reading under 20 ms, layout
// under 50 ms, a screenful under 16 ms; each target's line ends in PASS or FAIL and the exit code
// is 1 when one is missed. Run it under xvfb-run for a real X server's fonts.

#include "base/json_util.h"
#include "bench_targets.h"
#include "core/ai/content/ai_rich_content.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "ui/ai/ai_rich_content_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

Json replyAtLimits() {
    Json blocks = Json::array();
    Json table = Json::object();
    table["type"] = "table";
    table["title"] = "明细";
    table["columns"] = Json::array();
    for (int c = 0; c < 20; ++c) {
        Json column = Json::object();
        column["title"] = "列" + std::to_string(c + 1);
        table["columns"].push_back(column);
    }
    table["rows"] = Json::array();
    const std::string text = "公司楼下的盖浇饭加一杯咖啡，和同事一起吃的，发票已开 receipt 1234";
    for (int r = 0; r < 200; ++r) {
        Json row = Json::array();
        for (int c = 0; c < 20; ++c) row.push_back(c % 3 == 0 ? Json(r * 1.25 + c) : Json(text));
        table["rows"].push_back(row);
    }
    blocks.push_back(table);
    for (int k = 0; k < 3; ++k) {
        Json chart = Json::object();
        chart["type"] = "chart";
        chart["chart_type"] = k == 0 ? "line" : k == 1 ? "bar" : "pie";
        chart["title"] = "图表";
        if (k == 2) {
            chart["slices"] = Json::array();
            for (int i = 0; i < 15; ++i)
                chart["slices"].push_back({{"name", "分类" + std::to_string(i)}, {"value", 10 + i}});
        } else {
            chart["categories"] = Json::array();
            for (int i = 0; i < 30; ++i) chart["categories"].push_back("2024-03-" + std::to_string(i + 1));
            chart["series"] = Json::array();
            for (int s = 0; s < 6; ++s) {
                Json values = Json::array();
                for (int i = 0; i < 30; ++i) values.push_back((i * 37 + s * 11) % 100);
                chart["series"].push_back({{"name", "系列" + std::to_string(s)}, {"values", values}});
            }
        }
        blocks.push_back(chart);
    }
    while (blocks.size() < 50)
        blocks.push_back(
            {{"type", "text"}, {"text", "这一段说明这个月的支出比上个月多了一些，主要在餐饮和交通上。"}});
    return blocks;
}

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BenchTargets targets;
    const QByteArray text = json::dumpBytes(replyAtLimits());
    QElapsedTimer timer;
    timer.start();
    const AiContentBlocks blocks = parseAiContentBlocks(*json::parse(text));
    const double reading = ms(timer);
    std::printf("%lld bytes read into %lld blocks\n", qint64(text.size()), qint64(blocks.size()));
    targets.below("read", reading, 20);
    AiRichContentLayout layout(blocks, false);
    timer.restart();
    const int height = layout.heightForWidth(320);
    targets.below(QStringLiteral("layout at 320 px, %1 px tall").arg(height).toStdString(), ms(timer), 50);
    QImage image(320, 760, QImage::Format_ARGB32_Premultiplied);
    for (const int top : {0, height / 4}) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -top);
        timer.restart();
        layout.paint(painter, 320, QRect(0, top, 320, 760));
        targets.below(QStringLiteral("paint the screenful at %1 px").arg(top).toStdString(), ms(timer), 16);
    }
    return targets.finish();
}
