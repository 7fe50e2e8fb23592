/*
 * Drives the scripted HTTP and WebSocket service with real Qt clients over local connections. Each
 * test sets up routes, sends requests and then compares two views: what the client received and
 * what the service logged. Requests run as coroutines, so a test can keep several in flight, hold
 * their replies and choose when each is answered. Waiting is done by running the event loop until
 * a condition or signal arrives, since client and service share it.
 */
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/fake_service.h"
#include "support/test_registry.h"

#include <QCoro/QCoroWebSocket>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Plain copies of what a reply held, usable after the reply is deleted. A status of 0 means no
// HTTP status line arrived, as with a dropped connection.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
};

// The request and body are taken by value because the coroutine outlives the call that started it.
// The manager is a reference, so it must live until the task is done.
QCoro::Task<Answer> fetch(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray postBody = {}) {
    // A null body means GET, and the default argument is null. An empty but non-null body, such as
    // QByteArray(""), would still be sent as a POST.
    std::unique_ptr<QNetworkReply> reply(postBody.isNull() ? manager.get(request)
                                                           : manager.post(request, postBody));
    co_await reply.get();
    // Everything is read out here, before the unique_ptr deletes the reply at the end of the
    // coroutine.
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                     reply->readAll(), reply->rawHeader("Content-Type")};
}

}  // namespace

// The fake service is the ground other client tests stand on; these pin down its script.
class TestFakeService : public QObject {
    Q_OBJECT

private slots:
    void scriptedRouteAndRequestLog() {
        FakeService service;
        // The handler computes its reply from the request: the "ledger" member comes back as the
        // data, which shows that the body arrived and was parsed with its non-ASCII text intact.
        service.on("POST", QStringLiteral("/mosstally/ledger/*"), [](const FakeRequest& request) {
            return FakeReply::envelope(1000, request.json()["ledger"])
                .withHeader("X-Seen", request.path.toUtf8());
        });
        QNetworkAccessManager manager;
        // %2B is an encoded plus sign. It tells the raw query, which keeps x=1%2B2, from
        // queryValue, which gives 1+2.
        QNetworkRequest request(QUrl(service.baseUrl() + QStringLiteral("/mosstally/ledger/add?x=1%2B2")));
        request.setRawHeader("Authorization", "Bearer t");
        request.setRawHeader("Content-Type", "application/json");
        const Answer answer = awaitTask(fetch(manager, request, R"({"ledger":"私人"})"));
        QCOMPARE(answer.status, 200);
        QCOMPARE(json::parse(answer.body).value()["data"], Json("私人"));
        QCOMPARE(service.requests().size(), 1);
        const FakeRequest seen = service.requests().first();
        QCOMPARE(seen.method, QByteArray("POST"));
        // The path is logged without its query, which is why countOf below matches on the path
        // alone.
        QCOMPARE(seen.path, QStringLiteral("/mosstally/ledger/add"));
        QCOMPARE(seen.query, QStringLiteral("x=1%2B2"));
        QCOMPARE(seen.queryValue(QStringLiteral("x")), QStringLiteral("1+2"));
        // Sent as "Authorization" and looked up in lower case: header names match whatever their
        // case.
        QCOMPARE(seen.header("authorization"), QByteArray("Bearer t"));
        QCOMPARE(service.countOf("POST", QStringLiteral("/mosstally/ledger/add")), 1);
    }

    void unroutedIs404AndSequenceRepeatsLast() {
        FakeService service;
        // The first request takes the first reply, the second takes the 503, and later ones stay
        // on that last entry.
        service.onSequence(
            "GET", QStringLiteral("/a"),
            {FakeReply::envelope(1000), FakeReply::raw("<html>busy</html>", "text/html", 503)});
        QNetworkAccessManager manager;
        const QNetworkRequest a(QUrl(service.baseUrl() + QStringLiteral("/a")));
        QCOMPARE(awaitTask(fetch(manager, a)).status, 200);
        QCOMPARE(awaitTask(fetch(manager, a)).status, 503);
        const Answer third = awaitTask(fetch(manager, a));
        QCOMPARE(third.status, 503);
        QCOMPARE(third.contentType, QByteArray("text/html"));
        QCOMPARE(
            awaitTask(fetch(manager, QNetworkRequest(QUrl(service.baseUrl() + QStringLiteral("/b"))))).status,
            404);
    }

    // Held replies wait for the test: the one released first is answered first, whatever the
    // order of the requests.
    void heldRepliesAnswerInTheOrderReleased() {
        FakeService service;
        service.on("GET", QStringLiteral("/first"), FakeReply::envelope(1000).held(QStringLiteral("first")));
        service.on("GET", QStringLiteral("/second"), FakeReply::dropped().held(QStringLiteral("second")));
        // Declared before the tasks that refer to it, so it is destroyed after them.
        QNetworkAccessManager manager;
        // A QCoro task starts running when it is called, so both requests are on their way before
        // the test waits for anything.
        QCoro::Task<Answer> first =
            fetch(manager, QNetworkRequest(QUrl(service.baseUrl() + QStringLiteral("/first"))));
        QCoro::Task<Answer> second =
            fetch(manager, QNetworkRequest(QUrl(service.baseUrl() + QStringLiteral("/second"))));
        // Both must have arrived before anything is released; a release acts on replies held at
        // that moment and returns how many there were.
        QTRY_COMPARE(service.heldCount(), 2);
        QCOMPARE(service.heldCount(QStringLiteral("first")), 1);
        QCOMPARE(service.release(QStringLiteral("nothing held")), 0);
        // Releases the later request first. The loop below releases again at each poll, because
        // the resent GET may arrive at any time.
        QCOMPARE(service.release(QStringLiteral("second")), 1);
        // The client sends a GET again once when its connection closes unanswered; that one is held
        // too, and dropped in turn.
        QTRY_VERIFY((service.release(QStringLiteral("second")), second.isReady()));
        QCOMPARE(awaitTask(std::move(second)).error, QNetworkReply::RemoteHostClosedError);
        // The proof of order: the second request has finished while the first is still unanswered.
        QVERIFY(!first.isReady());
        QCOMPARE(service.heldCount(), 1);
        QCOMPARE(service.release(QStringLiteral("first")), 1);
        QCOMPARE(awaitTask(std::move(first)).status, 200);
        QCOMPARE(service.heldCount(), 0);
    }

    // The client's replies are counted as its managers finish them, per path.
    void receivedCountCountsWhatTheClientRead() {
        FakeService service;
        // Set up before the first HttpService call, because those calls give a path without a
        // host. Declared after the service, it is also destroyed before it.
        FakeServiceSettings settings(service);
        service.on("GET", QStringLiteral("/mosstally/a/*"),
                   FakeReply::envelope(1000).held(QStringLiteral("a")));
        service.on("GET", QStringLiteral("/mosstally/b"), FakeReply::envelope(1000));
        QCoro::Task<HttpReply> a = HttpService::get(QStringLiteral("/mosstally/a/1"));
        QCOMPARE(awaitTask(HttpService::get(QStringLiteral("/mosstally/b"))).statusCode, 200);
        // The count for b goes up while a is still in flight.
        QCOMPARE(service.receivedCount(QStringLiteral("/mosstally/b")), 1);
        // Waits until the request has reached the service, so the zero below means "not answered
        // yet" and not "not sent yet".
        QTRY_COMPARE(service.heldCount(QStringLiteral("a")), 1);
        QCOMPARE(service.receivedCount(QStringLiteral("/mosstally/a/*")), 0);
        service.release(QStringLiteral("a"));
        QCOMPARE(awaitTask(std::move(a)).statusCode, 200);
        QCOMPARE(service.receivedCount(QStringLiteral("/mosstally/a/*")), 1);
        // Without the wildcard the path must match in full, and the request went to
        // /mosstally/a/1.
        QCOMPARE(service.receivedCount(QStringLiteral("/mosstally/a")), 0);
        // With no path given the count covers both replies, one for a and one for b.
        QCOMPARE(service.receivedCount(), 2);
    }

    void delayedAndDroppedReplies() {
        FakeService service;
        service.on("GET", QStringLiteral("/slow"), FakeReply::envelope(1000).after(1ms));
        // The route drops each request it gets, so a GET that the client sends again on its own
        // ends the same way.
        service.on("GET", QStringLiteral("/drop"), FakeReply::dropped());
        QNetworkAccessManager manager;
        QCOMPARE(awaitTask(fetch(manager, QNetworkRequest(QUrl(service.baseUrl() + QStringLiteral("/slow")))))
                     .status,
                 200);
        const Answer dropped =
            awaitTask(fetch(manager, QNetworkRequest(QUrl(service.baseUrl() + QStringLiteral("/drop")))));
        // No response was read, so the status attribute is unset and converts to 0.
        QCOMPARE(dropped.status, 0);
        QCOMPARE(dropped.error, QNetworkReply::RemoteHostClosedError);
    }

    void tlsWithItsOwnAuthority() {
        // The certificate authority belongs to this service, so a client with the default
        // configuration does not know it.
        FakeService service({.tls = true});
        service.on("GET", QStringLiteral("/t"), FakeReply::envelope(1000));
        QVERIFY(service.baseUrl().startsWith(QStringLiteral("https://127.0.0.1:")));
        QNetworkAccessManager manager;
        QNetworkRequest trusted(QUrl(service.baseUrl() + QStringLiteral("/t")));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the list of authorities for this one request. The process-wide default stays
        // unchanged, and the second manager below relies on that.
        tls.setCaCertificates(QSslCertificate::fromPath(service.caFile()));
        trusted.setSslConfiguration(tls);
        QCOMPARE(awaitTask(fetch(manager, trusted)).status, 200);
        // Without the authority the handshake is refused (a fresh manager: connections are reused).
        QNetworkAccessManager untrusting;
        const Answer refused =
            awaitTask(fetch(untrusting, QNetworkRequest(QUrl(service.baseUrl() + QStringLiteral("/t")))));
        QCOMPARE(refused.error, QNetworkReply::SslHandshakeFailedError);
    }

    void webSocketRoute() {
        FakeService service;
        service.onWebSocket(
            QStringLiteral("/mosstally/ws/message/*"), [](FakeWebSocketConnection& connection) {
                // The connection is sender and context at once, so the lambda goes away with it
                // and its captured reference cannot dangle.
                connect(
                    &connection, &FakeWebSocketConnection::messageReceived, &connection,
                    [&connection](const QString& text) { connection.send(QStringLiteral("echo:") + text); });
            });
        QWebSocket client;
        QStringList received;
        connect(&client, &QWebSocket::textMessageReceived, &client,
                [&](const QString& text) { received << text; });
        // The spy is created before open, so the signal cannot be missed.
        QSignalSpy connected(&client, &QWebSocket::connected);
        QNetworkRequest request(
            QUrl(service.webSocketBaseUrl() + QStringLiteral("/mosstally/ws/message/13800138000")));
        request.setRawHeader("Authorization", "Bearer w");
        client.open(request);
        QVERIFY(connected.wait(moss::testing::kFailureWaitMs));
        client.sendTextMessage(QStringLiteral("hello"));
        // Once the echo is back the service must have accepted the connection and read the
        // message, so the checks below need no waiting.
        QTRY_COMPARE(received, QStringList{QStringLiteral("echo:hello")});
        QCOMPARE(service.webSockets().size(), 1);
        FakeWebSocketConnection* connection = service.webSockets().first();
        QCOMPARE(connection->path(), QStringLiteral("/mosstally/ws/message/13800138000"));
        QCOMPARE(connection->received(), QStringList{QStringLiteral("hello")});
        QCOMPARE(connection->header("authorization"), QByteArray("Bearer w"));

        QWebSocket stray;
        QSignalSpy closed(&stray, &QWebSocket::disconnected);
        stray.open(QUrl(service.webSocketBaseUrl() + QStringLiteral("/elsewhere")));
        QVERIFY(closed.wait(moss::testing::kFailureWaitMs));
        // A path with no route is closed and leaves no entry; the one connection is still the
        // first client's.
        QCOMPARE(service.webSockets().size(), 1);
    }

    // A refused upgrade is answered with its status before any handshake, and noted; lifting the
    // refusal lets the next one through.
    void webSocketRefusal() {
        FakeService service;
        const QString path = QStringLiteral("/mosstally/ws/message/13800138000");
        service.onWebSocket(path);
        // The path has a route as well, so this shows that a refusal takes precedence over it.
        service.refuseWebSockets(QStringLiteral("/mosstally/ws/message/*"), 403);
        // Before the client, which may still report as it goes.
        QString error;
        bool connected = false;
        QWebSocket client;
        // The overload has to be named because error is also the name of a getter in QWebSocket.
        connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &client,
                [&](QAbstractSocket::SocketError) { error = client.errorString(); });
        connect(&client, &QWebSocket::connected, &client, [&] { connected = true; });
        QNetworkRequest request(QUrl(service.webSocketBaseUrl() + path + QStringLiteral("?v=1")));
        request.setRawHeader("Authorization", "Bearer w");
        client.open(request);
        QTRY_VERIFY(!error.isEmpty());
        // Qt puts the status of a failed upgrade into its error text, and this is where the client
        // side sees the 403.
        QVERIFY2(error.contains(QStringLiteral("status code: 403")), qPrintable(error));
        QVERIFY(!connected);
        QVERIFY(service.webSockets().isEmpty());
        // Refused upgrades are logged with path, query and headers although no connection was
        // made.
        QCOMPARE(service.upgradeRequests().size(), 1);
        const FakeRequest upgrade = service.upgradeRequests().first();
        QCOMPARE(upgrade.method, QByteArray("GET"));
        QCOMPARE(upgrade.path, path);
        QCOMPARE(upgrade.queryValue(QStringLiteral("v")), QStringLiteral("1"));
        QCOMPARE(upgrade.header("authorization"), QByteArray("Bearer w"));

        // Status 0 lifts the refusal for the same pattern; the route set up at the start then
        // applies again.
        service.refuseWebSockets(QStringLiteral("/mosstally/ws/message/*"), 0);
        QWebSocket again;
        QSignalSpy opened(&again, &QWebSocket::connected);
        again.open(QUrl(service.webSocketBaseUrl() + path));
        QVERIFY(opened.wait(moss::testing::kFailureWaitMs));
        // The log keeps the refused attempt, so the accepted one makes two.
        QCOMPARE(service.upgradeRequests().size(), 2);
        // Polls, because the client can report its connection before the service has listed it.
        QTRY_COMPARE(service.webSockets().size(), 1);
    }
};

MOSS_TEST(TestFakeService, unit)
#include "test_fake_service.moc"
