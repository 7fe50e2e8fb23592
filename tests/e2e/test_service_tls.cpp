/*
 * Starts the service with TLS on the loopback address and checks both sides of its certificate.
 * One test registers, signs in and reads the user info through ServiceProcess; the other sends a
 * request through a plain network manager and expects the handshake to fail. Both use the one
 * process that initTestCase starts and cleanupTestCase stops.
 */
#include "support/service_process.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// An empty list still gives an object, since json starts as one.
Json object(std::initializer_list<std::pair<const char*, Json>> members) {
    Json json = Json::object();
    for (const auto& [key, value] : members) json[key] = value;
    return json;
}

// A GET that trusts only the system's authorities; answers the error it ended with.
QCoro::Task<QNetworkReply::NetworkError> getWithSystemTrust(QString url) {
    // Declared before the reply, so the reply is destroyed first, while its manager still exists.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(10s);
    // After 10 seconds without an end the request is aborted, so error() reports a cancelled
    // operation and not NoError.
    if (!finished) reply->abort();
    co_return reply->error();
}

}  // namespace

// The service over TLS with a certificate from a test authority, trusted by adding that
// authority and never by ignoring errors.
class TestServiceTls : public QObject {
    Q_OBJECT

private:
    ServiceProcess service_;

private slots:
    void initTestCase() {
        QVERIFY2(QCoro::waitFor(service_.start({.tls = true})), qPrintable(service_.output()));
        QVERIFY(service_.baseUrl().startsWith(u"https://127.0.0.1:"));
    }

    void cleanupTestCase() { QCoro::waitFor(service_.stop()); }

    void signInOverTls() {
        const QString phone = QStringLiteral("13500000001");
        // The service gets the password as the 64 hex digits of its SHA-256; registration and
        // login must send the same text.
        const QString password = QString::fromLatin1(
            QCryptographicHash::hash(QByteArrayLiteral("Abcdefg1!"), QCryptographicHash::Sha256).toHex());
        const Json phoneBody = object({{"phone", json::str(phone)}});
        // The code has to be requested first: the registration below reads it with lastCode.
        const ServiceReply sent =
            QCoro::waitFor(service_.post(QStringLiteral("/mosstally/api/send_code/register"), phoneBody));
        QVERIFY2(sent.error.isEmpty(), qPrintable(sent.error));
        QCOMPARE(sent.code(), 1000);
        const Json registration =
            object({{"phone", json::str(phone)},
                    {"password", json::str(password)},
                    {"code", json::str(service_.lastCode(phone, QStringLiteral("register")))},
                    {"agree", true},
                    {"age_group", "adult"}});
        QCOMPARE(
            QCoro::waitFor(service_.post(QStringLiteral("/mosstally/api/register"), registration)).code(),
            1000);
        const ServiceReply login = QCoro::waitFor(
            service_.post(QStringLiteral("/mosstally/api/login"),
                          object({{"phone", json::str(phone)}, {"password", json::str(password)}})));
        QCOMPARE(login.code(), 1000);
        const ServiceReply info = QCoro::waitFor(service_.get(QStringLiteral("/mosstally/user/info/") + phone,
                                                              json::text(login.body, "access_token")));
        QCOMPARE(info.code(), 1000);
    }

    void untrustedCertificateFails() {
        const QNetworkReply::NetworkError error = QCoro::waitFor(getWithSystemTrust(
            service_.baseUrl() + QStringLiteral("/mosstally/api/check_phone/13500000002")));
        // The exact error matters: a refused connection or a timeout would also fail the request,
        // but without showing that the certificate was rejected.
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
    }
};

QTEST_GUILESS_MAIN(TestServiceTls)
#include "test_service_tls.moc"
