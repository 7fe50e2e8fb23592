// The customer-service chat with a long conversation, by hand (not a test):
//
//     cmake --build build --target bench_cs_chat && xvfb-run -a build/bin/bench_cs_chat [N]
//
// Seals a conversation of N messages (5,000 by default: texts of both sides, a tenth pictures, a
// twentieth voice, pictures on a host the client does not trust so they fail at once) into the
// encrypted cache of a fresh home, then prints:
// - the time from opening the chat page at 420 by 860 to its first painted frame holding the
//   cached messages (target under 300 ms) and the event loop's longest stall meanwhile (target
//   under 50 ms); the history request is held meanwhile (the client's service here is a listener
//   on 127.0.0.1 that takes every request and never answers); beside them the first turn's parts (the
//   page made, pushed and shown, the turn's end) and every turn that held the loop over 10 ms;
// - merging an N-item history into an empty and into the full conversation (target under 50 ms);
// - the event loop's longest stall while the full conversation is saved (target under 5 ms),
//   measured by a 1 ms timer between the save's start and its write;
// - the paint time per frame while scrolling a screenful at a time to the top (target: the 99th
//   percentile within 16 ms).
// Each target's line ends in PASS or FAIL; the exit code is 1 when one is missed.

#include "base/clock.h"
#include "base/json_util.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "bench_run.h"
#include "bench_targets.h"
#include "core/app/app_context.h"
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/cs_chat_message.h"
#include "core/message/cs_chat_wire.h"
#include "core/message/cs_conversation.h"
#include "core/message/customer_service_cache_manager.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/message/customer_service_chat_page.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kPhone = QStringLiteral("13800138000");

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

QString stamp(int i) {
    return QDateTime(QDate(2026, 1, 1), QTime(8, 0))
        .addSecs(qint64(i) * 97)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The service's history form of message i.
Json historyItem(int i) {
    Json item = Json::object();
    item["id"] = i + 1;
    item["role"] = i % 2 ? "service" : "user";
    item["created_at"] = json::str(stamp(i));
    item["duration"] = 0;
    item["url"] = "";
    if (i % 10 == 3) {
        item["type"] = "image";
        item["content"] = "";
        item["url"] = json::str(QStringLiteral("https://elsewhere.example/p%1.png").arg(i % 7));
    } else if (i % 20 == 5) {
        item["type"] = "voice";
        item["content"] = "";
        item["url"] = json::str(QStringLiteral("https://elsewhere.example/v%1.wav").arg(i % 7));
        item["duration"] = i % 50 + 1;
    } else {
        item["type"] = "text";
        item["content"] = json::str(
            QStringLiteral("第 %1 条：我的共享账本在另一台电脑上看不到最新的记录，请问需要怎么同步？")
                .arg(i));
    }
    return item;
}

QCoro::Task<int> run(QApplication& app, int count) {
    BenchTargets targets;
    LoginManager& login = AppContext::instance().loginManager();
    co_await login.saveLoginState(kPhone, {.accessToken = QStringLiteral("acc"),
                                           .accessTokenExpire = QStringLiteral("2099-01-01 00:00:00"),
                                           .refreshToken = QStringLiteral("ref"),
                                           .refreshTokenExpire = QStringLiteral("2099-01-01 00:00:00")});

    Json history = Json::array();
    for (int i = 0; i < count; ++i) history.push_back(historyItem(i));
    CsConversationState full;
    const QDateTime now = Clock::instance().now();
    cs_chat::mergeHistory(full, history, now);
    co_await CustomerServiceCacheManager::saveMessages(kPhone, full);
    co_await CustomerServiceCacheManager::flush();

    // Merges, on the event loop as the conversation does them.
    {
        CsConversationState empty;
        QElapsedTimer timer;
        timer.start();
        cs_chat::mergeHistory(empty, history, now);
        const double intoEmpty = ms(timer);
        CsConversationState again = full;
        timer.restart();
        cs_chat::mergeHistory(again, history, now);
        const double intoFull = ms(timer);
        targets.below(QStringLiteral("merge %1 items into an empty conversation").arg(count).toStdString(),
                      intoEmpty, 50);
        targets.below(QStringLiteral("merge %1 items into the full conversation").arg(count).toStdString(),
                      intoFull, 50);
    }

    // The longest stall of the event loop while the full conversation is saved.
    {
        double worst = 0;
        QElapsedTimer gap;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            worst = std::max(worst, ms(gap));
            gap.restart();
        });
        gap.start();
        tick.start();
        QElapsedTimer call;
        call.start();
        bool done = false;
        spawn(CustomerServiceCacheManager::saveMessages(kPhone, full), &app, [&done] { done = true; });
        const double synchronous = ms(call);
        while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
        worst = std::max(worst, ms(gap));
        tick.stop();
        std::printf("save %d messages: %.1f ms in all, call %.2f ms\n", count, ms(call), synchronous);
        targets.below("the save's longest event-loop stall", worst, 5);
    }

    // The file alone: key, read, tag, decryption and parse, on a worker.
    {
        QElapsedTimer timer;
        timer.start();
        const auto back = co_await CustomerServiceCacheManager::loadMessages(kPhone);
        std::printf("cache file read alone (worker): %.1f ms\n", ms(timer));
        targets.holds("the cache file loads", back.has_value());
        // Its parts: the sealing arithmetic over a buffer of the file's size.
        QFile file(CustomerServiceCacheManager::cacheFilePath(kPhone));
        const qint64 size = file.size();
        const QByteArray bytes(size * 3 / 4 / 16 * 16, 'x');
        const QByteArray key(32, 'k');
        const QByteArray iv(16, 'i');
        timer.restart();
        const QByteArray sealed = aes256CbcEncrypt(key, iv, bytes);
        const double encrypt = ms(timer);
        timer.restart();
        aes256CbcDecrypt(key, iv, sealed);
        const double decrypt = ms(timer);
        timer.restart();
        computeCmacHex(sealed);
        std::printf("  file %.0f KiB: AES-CBC encrypt %.1f ms, decrypt %.1f ms, CMAC %.1f ms\n",
                    double(size) / 1024, encrypt, decrypt, ms(timer));
    }

    // Opening the page: the cache to the first frame, the history held (as every request).
    // The application's window is open with a painted page before the chat opens: its fonts, icons
    // and style sheet are loaded, and the chat is pushed onto it as the message tab pushes it. The
    // tab's header is there with its title, whose weight is the one the chat's title uses: a face
    // the application has open long before anyone opens the chat.
    std::unique_ptr<MainApp> window;
    {
        auto* before = new QWidget();
        auto* row = new QHBoxLayout(before);
        auto* title = new QLabel(QStringLiteral("系统消息"));
        title->setObjectName(QStringLiteral("messageTitle"));
        row->addWidget(title);
        auto* icon = new QLabel();
        icon->setPixmap(material_icons::icon(u"support_agent", Qt::black).pixmap(24, 24));
        row->addWidget(icon);
        row->addWidget(new QLabel(QStringLiteral("消息 · 人工客服")));
        MainApp::applyApplicationSettings(app);
        window = std::make_unique<MainApp>(before);
        window->window()->resize(420, 860);
        window->show();
        if (!QTest::qWaitForWindowExposed(window->window())) {
            std::printf("the window was never shown\n");
            co_return 1;
        }
        QApplication::processEvents();
    }
    double worstStall = 0;
    // The first turn's parts: the page made, pushed and shown, and the turn's end (the first tick).
    double constructed = -1;
    double pushed = -1;
    double firstTurn = -1;
    // Every turn over 10 ms: where it ended and how long the loop was held.
    std::vector<std::pair<double, double>> longTurns;
    QElapsedTimer timer;
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        if (firstTurn < 0 && pushed >= 0) firstTurn = ms(timer);
        const double held = ms(gap);
        if (held > 10) longTurns.emplace_back(ms(timer), held);
        worstStall = std::max(worstStall, held);
        gap.restart();
    });
    gap.start();
    tick.start();
    timer.start();
    auto* page = new CustomerServiceChatPage(kPhone, 0, login, window->window()->navigator());
    constructed = ms(timer);
    double loaded = -1;
    QObject::connect(&page->conversation(), &CsConversation::conversationReset, &app, [&] {
        if (loaded < 0 && page->conversation().messages().size() >= count) loaded = ms(timer);
    });
    // The page's result, dropped before the window goes.
    std::optional<QCoro::Task<QVariant>> closed(window->window()->navigator()->push(page));
    pushed = ms(timer);
    // A load that never brings the messages fails the bench instead of hanging it.
    while (page->conversation().messages().size() < count && timer.elapsed() < 60000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (page->conversation().messages().size() < count) {
        std::printf("the cached messages never loaded (%d of %d)\n",
                    int(page->conversation().messages().size()), count);
        targets.holds("the cached messages load", false);
        co_return targets.finish();
    }
    const double laidOut = ms(timer);
    page->listView()->viewport()->repaint();
    worstStall = std::max(worstStall, ms(gap));
    tick.stop();
    const double firstFrame = ms(timer);
    std::printf("%d cached messages: loaded at %.1f ms, laid out at %.1f ms\n",
                int(page->conversation().messages().size()), loaded, laidOut);
    std::printf("first turn: page made %.1f ms, pushed and shown %.1f ms, turn ended %.1f ms\n", constructed,
                pushed, firstTurn);
    std::printf("turns over 10 ms (ended at: held):");
    for (const auto& [at, held] : longTurns) std::printf(" %.1f: %.1f;", at, held);
    std::printf("\n");
    targets.below("open to the first frame", firstFrame, 300);
    targets.below("longest event-loop stall while opening", worstStall, 50);

    std::vector<double> frames;
    QListView* view = page->listView();
    QScrollBar* bar = view->verticalScrollBar();
    for (int still = 0, last = -1; still < 50;) {
        app.processEvents();
        const int now = bar->maximum();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    for (int value = bar->maximum();; value -= view->viewport()->height()) {
        bar->setValue(std::max(0, value));
        QElapsedTimer frame;
        frame.start();
        view->viewport()->repaint();
        frames.push_back(ms(frame));
        if (bar->value() == 0) break;
    }
    std::printf("scroll: %zu frames, median %.2f ms, worst %.2f ms\n", frames.size(),
                benchPercentile(frames, 0.5), *std::max_element(frames.begin(), frames.end()));
    targets.below("scroll, p99 of the frames", benchPercentile(frames, 0.99), 16);
    targets.holds("scrolled to the top", bar->value() == 0);
    closed.reset();
    window.reset();
    co_return targets.finish();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QApplication app(argc, argv);
    // A home of its own and a service that takes every request and never answers (the history
    // stays held), before anything reads them; the figures, not the client's log, on the terminal.
    QTemporaryDir home;
    qputenv("MOSS_TALLY_HOME", home.path().toUtf8());
    Logger::instance().setLevel(LogLevel::warn);
    QTcpServer silent;
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent, &held] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) held.append(socket);
    });
    if (!silent.listen(QHostAddress::LocalHost)) {
        std::printf("no port to listen on\n");
        return 1;
    }
    qputenv("MOSS_TALLY_API_BASE", QByteArray("http://127.0.0.1:") + QByteArray::number(silent.serverPort()));
    return runBench([&app, count] { return run(app, count); });
}
