// The message tab's list with many messages, by hand (not a test):
//
//     cmake --build build --target bench_message_list && xvfb-run -a build/bin/bench_message_list [N]
//
// Serves N messages (10,000 by default; a tenth with pictures, a tenth with segments) from a local
// HTTP answer, loads them through the message controller into the list's model, proxy, view and
// delegate at 420 by 760, and prints the time from the request to the first painted frame (the
// reply's parse included; target under 200 ms). Then, once the list is laid out, scrolls a
// screenful at a time through every message to the last, painting each frame at once, and prints
// the paint time per frame (median, 99th percentile, worst; target: the 99th percentile within
// 16 ms). Each target's line ends in PASS or FAIL; the exit code is 1 when one is missed. Pictures
// are on a host the client does not trust, so they fail at once and the frames measure painting,
// not the network.

#include "base/json_util.h"
#include "bench_targets.h"
#include "core/message/message_item_wire.h"
#include "core/message/message_list.h"
#include "ui/message/message_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray listBody(int count) {
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        Json m = Json::object();
        m["id"] = count - i;
        m["title"] = json::str(QStringLiteral("系统通知 %1").arg(i % 37));
        m["content"] = json::str(QStringLiteral("您 %1 月共记账 %2 笔，支出 %3 元，点击查看详情。这是一段较长的正文，用来占满两行。")
                                     .arg(i % 12 + 1)
                                     .arg(i % 90)
                                     .arg(i * 3.5));
        m["created_at"] = json::str(QStringLiteral("2026-%1-%2 09:30:00").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0')));
        m["is_read"] = i % 3 == 0 ? 0 : 1;
        if (i % 10 == 3) m["images"] = Json::array({json::str(QStringLiteral("https://elsewhere.example/p%1.png").arg(i % 5))});
        if (i % 10 == 7) {
            Json text = Json::object();
            text["type"] = "text";
            text["content"] = "分段正文";
            Json link = Json::object();
            link["type"] = "link";
            link["url"] = "https://elsewhere.example/guide";
            link["text"] = "查看指引";
            m["segments"] = Json::array({text, link});
        }
        rows.push_back(std::move(m));
    }
    Json envelope = Json::object();
    envelope["code"] = 1000;
    envelope["success"] = true;
    envelope["message"] = "";
    envelope["data"] = std::move(rows);
    return json::dumpBytes(envelope);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QApplication app(argc, argv);
    const QByteArray body = listBody(count);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) return 1;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &body] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
    });
    qputenv("MOSS_TALLY_API_BASE", "http://127.0.0.1:" + QByteArray::number(server.serverPort()));

    MessageList list(QStringLiteral("13800138000"), [] { return true; });
    MessageListModel model(&list);
    MessageFilterProxy proxy;
    proxy.setSourceModel(&model);
    MessageImageCache images;
    QListView view;
    view.setModel(&proxy);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setLayoutMode(QListView::Batched);
    view.setBatchSize(50);
    view.setItemDelegate(new MessageItemDelegate(
        {.selectionMode = [] { return false; }, .selected = [](int) { return false; }, .model = &model,
         .proxy = &proxy, .images = &images, .swipe = nullptr},
        &view));
    view.resize(420, 760);
    view.show();

    {
        QElapsedTimer parts;
        parts.start();
        const Json parsed = *json::parse(body);
        const double parse = double(parts.nsecsElapsed()) / 1e6;
        parts.restart();
        QList<MessageItem> items;
        for (const Json& m : parsed["data"]) items << messageItemFrom(m);
        std::printf("parts: parse %.1f ms, items %.1f ms\n", parse, double(parts.nsecsElapsed()) / 1e6);
    }
    QElapsedTimer timer;
    timer.start();
    bool loaded = false;
    QCoro::Task<> loading = list.loadMessages();
    QObject::connect(&list, &MessageList::reloaded, &app, [&loaded] { loaded = true; });
    while (!loaded) app.processEvents(QEventLoop::WaitForMoreEvents);
    const double reloaded = double(timer.nsecsElapsed()) / 1e6;
    view.viewport()->repaint();
    const double firstFrame = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%d messages: reloaded at %.1f ms\n", int(list.messages().size()), reloaded);
    BenchTargets targets;
    targets.below("request to the first frame", firstFrame, 200);

    // The batched layout goes on between frames: done when the last row has its place.
    const QModelIndex lastRow = proxy.index(proxy.rowCount() - 1, 0);
    while (lastRow.isValid() && !view.visualRect(lastRow).isValid())
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    app.processEvents();

    // Through every message, a screenful at a time.
    std::vector<double> frames;
    QScrollBar* bar = view.verticalScrollBar();
    for (int value = 0;; value += view.viewport()->height()) {
        bar->setValue(std::min(value, bar->maximum()));
        QElapsedTimer frame;
        frame.start();
        view.viewport()->repaint();
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        if (bar->value() >= bar->maximum()) break;
    }
    const QModelIndex shownLast = view.indexAt(QPoint(1, view.viewport()->height() - 1));
    std::printf("scroll: %zu frames, median %.2f ms, worst %.2f ms\n", frames.size(),
                benchPercentile(frames, 0.5), *std::max_element(frames.begin(), frames.end()));
    targets.below("scroll, p99 of the frames", benchPercentile(frames, 0.99), 16);
    targets.holds(QStringLiteral("scrolled through all %1 messages to the last").arg(count).toStdString(),
                  int(list.messages().size()) == count && shownLast == lastRow);
    return targets.finish();
}
