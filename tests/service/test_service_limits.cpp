/*
 * Runs end-to-end checks of request limits against one real service process that every test here
 * shares. Tests of codes and passwords post JSON through the process wrapper, while tests of the
 * HTTP bounds write raw bytes to a socket, so they can send broken or unfinished requests and see
 * the connection close. Fresh phone numbers keep the per-phone counters of the tests apart. The
 * service clock and the failure count of the local address carry over from one test to the next,
 * so the order of the tests matters.
 */
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Passwords travel as the lowercase hex of their SHA-256, 64 characters, so the service is never
// sent the clear text.
QString serviceLimitsDigest(const char* password) {
    return QString::fromLatin1(QCryptographicHash::hash(password, QCryptographicHash::Sha256).toHex());
}

const QString kServiceLimitsPassword = serviceLimitsDigest("Abcdefg1!");
const QString kWrongPassword = serviceLimitsDigest("Wrong1!pass");
// In milliseconds, the unit of the service clock; steps of kMinute + 1000 land one second past a
// one-minute limit.
constexpr qint64 kMinute = 60 * 1000;

Json phoneBody(const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    return body;
}

// Writes `request` on a fresh connection and reads until the service closes it (at most
// `limit`); answers what came back and whether the connection was closed in time.
struct RawExchange {
    QByteArray received;
    // Stays false when the connection could not be made, as well as when the limit ran out first.
    bool closed = false;
};
// No event loop runs here, so the waiting calls do the socket's work: waitForReadyRead also sends
// what write() has only buffered.
RawExchange serviceLimitsExchange(quint16 port, const QByteArray& request, std::chrono::milliseconds limit) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    RawExchange result;
    if (!socket.waitForConnected(5000)) return result;
    socket.write(request);
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        if (socket.state() == QAbstractSocket::UnconnectedState) break;
        // Time can run out between the loop check and this call, so the wait is kept to at least 1
        // ms. The result is ignored because false means either a time-out or a closed connection;
        // the loop conditions tell them apart.
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        result.received += socket.readAll();
    }
    result.received += socket.readAll();
    result.closed = socket.state() == QAbstractSocket::UnconnectedState;
    return result;
}

// "HTTP/1.1 413 ..." splits at spaces and gives 413. An empty or cut-off reply without a line end
// gives 0, which matches no expected status.
int statusOf(const QByteArray& response) {
    const QList<QByteArray> line = response.left(response.indexOf("\r\n")).split(' ');
    return line.size() > 1 ? line[1].toInt() : 0;
}

// Takes everything after the first blank line as it stands, so the reply must not be chunked. A
// missing blank line or invalid JSON gives a default Json.
Json serviceLimitsBodyOf(const QByteArray& response) {
    const qsizetype at = response.indexOf("\r\n\r\n");
    return at < 0 ? Json() : json::parse(response.mid(at + 4)).value_or(Json());
}

}  // namespace

// The service's limits with the test-only lifting left off: codes sent per phone, wrong passwords
// and codes, and the HTTP layer's bounds on bodies, heads and silent connections (made small
// here through the service's options).
class TestServiceLimits : public QObject {
    Q_OBJECT

private:
    ServiceProcess service_;
    // Never reset between tests, so no phone inherits another test's counters.
    int nextPhone_ = 0;

    // Pads the counter to eight digits after the prefix: the first call gives 13700000001.
    QString newPhone() { return QStringLiteral("137%1").arg(++nextPhone_, 8, 10, QLatin1Char('0')); }
    quint16 port() const { return quint16(QUrl(service_.baseUrl()).port()); }

    ServiceReply post(const QString& path, const Json& body) {
        return awaitTask(service_.post(path, body));
    }
    ServiceReply sendCode(const QString& phone, const QString& purpose = QStringLiteral("register")) {
        return post(QStringLiteral("/mosstally/api/send_code/") + purpose, phoneBody(phone));
    }
    ServiceReply login(const QString& phone, const QString& password) {
        Json body = phoneBody(phone);
        body["password"] = json::str(password);
        return post(QStringLiteral("/mosstally/api/login"), body);
    }
    // Answers an empty string on failure, because the QtTest check macros return without a value
    // and can't be used in a function that returns one. Callers must check for it.
    QString registered() {
        const QString phone = newPhone();
        const ServiceReply reply = awaitTask(service_.registerAccount(phone, kServiceLimitsPassword));
        return reply.code() == 1000 ? phone : QString();
    }

private slots:
    void initTestCase() {
        // The tests below depend on these sizes: a declared body of 5000 bytes exceeds 4096, a
        // 4000-byte header exceeds 2048, and pauses of 150 ms stay under 600.
        const QStringList http{QStringLiteral("--max-json-bytes"),     QStringLiteral("4096"),
                               QStringLiteral("--max-head-bytes"),     QStringLiteral("2048"),
                               QStringLiteral("--request-timeout-ms"), QStringLiteral("600")};
        QVERIFY2(awaitTask(service_.start({.abuseLimits = true, .arguments = http})),
                 qPrintable(service_.output()));
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    // The clock only moves forward in this class: every lock is timed by it.

    void oneCodePerMinuteAndTenADay() {
        const QString phone = newPhone();
        QCOMPARE(sendCode(phone).code(), 1000);
        const ServiceReply again = sendCode(phone);
        QCOMPARE(again.status, 429);
        QCOMPARE(again.code(), 3002);
        QVERIFY(json::text(again.body, "message").contains(QStringLiteral("秒后再试")));
        // Another purpose has its own minute.
        QCOMPARE(sendCode(phone, QStringLiteral("change_phone")).code(), 1000);
        // The send before the loop was the first, so nine more make ten. The change_phone code
        // doesn't use up this allowance, or the last of these would be refused.
        for (int sent = 1; sent < 10; ++sent) {
            service_.advanceClock(kMinute + 1000);
            QCOMPARE(sendCode(phone).code(), 1000);
        }
        // The minute has passed again, so only the daily cap can refuse this one.
        service_.advanceClock(kMinute + 1000);
        const ServiceReply capped = sendCode(phone);
        QCOMPARE(capped.status, 429);
        QCOMPARE(json::text(capped.body, "message"),
                 QStringLiteral("今日验证码发送次数已达上限，请明天再试"));
        // Refused sends must leave nothing in the outbox: twelve register requests, ten codes.
        QCOMPARE(service_.outboxCount(phone, QStringLiteral("register")), 10);
        service_.advanceClock(24 * 60 * kMinute);
        QCOMPARE(sendCode(phone).code(), 1000);
    }

    void wrongPasswordsLockThePhoneForLongerEachTime() {
        const QString phone = registered();
        QVERIFY(!phone.isEmpty());
        // The fifth failure is still answered as a wrong password; the lock shows from the next
        // attempt on.
        for (int attempt = 1; attempt <= 5; ++attempt) QCOMPARE(login(phone, kWrongPassword).code(), 3102);
        // Locked: even the right password is refused, unchecked.
        const ServiceReply locked = login(phone, kServiceLimitsPassword);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.code(), 3104);
        QCOMPARE(json::text(locked.body, "message"), QStringLiteral("尝试次数过多，请 1 分钟后再试"));
        service_.advanceClock(kMinute + 1000);
        // One more failure after the lock: two minutes now.
        QCOMPARE(login(phone, kWrongPassword).code(), 3102);
        // 61 seconds into a two-minute lock the right password is still refused. Another 60 make
        // 121, and the login passes, which also shows that the refused attempt did not extend the
        // lock.
        service_.advanceClock(kMinute + 1000);
        QCOMPARE(login(phone, kServiceLimitsPassword).status, 429);
        service_.advanceClock(kMinute);
        QCOMPARE(login(phone, kServiceLimitsPassword).code(), 1000);
        // A success starts the count afresh.
        for (int attempt = 1; attempt <= 4; ++attempt) QCOMPARE(login(phone, kWrongPassword).code(), 3102);
        QCOMPARE(login(phone, kServiceLimitsPassword).code(), 1000);
    }

    void wrongCodesCountToo() {
        const QString phone = registered();
        QVERIFY(!phone.isEmpty());
        service_.advanceClock(kMinute + 1000);
        QCOMPARE(sendCode(phone, QStringLiteral("reset_password")).code(), 1000);
        const QString code = service_.lastCode(phone, QStringLiteral("reset_password"));
        // The real code could happen to be 000000, so the wrong one is picked to differ from it.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        Json body = phoneBody(phone);
        body["new_password"] = json::str(kServiceLimitsPassword);
        body["confirm_password"] = json::str(kServiceLimitsPassword);
        body["code"] = json::str(wrong);
        for (int attempt = 1; attempt <= 4; ++attempt) {
            QCOMPARE(post(QStringLiteral("/mosstally/api/change_password"), body).code(), 3003);
        }
        // Four wrong codes and this one wrong password make five, which shows that both feed the
        // same count.
        QCOMPARE(login(phone, kWrongPassword).code(), 3102);
        body["code"] = json::str(code);
        const ServiceReply locked = post(QStringLiteral("/mosstally/api/change_password"), body);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.code(), 3106);
        // The same body now succeeds, so the refused attempt did not use up the code.
        service_.advanceClock(kMinute + 1000);
        QCOMPARE(post(QStringLiteral("/mosstally/api/change_password"), body).code(), 1000);
    }

    // Guessing across many phones from one address spends the address's budget.
    void oneAddressGuessingManyPhonesIsLocked() {
        // An hour's jump keeps the failures of the earlier tests out of the address's budget.
        service_.advanceClock(60 * kMinute);
        QStringList phones;
        for (int i = 0; i < 6; ++i) phones << registered();
        QVERIFY(!phones.contains(QString()));
        const QString untouched = phones.takeLast();
        // Five phones with four failures each make 20 from one address, while no phone reaches its
        // own limit of five. The sixth phone has no failures, so only the address can be the cause
        // of its refusal.
        for (const QString& phone : phones) {
            for (int attempt = 1; attempt <= 4; ++attempt)
                QCOMPARE(login(phone, kWrongPassword).code(), 3102);
        }
        const ServiceReply locked = login(untouched, kServiceLimitsPassword);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.code(), 3104);
    }

    void bodiesAboveTheLimitAreRefusedUnread_data() {
        QTest::addColumn<QByteArray>("request");
        // 100000 bytes is 186a0 in hex, the chunk size written in the chunked row. That row
        // declares no length, so the service has to count as it reads; the other two send no body
        // at all and must be refused on the header alone.
        const QByteArray big(100000, 'x');
        QTest::newRow("declared length") << QByteArray(
            "POST /mosstally/api/login HTTP/1.1\r\nHost: a\r\nContent-Length: 104857600\r\n\r\n");
        QTest::newRow("declared length, no token")
            << QByteArray("POST /mosstally/record/save HTTP/1.1\r\nHost: a\r\nContent-Length: 5000\r\n\r\n");
        QTest::newRow("chunked") << QByteArray(
                                        "POST /mosstally/api/login HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: "
                                        "chunked\r\n\r\n186a0\r\n") +
                                        big + "\r\n0\r\n\r\n";
    }
    void bodiesAboveTheLimitAreRefusedUnread() {
        QFETCH(QByteArray, request);
        const RawExchange reply = serviceLimitsExchange(port(), request, moss::testing::kFailureWait);
        QCOMPARE(statusOf(reply.received), 413);
        QCOMPARE(json::integerOr(serviceLimitsBodyOf(reply.received), "code", 0), 2003);
        QVERIFY(reply.closed);
    }

    // A client that waits for "100 Continue" before its body gets it, then a whole reply.
    void expectContinueIsAnswered() {
        const QByteArray body = json::dumpBytes(phoneBody(newPhone()));
        const QByteArray request =
            "POST /mosstally/api/send_code/register HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
            "Content-Type: application/json\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const RawExchange reply = serviceLimitsExchange(port(), request, moss::testing::kFailureWait);
        QVERIFY2(reply.received.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 "),
                 reply.received.constData());
        // The first blank line ends the interim 100 reply, so the search for the body starts after
        // it, in the final reply.
        QCOMPARE(
            json::integerOr(serviceLimitsBodyOf(reply.received.mid(reply.received.indexOf("\r\n\r\n") + 4)),
                            "code", 0),
            1000);
    }

    void oversizedHeadIsRefused() {
        const QByteArray request =
            "GET /mosstally/api/app/update HTTP/1.1\r\nHost: a\r\nX-Filler: " + QByteArray(4000, 'a') +
            "\r\n\r\n";
        const RawExchange reply = serviceLimitsExchange(port(), request, moss::testing::kFailureWait);
        QCOMPARE(statusOf(reply.received), 400);
        QCOMPARE(json::integerOr(serviceLimitsBodyOf(reply.received), "code", 0), 2002);
    }

    // A body that trickles in, a byte at a time well within the time-out, is still cut off once
    // the request time-out has passed in all.
    void tricklingBodyIsCutOff() {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /mosstally/api/login HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\n{");
        // Bounded by the body, not by a clock: a service without a time-out for the whole request
        // would read all 1000 bytes and answer.
        int sent = 1;
        // A byte about every 150 ms would restart a mere idle timer before its 600 ms ran out, so
        // only a limit on the whole request ends this early, after a handful of bytes.
        while (socket.state() == QAbstractSocket::ConnectedState && sent < 1000) {
            socket.write(" ");
            ++sent;
            socket.waitForBytesWritten(100);
            // Waits 150 ms, or less when the service closes the connection.
            socket.waitForDisconnected(150);
        }
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(sent < 1000, qPrintable(QString::number(sent)));
    }

    void silentConnectionsAreClosed_data() {
        QTest::addColumn<QByteArray>("request");
        // The three rows stop at different stages: before any byte, before the blank line that
        // ends the head, and after 8 of 100 body bytes.
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("half a head") << QByteArray("GET /mosstally/api/app/update HTTP/1.1\r\nHost: a\r\n");
        QTest::newRow("half a body") << QByteArray(
            "POST /mosstally/api/login HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{\"phone\"");
    }
    void silentConnectionsAreClosed() {
        QFETCH(QByteArray, request);
        // The request time-out is 600 ms here; the service closes well within five seconds.
        const RawExchange reply = serviceLimitsExchange(port(), request, moss::testing::kFailureWait);
        // Only the closing is checked, not whether a reply came first.
        QVERIFY(reply.closed);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
MOSS_TEST(TestServiceLimits, e2e)
#include "test_service_limits.moc"
