#include "service/server/envelope.h"
#include "service/server/http_server.h"
#include "service/server/routes.h"
#include "service_harness.h"
#include "support/await_task.h"
#include "support/finished_reply.h"
#include "support/service_process.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>
#include <optional>

namespace {

// GETs `url` with `manager`, which keeps its connection open for the next request.
// `trusted`: the certificate authority an https address is checked against.
QByteArray longRepliesGet(QNetworkAccessManager& manager, const QString& url,
                          const QList<QSslCertificate>& trusted) {
    QNetworkRequest request{QUrl(url)};
    if (!trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
    // A reply shorter than its length would hold the read open: given up after a while instead.
    request.setTransferTimeout(10000);
    const std::unique_ptr<QNetworkReply> reply = finishedGet(manager, request);
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// A list of `bytes` or a little more as text, rows numbered so that a piece written twice or left
// out shows.
QByteArray numberedList(qsizetype bytes) {
    QByteArray text("{\"list\":[");
    for (int row = 0; text.size() < bytes; ++row) {
        if (row > 0) text.append(',');
        text.append("{\"row\":").append(QByteArray::number(row)).append(",\"summary\":\"");
        text.append(QByteArray("摘要").repeated(10)).append("\"}");
    }
    return text.append("]}");
}

}  // namespace

// A reply whose data is a long text leaves in pieces rather than copied whole with its envelope:
// what reaches the client is the envelope's bytes all the same, and the connection carries the next
// request.
class TestServiceLongReplies : public QObject {
    Q_OBJECT

private:
    std::optional<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    std::optional<Routes> routes_;
    std::optional<HttpServer> server_;
    // The same routes over TLS, as the client reaches the service.
    std::optional<HttpServer> tlsServer_;
    QTemporaryDir certificates_;
    QList<QSslCertificate> authority_;
    std::mutex textLock_;
    QByteArray text_;

    QString url(bool tls, const char* path) const {
        return (tls ? QStringLiteral("https://127.0.0.1:%1/test/").arg(tlsServer_->port())
                    : QStringLiteral("http://127.0.0.1:%1/test/").arg(server_->port())) +
               QLatin1String(path);
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        routes_.emplace(service_->context().tokens);
        routes_->get(QStringLiteral("/test/long"), Access::open, [this](Request&) {
            // Read on a server thread, set by the test between requests.
            const std::lock_guard lock(textLock_);
            return Reply::okText(text_);
        });
        routes_->get(QStringLiteral("/test/short"), Access::open, [](Request&) {
            Json data = Json::object();
            data["one"] = 1;
            return Reply::ok(std::move(data));
        });
        // The TLS server first: the server library sets up TLS only when its first server asks for it.
        QVERIFY(awaitTask(makeTestCertificates(certificates_.path())));
        QString error;
        tlsServer_.emplace(*routes_, HttpLimits{});
        const TlsFiles files{certificates_.filePath(QStringLiteral("server.pem")),
                             certificates_.filePath(QStringLiteral("server.key"))};
        QVERIFY2(tlsServer_->start(0, files, &error), qPrintable(error));
        server_.emplace(*routes_, HttpLimits{});
        QVERIFY2(server_->start(0, std::nullopt, &error), qPrintable(error));
        authority_ = QSslCertificate::fromPath(certificates_.filePath(QStringLiteral("ca.pem")));
        QCOMPARE(authority_.size(), 1);
    }

    void cleanupTestCase() {
        for (std::optional<HttpServer>* server : {&server_, &tlsServer_}) {
            if (*server) (*server)->stop();
            server->reset();
        }
        routes_.reset();
        service_.reset();
        environment_.reset();
    }

    void everyLengthArrivesAsItsEnvelope_data() {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("tls");
        const std::pair<const char*, qsizetype> lengths[] = {{"short", 200},
                                                             {"just under the pieces", 256 * 1024 - 400},
                                                             {"just over", 256 * 1024 + 10},
                                                             {"a year's journal", 3 * 1024 * 1024}};
        for (const bool tls : {false, true})
            for (const auto& [name, bytes] : lengths)
                QTest::addRow("%s, %s", name, tls ? "https" : "http") << bytes << tls;
    }

    void everyLengthArrivesAsItsEnvelope() {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, tls);
        const QList<QSslCertificate> trusted = tls ? authority_ : QList<QSslCertificate>();
        const QByteArray text = numberedList(bytes);
        {
            const std::lock_guard lock(textLock_);
            text_ = text;
        }
        const QByteArray expected = envelopeBytes(Reply::okText(text));
        QNetworkAccessManager manager;
        // Twice on one connection, then a short reply on it: each ends where its length says.
        QCOMPARE(longRepliesGet(manager, url(tls, "long"), trusted), expected);
        QCOMPARE(longRepliesGet(manager, url(tls, "long"), trusted), expected);
        const Json shortReply =
            json::parse(longRepliesGet(manager, url(tls, "short"), trusted)).value_or(Json());
        QCOMPARE(json::integerOr(json::member(shortReply, "data"), "one", 0), 1);
    }

    void aClientThatStopsReadingGetsTheWholeReply_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    // A client that takes nothing of a long reply for longer than the time-out of one wait for it
    // (here 200 ms, 5 s by default) still gets the whole reply once it reads again: the service
    // waits on while the client is connected, and never cuts the reply there.
    void aClientThatStopsReadingGetsTheWholeReply() {
        QFETCH(bool, tls);
        HttpLimits limits;
        limits.headTimeoutMs = 200;
        HttpServer server(*routes_, limits);
        QString error;
        const std::optional<TlsFiles> files =
            tls ? std::optional(TlsFiles{certificates_.filePath(QStringLiteral("server.pem")),
                                         certificates_.filePath(QStringLiteral("server.key"))})
                : std::nullopt;
        QVERIFY2(server.start(0, files, &error), qPrintable(error));
        // Longer than the kernel's buffers of the connection on both sides take.
        const QByteArray text = numberedList(12 * 1024 * 1024);
        {
            const std::lock_guard lock(textLock_);
            text_ = text;
        }
        const QByteArray expected = envelopeBytes(Reply::okText(text));

        std::unique_ptr<QTcpSocket> socket;
        if (tls) {
            auto* secure = new QSslSocket();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setCaCertificates(authority_);
            secure->setSslConfiguration(configuration);
            socket.reset(secure);
        } else {
            socket = std::make_unique<QTcpSocket>();
        }
        // Qt takes at most this much off the connection while nothing is read of it.
        socket->setReadBufferSize(16 * 1024);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        if (tls) {
            static_cast<QSslSocket*>(socket.get())
                ->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
            QTRY_VERIFY_WITH_TIMEOUT(static_cast<QSslSocket*>(socket.get())->isEncrypted(), 30000);
        } else {
            socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
            QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::ConnectedState, 30000);
        }
        const quint64 stallsBefore = HttpServer::stalledPeerWaits();
        socket->write("GET /test/long HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // Nothing read: the service's write waits past its time-out, and waits on.
        QTRY_VERIFY_WITH_TIMEOUT(HttpServer::stalledPeerWaits() > stallsBefore, 60000);

        // Reading again, as fast as the connection goes.
        socket->setReadBufferSize(0);
        QByteArray received;
        const auto readOn = [&] {
            received += socket->readAll();
            return socket->state() == QAbstractSocket::UnconnectedState && socket->bytesAvailable() == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readOn(), 60000);
        const qsizetype bodyAt = received.indexOf("\r\n\r\n");
        QVERIFY2(received.startsWith("HTTP/1.1 200"), received.left(100).constData());
        QVERIFY(received.left(bodyAt).contains("Content-Length: " + QByteArray::number(expected.size())));
        QCOMPARE(received.size() - bodyAt - 4, expected.size());
        QVERIFY(received.sliced(bodyAt + 4) == expected);
        server.stop();
    }
};

MOSS_TEST(TestServiceLongReplies, unit)
#include "test_service_long_replies.moc"
