#include "base/sealed_file_writer.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/cs_conversation.h"
#include "platform/app_lifecycle.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

namespace {

const QString kPassword = QString::fromLatin1(
    QCryptographicHash::hash(QByteArrayLiteral("Abcdefg1!"), QCryptographicHash::Sha256).toHex());

}  // namespace

// The customer-service conversation against the real local service over TLS: the socket's
// handshake and registration, an operator's reply and the automatic acknowledgement arriving as
// pushes and in the history, the unread count and read receipt seen by two clients, and another
// user's socket refused before the upgrade.
class TestCsConversationE2e : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    std::optional<TestEnvironment> environment_;
    std::optional<ServiceProcessSettings> settings_;
    std::unique_ptr<FakeAppLifecycle> lifecycle_;
    std::unique_ptr<ScopedOverride<AppLifecycle>> useLifecycle_;
    std::unique_ptr<CsConversation> conversation_;

    // A new account on the service, its session in the client's LoginManager; its access token.
    QString signedIn(const QString& phone) {
        QString token;
        [&] {
            const ServiceReply login = awaitTask(service_.registerAndSignIn(phone, kPassword));
            QCOMPARE(login.code(), 1000);
            token = json::text(login.body, "access_token");
            awaitTask(AppContext::instance().loginManager().saveLoginState(
                phone, {.accessToken = token,
                        .accessTokenExpire = json::text(login.body, "access_token_expire"),
                        .refreshToken = json::text(login.body, "refresh_token"),
                        .refreshTokenExpire = json::text(login.body, "refresh_token_expire")}));
        }();
        return token;
    }

    qint64 unreadOf(const QString& phone, const QString& token) {
        return json::integerOr(
            awaitTask(service_.get(QStringLiteral("/mosstally/customer_service/unread/count/") + phone, token)).data(),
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
        const ServiceReply reply =
            awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("您好，请问有什么问题？")));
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
            awaitTask(service_.get(QStringLiteral("/mosstally/customer_service/messages/") + phone, token)).data();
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
        conversation_ = std::make_unique<CsConversation>(phone, AppContext::instance().loginManager(),
                                                         [] { return true; });
        QSignalSpy registered(conversation_.get(), &CsConversation::registered);
        conversation_->start();
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 10000);
        // In the background the chat has no socket: replies stay unread for the other client.
        lifecycle_->setState(AppLifecycleState::hidden);
        QVERIFY(!conversation_->channel());
        QCOMPARE(awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("一"))).code(), 1000);
        QCOMPARE(awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("二"))).code(), 1000);
        QCOMPARE(unreadOf(phone, token), 2);
        const ServiceReply read = awaitTask(service_.post(QStringLiteral("/mosstally/customer_service/message/markRead"),
                                                          jsonObject({{"phone", json::str(phone)}}), token));
        QCOMPARE(json::integerOr(read.data(), "updated", -1), 2);
        QCOMPARE(unreadOf(phone, token), 0);
        QCOMPARE(awaitTask(service_.csReply(phone, QStringLiteral("text"), QStringLiteral("三"))).code(), 1000);
        QCOMPARE(unreadOf(phone, token), 1);
        // Back in front, the chat fetches what it missed and reports it read.
        QSignalSpy again(conversation_.get(), &CsConversation::registered);
        lifecycle_->setState(AppLifecycleState::resumed);
        QTRY_COMPARE(conversation_->messages().size(), 3);
        QTRY_COMPARE(unreadOf(phone, token), 0);
        QTRY_COMPARE_WITH_TIMEOUT(again.size(), 1, 10000);
    }

    void anotherPhoneIsRefusedAtTheHandshake() {
        const QString phone = QStringLiteral("13700000604");
        const QString token = signedIn(phone);
        QWebSocket socket;
        socket.setSslConfiguration(serviceTlsConfiguration());
        QSignalSpy failed(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QNetworkRequest request(QUrl(ApiConfig::webSocketBaseUrl() +
                                     QStringLiteral("/mosstally/ws/customer_service/13700000699")));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket.open(request);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 10000);
        QVERIFY(connected.isEmpty());
        QVERIFY2(socket.errorString().contains(QStringLiteral("403")), qPrintable(socket.errorString()));
    }
};

MOSS_TEST(TestCsConversationE2e, e2e)

#include "test_cs_conversation_e2e.moc"
