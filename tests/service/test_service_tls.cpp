/*
 * Starts the service with TLS and checks both sides of certificate trust: the test bed's own
 * client signs in and reads a profile, while a plain network manager without the test authority
 * fails. Both tests share the one service, which initTestCase starts and cleanupTestCase stops.
 */
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QNetworkReply>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A GET that trusts only the system's authorities; answers the error it ended with.
QCoro::Task<QNetworkReply::NetworkError> getWithSystemTrust(QString url) {
    // Declared before the reply so that the reply is destroyed first when the coroutine ends.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(moss::testing::kFailureWait);
    // After a timeout, abort sets OperationCanceledError. Without it an unfinished reply could
    // still report NoError, which would look like a successful request.
    if (!finished) reply->abort();
    co_return reply->error();
}

}  // namespace

// The service over TLS with a certificate from a test authority, trusted by adding that
// authority and never by ignoring errors.
class TestServiceTls : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        QVERIFY(service_.baseUrl().startsWith(u"https://127.0.0.1:"));
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void signInOverTls() {
        const QString phone = QStringLiteral("13500000001");
        const ServiceReply login = service_.signInReply(phone);
        QVERIFY2(login.error.isEmpty(), qPrintable(login.error));
        QCOMPARE(login.code(), 1000);
        const ServiceReply info = awaitTask(service_.get(QStringLiteral("/mosstally/user/info/") + phone,
                                                              json::text(login.body, "access_token")));
        QCOMPARE(info.code(), 1000);
    }

    void untrustedCertificateFails() {
        const QNetworkReply::NetworkError error = awaitTask(getWithSystemTrust(
            service_.baseUrl() + QStringLiteral("/mosstally/api/check_phone/13500000002")));
        // The exact error matters: a refused connection or a timeout would also fail the request,
        // but would say nothing about the certificate.
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
    }
};

MOSS_TEST(TestServiceTls, e2e)
#include "test_service_tls.moc"
