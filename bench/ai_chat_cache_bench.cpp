// The assistant conversation's local copy with 5,000 messages (one in ten with a table), by hand
// (not a test):
//
//     cmake --build build --target bench_ai_chat_cache && build/bin/bench_ai_chat_cache
//
// Saves the conversation five times, as the conversation hands it over (its typed messages), while
// a zero-interval timer watches the event loop, then loads it. Prints the longest time the event loop was
// held while the saves ran (target: under 16 ms) and the load time (target: under 1 s). Uses a fresh home
// under the temporary folder.

#include "base/json_util.h"
#include "bench_targets.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/ai/chat/chat_cache_wire.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

Json conversation() {
    Json messages = Json::array();
    for (int i = 0; i < 5000; ++i) {
        Json m = Json::object();
        m["role"] = i % 2 ? "assistant" : "user";
        m["content"] = "第" + std::to_string(i) + "条：午饭在公司楼下吃了盖浇饭 35 元，顺便买了咖啡";
        m["time"] = 1765000000000LL + i * 60000LL;
        m["failed"] = false;
        m["pending"] = false;
        m["is_ai"] = i % 2 == 1;
        if (i % 10 == 9) {
            Json table = {{"type", "table"}, {"title", "本月支出"}};
            table["columns"] = Json::array({{{"title", "分类"}}, {{"title", "金额"}}, {{"title", "笔数"}}});
            table["rows"] = Json::array();
            for (int r = 0; r < 12; ++r)
                table["rows"].push_back(Json::array({"餐饮" + std::to_string(r), r * 12.5, r + 1}));
            m["blocks"] = Json::array({table});
        }
        messages.push_back(std::move(m));
    }
    return Json{{"messages", messages}, {"summary", "用户常记午饭和打车"}};
}

QCoro::Task<> run(QCoreApplication& app, int& exitCode) {
    const QString phone = QStringLiteral("13800000000");
    const AiChatCacheContent content =
        chat_cache_wire::fromJson(conversation(), QDateTime::currentDateTime());
    qint64 longest = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    watch.start();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < 5; ++i) co_await ChatCacheManager::saveMessages(phone, content);
    const qint64 saving = total.elapsed();
    watch.stop();
    QElapsedTimer loading;
    loading.start();
    const std::optional<AiChatCacheContent> back = co_await ChatCacheManager::loadMessages(phone);
    const qint64 loaded = loading.elapsed();
    BenchTargets targets;
    std::printf("5 saves of 5000 messages: %lld ms in all\n", static_cast<long long>(saving));
    targets.below("event loop held while saving, at most", double(longest), 16);
    targets.below("load", double(loaded), 1000);
    targets.holds("all 5000 messages loaded back", back && back->messages.size() == content.messages.size());
    exitCode = targets.finish();
    app.quit();
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("MOSS_TALLY_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    int exitCode = 1;
    QTimer::singleShot(0, &app, [&app, &exitCode] { run(app, exitCode); });
    app.exec();
    return exitCode;
}
