/*
 * Checks what becomes of an account when its password, phone number or existence changes, first on
 * a service inside the test process, then on a started one reached over TLS. The in-process tests
 * each get a new service and one user. The started service is shared by its tests, so they keep to
 * separate phone numbers. Both follow one path: request a code, read it back with lastCode(), send
 * it with the change, then look at replies, the database or a WebSocket. A reply has an HTTP
 * status and a code of its own, 1000 meaning success.
 */
#include "core/foundation/security/password_hasher.h"
#include "service_harness.h"
#include "support/await_task.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QSslConfiguration>
#include <QTest>
#include <QWebSocket>

namespace {

const QString kServiceAccountChangesPhone = QStringLiteral("13800138000");
const QString kNewPhone = QStringLiteral("13912345678");
const QString kServiceAccountChangesOther = QStringLiteral("13700137000");
const QString kChangePhone = QStringLiteral("/mosstally/api/change_phone");
const QString kSendChangePhone = QStringLiteral("/mosstally/api/send_code/change_phone");

// Takes strings only, so a missing, null or numeric field cannot be built here; refusals_data()
// writes those bodies as raw JSON.
Json changeBody(const QString& oldPhone, const QString& newPhone, const QString& code) {
    return jsonObject(
        {{"old_phone", json::str(oldPhone)}, {"new_phone", json::str(newPhone)}, {"code", json::str(code)}});
}

// The result differs from `code` whatever that is: "000000" gives "111111", and anything else,
// such as "123456", gives "000000".
QString wrongCode(const QString& code) {
    return code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
}

}  // namespace

// The change of phone number in process: what it refuses, and what moves with the number.
class TestServiceChangePhone : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;

    // The code goes to the new number and the request carries no token. An empty result means the
    // service refused to send, so callers check for that before they use the code.
    QString sendCode(const QString& phone) {
        if (service_->post(kSendChangePhone, jsonObject({{"phone", json::str(phone)}})).code() != 1000)
            return QString();
        return service_->lastCode(phone, QStringLiteral("change_phone"));
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so a row starts
    // with one user, no code sent and both other numbers free.
    void init() {
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(kServiceAccountChangesPhone);
    }
    void cleanup() { service_.reset(); }

    // The number moves; the token keeps working under it; the old number is free again.
    void movesTheAccount() {
        const QString code = sendCode(kNewPhone);
        QVERIFY(!code.isEmpty());
        // A wrong code is a try and leaves the right one usable.
        QCOMPARE(service_
                     ->post(kChangePhone, changeBody(kServiceAccountChangesPhone, kNewPhone, wrongCode(code)),
                            user_.token)
                     .code(),
                 3003);
        // The same code passes after the wrong try above, which shows that a 3003 does not use it
        // up.
        QCOMPARE(
            service_
                ->post(kChangePhone, changeBody(kServiceAccountChangesPhone, kNewPhone, code), user_.token)
                .code(),
            1000);
        QCOMPARE(service_->get(QStringLiteral("/mosstally/user/info/") + kNewPhone, user_.token).code(),
                 1000);
        QCOMPARE(
            json::text(service_->get(QStringLiteral("/mosstally/user/info/") + kNewPhone, user_.token).data(),
                       "phone"),
            kNewPhone);
        // The token now stands for the new number, so the old number in the path is somebody
        // else's: 403, not the 401 of a missing token.
        QCOMPARE(
            service_->get(QStringLiteral("/mosstally/user/info/") + kServiceAccountChangesPhone, user_.token)
                .status,
            403);
        QVERIFY(!json::isTrue(
            service_->get(QStringLiteral("/mosstally/api/check_phone/") + kServiceAccountChangesPhone).data(),
            "registered"));
        // Used up.
        QCOMPARE(
            service_
                ->post(kChangePhone, changeBody(kNewPhone, kServiceAccountChangesOther, code), user_.token)
                .code(),
            3001);
        // The old number registers afresh.
        QVERIFY(!service_->signIn(kServiceAccountChangesPhone).isEmpty());
    }

    // The bodies spell the numbers out, so they must match the constants above: 13800138000 is the
    // signed-in user, 13700137000 the other one and 13912345678 the free one. `status` and `code`
    // are separate columns because some refusals come with HTTP 200 and show only in the body's
    // code.
    void refusals_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("another user's old phone")
            << QByteArray(R"({"old_phone":"13700137000","new_phone":"13912345678","code":"123456"})") << 403
            << 2003;
        QTest::newRow("new phone empty")
            << QByteArray(R"({"old_phone":"13800138000","new_phone":"","code":"123456"})") << 200 << 2101;
        QTest::newRow("new phone short")
            << QByteArray(R"({"old_phone":"13800138000","new_phone":"1391234","code":"123456"})") << 200
            << 2102;
        QTest::newRow("same number")
            << QByteArray(R"({"old_phone":"13800138000","new_phone":"13800138000","code":"123456"})") << 200
            << 2003;
        // No code was ever sent for this row, yet 3103 is expected and not 3001, so the check for
        // a taken number has to come before the check of the code.
        QTest::newRow("taken")
            << QByteArray(R"({"old_phone":"13800138000","new_phone":"13700137000","code":"123456"})") << 200
            << 3103;
        QTest::newRow("no code sent")
            << QByteArray(R"({"old_phone":"13800138000","new_phone":"13912345678","code":"123456"})") << 200
            << 3001;
        // The digits stand without quotes: a value of the wrong type is a malformed request (400),
        // unlike a well-formed code that was never sent (200 with 3001).
        QTest::newRow("code a number")
            << QByteArray(R"({"old_phone":"13800138000","new_phone":"13912345678","code":123456})") << 400
            << 2003;
        QTest::newRow("new phone missing")
            << QByteArray(R"({"old_phone":"13800138000","code":"123456"})") << 400 << 2003;
        QTest::newRow("old phone null")
            << QByteArray(R"({"old_phone":null,"new_phone":"13912345678","code":"123456"})") << 400 << 2003;
    }
    void refusals() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        // The "taken" row needs this account to exist; without it 13700137000 would be a free
        // number.
        service_->addUser(kServiceAccountChangesOther);
        const ServiceReply reply = service_->postRaw(kChangePhone, body, user_.token);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        // Read from the database and not from a reply, so a change made in spite of a refusal
        // would show.
        QCOMPARE(users::requireById(service_->db(), user_.id).phone, kServiceAccountChangesPhone);
    }

    // Without a token the route is closed.
    void needsTheToken() {
        // A real code is sent first, so the missing token is the one thing left that can cause the
        // 401.
        const QString code = sendCode(kNewPhone);
        QCOMPARE(
            service_->post(kChangePhone, changeBody(kServiceAccountChangesPhone, kNewPhone, code)).status,
            401);
        QCOMPARE(users::requireById(service_->db(), user_.id).phone, kServiceAccountChangesPhone);
    }
};

// A WebSocket client that notes whether the service closed it.
class ProbeSocket : public QObject {
    Q_OBJECT
public:
    // Connects to the message socket of `phone` with `token` in the Authorization header. The two
    // signals are connected before open(), so neither event can be missed, and the flags change
    // only while the event loop runs; tests wait for them with QTRY_VERIFY.
    ProbeSocket(const ServiceProcess& service, const QString& phone, const QString& token) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The service's own CA file is added to the default ones, so that its certificate can be
        // verified in the TLS handshake.
        tls.addCaCertificates(service.caFile());
        socket.setSslConfiguration(tls);
        connect(&socket, &QWebSocket::connected, this, [this] { connected = true; });
        connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
        QUrl url(service.baseUrl() + QStringLiteral("/mosstally/ws/message/") + phone);
        // baseUrl() is made for HTTP requests; a WebSocket over TLS needs the wss scheme on the
        // same host and port.
        url.setScheme(QStringLiteral("wss"));
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket.open(request);
    }
    bool connected = false;
    // Set by any disconnect, whichever side caused it. It speaks for the service only as long as
    // the test does not close the socket itself.
    bool closed = false;
    // Declared after the flags and so destroyed before them: a disconnect signalled while it is
    // being destroyed still finds `closed` in place.
    QWebSocket socket;
};

// The account changes over the wire, on the started service: password, number and deletion.
class TestServiceAccountChangesE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;

    ServiceReply post(const QString& path, Json body, const QString& token = QString()) {
        return awaitTask(service_.post(path, std::move(body), token));
    }
    // Sends the hash of the password, as the change of password does, so both sides of a
    // comparison go through hashPasswordForApi().
    ServiceReply login(const QString& phone, const QString& password) {
        return post(
            QStringLiteral("/mosstally/api/login"),
            jsonObject({{"phone", json::str(phone)}, {"password", json::str(hashPasswordForApi(password))}}));
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    // Changed with the general code (the signed-in page sends no token): the new password signs
    // in and the session that was open still answers.
    void changePasswordKeepsSessions() {
        const QString phone = QStringLiteral("13600136000");
        const QString token = service_.signIn(phone);
        QVERIFY(!token.isEmpty());
        QCOMPARE(post(QStringLiteral("/mosstally/api/send_code"), jsonObject({{"phone", json::str(phone)}}))
                     .code(),
                 1000);
        // Codes are looked up by number and purpose; this one was sent by the plain send_code
        // route and is filed under "general".
        const QString code = service_.lastCode(phone, QStringLiteral("general"));
        const QString hash = hashPasswordForApi(QStringLiteral("Newpass1!"));
        QCOMPARE(post(QStringLiteral("/mosstally/api/change_password"),
                      jsonObject({{"phone", json::str(phone)},
                                  {"new_password", json::str(hash)},
                                  {"confirm_password", json::str(hash)},
                                  {"code", json::str(code)}}))
                     .code(),
                 1000);
        QCOMPARE(login(phone, QStringLiteral("Newpass1!")).code(), 1000);
        // 3102 means the number is known but the password is not right; an unknown number gives
        // 3101, as the tests below expect.
        QCOMPARE(login(phone, ServiceTestBed::kPassword).code(), 3102);
        QCOMPARE(awaitTask(service_.get(QStringLiteral("/mosstally/user/info/") + phone, token)).code(),
                 1000);
    }

    void changePhoneMovesTheAccount() {
        const QString token = service_.signIn(kServiceAccountChangesPhone);
        QVERIFY(!token.isEmpty());
        ProbeSocket socket(service_, kServiceAccountChangesPhone, token);
        // The connection must stand before the number changes, or the wait for `closed` further
        // down would say nothing about the change.
        QTRY_VERIFY(socket.connected);

        QCOMPARE(post(kSendChangePhone, jsonObject({{"phone", json::str(kNewPhone)}})).code(), 1000);
        // This one code serves three requests. The two refusals leave it usable, and the last
        // request succeeds with it.
        const QString code = service_.lastCode(kNewPhone, QStringLiteral("change_phone"));
        // Another user's number as old_phone, and a taken new number, are refused.
        const QString otherToken = service_.signIn(kServiceAccountChangesOther);
        QCOMPARE(
            post(kChangePhone, changeBody(kServiceAccountChangesPhone, kNewPhone, code), otherToken).status,
            403);
        QCOMPARE(post(kChangePhone,
                      changeBody(kServiceAccountChangesPhone, kServiceAccountChangesOther, code), token)
                     .code(),
                 3103);

        QCOMPARE(post(kChangePhone, changeBody(kServiceAccountChangesPhone, kNewPhone, code), token).code(),
                 1000);
        // The closing arrives as an event some time after the reply, so it is waited for and not
        // read at once.
        QTRY_VERIFY(socket.closed);
        // The password moves with the account, while the old number is now unknown (3101), not
        // merely a wrong password.
        QCOMPARE(login(kNewPhone, ServiceTestBed::kPassword).code(), 1000);
        QCOMPARE(login(kServiceAccountChangesPhone, ServiceTestBed::kPassword).code(), 3101);
        QCOMPARE(awaitTask(service_.get(QStringLiteral("/mosstally/user/info/") + kNewPhone, token)).code(),
                 1000);
    }

    // The waiting period on the started service: apply, sign in within it (pending) and withdraw,
    // apply again; a minute before its end the account still signs in, after it the number is
    // unknown, the old refresh token is refused and the number registers afresh.
    void deletionWaitingPeriod() {
        const QString phone = QStringLiteral("13500135000");
        const QString token = service_.signIn(phone);
        QVERIFY(!token.isEmpty());
        // Sends a deletion code and applies with it. It gives -1 when no code could be sent, which
        // cannot be mistaken for the service's 1000. The token is a parameter because the second
        // application is made with the token of a later login.
        const auto apply = [&](const QString& bearer) {
            if (post(QStringLiteral("/mosstally/api/send_code/delete_account"),
                     jsonObject({{"phone", json::str(phone)}}), bearer)
                    .code() != 1000)
                return -1;
            const QString code = service_.lastCode(phone, QStringLiteral("delete_account"));
            return post(QStringLiteral("/mosstally/api/delete_account"),
                        jsonObject({{"phone", json::str(phone)}, {"code", json::str(code)}}), bearer)
                .code();
        };
        QCOMPARE(apply(token), 1000);
        ServiceReply signedIn = login(phone, ServiceTestBed::kPassword);
        QCOMPARE(signedIn.code(), 1000);
        QCOMPARE(signedIn.body["user"]["pending_deletion"], true);
        const QString second = json::text(signedIn.body, "access_token");
        QCOMPARE(post(QStringLiteral("/mosstally/api/cancel_delete_account"),
                      jsonObject({{"phone", json::str(phone)}}), second)
                     .code(),
                 1000);
        QCOMPARE(login(phone, ServiceTestBed::kPassword).body["user"]["pending_deletion"], false);
        QCOMPARE(apply(second), 1000);
        // Signing in again during the second waiting period yields a refresh token that is still
        // unused when the period ends.
        signedIn = login(phone, ServiceTestBed::kPassword);
        const QString refresh = json::text(signedIn.body, "refresh_token");

        // Seven days are 604,800,000 ms; less 60,000 this stops one minute short. The two minutes
        // added below end one minute past the deadline, so the two logins stand on either side of
        // it.
        service_.advanceClock(7LL * 24 * 60 * 60 * 1000 - 60 * 1000);
        QCOMPARE(login(phone, ServiceTestBed::kPassword).code(), 1000);
        service_.advanceClock(2 * 60 * 1000);
        QCOMPARE(login(phone, ServiceTestBed::kPassword).code(), 3101);
        const ServiceReply refreshed = post(QStringLiteral("/mosstally/api/auth/refresh"),
                                            jsonObject({{"refresh_token", json::str(refresh)}}));
        QCOMPARE(refreshed.status, 401);
        QVERIFY(!service_.signIn(phone).isEmpty());
        // The service and its clock outlive this test, so the days added here are taken back for
        // whatever runs next.
        service_.resetClock();
    }
};

MOSS_TEST(TestServiceChangePhone, unit)
MOSS_TEST(TestServiceAccountChangesE2e, e2e)
#include "test_service_account_changes.moc"
