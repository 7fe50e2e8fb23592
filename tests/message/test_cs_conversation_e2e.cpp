#include "base/json_util.h"
#include "base/sealed_file_writer.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/cs_conversation.h"
#include "core/message/customer_service_cache_manager.h"
#include "platform/app_lifecycle.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

namespace {

const QString kCsConversationE2ePassword = QString::fromLatin1(
    QCryptographicHash::hash(QByteArrayLiteral("Abcdefg1!"), QCryptographicHash::Sha256).toHex());

}  // namespace

// The customer-service conversation against the real local service over TLS: the socket's
// handshake and registration, an operator's reply and the automatic acknowledgement arriving as
// pushes and in the history, the unread count and read receipt seen by two clients, and another
// user's socket refused before the upgrade.
class TestCsConversationE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<ServiceProcessSettings> settings_;
    std::unique_ptr<FakeAppLifecycle> lifecycle_;
    std::unique_ptr<ScopedOverride<AppLifecycle>> useLifecycle_;
    std::unique_ptr<CsConversation> conversation_;

    // A new account on the service, its session in the client's LoginManager; its access token.
    QString signedIn(const QString& phone) {
        QString token;
        [&] {
            const ServiceReply login = service_.signInReply(phone);
            QCOMPARE(login.code(), 1000);
            token = json::text(login.body, "access_token");
            signIn(AppContext::instance().loginManager(), phone, TestSession::ofLoginReply(login.body));
        }();
        return token;
    }

    qint64 unreadOf(const QString& phone, const QString& token) {
        return json::integerOr(
            awaitTask(
                service_.get(QStringLiteral("/mosstally/customer_service/unread/count/") + phone, token))
                .data(),
            "count", -1);
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void init() {
        environment_.emplace();
        settings_.emplace(service_);
        lifecycle_ = std::make_unique<FakeAppLifecycle>();
        lifecycle_->setState(AppLifecycleState::resumed);
        useLifecycle_ = std::make_unique<ScopedOverride<AppLifecycle>>(*lifecycle_);
        AppContext::instance().bind({});
    }
    void cleanup() {
        conversation_.reset();
        SealedFileWriter::instance().waitForIdle();
        useLifecycle_.reset();
        lifecycle_.reset();
        settings_.reset();
        environment_.reset();
    }

    void repliesAndAcknowledgementsArriveLiveAndInTheHistory() {
        const QString phone = QStringLiteral("13700000601");
        const QString token = signedIn(phone);
        conversation_ = std::make_unique<CsConversation>(phone, AppContext::instance().loginManager(),
                                                         [] { return true; });
        QSignalSpy registered(conversation_.get(), &CsConversation::registered);
        conversation_->start();
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
        QTRY_VERIFY(conversation_->isShowingWelcome());

        // An operator's reply comes over the socket to this one client.
        const ServiceReply reply = awaitTask(
            service_.csReply(phone, QStringLiteral("text"), QStringLiteral("您好，请问有什么问题？")));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::integerOr(reply.data(), "delivered", -1), 1);
        QTRY_COMPARE(conversation_->messages().size(), 1);
        QCOMPARE(conversation_->messages()[0].content, QStringLiteral("您好，请问有什么问题？"));
        QCOMPARE(conversation_->messages()[0].serverId, json::integer(reply.data(), "id"));
        // The push was reported read.
        QTRY_COMPARE(unreadOf(phone, token), 0);

        // The operator answered within ten minutes: the user's text gets no acknowledgement.
        awaitTask(conversation_->sendUserMessage(QStringLiteral("我的账本打不开")));
        QCOMPARE(conversation_->messages().size(), 2);
        QVERIFY(conversation_->messages()[1].serverId);
        QVERIFY(!conversation_->messages()[1].failed && !conversation_->messages()[1].pending);
        awaitTask(conversation_->fetchServiceHistory());
        QCOMPARE(conversation_->messages().size(), 2);
        const ServiceReply history =
            awaitTask(service_.get(QStringLiteral("/mosstally/customer_service/messages/") + phone, token));
        QCOMPARE(history.data().size(), 2u);
    }

    void theFirstMessageIsAcknowledged() {
        const QString phone = QStringLiteral("13700000602");
        const QString token = signedIn(phone);
        conversation_ = std::make_unique<CsConversation>(phone, AppContext::instance().loginManager(),
                                                         [] { return true; });
        QSignalSpy registered(conversation_.get(), &CsConversation::registered);
        conversation_->start();
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
        awaitTask(conversation_->sendUserMessage(QStringLiteral("你好")));
        // The acknowledgement arrives as a push, one second after the user's message.
        QTRY_COMPARE(conversation_->messages().size(), 2);
        const CsChatMessage ack = conversation_->messages()[1];
        QCOMPARE(ack.role, QStringLiteral("service"));
        QVERIFY(ack.content.startsWith(QStringLiteral("【自动回复】您好")));
        QVERIFY(std::abs(conversation_->messages()[0].time.msecsTo(ack.time)) < 2000);
        // A second message right after: no second acknowledgement.
        awaitTask(conversation_->sendUserMessage(QStringLiteral("在吗")));
        awaitTask(conversation_->fetchServiceHistory());
        QCOMPARE(conversation_->messages().size(), 3);
        const Json rows =
            awaitTask(service_.get(QStringLiteral("/mosstally/customer_service/messages/") + phone, token))
                .data();
        QCOMPARE(rows.size(), 3u);
        int acknowledgements = 0;
        for (const Json& row : rows)
            if (json::text(row, "role") == u"service") {
                ++acknowledgements;
                QCOMPARE(json::text(row, "content"), ack.content);
            }
        QCOMPARE(acknowledgements, 1);
    }

    void unreadAndReadReceiptAcrossTwoClients() {
        const QString phone = QStringLiteral("13700000603");
        const QString token = signedIn(phone);
        // A reply from before the chat opened: the chat's start reports it read, and reports it
        // again once its history has brought the reply in. Once both reports have landed, nothing
        // of the start is left in flight to mark the replies below read.
        QCOMPARE(awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("零"))).code(),
                 1000);
        const LogCapture log;
        QCOMPARE(unreadOf(phone, token), 1);
        conversation_ = std::make_unique<CsConversation>(phone, AppContext::instance().loginManager(),
                                                         [] { return true; });
        QSignalSpy registered(conversation_.get(), &CsConversation::registered);
        conversation_->start();
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
        QTRY_COMPARE(unreadOf(phone, token), 0);
        QTRY_COMPARE(conversation_->messages().size(), 1);
        QTRY_COMPARE(log.linesContaining(QStringLiteral("接收响应：200 POST"))
                         .filter(CsConversation::kMarkReadPath)
                         .size(),
                     2);
        // In the background the chat has no socket: replies stay unread for the other client.
        lifecycle_->setState(AppLifecycleState::hidden);
        QVERIFY(!conversation_->channel());
        QCOMPARE(awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("一"))).code(),
                 1000);
        QCOMPARE(awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("二"))).code(),
                 1000);
        QCOMPARE(unreadOf(phone, token), 2);
        const ServiceReply read =
            awaitTask(service_.post(QStringLiteral("/mosstally/customer_service/message/markRead"),
                                    jsonObject({{"phone", json::str(phone)}}), token));
        QCOMPARE(json::integerOr(read.data(), "updated", -1), 2);
        QCOMPARE(unreadOf(phone, token), 0);
        QCOMPARE(awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("三"))).code(),
                 1000);
        QCOMPARE(unreadOf(phone, token), 1);
        // Back in front, the chat fetches what it missed and reports it read.
        QSignalSpy again(conversation_.get(), &CsConversation::registered);
        lifecycle_->setState(AppLifecycleState::resumed);
        QTRY_COMPARE(conversation_->messages().size(), 4);
        QTRY_COMPARE(unreadOf(phone, token), 0);
        QTRY_COMPARE_WITH_TIMEOUT(again.size(), 1, 10000);
    }

    void anotherPhoneIsRefusedAtTheHandshake() {
        const QString phone = QStringLiteral("13700000604");
        const QString token = signedIn(phone);
        QWebSocket socket;
        QSignalSpy failed(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QNetworkRequest request(QUrl(ApiConfig::webSocketBaseUrl() +
                                     QStringLiteral("/mosstally/ws/customer_service/13700000699")));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket.setSslConfiguration(serviceTlsConfiguration(request.url()));
        socket.open(request);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 10000);
        QVERIFY(connected.isEmpty());
        QVERIFY2(socket.errorString().contains(QStringLiteral("403")), qPrintable(socket.errorString()));
    }
};

// Sending every kind of message to the real local service and reading it back.
class TestCsSendingE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    ServiceProcess small_;
    std::optional<TestEnvironment> environment_;
    std::optional<ServiceProcessSettings> settings_;
    std::unique_ptr<CsConversation> conversation_;

    QString fileOf(const QString& name, const QByteArray& bytes) {
        const QString path = environment_->home().path() + u"/"_qs + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        return path;
    }

    QString signedIn(ServiceProcess& service, const QString& phone) {
        const ServiceReply login = awaitTask(service.registerAndSignIn(phone, kCsConversationE2ePassword));
        signIn(AppContext::instance().loginManager(), phone, TestSession::ofLoginReply(login.body));
        return json::text(login.body, "access_token");
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        QVERIFY2(awaitTask(small_.start({.arguments = {u"--max-upload-bytes"_qs, u"2048"_qs}})),
                 qPrintable(small_.output()));
    }
    void cleanupTestCase() {
        awaitTask(service_.stop());
        awaitTask(small_.stop());
    }
    void init() {
        environment_.emplace();
        AppContext::instance().bind({});
    }
    void cleanup() {
        conversation_.reset();
        awaitTask(CustomerServiceCacheManager::flush());
        settings_.reset();
        environment_.reset();
    }

    void everyKindIsSentAndReadBack() {
        settings_.emplace(service_);
        const QString phone = QStringLiteral("13700000611");
        const QString token = signedIn(service_, phone);
        conversation_ = std::make_unique<CsConversation>(phone, AppContext::instance().loginManager(),
                                                         [] { return true; });
        QSignalSpy registered(conversation_.get(), &CsConversation::registered);
        conversation_->start();
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);

        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString picture = environment_->home().path() + u"/p.jpg"_qs;
        QVERIFY(image.save(picture, "JPEG", 85));
        QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(64, '\0');
        QByteArray webm =
            QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16) + QByteArray(64, '\0');
        awaitTask(conversation_->sendUserMessage(u"你好"_qs));
        awaitTask(conversation_->addMediaMessage(u"image"_qs, picture));
        awaitTask(conversation_->addVoiceMessage(fileOf(u"voice_1.wav"_qs, wav), 4));
        awaitTask(conversation_->addMediaMessage(u"video"_qs, fileOf(u"m.webm"_qs, webm), 0));
        for (const CsChatMessage& m : conversation_->messages())
            if (m.isUser()) QVERIFY2(m.serverId && !m.failed, qPrintable(m.type));

        const Json rows =
            awaitTask(service_.get(QStringLiteral("/mosstally/customer_service/messages/") + phone, token))
                .data();
        QStringList kinds;
        for (const Json& row : rows)
            if (json::text(row, "role") == u"user") kinds << json::text(row, "type");
        QCOMPARE(kinds, (QStringList{"text", "image", "voice", "video"}));
        for (const Json& row : rows) {
            const QString url = json::text(row, "url");
            if (json::text(row, "type") == u"text") {
                QVERIFY(url.isEmpty());
                continue;
            }
            QVERIFY2(url.startsWith(service_.baseUrl() + u"/mosstally/media/file/"_qs), qPrintable(url));
            const ServiceReply file = awaitTask(service_.get(QUrl(url).path(), token));
            QCOMPARE(file.status, 200);
            if (json::text(row, "type") == u"voice") QCOMPARE(json::integerOr(row, "duration", -1), 4);
        }
        // Only the first message was acknowledged.
        int acknowledgements = 0;
        for (const Json& row : rows) acknowledgements += json::text(row, "role") == u"service" ? 1 : 0;
        QCOMPARE(acknowledgements, 1);

        // An operator's reply appears live.
        QCOMPARE(awaitTask(service_.csReply(phone, u"text"_qs, u"收到，正在查看"_qs)).code(), 1000);
        // (Sorted by time: the acknowledgement, dated a second ahead, may stay after it.)
        const auto replied = [&] {
            for (const CsChatMessage& m : conversation_->messages())
                if (m.content == u"收到，正在查看") return true;
            return false;
        };
        QTRY_VERIFY(replied());

        // A text file as a picture: refused with its text.
        QSignalSpy errors(conversation_.get(), &CsConversation::errorRaised);
        awaitTask(
            conversation_->addMediaMessage(u"image"_qs, fileOf(u"note.jpg"_qs, "plain text, not a picture")));
        QVERIFY(conversation_->messages().last().failed);
        QCOMPARE(errors.last().first().toString(), u"不支持的客服消息类型"_qs);
    }

    void fileOverTheServicesLimitIsRefused() {
        settings_.emplace(small_);
        const QString phone = QStringLiteral("13700000612");
        signedIn(small_, phone);
        conversation_ = std::make_unique<CsConversation>(phone, AppContext::instance().loginManager(),
                                                         [] { return true; });
        QByteArray webm =
            QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16) + QByteArray(4096, '\0');
        QSignalSpy errors(conversation_.get(), &CsConversation::errorRaised);
        awaitTask(conversation_->addMediaMessage(u"video"_qs, fileOf(u"big.webm"_qs, webm), 3));
        QVERIFY(conversation_->messages().last().failed);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), u"客服消息文件大小超过限制"_qs);
    }
};

MOSS_TEST(TestCsConversationE2e, e2e)
MOSS_TEST(TestCsSendingE2e, e2e)

#include "test_cs_conversation_e2e.moc"
