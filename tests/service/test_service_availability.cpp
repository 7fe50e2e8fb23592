#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A WebSocket upgrade written by hand, and the head the service answered.
struct RawSocket {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray head;
    QByteArray statusLine() const { return head.left(head.indexOf("\r\n")); }
};

RawSocket openSocket(quint16 port, const QString& path, const QString& token, const QByteArray& extra = {}) {
    RawSocket raw;
    raw.socket->connectToHost(u"127.0.0.1"_s, port);
    if (!raw.socket->waitForConnected(5000)) return raw;
    QByteArray request = "GET " + path.toUtf8() +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                         extra;
    if (!token.isEmpty()) request += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    raw.socket->write(request + "\r\n");
    const QDeadlineTimer deadline(moss::testing::kFailureWait);
    while (!raw.head.contains("\r\n\r\n") && !deadline.hasExpired() &&
           raw.socket->state() == QAbstractSocket::ConnectedState) {
        raw.socket->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        raw.head += raw.socket->readAll();
    }
    raw.head += raw.socket->readAll();
    return raw;
}

// Writes `request` on a fresh connection and reads until the service closes it (at most
// moss::testing::kFailureWait).
QByteArray serviceAvailabilityExchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(request);
    QByteArray received;
    const QDeadlineTimer deadline(moss::testing::kFailureWait);
    while (!deadline.hasExpired() && socket.state() != QAbstractSocket::UnconnectedState) {
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        received += socket.readAll();
    }
    return received + socket.readAll();
}

// A client frame's head: `first` (FIN, opcode), the length in its shortest form, the mask key.
QByteArray frameHead(char first, quint64 length, const QByteArray& mask = "abcd") {
    QByteArray head(1, first);
    if (length < 126) {
        head.append(char(0x80 | length));
    } else if (length <= 0xffff) {
        head.append(char(0x80 | 126));
        head.append(char(length >> 8)).append(char(length & 0xff));
    } else {
        head.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) head.append(char((length >> shift) & 0xff));
    }
    return head + mask;
}

// A whole masked client frame.
QByteArray maskedFrame(char first, const QByteArray& payload) {
    const QByteArray mask = "k3y!";
    QByteArray masked = payload;
    for (qsizetype i = 0; i < masked.size(); ++i) masked[i] = char(masked[i] ^ mask[i % 4]);
    return frameHead(first, quint64(payload.size()), mask) + masked;
}

// The server's frames in `bytes` (unmasked, as a server sends them): opcode and payload each.
QList<std::pair<int, QByteArray>> serverFrames(const QByteArray& bytes) {
    QList<std::pair<int, QByteArray>> frames;
    qsizetype at = 0;
    while (at + 2 <= bytes.size()) {
        const int opcode = bytes[at] & 0x0f;
        qint64 length = bytes[at + 1] & 0x7f;
        qsizetype start = at + 2;
        if (length == 126) {
            if (start + 2 > bytes.size()) break;
            length = (quint8(bytes[start]) << 8) | quint8(bytes[start + 1]);
            start += 2;
        }
        if (start + length > bytes.size()) break;
        frames.append({opcode, bytes.mid(start, length)});
        at = start + length;
    }
    return frames;
}

// The data segments `socket` has received so far, as the kernel counts them.
quint32 dataSegmentsIn(const QTcpSocket& socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return info.tcpi_data_segs_in;
}

// Reads one whole reply from `socket`, head and body (by its Content-Length, or to the last chunk
// of a chunked one; at most moss::testing::kFailureWait).
QByteArray readOneReply(QTcpSocket& socket) {
    QByteArray received;
    const QDeadlineTimer deadline(moss::testing::kFailureWait);
    const auto complete = [&received] {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = received.left(end + 2).toLower();
        if (head.contains("\r\ntransfer-encoding: chunked\r\n"))
            return received.size() > end + 4 && received.endsWith("\r\n0\r\n\r\n");
        const qsizetype at = head.indexOf("\r\ncontent-length: ");
        if (at < 0) return true;
        const qsizetype stop = received.indexOf("\r\n", at + 2);
        return received.size() >= end + 4 + received.mid(at + 18, stop - at - 18).toLongLong();
    };
    while (!complete() && !deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        received += socket.readAll();
    }
    return received;
}

// Reads from `socket` until the service closes it (at most moss::testing::kFailureWait).
QByteArray readToTheEnd(QTcpSocket& socket, QByteArray received = {}) {
    const QDeadlineTimer deadline(moss::testing::kFailureWait);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        received += socket.readAll();
    }
    return received + socket.readAll();
}

Json serviceAvailabilityBodyOf(const QByteArray& response) {
    const qsizetype at = response.indexOf("\r\n\r\n");
    return at < 0 ? Json() : json::parse(response.mid(at + 4)).value_or(Json());
}

// A bill whose rows are each different, and `repeats` extra copies of its first row at the end.
QString serviceAvailabilityBill(int rows, int repeats = 0) {
    QString text = u"交易时间,收/支,金额,交易对方,商品\n"_s;
    for (int i = 0; i < rows + repeats; ++i) {
        const int n = i < rows ? i : 0;
        text += u"2025-03-%1 %2:%3,支出,%4,商户%5,商品\n"_s.arg(1 + n % 28, 2, 10, QChar(u'0'))
                    .arg(n / 60 % 24, 2, 10, QChar(u'0'))
                    .arg(n % 60, 2, 10, QChar(u'0'))
                    .arg(1 + n % 97)
                    .arg(n);
    }
    return text;
}

}  // namespace

// The service keeps serving everyone: sockets per user and in all, refusals that HTTP clients can
// read, and bill imports bounded in rows and written in batches. A service of small limits.
class TestServiceAvailability : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    int nextPhone_ = 0;

    quint16 port() const { return quint16(QUrl(service_.baseUrl()).port()); }

    // A new account and its token.
    std::pair<QString, QString> signedIn() {
        const QString phone = u"139%1"_s.arg(++nextPhone_, 8, 10, QChar(u'0'));
        const ServiceReply login = service_.signInReply(phone);
        return {phone, json::text(login.body, "access_token")};
    }

    // An import's body up to its content.
    static Json importHead(const std::pair<QString, QString>& user, const QString& content) {
        Json body = Json::object();
        body["phone"] = json::str(user.first);
        body["ledger"] = "私人";
        body["ledger_type"] = "personal";
        body["file_name"] = "bill.csv";
        body["file_format"] = "txt";
        body["content"] = json::str(content);
        return body;
    }
    ServiceReply importBill(const std::pair<QString, QString>& user, const QString& content) {
        Json body = importHead(user, content);
        body["content_encoding"] = "text";
        return awaitTask(service_.post(u"/mosstally/bill/import"_s, body, user.second));
    }

    qint64 recordCount(const QString& phone) {
        return awaitTask(
                   service_.get(u"/mosstally/record/list/%1?start=2025-01-01&end=2025-12-31"_s.arg(phone),
                                tokens_.value(phone)))
            .data()
            .size();
    }

    QHash<QString, QString> tokens_;

private slots:
    void initTestCase() {
        // Eight threads: sockets may hold four of them; two sockets per user; five rows per import.
        QVERIFY2(
            awaitTask(service_.start(
                {.arguments = {u"--threads"_s, u"8"_s, u"--max-socket-thread-percent"_s, u"50"_s,
                               u"--max-sockets-per-user"_s, u"2"_s, u"--max-import-rows"_s, u"2500"_s}})),
            qPrintable(service_.output()));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    // A third socket of one user closes that user's first; the second stays, and so does another
    // user's socket. Then sockets fill their share of the threads and one more is refused with a
    // status line, a reason and 503, while plain requests are still answered.
    void socketsAreBoundedPerUserAndInAll() {
        const auto [phone, token] = signedIn();
        const auto [otherPhone, otherToken] = signedIn();
        const QString path = u"/mosstally/ws/message/"_s + phone;
        const QString otherPath = u"/mosstally/ws/message/"_s + otherPhone;
        RawSocket other = openSocket(port(), otherPath, otherToken);
        RawSocket first = openSocket(port(), path, token);
        RawSocket second = openSocket(port(), path, token);
        QCOMPARE(first.statusLine(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        QCOMPARE(second.statusLine(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        RawSocket third = openSocket(port(), path, token);
        QCOMPARE(third.statusLine(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        // The first was closed before the third was accepted: a close frame (1008), then the end.
        QVERIFY(first.socket->state() == QAbstractSocket::UnconnectedState ||
                first.socket->waitForDisconnected(moss::testing::kFailureWaitMs));
        const QByteArray closing = first.socket->readAll();
        QVERIFY2(closing.startsWith("\x88"), closing.toHex().constData());
        QCOMPARE(closing.mid(2, 2), QByteArray("\x03\xf0"));
        QCOMPARE(second.socket->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(other.socket->state(), QAbstractSocket::ConnectedState);

        // Four open now (other, second, third and this one): the share of eight threads is full.
        const auto [thirdPhone, thirdToken] = signedIn();
        RawSocket fourth = openSocket(port(), u"/mosstally/ws/message/"_s + thirdPhone, thirdToken);
        QCOMPARE(fourth.statusLine(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        RawSocket refused = openSocket(port(), u"/mosstally/ws/message/"_s + thirdPhone, thirdToken);
        QCOMPARE(refused.statusLine(), QByteArray("HTTP/1.1 503 Service Unavailable"));
        const Json refusal = serviceAvailabilityBodyOf(refused.head);
        QCOMPARE(json::integerOr(refusal, "code", 0), 5001);
        QCOMPARE(json::text(refusal, "message"), u"服务繁忙，消息通道已满，请稍后重试"_s);
        // The socket that was refused closed nobody's.
        QCOMPARE(fourth.socket->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(awaitTask(service_.get(u"/mosstally/message/unread/count/"_s + phone, token)).code(), 1000);
    }

    // A socket whose peer answers no ping is closed by the service; it was pinged first.
    void socketsThatAnswerNoPingAreClosed() {
        ServiceProcess quick;
        QVERIFY2(awaitTask(quick.start({.arguments = {u"--socket-ping-interval-ms"_s, u"100"_s}})),
                 qPrintable(quick.output()));
        const QString phone = u"13900009999"_s;
        const QString token =
            json::text(awaitTask(quick.registerAndSignIn(phone, hashPasswordForApi(u"Abcdefg1!"_s))).body,
                       "access_token");
        RawSocket silent =
            openSocket(quint16(QUrl(quick.baseUrl()).port()), u"/mosstally/ws/message/"_s + phone, token);
        QCOMPARE(silent.statusLine(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        QByteArray frames = silent.head.mid(silent.head.indexOf("\r\n\r\n") + 4);
        const QDeadlineTimer deadline(moss::testing::kFailureWait);
        while (silent.socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            silent.socket->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            frames += silent.socket->readAll();
        }
        frames += silent.socket->readAll();
        QCOMPARE(silent.socket->state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(frames.startsWith(QByteArray("\x89\x00", 2)), frames.toHex().constData());
        awaitTask(quick.stop());
    }

    // A frame is judged by its head, before its payload is read: a message over 64 KiB (one frame,
    // or fragments together) is refused with 1009, a frame the client did not mask with 1002; the
    // close frame comes first, then the end of the connection. Only a head is sent where the payload
    // would be huge: the refusal cannot have waited for it.
    void socketFramesAreJudgedByTheirHead_data() {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<int>("status");
        QTest::newRow("a head announcing 300 MiB") << frameHead('\x81', 300ull * 1024 * 1024) << 1009;
        QTest::newRow("one byte over 64 KiB") << frameHead('\x82', 64 * 1024 + 1) << 1009;
        QTest::newRow("fragments over 64 KiB together")
            << maskedFrame('\x01', QByteArray(40000, 'a')) + frameHead('\x80', 40000) << 1009;
        QTest::newRow("an unmasked text frame") << QByteArray("\x81\x05hello") << 1002;
        QTest::newRow("an unmasked close frame") << QByteArray("\x88\x02\x03\xe8", 4) << 1002;
        QTest::newRow("a continuation without a start") << maskedFrame('\x80', "x") << 1002;
    }
    void socketFramesAreJudgedByTheirHead() {
        QFETCH(QByteArray, frames);
        QFETCH(int, status);
        const auto [phone, token] = signedIn();
        RawSocket raw = openSocket(port(), u"/mosstally/ws/message/"_s + phone, token);
        QCOMPARE(raw.statusLine(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        raw.socket->write(frames);
        const QByteArray received = readToTheEnd(*raw.socket, raw.head.mid(raw.head.indexOf("\r\n\r\n") + 4));
        QCOMPARE(raw.socket->state(), QAbstractSocket::UnconnectedState);
        const auto answered = serverFrames(received);
        QVERIFY2(!answered.isEmpty() && answered.last().first == 0x8, received.toHex().constData());
        const QByteArray close = answered.last().second;
        QCOMPARE((quint8(close[0]) << 8) | quint8(close[1]), status);
    }

    // Within the limits the socket serves as before: a ping is answered with its payload, a text
    // message sent in fragments is read whole (the registration is answered), and a close frame
    // is answered with the same status.
    void socketsServeFragmentsPingsAndCloses() {
        const auto [phone, token] = signedIn();
        RawSocket raw = openSocket(port(), u"/mosstally/ws/message/"_s + phone, token);
        QCOMPARE(raw.statusLine(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        const QByteArray registration = "{\"type\":\"register\",\"phone\":\"" + phone.toUtf8() + "\"}";
        raw.socket->write(maskedFrame('\x89', "are you there") + maskedFrame('\x01', registration.left(10)) +
                          maskedFrame('\x80', registration.mid(10)) +
                          maskedFrame('\x88', QByteArray("\x03\xe8", 2)));
        const QByteArray received = readToTheEnd(*raw.socket, raw.head.mid(raw.head.indexOf("\r\n\r\n") + 4));
        const auto answered = serverFrames(received);
        QCOMPARE(answered.size(), 3);
        QCOMPARE(answered[0], std::make_pair(0xa, QByteArray("are you there")));
        QCOMPARE(answered[1], std::make_pair(0x1, QByteArray(R"({"type":"registered"})")));
        QCOMPARE(answered[2], std::make_pair(0x8, QByteArray("\x03\xe8", 2)));
    }

    // When the worker threads run short, idle keep-alive connections are closed first, so that a
    // new connection finds a thread; connections waiting for their first request stay. Four threads
    // and long time-outs: only the shortage can close anything. Three silent connections after an
    // idle one leave no thread for the last of them unless the idle ones (this test's and those
    // of the start-up checks) are closed.
    void idleKeepAliveConnectionsGiveWayFirst() {
        ServiceProcess small;
        QVERIFY2(awaitTask(small.start({.arguments = {u"--threads"_s, u"4"_s, u"--keep-alive-timeout-ms"_s,
                                                      u"600000"_s, u"--head-timeout-ms"_s, u"600000"_s,
                                                      u"--request-timeout-ms"_s, u"600000"_s}})),
                 qPrintable(small.output()));
        const quint16 smallPort = quint16(QUrl(small.baseUrl()).port());
        const QByteArray request =
            "GET /mosstally/api/check_phone/13900000001 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const auto answered = [](QTcpSocket& socket) {
            QByteArray reply;
            const QDeadlineTimer deadline(moss::testing::kFailureWait);
            while (!reply.contains("\"code\":1000") && !deadline.hasExpired() &&
                   socket.state() == QAbstractSocket::ConnectedState) {
                socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
                reply += socket.readAll();
            }
            return reply.startsWith("HTTP/1.1 200") && reply.contains("\"code\":1000");
        };
        QTcpSocket idle;
        idle.connectToHost(u"127.0.0.1"_s, smallPort);
        QVERIFY(idle.waitForConnected(5000));
        idle.write(request);
        QVERIFY(answered(idle));
        std::array<QTcpSocket, 3> silent;
        for (QTcpSocket& socket : silent) {
            socket.connectToHost(u"127.0.0.1"_s, smallPort);
            QVERIFY(socket.waitForConnected(5000));
        }
        QVERIFY(idle.state() == QAbstractSocket::UnconnectedState ||
                idle.waitForDisconnected(moss::testing::kFailureWaitMs));
        for (QTcpSocket& socket : silent) {
            QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
            socket.write(request);
            QVERIFY(answered(socket));
        }
        awaitTask(small.stop());
    }

    // A connection beyond the limit (every thread but the spare one held by a request under way)
    // is answered at once with 503, a status line and 5001, and closed, rather than left waiting
    // for a thread; the held requests are still served, and once one of them is idle a new
    // connection takes its place. Three requests are held by their bodies, each after its
    // "100 Continue" has shown that a thread serves it.
    void connectionsBeyondTheLimitAreRefusedAtOnce() {
        ServiceProcess small;
        QVERIFY2(awaitTask(small.start({.arguments = {u"--threads"_s, u"4"_s, u"--keep-alive-timeout-ms"_s,
                                                      u"600000"_s, u"--head-timeout-ms"_s, u"600000"_s,
                                                      u"--request-timeout-ms"_s, u"600000"_s}})),
                 qPrintable(small.output()));
        const quint16 smallPort = quint16(QUrl(small.baseUrl()).port());
        const auto readUntil = [](QTcpSocket& socket, const QByteArray& marker) {
            QByteArray received;
            const QDeadlineTimer deadline(moss::testing::kFailureWait);
            while (!received.contains(marker) && !deadline.hasExpired() &&
                   socket.state() == QAbstractSocket::ConnectedState) {
                socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
                received += socket.readAll();
            }
            return received + socket.readAll();
        };
        std::array<QTcpSocket, 3> held;
        for (QTcpSocket& socket : held) {
            socket.connectToHost(u"127.0.0.1"_s, smallPort);
            QVERIFY(socket.waitForConnected(5000));
            socket.write(
                "POST /mosstally/api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Content-Length: 2\r\nExpect: 100-continue\r\n\r\n");
            QVERIFY(readUntil(socket, "\r\n\r\n").startsWith("HTTP/1.1 100 Continue"));
        }
        const QByteArray get =
            "GET /mosstally/api/check_phone/13900000001 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        QTcpSocket beyond;
        beyond.connectToHost(u"127.0.0.1"_s, smallPort);
        QVERIFY(beyond.waitForConnected(5000));
        beyond.write(get);
        const QByteArray refusal = readToTheEnd(beyond);
        QVERIFY2(refusal.startsWith("HTTP/1.1 503 Service Unavailable\r\n"), refusal.constData());
        QCOMPARE(json::integerOr(serviceAvailabilityBodyOf(refusal), "code", 0), 5001);
        QCOMPARE(beyond.state(), QAbstractSocket::UnconnectedState);

        held[0].write("{}");
        QVERIFY(readUntil(held[0], "\"code\"").startsWith("HTTP/1.1 "));
        QCOMPARE(held[0].state(), QAbstractSocket::ConnectedState);
        // The reply reaches the test a moment before the service's worker has counted itself free
        // again: a refusal in that moment is retried until the freed thread serves.
        QByteArray answer;
        const QDeadlineTimer freed(moss::testing::kFailureWait);
        do {
            QTcpSocket next;
            next.connectToHost(u"127.0.0.1"_s, smallPort);
            QVERIFY(next.waitForConnected(5000));
            next.write(get);
            answer = readUntil(next, "\"code\":1000");
        } while (answer.startsWith("HTTP/1.1 503 ") && !freed.hasExpired());
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK"), answer.constData());
        awaitTask(small.stop());
    }

    // Refusals and odd request lines are answered as HTTP says: a status line on every refusal of
    // an upgrade, 400 for a NUL hidden in the path, and an absolute-form request
    // line read like any other.
    void requestsAreAnsweredAsHttpSays_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("upgrade without a version")
            << QByteArray(
                   "GET /mosstally/ws/message/13900000001 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
            << QByteArray("HTTP/1.1 426 Upgrade Required");
        QTest::newRow("NUL in the path")
            << QByteArray(
                   "GET /mosstally/api/app/update%00.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("absolute form") << QByteArray(
                                              "GET http://127.0.0.1:%1/mosstally/message/unread/count/"
                                              "13900000001 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
                                       << QByteArray("HTTP/1.1 401 Unauthorized");
    }
    void requestsAreAnsweredAsHttpSays() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        request.replace("%1", QByteArray::number(port()));
        const QByteArray answer = serviceAvailabilityExchange(port(), request);
        QCOMPARE(answer.left(answer.indexOf("\r\n")), statusLine);
        QVERIFY2(json::member(serviceAvailabilityBodyOf(answer), "code").is_number_integer(),
                 answer.constData());
    }

    // A reply leaves in one piece, its head and body in one segment, and the connection then stays
    // open or is closed as the request's version and its "Connection" header ask.
    void repliesLeaveWholeAndKeepTheConnectionAsAsked_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<bool>("stays");
        QTest::newRow("1.1") << QByteArray("1.1") << QByteArray() << true;
        QTest::newRow("1.1, close") << QByteArray("1.1") << QByteArray("Connection: close\r\n") << false;
        QTest::newRow("1.1, keep-alive among others")
            << QByteArray("1.1") << QByteArray("Connection: TE, Keep-Alive\r\n") << true;
        QTest::newRow("1.0") << QByteArray("1.0") << QByteArray() << false;
        QTest::newRow("1.0, keep-alive")
            << QByteArray("1.0") << QByteArray("Connection: keep-alive\r\n") << true;
    }
    void repliesLeaveWholeAndKeepTheConnectionAsAsked() {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, connection);
        QFETCH(bool, stays);
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, port());
        QVERIFY(socket.waitForConnected(5000));
        // Without a token: a refusal with a body, which every route answers alike.
        const QByteArray request = "GET /mosstally/message/unread/count/13900000001 HTTP/" + version +
                                   "\r\nHost: 127.0.0.1\r\n" + connection + "\r\n";
        const quint32 before = dataSegmentsIn(socket);
        socket.write(request);
        const QByteArray reply = readOneReply(socket);
        QCOMPARE(reply.left(reply.indexOf("\r\n")), "HTTP/" + version + " 401 Unauthorized");
        const QByteArray head = reply.left(reply.indexOf("\r\n\r\n") + 2);
        const QByteArray body = reply.mid(head.size() + 2);
        QVERIFY2(head.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"), head);
        QVERIFY2(head.contains("\r\nContent-Type: application/json"), head);
        QVERIFY2(head.contains("\r\nDate: ") && head.contains(" GMT\r\n"), head);
        QVERIFY2(head.contains(stays ? "\r\nConnection: keep-alive\r\n" : "\r\nConnection: close\r\n"), head);
        QVERIFY2(json::member(serviceAvailabilityBodyOf(reply), "code").is_number_integer(), reply);
        QCOMPARE(dataSegmentsIn(socket) - before, 1u);

        socket.write(request);
        if (stays) {
            const QByteArray second = readOneReply(socket);
            QCOMPARE(second.left(second.indexOf("\r\n")), "HTTP/" + version + " 401 Unauthorized");
        } else {
            QCOMPARE(readToTheEnd(socket), QByteArray());
            QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
        }
    }

    // A streamed list that fits in one chunk leaves whole, head, chunk and last chunk, in one segment,
    // and the connection carries the next request.
    void aShortStreamedListLeavesWhole() {
        const auto [phone, token] = signedIn();
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, port());
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray request = "GET /mosstally/record/list/" + phone.toUtf8() +
                                   "?date=2026-03-05 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                   token.toUtf8() + "\r\n\r\n";
        const quint32 before = dataSegmentsIn(socket);
        socket.write(request);
        const QByteArray reply = readOneReply(socket);
        QVERIFY2(reply.startsWith("HTTP/1.1 200 OK\r\n"), reply);
        QVERIFY2(reply.contains("\r\nTransfer-Encoding: chunked\r\n"), reply);
        QVERIFY2(reply.contains("\r\nConnection: keep-alive\r\n"), reply);
        QVERIFY2(reply.endsWith("\r\n0\r\n\r\n"), reply);
        QCOMPARE(dataSegmentsIn(socket) - before, 1u);
        socket.write(request);
        QVERIFY2(readOneReply(socket).endsWith("\r\n0\r\n\r\n"), "the second list did not come whole");
    }

    // A bill over the row cap is refused with the cap in the message before a row is written.
    void importsOverTheRowCapAreRefusedWhole() {
        const auto user = signedIn();
        tokens_.insert(user.first, user.second);
        const ServiceReply refused = importBill(user, serviceAvailabilityBill(2501));
        QCOMPARE(refused.code(), 2003);
        QCOMPARE(json::text(refused.body, "message"), u"账单超过单次导入上限 2500 行，请拆分后分批导入"_s);
        QCOMPARE(recordCount(user.first), 0);
    }

    // The rows are counted as they arrive: a body that declares 200 MB, of which only its first
    // rows (well past the cap) have been sent, is refused at once, while the client still owes the rest.
    void importsOverTheRowCapAreRefusedBeforeTheirEnd() {
        const auto user = signedIn();
        tokens_.insert(user.first, user.second);
        QByteArray sent = json::dumpBytes(importHead(user, QString()));
        sent.chop(2);  // the content's closing quote and the object's end
        const QByteArray rows = json::dumpBytes(json::str(serviceAvailabilityBill(6000)));
        sent += rows.mid(1, rows.size() - 2);
        const qint64 declared = 200LL * 1000 * 1000;
        const QByteArray request =
            "POST /mosstally/bill/import HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/json\r\nAuthorization: Bearer " +
            user.second.toUtf8() + "\r\nContent-Length: " + QByteArray::number(declared) + "\r\n\r\n" + sent;
        const QByteArray answer = serviceAvailabilityExchange(port(), request);
        QCOMPARE(answer.left(answer.indexOf("\r\n")), QByteArray("HTTP/1.1 200 OK"));
        const Json body = serviceAvailabilityBodyOf(answer);
        QCOMPARE(json::integerOr(body, "code", -1), 2003);
        QCOMPARE(json::text(body, "message"), u"账单超过单次导入上限 2500 行，请拆分后分批导入"_s);
        QCOMPARE(recordCount(user.first), 0);
    }

    // Rows spread over more than one batch: each written once, a row repeated after the first
    // batch still counts as a second occurrence, and importing the bill again adds nothing.
    void importsAcrossBatchesWriteEachRowOnce() {
        const auto user = signedIn();
        tokens_.insert(user.first, user.second);
        const ServiceReply first = importBill(user, serviceAvailabilityBill(2499, 1));
        QCOMPARE(first.code(), 1000);
        QCOMPARE(json::integerOr(first.data(), "success_count", -1), 2500);
        QCOMPARE(json::member(first.data(), "records").size(), size_t(2500));
        const ServiceReply again = importBill(user, serviceAvailabilityBill(2499, 1));
        QCOMPARE(json::integerOr(again.data(), "success_count", -1), 0);
        QCOMPARE(json::integerOr(again.data(), "skip_count", -1), 2500);
        QCOMPARE(recordCount(user.first), 2500);
    }
};

MOSS_TEST(TestServiceAvailability, e2e)
#include "test_service_availability.moc"
