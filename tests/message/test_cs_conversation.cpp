#include "base/app_paths.h"
#include "base/json_util.h"
#include "base/sealed_file_writer.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/session/phone_rekey.h"
#include "core/message/cs_chat_wire.h"
#include "core/message/cs_conversation.h"
#include "core/message/customer_service_cache_manager.h"
#include "platform/app_lifecycle.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/manual_ticker.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace std::chrono_literals;

namespace {

const QString kCsConversationPhone = QStringLiteral("13800138000");
const QString kCsConversationSocketPath = QStringLiteral("/mosstally/ws/customer_service/13800138000");
const QString kHistoryPath = QStringLiteral("/mosstally/customer_service/messages/13800138000");
const QString kCsConversationMarkRead = QStringLiteral("/mosstally/customer_service/message/markRead");
const QString kUserInfo = QStringLiteral("/mosstally/user/info/13800138000");
const QString kCsConversationRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");

LoginManager& manager() {
    return AppContext::instance().loginManager();
}

Json historyItem(qint64 id, const QString& role, const QString& content, const QString& createdAt) {
    Json object = Json::object();
    object["id"] = id;
    object["role"] = json::str(role);
    object["type"] = "text";
    object["content"] = json::str(content);
    object["url"] = "";
    object["duration"] = 0;
    object["created_at"] = json::str(createdAt);
    return object;
}

// Writes the cache file as the service of another day would have: the envelope around `plain`.
void writeSealed(const QString& plain, bool breakTag = false) {
    const Json envelope = [&] {
        const QString sealed = awaitTask(encryptLoginData(plain));
        const QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());
        QString tag = computeCmacHex(bytes);
        if (breakTag) tag[0] = tag[0] == u'0' ? u'1' : u'0';
        Json object = Json::object();
        object["data_b64"] = json::str(sealed);
        object["cmac"] = json::str(tag);
        return object;
    }();
    QFile file(CustomerServiceCacheManager::cacheFilePath(kCsConversationPhone));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json::dumpBytes(envelope));
}

// Work handed to the shared pool after this is made waits until `release`: a job per thread of the
// pool is queued first, and each waits at a gate. Nothing waits for them to start, so a thread
// busy with something else only delays them; they are still ahead of what comes after.
class CsConversationHeldPool {
public:
    CsConversationHeldPool()
        : threads_(QThreadPool::globalInstance()->maxThreadCount()), gate_(std::make_shared<QSemaphore>()) {
        for (int i = 0; i < threads_; ++i)
            QThreadPool::globalInstance()->start([gate = gate_] { gate->acquire(); });
    }
    ~CsConversationHeldPool() { release(); }
    void release() {
        if (released_) return;
        released_ = true;
        gate_->release(threads_);
    }

private:
    const int threads_;
    // Shared with the jobs: one that has not started when the holder goes still finds its gate.
    std::shared_ptr<QSemaphore> gate_;
    bool released_ = false;
};

}  // namespace

// Waits until every save asked for has been written and reported.
void settleSaves() {
    awaitTask(CustomerServiceCacheManager::flush());
    QCoreApplication::processEvents();
}

// The conversation file: what is written, what is read back, and what is refused.
class TestCsCache : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    bool shown_ = true;

    std::unique_ptr<CsConversation> loaded() {
        auto conversation =
            std::make_unique<CsConversation>(kCsConversationPhone, manager(), [this] { return shown_; });
        awaitTask(conversation->loadCachedMessages());
        return conversation;
    }

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        shown_ = true;
    }
    void cleanup() {
        settleSaves();
        log_.reset();
        environment_.reset();
    }

    void savedConversationReadsBack() {
        CsConversationState state;
        state.maxServerId = 57;
        state.lastClearedServerId = 40;
        state.messages = {CsChatMessage{.role = u"user"_qs,
                                        .type = u"text"_qs,
                                        .content = u"你好"_qs,
                                        .time = QDateTime::fromMSecsSinceEpoch(1765675800123),
                                        .serverId = 50},
                          CsChatMessage{.role = u"service"_qs,
                                        .type = u"mixed"_qs,
                                        .content = u"看图"_qs,
                                        .time = QDateTime::fromMSecsSinceEpoch(1765675900000),
                                        .image = u"https://127.0.0.1/p.png"_qs,
                                        .serverId = 57}};
        awaitTask(CustomerServiceCacheManager::saveMessages(kCsConversationPhone, state));
        QCOMPARE(log_->linesContaining(u"💬 人工客服会话历史已缓存 (2 条)"_qs).size(), 1);

        // The file holds exactly the two keys, and nothing of the conversation in the clear.
        QFile file(CustomerServiceCacheManager::cacheFilePath(kCsConversationPhone));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        const Json envelope = *json::parse(raw);
        QStringList keys;
        for (const auto& [key, value] : envelope.items()) keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"data_b64", "cmac"}));
        QVERIFY(!raw.contains("max_server_id"));
        QVERIFY(!raw.contains(QStringLiteral("看图").toUtf8()));

        const std::optional<CsCachedConversation> back =
            awaitTask(CustomerServiceCacheManager::loadMessages(kCsConversationPhone));
        QVERIFY(back);
        QCOMPARE(cs_chat::conversationToCache(back->state), cs_chat::conversationToCache(state));
        QVERIFY(!back->mediaMoved);
        QCOMPARE(log_->linesContaining(u"💬 客服会话历史已加载(2条)"_qs).size(), 1);

        const std::unique_ptr<CsConversation> conversation = loaded();
        QCOMPARE(conversation->messages().size(), 2);
        QCOMPARE(conversation->maxServerId(), 57);
        QCOMPARE(conversation->lastClearedServerId(), 40);
        QVERIFY(!conversation->isShowingWelcome());
        QCOMPARE(conversation->messages()[1].image, std::optional<QString>(u"https://127.0.0.1/p.png"_qs));
    }

    void unusableFilesReadAsAbsent_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("warning");  // "" for none
        QTest::newRow("plain JSON") << QByteArray(R"({"messages":[{"role":"user","content":"x"}]})")
                                    << QString();
        QTest::newRow("only the data") << QByteArray(R"({"data_b64":"AAAA"})") << QString();
        QTest::newRow("not JSON") << QByteArray("garbage") << u"⚠️ 加载客服会话历史失败: "_qs;
        QTest::newRow("bad Base64") << QByteArray(R"({"data_b64":"@@@@","cmac":"00"})")
                                    << u"⚠️ 加载客服会话历史失败: "_qs;
    }
    void unusableFilesReadAsAbsent() {
        QFETCH(QByteArray, file);
        QFETCH(QString, warning);
        QFile out(CustomerServiceCacheManager::cacheFilePath(kCsConversationPhone));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        QVERIFY(!awaitTask(CustomerServiceCacheManager::loadMessages(kCsConversationPhone)));
        if (!warning.isEmpty()) QCOMPARE(log_->linesContaining(warning).size(), 1);
        const std::unique_ptr<CsConversation> conversation = loaded();
        QCOMPARE(conversation->messages().size(), 1);
        QVERIFY(conversation->isShowingWelcome());
        QVERIFY(cs_chat::isWelcome(conversation->messages()[0]));
    }

    void alteredTagIsRefusedWithAWarning() {
        writeSealed(
            QStringLiteral(R"({"messages":[{"role":"user","content":"x","time":5}],"max_server_id":3})"),
            true);
        const std::unique_ptr<CsConversation> conversation = loaded();
        QCOMPARE(log_->linesContaining(u"⚠️ 客服会话缓存 CMAC 校验失败"_qs).size(), 1);
        QVERIFY(conversation->isShowingWelcome());
        QCOMPARE(conversation->maxServerId(), 0);
    }

    void badMessageIsSkippedAndPendingOnesSettle() {
        writeSealed(QStringLiteral(
            R"({"messages":[{"role":"user","content":"发出中","time":1000,"pending":true},)"
            R"({"role":"service","content":"坏的","time":"昨天"},)"
            R"({"role":"service","content":"客服中","time":2000,"pending":true,"server_id":4},)"
            R"({"audio":"/tmp/voice_1.wav","audio_duration":3,"time":3000},)"
            R"("不是对象"],"max_server_id":"9","last_cleared_server_id":2})"));
        const std::unique_ptr<CsConversation> conversation = loaded();
        const QList<CsChatMessage>& messages = conversation->messages();
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages[0].failed && !messages[0].pending);
        QVERIFY(!messages[1].failed && !messages[1].pending);
        QCOMPARE(messages[2].type, QStringLiteral("voice"));
        QCOMPARE(messages[2].role, QStringLiteral("user"));
        // A textual id counts as none; the other is taken.
        QCOMPARE(conversation->maxServerId(), 0);
        QCOMPARE(conversation->lastClearedServerId(), 2);
        // The settled state was written at once.
        settleSaves();
        QCOMPARE(log_->linesContaining(u"💬 人工客服会话历史已缓存 (3 条)"_qs).size(), 1);
        const std::optional<CsCachedConversation> back =
            awaitTask(CustomerServiceCacheManager::loadMessages(kCsConversationPhone));
        QVERIFY(back);
        QVERIFY(back->state.messages[0].failed);
        QVERIFY(!back->state.messages[0].pending);
    }

    void clearingWritesTheMarkAndAnEmptyList() {
        writeSealed(
            QStringLiteral(R"({"messages":[{"role":"service","content":"x","time":5,"server_id":57}],)"
                           R"("max_server_id":57,"last_cleared_server_id":0})"));
        std::unique_ptr<CsConversation> conversation = loaded();
        QCOMPARE(conversation->messages().size(), 1);
        awaitTask(conversation->clearAll());
        QVERIFY(conversation->messages().isEmpty());
        QVERIFY(!conversation->isShowingWelcome());
        settleSaves();
        const std::optional<CsCachedConversation> back =
            awaitTask(CustomerServiceCacheManager::loadMessages(kCsConversationPhone));
        QVERIFY(back);
        QVERIFY(back->state.messages.isEmpty());
        QCOMPARE(back->state.lastClearedServerId, 57);
        QCOMPARE(back->state.maxServerId, 57);
        // Opened anew with the emptied file: the welcome message, and the mark kept.
        conversation.reset();
        settleSaves();
        conversation = loaded();
        QCOMPARE(conversation->lastClearedServerId(), 57);
        QVERIFY(conversation->isShowingWelcome());
    }

    void followsAPhoneChange() {
        CsConversationState state;
        state.maxServerId = 12;
        awaitTask(CustomerServiceCacheManager::saveMessages(kCsConversationPhone, state));
        awaitTask(rekeyPhoneFiles(kCsConversationPhone, u"13900139000"_qs));
        QVERIFY(!QFile::exists(CustomerServiceCacheManager::cacheFilePath(kCsConversationPhone)));
        const std::optional<CsCachedConversation> moved =
            awaitTask(CustomerServiceCacheManager::loadMessages(u"13900139000"_qs));
        QVERIFY(moved);
        QCOMPARE(moved->state.maxServerId, 12);
    }

    // The kept media folder moves with the number, and the conversation under the new number
    // finds its sent recording there (deleting the message then deletes the file).
    void keptMediaFollowAPhoneChange() {
        const QString documents = AppPaths::instance().documentsDir();
        QVERIFY(QDir(documents).mkpath(u"cs_chat_13800138000"_qs));
        const QString oldPath = documents + u"/cs_chat_13800138000/voice_1765675800123.wav"_qs;
        {
            QFile file(oldPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
        CsConversationState state;
        state.maxServerId = 3;
        state.messages.append(CsChatMessage{.role = u"user"_qs,
                                            .type = u"voice"_qs,
                                            .time = QDateTime(QDate(2026, 12, 11), QTime(9, 30)),
                                            .audio = oldPath,
                                            .audioDuration = 3,
                                            .serverId = 3});
        awaitTask(CustomerServiceCacheManager::saveMessages(kCsConversationPhone, state));
        awaitTask(rekeyPhoneFiles(kCsConversationPhone, u"13900139000"_qs));
        const QString newPath = documents + u"/cs_chat_13900139000/voice_1765675800123.wav"_qs;
        QVERIFY(!QFileInfo::exists(documents + u"/cs_chat_13800138000"_qs));
        QVERIFY(QFile::exists(newPath));

        auto conversation =
            std::make_unique<CsConversation>(u"13900139000"_qs, manager(), [this] { return shown_; });
        awaitTask(conversation->loadCachedMessages());
        QCOMPARE(conversation->messages().size(), 1);
        QCOMPARE(conversation->messages().first().audio, std::optional<QString>(newPath));
        // Saved as found, so the next load needs no search.
        settleSaves();
        const std::optional<CsCachedConversation> saved =
            awaitTask(CustomerServiceCacheManager::loadMessages(u"13900139000"_qs));
        QVERIFY(saved);
        QCOMPARE(saved->state.messages.first().audio, std::optional<QString>(newPath));
        QVERIFY(conversation->deleteMessage(conversation->messages().first().key, {}));
        QVERIFY(!QFile::exists(newPath));
    }

    void laterSavesWin() {
        CsConversationState state;
        for (int i = 1; i <= 5; ++i) {
            state.maxServerId = i;
            spawn(CustomerServiceCacheManager::saveMessages(kCsConversationPhone, state),
                  QStringLiteral("test"));
        }
        settleSaves();
        QCOMPARE(log_->linesContaining(u"💬 人工客服会话历史已缓存"_qs).size(), 5);
        const std::optional<CsCachedConversation> back =
            awaitTask(CustomerServiceCacheManager::loadMessages(kCsConversationPhone));
        QVERIFY(back);
        QCOMPARE(back->state.maxServerId, 5);
    }

    // A file as the sealing before the cipher took 32-bit words wrote it (its IV fixed).
    void fileOfTheEarlierSealingReads() {
        QFile file(CustomerServiceCacheManager::cacheFilePath(kCsConversationPhone));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            R"({"data_b64":"8OHSw7Sllod4aVpLPC0eD+LegDdGgNXXXVnUHoHkZ4nBE7g3CjBPqiDvnc7o8zH56NRv81BmGRWtL+fEO7sDnw2h+lNo+uTTYuoI1Gj2zrLtRjxXd5HXjbVj0KUf+i5a0nUNjHFE+mRakchavNnFj3a9iaRZ9ltnciWKg6QqNA+RaQhl5HjAELREKamnSHDiJPl9sRPNfhWTuvzQ/cLh5xry5800NiAlzszvFqt5Zd2cMHro/+UWf9YaXafkqjPFQeomHYR8LJPvUFB68KAZ7A/9hT73fstnrvj1VItNzJedq+3kck3cWgqppgZTEihPAfCt0qCc310Sqld+ukBb5Ty3MH/oTnIrXxMVddFUpWvhWraJsCv49ixPEFaL/BXaRd9WwEeRQBceV8281G+TZ3XCfJfxtJglcc9KNGlrwQ2jShs60pR1zvWGr2Ckrgukw5+KWQIv1tc7XXpL+WRwgr8KVA3RxMwgvwQW6As5AfCkzhc1kMTCot/oeGR1V9u0JRlbs/hHXNjIlaN3fXRsAXtl8Mdn8zR6wom0+SFTXkN97mtFzXv/wDi7i7lR/+YQmT2uzDuitXtnQn+GVQBjwE8wsqUdTmnDJtb/4B6l8PmDPji5tlZ3L1dBkvMIg1sSbMmSNCuG5BXsVzHPdsocAplOZL/1AmZCnnoA27M/blzU5M+W0dygxW/yA+CNDrP2Q/VE/VyE7UlGK+7zK/csdE7MJivZJ0WgdT+IccaeU/q1NIEbN2Lz9uj3T9okWIvEYdA805ayYaJF/bygI94RNDyLKfZ+l7bLtUFD/497uZWbc7poYSSrv5DVxswFhfxpjLgj/jf8ZhDvX4ocE4jtMqJ1T5ZDYDl4fynRqPKZR8ssdNn8SkVY2oiSRWMEkZH/B+hQtGBaM5KnuNO6YylfzQ==","cmac":"3350ed4679465530fc2074b875a089b8"})");
        file.close();
        const std::optional<CsCachedConversation> back =
            awaitTask(CustomerServiceCacheManager::loadMessages(kCsConversationPhone));
        QVERIFY(back);
        QCOMPARE(back->state.maxServerId, 8);
        QCOMPARE(back->state.messages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(back->state.messages[i].content, QStringLiteral("第 %1 条消息").arg(i));
            QCOMPARE(back->state.messages[i].serverId, std::optional<qint64>(6 + i));
        }
    }

    // What happens to the chat while its stored conversation is still being read: nothing of it
    // may replace the stored history with the part in memory.
    void storedHistorySurvivesWhatHappensWhileItLoads_data() {
        QTest::addColumn<int>("happening");
        QTest::newRow("focus elsewhere") << int(AppLifecycleState::inactive);
        QTest::newRow("hidden") << int(AppLifecycleState::hidden);
        QTest::newRow("closed") << -1;
    }
    void storedHistorySurvivesWhatHappensWhileItLoads() {
        QFETCH(int, happening);
        CsConversationState state;
        state.maxServerId = 9;
        for (int i = 0; i < 3; ++i)
            state.messages.append(CsChatMessage{.role = u"service"_qs,
                                                .type = u"text"_qs,
                                                .content = QStringLiteral("第 %1 条").arg(i),
                                                .time = QDateTime::fromMSecsSinceEpoch(1765675800000 + i)});
        awaitTask(CustomerServiceCacheManager::saveMessages(kCsConversationPhone, state));

        auto conversation =
            std::make_unique<CsConversation>(kCsConversationPhone, manager(), [this] { return shown_; });
        bool loadedIt = false;
        // The read waits for a worker until the pool is let go.
        CsConversationHeldPool pool;
        spawn(conversation->loadCachedMessages(), conversation.get(), [&loadedIt] { loadedIt = true; });
        QVERIFY(conversation->isLoadingCache());
        if (happening < 0) {
            conversation.reset();
            pool.release();
        } else {
            conversation->setLifecycleState(AppLifecycleState(happening));
            pool.release();
            QTRY_VERIFY(loadedIt);
            QCOMPARE(conversation->messages().size(), 3);
        }
        settleSaves();

        const std::optional<CsCachedConversation> back =
            awaitTask(CustomerServiceCacheManager::loadMessages(kCsConversationPhone));
        QVERIFY(back);
        QCOMPARE(back->state.messages.size(), 3);
        QCOMPARE(back->state.maxServerId, 9);
    }
};

// The chat's connection and history against a scripted service.
class TestCsConversation : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<ManualTickerFactory> tickers_;
    std::unique_ptr<FakeAppLifecycle> lifecycle_;
    std::unique_ptr<ScopedOverride<AppLifecycle>> useLifecycle_;
    std::unique_ptr<CsConversation> conversation_;
    bool shown_ = true;

    void makeService(bool tls = false) {
        service_ = std::make_unique<FakeService>(FakeService::Options{.tls = tls});
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        service_->on("POST", kCsConversationMarkRead, FakeReply::envelope(1000, {{"updated", 0}}));
        service_->on("GET", kHistoryPath, FakeReply::envelope(1000, Json::array()));
        service_->on("GET", kUserInfo, FakeReply::envelope(1000, {{"avatar_url", ""}}));
    }

    CsConversation& make() {
        conversation_ =
            std::make_unique<CsConversation>(kCsConversationPhone, manager(), [this] { return shown_; });
        return *conversation_;
    }

    QList<FakeWebSocketConnection*> openConnections() const {
        QList<FakeWebSocketConnection*> open;
        for (FakeWebSocketConnection* connection : service_->webSockets())
            if (connection->isOpen()) open << connection;
        return open;
    }

    // The one open socket once the client has registered on it.
    FakeWebSocketConnection* awaitRegistered() {
        FakeWebSocketConnection* found = nullptr;
        [&] {
            QTRY_COMPARE(openConnections().size(), 1);
            found = openConnections().first();
            QTRY_COMPARE(found->received().size(), 1);
        }();
        return found;
    }

    int activeChecks() const { return tickers_->active().size(); }

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        tickers_ = std::make_unique<ManualTickerFactory>();
        lifecycle_ = std::make_unique<FakeAppLifecycle>();
        lifecycle_->setState(AppLifecycleState::resumed);
        useLifecycle_ = std::make_unique<ScopedOverride<AppLifecycle>>(*lifecycle_);
        shown_ = true;
        // The session hooks of the HTTP client (token, refresh).
        AppContext::instance().bind({});
    }
    void cleanup() {
        conversation_.reset();
        settleSaves();
        useLifecycle_.reset();
        lifecycle_.reset();
        tickers_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void connectsOverTlsAndRegisters() {
        makeService(true);
        signIn(manager(), kCsConversationPhone);
        service_->onWebSocket(kCsConversationSocketPath);
        make().start();
        FakeWebSocketConnection* connection = awaitRegistered();
        QVERIFY(service_->baseUrl().startsWith(u"https://"_qs));
        QVERIFY(conversation_->socketUrl().startsWith(u"wss://127.0.0.1:"_qs));
        QCOMPARE(connection->path(), kCsConversationSocketPath);
        QCOMPARE(connection->header("Authorization"), QByteArray("Bearer acc"));
        QCOMPARE(connection->received().first(),
                 QStringLiteral(R"({"type":"register","phone":"13800138000"})"));
        // Start also reports the conversation read and asks for the history.
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 1);
        QTRY_COMPARE(service_->countOf("GET", kHistoryPath), 1);
        QCOMPARE(service_->requestsTo(kCsConversationMarkRead).first().json(),
                 Json::parse(R"({"phone":"13800138000"})"));
    }

    void plainBaseGivesPlainSocket() {
        makeService(false);
        signIn(manager(), kCsConversationPhone);
        service_->onWebSocket(kCsConversationSocketPath);
        make().connectCustomerServiceWs();
        awaitRegistered();
        QVERIFY(conversation_->socketUrl().startsWith(u"ws://127.0.0.1:"_qs));
        QVERIFY(conversation_->socketUrl().endsWith(kCsConversationSocketPath));
    }

    void emptyTokenIsRenewedFirst() {
        makeService();
        signIn(manager(), kCsConversationPhone, {.accessToken = QString()});
        service_->on("POST", kCsConversationRefreshPath,
                     FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                                {"refresh_token", "ref-new"},
                                                {"access_token_expire", "2099-01-01 00:00:00"},
                                                {"refresh_token_expire", "2099-01-01 00:00:00"}}));
        service_->onWebSocket(kCsConversationSocketPath);
        make().connectCustomerServiceWs();
        FakeWebSocketConnection* connection = awaitRegistered();
        QCOMPARE(service_->countOf("POST", kCsConversationRefreshPath), 1);
        QCOMPARE(connection->header("Authorization"), QByteArray("Bearer acc-new"));
    }

    void noTokenNoSocket() {
        makeService();
        signIn(manager(), kCsConversationPhone, {.accessToken = QString()});
        service_->on("POST", kCsConversationRefreshPath, FakeReply::envelope(3107).withStatus(401));
        service_->onWebSocket(kCsConversationSocketPath);
        make().connectCustomerServiceWs();
        QTRY_COMPARE(service_->countOf("POST", kCsConversationRefreshPath), 1);
        QTRY_COMPARE(activeChecks(), 1);
        QCOMPARE(tickers_->active().first()->period(), std::chrono::milliseconds(5000));
        QVERIFY(service_->upgradeRequests().isEmpty());
        QVERIFY(!conversation_->channel());
    }

    // A refused handshake reports an error and the end of the stream: two checks for one attempt,
    // of which only the first connects again.
    void errorThenCloseReconnectsOnce() {
        makeService();
        signIn(manager(), kCsConversationPhone);
        service_->refuseWebSockets(kCsConversationSocketPath, 401);
        make().connectCustomerServiceWs();
        QTRY_COMPARE(service_->upgradeRequests().size(), 1);
        // Qt reports the refusal as one or more errors and the end of the stream: a check each.
        QTRY_VERIFY(activeChecks() >= 2);
        for (ManualTicker* check : tickers_->active())
            QCOMPARE(check->period(), std::chrono::milliseconds(3000));
        const int generation = conversation_->wsGeneration();
        tickers_->fireAll();
        QTRY_COMPARE(service_->upgradeRequests().size(), 2);
        QCOMPARE(conversation_->wsGeneration(), generation + 1);
        QTRY_VERIFY(activeChecks() >= 2);
        // Gone from the screen: the checks connect nothing more (an attempt starts a new socket
        // generation before it awaits anything).
        shown_ = false;
        tickers_->fireAll();
        QCOMPARE(conversation_->wsGeneration(), generation + 1);
        QCOMPARE(service_->upgradeRequests().size(), 2);
    }

    void hiddenClosesAndResumedConnectsAnew() {
        makeService();
        signIn(manager(), kCsConversationPhone);
        service_->onWebSocket(kCsConversationSocketPath);
        make().start();
        FakeWebSocketConnection* first = awaitRegistered();
        const int generation = conversation_->wsGeneration();
        QTRY_COMPARE(service_->countOf("GET", kHistoryPath), 1);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 1);
        // The start's history reply must land first: one history request goes out at a time, so a
        // resume while it is still on its way would fetch nothing of its own.
        QTRY_VERIFY(!conversation_->isFetchingHistory());

        lifecycle_->setState(AppLifecycleState::hidden);
        QVERIFY(conversation_->isPaused());
        QVERIFY(!conversation_->channel());
        QTRY_VERIFY(!first->isOpen());
        QCOMPARE(activeChecks(), 0);
        tickers_->fireAll();
        QCOMPARE(service_->upgradeRequests().size(), 1);

        // Focus elsewhere only saves; it neither closes nor opens.
        lifecycle_->setState(AppLifecycleState::inactive);
        QVERIFY(conversation_->isPaused());
        QCOMPARE(service_->upgradeRequests().size(), 1);

        lifecycle_->setState(AppLifecycleState::resumed);
        QVERIFY(!conversation_->isPaused());
        QCOMPARE(conversation_->wsGeneration(), generation + 1);
        awaitRegistered();
        QCOMPARE(service_->upgradeRequests().size(), 2);
        // The resume fetches the history, then reports the conversation read.
        QTRY_COMPARE(service_->countOf("GET", kHistoryPath), 2);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 2);
    }

    void pushesAreMergedOnceAndReportedRead() {
        makeService();
        signIn(manager(), kCsConversationPhone);
        service_->onWebSocket(kCsConversationSocketPath);
        make().start();
        FakeWebSocketConnection* connection = awaitRegistered();
        QTRY_VERIFY(conversation_->isShowingWelcome());
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 1);
        QSignalSpy scrolled(conversation_.get(), &CsConversation::scrollToBottomRequested);

        Json frame = Json::object();
        frame["type"] = "customer_service_message";
        frame["message"] = historyItem(31, u"service"_qs, u"您好"_qs, u"2026-12-14 09:30:00"_qs);
        connection->sendJson(frame);
        QTRY_COMPARE(conversation_->maxServerId(), 31);
        QCOMPARE(conversation_->messages().size(), 1);
        QCOMPARE(conversation_->messages()[0].content, QStringLiteral("您好"));
        QVERIFY(!conversation_->isShowingWelcome());
        QCOMPARE(conversation_->maxServerId(), 31);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 2);
        QCOMPARE(scrolled.size(), 1);

        // The same id again: ignored, no read receipt. A frame without "message" is read as the
        // message itself, whose type is then the frame's: not one that is shown.
        connection->sendJson(frame);
        Json flat = historyItem(33, u"service"_qs, u"平铺"_qs, u"2026-12-14 09:31:00"_qs);
        flat["type"] = "customer_service_message";
        connection->sendJson(flat);
        Json next = frame;
        next["message"] = historyItem(32, u"service"_qs, u"还在"_qs, u"2026-12-14 09:31:00"_qs);
        connection->sendJson(next);
        QTRY_COMPARE(conversation_->messages().size(), 2);
        QCOMPARE(conversation_->maxServerId(), 32);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 3);
        QCOMPARE(conversation_->messages()[1].type, QStringLiteral("text"));

        // What cannot be read is logged and dropped; the socket stays.
        connection->send(u"不是 JSON"_qs);
        Json bad = frame;
        bad["message"]["content"] = 5;
        bad["message"]["id"] = 40;
        connection->sendJson(bad);
        QTRY_COMPARE(log_->linesContaining(CsConversation::kIgnoredPrefix).size(), 2);
        QCOMPARE(conversation_->messages().size(), 2);
        QVERIFY(connection->isOpen());
    }

    // A reply stored after the opening's read receipt but fetched with the history: its push then
    // comes as a copy already known, and the history's merge is what reports it read.
    void replyFirstSeenInTheHistoryIsReportedRead() {
        makeService();
        signIn(manager(), kCsConversationPhone);
        service_->onWebSocket(kCsConversationSocketPath);
        Json items = Json::array();
        items.push_back(historyItem(31, u"service"_qs, u"您好"_qs, u"2026-12-14 09:30:00"_qs));
        service_->on("GET", kHistoryPath, FakeReply::envelope(1000, items).held(u"history"_qs));
        make().start();
        FakeWebSocketConnection* connection = awaitRegistered();
        QTRY_COMPARE(service_->heldCount(u"history"_qs), 1);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 1);

        service_->release(u"history"_qs);
        QTRY_COMPARE(conversation_->messages().size(), 1);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 2);

        // The push of the same reply changes nothing and asks nothing more.
        Json frame = Json::object();
        frame["type"] = "customer_service_message";
        frame["message"] = items[0];
        connection->sendJson(frame);
        Json next = frame;
        next["message"] = historyItem(32, u"service"_qs, u"还在"_qs, u"2026-12-14 09:31:00"_qs);
        connection->sendJson(next);
        QTRY_COMPARE(conversation_->messages().size(), 2);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 3);
        QCOMPARE(conversation_->messages()[0].content, QStringLiteral("您好"));
    }

    void oneHistoryRequestAtATime() {
        makeService();
        signIn(manager(), kCsConversationPhone);
        Json items = Json::array();
        items.push_back(historyItem(5, u"service"_qs, u"早"_qs, u"2026-12-14 08:00:00"_qs));
        service_->on("GET", kHistoryPath, FakeReply::envelope(1000, items).held(u"history"_qs));
        make();
        spawn(conversation_->fetchServiceHistory(), u"test"_qs);
        spawn(conversation_->fetchServiceHistory(), u"test"_qs);
        QTRY_COMPARE(service_->heldCount(u"history"_qs), 1);
        QVERIFY(conversation_->isFetchingHistory());
        // A resume meanwhile asks no second time; its read receipt follows at once.
        spawn(conversation_->handleResume(), u"test"_qs);
        QTRY_COMPARE(service_->countOf("POST", kCsConversationMarkRead), 1);
        QCOMPARE(service_->countOf("GET", kHistoryPath), 1);
        service_->release(u"history"_qs);
        QTRY_COMPARE(conversation_->messages().size(), 1);
        QVERIFY(!conversation_->isFetchingHistory());
        QCOMPARE(service_->countOf("GET", kHistoryPath), 1);
    }

    void refusedHistoryChangesAndSavesNothing() {
        makeService();
        signIn(manager(), kCsConversationPhone);
        service_->on(
            "GET", kHistoryPath,
            FakeReply::envelope(1001, Json::array({historyItem(1, u"service"_qs, u"x"_qs, QString())})));
        make();
        awaitTask(conversation_->fetchServiceHistory());
        QVERIFY(conversation_->messages().isEmpty());
        SealedFileWriter::instance().waitForIdle();
        QVERIFY(!QFile::exists(CustomerServiceCacheManager::cacheFilePath(kCsConversationPhone)));
    }

    void avatarFromCacheThenFromService() {
        makeService();
        const QByteArray first("first-picture");
        const QByteArray second("second-picture!");
        service_->on("GET", u"/mosstally/avatar/a.png"_qs, FakeReply::raw(first, "image/png"));
        service_->on("GET", u"/mosstally/avatar/b.png"_qs, FakeReply::raw(second, "image/png"));
        service_->on(
            "GET", kUserInfo,
            FakeReply::envelope(
                1000, {{"avatar_url", json::str(service_->baseUrl() + u"/mosstally/avatar/b.png"_qs)}})
                .held(u"info"_qs));
        signIn(manager(), kCsConversationPhone, {.avatarUrl = u"/mosstally/avatar/a.png"_qs});
        make();
        QSignalSpy changed(conversation_.get(), &CsConversation::avatarChanged);
        conversation_->refreshAvatarFromCache();
        QTRY_VERIFY(conversation_->avatarLocalPath());
        QCOMPARE(conversation_->avatarUrl(), service_->baseUrl() + u"/mosstally/avatar/a.png"_qs);
        QFile cached(*conversation_->avatarLocalPath());
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), first);
        QCOMPARE(AvatarLocalCache::instance().cachedAvatarPath(), conversation_->avatarLocalPath());
        // The same address again: the kept copy, no download. The refresh of a kept address ends
        // before it returns, so nothing of it is left to come; the cache's own answer for that
        // address, awaited to its end, is the kept file without a request.
        const int downloads = service_->countOf("GET", u"/mosstally/avatar/a.png"_qs);
        const qsizetype changes = changed.count();
        conversation_->refreshAvatarFromCache();
        QCOMPARE(changed.count(), changes);
        QCOMPARE(awaitTask(AvatarLocalCache::instance().ensureAvatar(conversation_->avatarUrl(), false)),
                 conversation_->avatarLocalPath());
        QCOMPARE(service_->countOf("GET", u"/mosstally/avatar/a.png"_qs), downloads);

        spawn(conversation_->fetchAvatarFromServer(), u"test"_qs);
        QTRY_COMPARE(service_->heldCount(u"info"_qs), 1);
        service_->release(u"info"_qs);
        QTRY_COMPARE(conversation_->avatarUrl(), service_->baseUrl() + u"/mosstally/avatar/b.png"_qs);
        QFile fresh(*conversation_->avatarLocalPath());
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        QCOMPARE(fresh.readAll(), second);
        QVERIFY(changed.size() >= 2);
    }
};

// Sending a user message: what is sent, and where each kind of reply leaves the message.
class TestCsSending : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<ManualTickerFactory> tickers_;
    std::unique_ptr<FakeAppLifecycle> lifecycle_;
    std::unique_ptr<ScopedOverride<AppLifecycle>> useLifecycle_;
    std::unique_ptr<CsConversation> conversation_;

    static inline const QString kSend = QStringLiteral("/mosstally/customer_service/message/send");

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        tickers_ = std::make_unique<ManualTickerFactory>();
        lifecycle_ = std::make_unique<FakeAppLifecycle>();
        lifecycle_->setState(AppLifecycleState::resumed);
        useLifecycle_ = std::make_unique<ScopedOverride<AppLifecycle>>(*lifecycle_);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        service_->on("POST", kCsConversationMarkRead, FakeReply::envelope(1000, {{"updated", 0}}));
        service_->on("GET", kHistoryPath, FakeReply::envelope(1000, Json::array()));
        AppContext::instance().bind({});
        signIn(manager(), kCsConversationPhone);
        conversation_ =
            std::make_unique<CsConversation>(kCsConversationPhone, manager(), [] { return true; });
    }
    void cleanup() {
        conversation_.reset();
        settleSaves();
        useLifecycle_.reset();
        lifecycle_.reset();
        tickers_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void replySettlesTheMessage_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<qint64>("serverId");  // -1: none
        QTest::addColumn<QString>("error");
        QTest::newRow("1000 with id")
            << QByteArray(R"({"code":1000,"data":{"id":88}})") << false << false << qint64(88) << QString();
        QTest::newRow("1000 without data")
            << QByteArray(R"({"code":1000})") << false << false << qint64(-1) << QString();
        QTest::newRow("1000 with a textual id")
            << QByteArray(R"({"code":1000,"data":{"id":"88"}})") << false << false << qint64(-1) << QString();
        QTest::newRow("success flag alone") << QByteArray(R"({"success":true,"code":1001})") << false << true
                                            << qint64(-1) << u"操作失败，请稍后重试"_qs;
        QTest::newRow("file too large") << QByteArray(R"({"code":3604})") << false << true << qint64(-1)
                                        << u"客服消息文件大小超过限制"_qs;
        QTest::newRow("no code") << QByteArray(R"({"success":false})") << false << true << qint64(-1)
                                 << u"客服消息发送失败"_qs;
        QTest::newRow("not JSON") << QByteArray("<html>") << false << true << qint64(-1)
                                  << u"网络异常，请稍后重试"_qs;
        QTest::newRow("transport failure")
            << QByteArray() << true << true << qint64(-1) << u"网络异常，请稍后重试"_qs;
    }
    void replySettlesTheMessage() {
        QFETCH(QByteArray, body);
        QFETCH(bool, dropped);
        QFETCH(bool, failed);
        QFETCH(qint64, serverId);
        QFETCH(QString, error);
        service_->on("POST", kSend,
                     dropped ? FakeReply::dropped() : FakeReply::raw(body, "application/json"));
        QSignalSpy errors(conversation_.get(), &CsConversation::errorRaised);
        awaitTask(conversation_->sendUserMessage(u"你好"_qs));
        QCOMPARE(service_->requestsTo(kSend).first().json(),
                 Json::parse(R"({"phone":"13800138000","type":"text","content":"你好"})"));
        const CsChatMessage& m = conversation_->messages().last();
        QVERIFY(!m.pending);
        QCOMPARE(m.failed, failed);
        QCOMPARE(m.serverId.value_or(-1), serverId);
        QCOMPARE(conversation_->maxServerId(), std::max<qint64>(0, serverId));
        QVERIFY(!conversation_->isSending());
        QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) QCOMPARE(errors.first().first().toString(), error);
    }

    void retryClearsTheMarkAtOnce() {
        service_->onSequence(
            "POST", kSend, {FakeReply::dropped(), FakeReply::envelope(1000, {{"id", 5}}).held(u"retry"_qs)});
        awaitTask(conversation_->sendUserMessage(u"你好"_qs));
        QVERIFY(conversation_->messages().last().failed);
        const quint64 key = conversation_->messages().last().key;
        spawn(conversation_->retryMessage(key), u"test"_qs);
        QVERIFY(!conversation_->messages().last().failed);
        QVERIFY(conversation_->messages().last().pending);
        QVERIFY(conversation_->isSending());
        // A second send waits for this one.
        awaitTask(conversation_->sendUserMessage(u"再来"_qs));
        QCOMPARE(conversation_->messages().size(), 1);
        QTRY_COMPARE(service_->heldCount(u"retry"_qs), 1);
        service_->release(u"retry"_qs);
        QTRY_VERIFY(!conversation_->isSending());
        QCOMPARE(conversation_->messages().last().serverId, std::optional<qint64>(5));
    }

    // A send that fails while the application is in the background is parked, not failed; back
    // in front, after the history, it goes again by itself.
    void failureWhileHiddenIsParkedAndRepeated() {
        service_->onSequence(
            "POST", kSend, {FakeReply::dropped().held(u"first"_qs), FakeReply::envelope(1000, {{"id", 9}})});
        QSignalSpy errors(conversation_.get(), &CsConversation::errorRaised);
        spawn(conversation_->sendUserMessage(u"在吗"_qs), u"test"_qs);
        QTRY_COMPARE(service_->heldCount(u"first"_qs), 1);
        conversation_->setLifecycleState(AppLifecycleState::hidden);
        QVERIFY(conversation_->isSendInterrupted());
        service_->release(u"first"_qs);
        QTRY_VERIFY(!conversation_->isSending());
        QVERIFY(conversation_->parkedKey());
        QVERIFY(conversation_->messages().last().pending);
        QVERIFY(!conversation_->messages().last().failed);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(service_->countOf("POST", kSend), 1);
        conversation_->setLifecycleState(AppLifecycleState::resumed);
        QTRY_COMPARE(service_->countOf("POST", kSend), 2);
        QTRY_COMPARE(conversation_->messages().last().serverId, std::optional<qint64>(9));
        QVERIFY(!conversation_->parkedKey());
        QVERIFY(!conversation_->messages().last().pending);
        QCOMPARE(errors.size(), 0);
    }

    void mediaGoesAsAFormWithItsDuration() {
        const QString file = environment_->home().path() + u"/tmp/voice_1765675800123.wav"_qs;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("RIFF0000WAVE");
        out.close();
        service_->on("POST", kSend, FakeReply::envelope(1000, {{"id", 12}}));
        awaitTask(conversation_->addVoiceMessage(file, 3));
        const FakeRequest sent = service_->requestsTo(kSend).first();
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data"));
        QVERIFY(sent.body.contains("name=\"duration\"\r\n\r\n3\r\n"));
        QVERIFY(sent.body.contains("name=\"type\"\r\n\r\nvoice\r\n"));
        QVERIFY(sent.body.contains("RIFF0000WAVE"));
        const CsChatMessage& m = conversation_->messages().last();
        QCOMPARE(m.serverId, std::optional<qint64>(12));
        // The sent recording now lives in the conversation's own folder.
        QCOMPARE(QFileInfo(*m.audio).path(), conversation_->keptMediaFolder());
        QVERIFY(QFile::exists(*m.audio));
        QVERIFY(!QFile::exists(file));

        // A missing file fails like the network.
        QSignalSpy errors(conversation_.get(), &CsConversation::errorRaised);
        awaitTask(conversation_->addMediaMessage(u"image"_qs, environment_->home().path() + u"/gone.jpg"_qs));
        QVERIFY(conversation_->messages().last().failed);
        QCOMPARE(errors.first().first().toString(), u"网络异常，请稍后重试"_qs);
        QCOMPARE(service_->countOf("POST", kSend), 1);
    }

    void deletingRemovesOnlyOwnRecordings() {
        service_->on("POST", kSend, FakeReply::envelope(1000, {{"id", 12}}));
        const QString folder = environment_->home().path() + u"/rec"_qs;
        QDir().mkpath(folder);
        const QString own = folder + u"/voice_1.wav"_qs;
        const QString other = folder + u"/notes.wav"_qs;
        for (const QString& path : {own, other}) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("RIFF");
        }
        awaitTask(conversation_->addVoiceMessage(own, 2));
        awaitTask(conversation_->addVoiceMessage(other, 2));
        QCOMPARE(conversation_->messages().size(), 2);
        conversation_->deleteMessage(conversation_->messages()[1].key, {folder});
        QVERIFY(QFile::exists(other));
        conversation_->deleteMessage(conversation_->messages()[0].key, {folder});
        QVERIFY(!QFile::exists(own));
        QVERIFY(conversation_->messages().isEmpty());
    }
};

MOSS_TEST(TestCsSending, unit)
MOSS_TEST(TestCsCache, unit)
MOSS_TEST(TestCsConversation, unit)

#include "test_cs_conversation.moc"
