/*
 * Drives a running service over its JSON API and checks registration, sign-in, token refresh and
 * expiry, one-time codes, password change, and refusal of another user's phone. The service is
 * started once, two accounts are registered, and the test slots then share that process, its
 * database and its clock; the restart test alone runs a process of its own. Codes are read back
 * from the service under test, so a send request has to succeed before its code can be used. Tests
 * that change an account's password or replay its tokens register a fresh phone, which keeps the
 * shared accounts usable.
 */
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Gives the form in which these tests send a password: the SHA-256 of its UTF-8 bytes as 64
// lowercase hex characters. The registration test shows that the service refuses the plain text
// with 2106.
QString serviceAuthDigest(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The default password of registerUser() and login(). A test that gives an account another
// password must pass it to login() explicitly from then on.
const QString kServiceAuthPassword = serviceAuthDigest(QStringLiteral("Abcdefg1!"));

// Collects the keys in iteration order and does not sort them, so comparing the result with a list
// checks the order of the fields as well as their names.
std::vector<std::string> serviceAuthKeysOf(const Json& json) {
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    return keys;
}

// The two tokens of one sign-in. The service keeps them apart by kind: neither is accepted in
// place of the other.
struct Session {
    QString access;
    QString refresh;
};

}  // namespace

// QVERIFY and QCOMPARE leave the enclosing function with a plain return, so they fit the void
// slots but not the helpers that return a value. The helpers therefore hand back a reply, a bool
// or an empty string, and the calling slot does the checking.
class TestServiceAuth : public QObject {
    Q_OBJECT

private:
    // Shared by the slots from initTestCase() to cleanupTestCase(). Accounts, codes and sessions
    // made by one test are still there for the next; only the clock is put back in between.
    ServiceProcess service_;
    // Counts up and is never reset, so a number handed out by newPhone() does not come back in a
    // later test or data row.
    int nextPhone_ = 0;
    // Two accounts made once for the tests that only read them; every password check costs a
    // PBKDF2, so the suite signs in as few times as it can.
    QString owner_;
    QString other_;
    Session ownerSession_;

    // Builds an 11-digit number from 139 and the counter padded to eight digits: the first call
    // gives 13900000001. Because the counter is raised before use, 13900000000 is never handed
    // out, and the tests that use it literally can count on it being unregistered.
    QString newPhone() { return QStringLiteral("139%1").arg(++nextPhone_, 8, 10, QLatin1Char('0')); }

    // Waits for the asynchronous request to finish, so a test reads as plain sequential steps.
    // Leaving out the token is the same as passing an empty QString, which the "none" row of the
    // bad-token test relies on.
    ServiceReply get(QString path, QString token = QString()) {
        return awaitTask(service_.get(path, token));
    }
    ServiceReply post(QString path, Json body, QString token = QString()) {
        return awaitTask(service_.post(path, body, token));
    }

    // Registers the phone as an adult through the register code; false when any step fails.
    bool registerUser(const QString& phone, const QString& password = kServiceAuthPassword) {
        // This request has to come first: the registration body below reads the code with
        // lastCode(), which has one for this phone only after it was sent.
        if (post(QStringLiteral("/mosstally/api/send_code/register"), jsonObject({{"phone", json::str(phone)}}))
                .code() != 1000) {
            return false;
        }
        return post(QStringLiteral("/mosstally/api/register"),
                    jsonObject({{"phone", json::str(phone)},
                            {"password", json::str(password)},
                            {"code", json::str(service_.lastCode(phone, QStringLiteral("register")))},
                            {"agree", true},
                            {"age_group", "adult"}}))
                   .code() == 1000;
    }

    // Returns the whole reply unchecked, so the same helper serves tests that expect a refusal,
    // such as 3102 for a wrong password or 3101 for an unknown number.
    ServiceReply login(const QString& phone, const QString& password = kServiceAuthPassword) {
        return post(QStringLiteral("/mosstally/api/login"), jsonObject({{"phone", json::str(phone)},
                                                                    {"password", json::str(password)},
                                                                    {"app_version", "1.13.10"}}));
    }

    // Opens a new session on each call; two calls for one phone give two sessions that live and
    // end independently. The reply code is not checked here, so a failed login shows only when the
    // tokens are used.
    Session signIn(const QString& phone) {
        const ServiceReply reply = login(phone);
        return {json::text(reply.body, "access_token"), json::text(reply.body, "refresh_token")};
    }

    ServiceReply loginByCode(const QString& phone, const QString& code) {
        return post(
            QStringLiteral("/mosstally/api/login_by_code"),
            jsonObject({{"phone", json::str(phone)}, {"code", json::str(code)}, {"app_version", "1.13.10"}}));
    }

    // Returns an empty string when the service refuses to send. The path without a suffix belongs
    // to the purpose that lastCode() knows as "general", the one loginByCode() accepts.
    QString sendGeneralCode(const QString& phone) {
        if (post(QStringLiteral("/mosstally/api/send_code"), jsonObject({{"phone", json::str(phone)}})).code() !=
            1000) {
            return QString();
        }
        return service_.lastCode(phone, QStringLiteral("general"));
    }

    // Sends the refresh token in the body and no access token with the request, so it also works
    // when the access token has expired. A successful call replaces the refresh token; sending the
    // old one again ends the session.
    ServiceReply refresh(const QString& token) {
        return post(QStringLiteral("/mosstally/api/auth/refresh"),
                    jsonObject({{"refresh_token", json::str(token)}}));
    }

private slots:
    // Qt Test runs this before the other slots and skips them all if it fails. The service must be
    // up before the accounts can be registered, and the accounts must exist before the sign-in.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        owner_ = newPhone();
        other_ = newPhone();
        QVERIFY(registerUser(owner_));
        QVERIFY(registerUser(other_));
        // Later tests need this session alive. Its refresh token must not be spent through
        // refresh(), since a second use would end the session and turn the expected 403 replies
        // into 401.
        ownerSession_ = signIn(owner_);
        QVERIFY(!ownerSession_.access.isEmpty());
    }

    // Qt Test calls this after each test function and each data row, even a failed one. Without
    // it, the hours or days added by one test would expire the tokens and codes of the next.
    void cleanup() { service_.resetClock(); }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    // Follows one account through its whole path: unknown number, registration, login, a protected
    // read, a refresh, and the refusal of the refresh token already spent. Code 1000 stands for
    // success throughout.
    void registerLoginAuthorisedGetRefreshAndOldRefreshRefused() {
        const QString phone = newPhone();
        QCOMPARE(get(QStringLiteral("/mosstally/api/check_phone/") + phone).data()["registered"],
                 Json(false));
        QVERIFY(registerUser(phone));
        QCOMPARE(get(QStringLiteral("/mosstally/api/check_phone/") + phone).data()["registered"], Json(true));

        const ServiceReply signedIn = login(phone);
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(signedIn.code(), 1000);
        QCOMPARE(signedIn.body["user"]["pending_deletion"], Json(false));
        QVERIFY(!json::text(signedIn.body["user"], "created_at").isEmpty());
        // Tokens travel at the top level, with local "yyyy-MM-dd HH:mm:ss" expiry texts.
        const QString access = json::text(signedIn.body, "access_token");
        const QString refreshToken = json::text(signedIn.body, "refresh_token");
        QVERIFY(access.size() >= 32);
        QVERIFY(refreshToken.size() >= 32 && refreshToken != access);
        // An expiry text in another format gives an invalid QDateTime, for which secsTo() returns
        // 0. The checks below then fail as well, since 0 is 7200 seconds away from the expected
        // two hours.
        const QDateTime accessExpiry = QDateTime::fromString(json::text(signedIn.body, "access_token_expire"),
                                                             QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime refreshExpiry = QDateTime::fromString(
            json::text(signedIn.body, "refresh_token_expire"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime now = QDateTime::currentDateTime();
        // The access token lasts two hours and the refresh token 30 days, each within two minutes
        // to allow for the time the login took. The comparison uses the real clock of the test
        // process, so it holds only while the service clock is not advanced.
        QVERIFY(qAbs(now.secsTo(accessExpiry) - 2 * 3600) < 120);
        QVERIFY(qAbs(now.secsTo(refreshExpiry) - 30 * 86400) < 120);

        const QString infoPath = QStringLiteral("/mosstally/user/info/") + phone;
        const ServiceReply info = get(infoPath, access);
        QCOMPARE(info.code(), 1000);
        QCOMPARE(json::text(info.data(), "phone"), phone);

        const ServiceReply renewed = refresh(refreshToken);
        QCOMPARE(renewed.status, 200);
        QCOMPARE(renewed.code(), 1000);
        // The refresh reply carries its tokens inside "data".
        const QString newAccess = json::text(renewed.data(), "access_token");
        const QString newRefresh = json::text(renewed.data(), "refresh_token");
        QVERIFY(!newAccess.isEmpty() && newAccess != access);
        QVERIFY(!newRefresh.isEmpty() && newRefresh != refreshToken);
        QVERIFY(!json::text(renewed.data(), "access_token_expire").isEmpty());
        QVERIFY(!json::text(renewed.data(), "refresh_token_expire").isEmpty());
        QCOMPARE(get(infoPath, newAccess).code(), 1000);

        const ServiceReply reused = refresh(refreshToken);
        QCOMPARE(reused.status, 401);
        QCOMPARE(reused.code(), 3107);
    }

    // A refresh token used twice was copied: the session made by its first use ends with it, the
    // user's other sessions go on.
    void replayedRefreshTokenEndsItsSession() {
        const QString phone = newPhone();
        QVERIFY(registerUser(phone));
        // Two sign-ins of the same user make two sessions. The first is replayed, the second shows
        // that the damage stays within one session.
        const Session stolen = signIn(phone);
        const Session other = signIn(phone);
        const ServiceReply renewed = refresh(stolen.refresh);
        QCOMPARE(renewed.code(), 1000);
        const QString renewedAccess = json::text(renewed.data(), "access_token");
        const QString renewedRefresh = json::text(renewed.data(), "refresh_token");
        const QString infoPath = QStringLiteral("/mosstally/user/info/") + phone;
        QCOMPARE(get(infoPath, renewedAccess).code(), 1000);

        // The first use already exchanged this token, so this second use is the replay. Besides
        // being refused, it must also end the session that the first use renewed, which the checks
        // after it look at.
        const ServiceReply replayed = refresh(stolen.refresh);
        QCOMPARE(replayed.status, 401);
        QCOMPARE(replayed.code(), 3107);
        // Both the access token from the sign-in and the one from the refresh must stop working,
        // although neither has reached its two hours. The code is therefore 3107, not 3108 for an
        // expired token.
        for (const QString& access : {stolen.access, renewedAccess}) {
            const ServiceReply refused = get(infoPath, access);
            QCOMPARE(refused.status, 401);
            QCOMPARE(refused.code(), 3107);
        }
        QCOMPARE(refresh(renewedRefresh).status, 401);
        QCOMPARE(get(infoPath, other.access).code(), 1000);
        QCOMPARE(refresh(other.refresh).code(), 1000);
    }

    void envelopeShape_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("success") << QStringLiteral("/mosstally/api/check_phone/13900000000") << 200 << 1000;
        QTest::newRow("no token") << QStringLiteral("/mosstally/user/info/13900000000") << 401 << 3107;
        QTest::newRow("unknown path") << QStringLiteral("/mosstally/no/such/path") << 404 << 4001;
    }
    // Checks that successes and failures share one envelope, including a path the service does not
    // know. The keys must come in exactly this order, and "success" must be true for code 1000 and
    // false for the other codes.
    void envelopeShape() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, code);
        const ServiceReply reply = get(path);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, QByteArrayLiteral("application/json; charset=utf-8"));
        QCOMPARE(serviceAuthKeysOf(reply.body),
                 (std::vector<std::string>{"code", "success", "message", "data"}));
        QVERIFY(reply.body["code"].is_number_integer());
        QCOMPARE(reply.code(), code);
        QCOMPARE(reply.body["success"], Json(code == 1000));
        QVERIFY(!json::text(reply.body, "message").isEmpty());
    }

    void protectedPathRefusesBadTokens_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << QString();
        QTest::newRow("unknown") << QStringLiteral("0123456789abcdef0123456789abcdef");
    }
    void protectedPathRefusesBadTokens() {
        QFETCH(QString, token);
        const ServiceReply reply = get(QStringLiteral("/mosstally/ledger/list/13900000000"), token);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.code(), 3107);
    }

    // Swaps the two tokens of the shared session. The session has to survive both refusals,
    // because later tests go on using its access token.
    void refreshTokenIsNotAnAccessToken() {
        QCOMPARE(get(QStringLiteral("/mosstally/user/info/") + owner_, ownerSession_.refresh).status, 401);
        QCOMPARE(refresh(ownerSession_.access).code(), 3107);
    }

    // Tells expiry (3108) apart from an unknown or ended token (3107). It signs in afresh as the
    // second account, so the session renewed here is not the shared one.
    void expiredTokens() {
        const Session session = signIn(other_);
        const QString infoPath = QStringLiteral("/mosstally/user/info/") + other_;

        // Two hours and one minute, 7,260,000 ms, which is just past the life of the access token
        // and far short of the 30 days of the refresh token.
        service_.advanceClock(2 * 3600 * 1000 + 60 * 1000);
        const ServiceReply stale = get(infoPath, session.access);
        QCOMPARE(stale.status, 401);
        QCOMPARE(stale.code(), 3108);
        // The refresh token outlives the access token and renews the session.
        const ServiceReply renewed = refresh(session.refresh);
        QCOMPARE(renewed.code(), 1000);
        QCOMPARE(get(infoPath, json::text(renewed.data(), "access_token")).code(), 1000);

        // The LL suffix is needed: 31 days are 2,678,400,000 ms, more than a 32-bit int can hold.
        // It is one day more than a refresh token lasts.
        service_.advanceClock(31LL * 86400 * 1000);
        const ServiceReply expired = refresh(json::text(renewed.data(), "refresh_token"));
        QCOMPARE(expired.status, 401);
        QCOMPARE(expired.code(), 3108);
    }

    // GET paths end in a slash because the other user's phone is appended to them; POST paths are
    // complete, and the phone goes into the body.
    void phoneOfAnotherUserRefused_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("user info") << "GET"
                                   << "/mosstally/user/info/";
        QTest::newRow("ledger list") << "GET"
                                     << "/mosstally/ledger/list/";
        QTest::newRow("current ledger") << "GET"
                                        << "/mosstally/ledger/current/";
        QTest::newRow("unread messages") << "GET"
                                         << "/mosstally/message/unread/count/";
        QTest::newRow("record save") << "POST"
                                     << "/mosstally/record/save";
        QTest::newRow("current ledger save") << "POST"
                                             << "/mosstally/ledger/current/save";
        QTest::newRow("device report") << "POST"
                                       << "/mosstally/api/device/report";
        QTest::newRow("cancel deletion") << "POST"
                                         << "/mosstally/api/cancel_delete_account";
        QTest::newRow("delete code") << "POST"
                                     << "/mosstally/api/send_code/delete_account";
    }
    // The token is valid but belongs to the first account, while the phone is that of the second.
    // One body serves all POST rows, with the fields of a record filled in for the record-save
    // row.
    void phoneOfAnotherUserRefused() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        const ServiceReply reply = method == u"GET"
                                       ? get(path + other_, ownerSession_.access)
                                       : post(path,
                                              jsonObject({{"phone", json::str(other_)},
                                                      {"category", "餐饮"},
                                                      {"amount", 12.5},
                                                      {"record_date", "2026-03-05"},
                                                      {"record_time", "12:30"},
                                                      {"ledger", "私人"},
                                                      {"client_request_id", "rec-1-0000000000000000"}}),
                                              ownerSession_.access);
        // Never 401, which would send the client into a refresh.
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.code(), 2003);
        // Both counts cover the whole shared service, so they stay 0 only as long as no test here
        // saves a record or sends a deletion code to the second account.
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM records")).toInt(), 0);
        QCOMPARE(service_.outboxCount(other_, QStringLiteral("delete_account")), 0);
    }

    // Code 3001 means that no live code exists for the phone and purpose, whether used up, expired
    // or never sent; 3003 means that a live code exists and the one given does not match it.
    void codeWorksOnce() {
        const QString phone = owner_;
        const QString code = sendGeneralCode(phone);
        QCOMPARE(code.size(), 6);
        QCOMPARE(loginByCode(phone, code).code(), 1000);
        QCOMPARE(loginByCode(phone, code).code(), 3001);
    }

    // The rows lie one second on either side of the limit: 299 seconds still sign in, 301 do not.
    void codeExpiresAfterFiveMinutes_data() {
        QTest::addColumn<int>("waitSeconds");
        QTest::addColumn<int>("code");
        QTest::newRow("4:59") << 299 << 1000;
        QTest::newRow("5:01") << 301 << 3001;
    }
    void codeExpiresAfterFiveMinutes() {
        QFETCH(int, waitSeconds);
        QFETCH(int, code);
        const QString phone = owner_;
        const QString sent = sendGeneralCode(phone);
        service_.advanceClock(waitSeconds * 1000LL);
        QCOMPARE(loginByCode(phone, sent).code(), code);
    }

    void fiveWrongTriesUseUpTheCode() {
        const QString phone = owner_;
        const QString code = sendGeneralCode(phone);
        // Picks a code that is certain to be wrong. A fixed 000000 would now and then be the code
        // really drawn, and the first try would then sign in.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        // The fifth wrong try still answers 3003; the code is gone only afterwards, which the 3001
        // for the right code shows.
        for (int attempt = 1; attempt <= 5; ++attempt) QCOMPARE(loginByCode(phone, wrong).code(), 3003);
        // The sixth try is refused even with the right code.
        QCOMPARE(loginByCode(phone, code).code(), 3001);
        // A new code starts afresh.
        QCOMPARE(loginByCode(phone, sendGeneralCode(phone)).code(), 1000);
    }

    void newCodeReplacesTheOldOne() {
        const QString phone = owner_;
        const QString first = sendGeneralCode(phone);
        QString second = sendGeneralCode(phone);
        // Two equal draws are possible; draw until they differ so the test means something.
        while (second == first) second = sendGeneralCode(phone);
        // The answer is 3003 rather than 3001 because the second code is live and the first is
        // compared with it. That one wrong try does not use the second code up, so it still signs
        // in below.
        QCOMPARE(loginByCode(phone, first).code(), 3003);
        QCOMPARE(loginByCode(phone, second).code(), 1000);
    }

    void codeIsBoundToItsPurpose() {
        const QString phone = owner_;
        // No general code is live after this one is used.
        QCOMPARE(loginByCode(phone, sendGeneralCode(phone)).code(), 1000);
        // A reset code does not sign in.
        QCOMPARE(post(QStringLiteral("/mosstally/api/send_code/reset_password"),
                      jsonObject({{"phone", json::str(phone)}}))
                     .code(),
                 1000);
        // With a general code left over from an earlier test, this login would be compared with it
        // and answer 3003. Using one up first makes 3001 the only right answer.
        QCOMPARE(loginByCode(phone, service_.lastCode(phone, QStringLiteral("reset_password"))).code(), 3001);
    }

    void sendCodeRules_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("code");
        QTest::newRow("general, unknown number") << "/mosstally/api/send_code" << false << 3101;
        QTest::newRow("general, registered") << "/mosstally/api/send_code" << true << 1000;
        QTest::newRow("register, registered") << "/mosstally/api/send_code/register" << true << 3103;
        QTest::newRow("reset, unknown number") << "/mosstally/api/send_code/reset_password" << false << 3101;
        QTest::newRow("reset, registered") << "/mosstally/api/send_code/reset_password" << true << 1000;
        QTest::newRow("change phone, free number")
            << "/mosstally/api/send_code/change_phone" << false << 1000;
        QTest::newRow("change phone, taken number")
            << "/mosstally/api/send_code/change_phone" << true << 3103;
    }
    // Sends without a token, so the rows cover what can be asked for before signing in. A row with
    // an unregistered number takes a new phone, which no other test has registered.
    void sendCodeRules() {
        QFETCH(QString, path);
        QFETCH(bool, registered);
        QFETCH(int, code);
        const QString phone = registered ? owner_ : newPhone();
        // The registered phone has messages from earlier tests, so the check is on the growth of
        // the outbox: one more after a success, none after a refusal.
        const int before = service_.outboxCount(phone);
        QCOMPARE(post(path, jsonObject({{"phone", json::str(phone)}})).code(), code);
        QCOMPARE(service_.outboxCount(phone) - before, code == 1000 ? 1 : 0);
    }

    // An empty phone has its own code, 2101. The "letter" row has the right length of 11, so only
    // a check of the characters can refuse it.
    void sendCodeRefusesBadPhones_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("code");
        QTest::newRow("empty") << "" << 2101;
        QTest::newRow("ten digits") << "1390000000" << 2102;
        QTest::newRow("letter") << "1390000000a" << 2102;
    }
    void sendCodeRefusesBadPhones() {
        QFETCH(QString, phone);
        QFETCH(int, code);
        QCOMPARE(
            post(QStringLiteral("/mosstally/api/send_code/register"), jsonObject({{"phone", json::str(phone)}}))
                .code(),
            code);
    }

    // Unlike the other purposes, this one needs a token even though the phone is in the body. The
    // same body is refused with 401 without it and accepted with the owner's.
    void deleteAccountCodeNeedsTheOwnersToken() {
        const Json body = jsonObject({{"phone", json::str(owner_)}});
        QCOMPARE(post(QStringLiteral("/mosstally/api/send_code/delete_account"), body).status, 401);
        QCOMPARE(post(QStringLiteral("/mosstally/api/send_code/delete_account"), body, ownerSession_.access)
                     .code(),
                 1000);
        QCOMPARE(service_.lastCode(owner_, QStringLiteral("delete_account")).size(), 6);
    }

    // Each row names only the fields that differ from a valid adult registration, so the empty
    // object of the first row is the plain success case. The code "wrong" is a marker that the
    // test replaces, since the real code is not known yet.
    void registration_data() {
        QTest::addColumn<Json>("changes");
        QTest::addColumn<int>("code");
        QTest::newRow("adult") << Json::object() << 1000;
        QTest::newRow("child with consent")
            << Json({{"age_group", "child"}, {"guardian_consent", true}}) << 1000;
        QTest::newRow("child without consent") << Json({{"age_group", "child"}}) << 2005;
        QTest::newRow("no agreement") << Json({{"agree", false}}) << 2004;
        QTest::newRow("no age group") << Json({{"age_group", ""}}) << 2003;
        QTest::newRow("empty password") << Json({{"password", ""}}) << 2105;
        QTest::newRow("plain password") << Json({{"password", "Abcdefg1!"}}) << 2106;
        QTest::newRow("empty code") << Json({{"code", ""}}) << 2103;
        QTest::newRow("short code") << Json({{"code", "12345"}}) << 2104;
        QTest::newRow("wrong code") << Json({{"code", "wrong"}}) << 3003;
    }
    void registration() {
        QFETCH(Json, changes);
        QFETCH(int, code);
        const QString phone = newPhone();
        QCOMPARE(
            post(QStringLiteral("/mosstally/api/send_code/register"), jsonObject({{"phone", json::str(phone)}}))
                .code(),
            1000);
        const QString sent = service_.lastCode(phone, QStringLiteral("register"));
        Json body = jsonObject({{"phone", json::str(phone)},
                                {"password", json::str(kServiceAuthPassword)},
                                {"code", json::str(sent)},
                                {"agree", true},
                                {"age_group", "adult"}});
        // Lays the row's changes over the valid body: fields already there are replaced and new
        // ones, such as guardian_consent, are added.
        for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
        // Has to run after the changes are laid over the body. It turns the marker into six digits
        // that differ from the code sent, so the refusal is 3003 for a mismatch and not 2104 for a
        // malformed code.
        if (body["code"] == Json("wrong")) body["code"] = sent == u"000000" ? "111111" : "000000";
        QCOMPARE(post(QStringLiteral("/mosstally/api/register"), body).code(), code);
        // A refused registration must leave no account behind, so the phone counts as registered
        // only in the rows that expect 1000.
        QCOMPARE(get(QStringLiteral("/mosstally/api/check_phone/") + phone).data()["registered"],
                 Json(code == 1000));
    }

    // The code 123456 was not requested for this test, yet the answer is 3103: a taken phone is
    // reported ahead of a bad code.
    void registeringTwiceRefused() {
        const Json body = jsonObject({{"phone", json::str(owner_)},
                                      {"password", json::str(kServiceAuthPassword)},
                                      {"code", "123456"},
                                      {"agree", true},
                                      {"age_group", "adult"}});
        QCOMPARE(post(QStringLiteral("/mosstally/api/register"), body).code(), 3103);
    }

    void loginFailures() {
        QCOMPARE(login(owner_, serviceAuthDigest(QStringLiteral("Wrong1!pass"))).code(), 3102);
        QCOMPARE(login(newPhone()).code(), 3101);
        QCOMPARE(loginByCode(newPhone(), QStringLiteral("123456")).code(), 3101);
        // Uses postRaw() because the post() helper takes a Json value and so cannot send a body
        // that fails to parse.
        const ServiceReply malformed = awaitTask(
            service_.postRaw(QStringLiteral("/mosstally/api/login"), QByteArrayLiteral("{not json")));
        QCOMPARE(malformed.status, 400);
        QCOMPARE(malformed.code(), 2002);
    }

    // The purpose column is used twice: it picks the path that sends the code, and it is the name
    // under which lastCode() finds it.
    void changePassword_data() {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<bool>("sessionsEnd");
        QTest::newRow("forgotten password") << "reset_password" << true;
        QTest::newRow("change-password page") << "general" << false;
    }
    void changePassword() {
        QFETCH(QString, purpose);
        QFETCH(bool, sessionsEnd);
        // The password is really changed here, so the test needs its own account; the shared ones
        // must keep the default password.
        const QString phone = newPhone();
        QVERIFY(registerUser(phone));
        const Session session = signIn(phone);
        const QString path = purpose == u"general"
                                 ? QStringLiteral("/mosstally/api/send_code")
                                 : QStringLiteral("/mosstally/api/send_code/reset_password");
        QCOMPARE(post(path, jsonObject({{"phone", json::str(phone)}})).code(), 1000);
        const QString newPassword = serviceAuthDigest(QStringLiteral("Newpass1!"));
        Json body = jsonObject({{"phone", json::str(phone)},
                                {"new_password", json::str(newPassword)},
                                {"confirm_password", json::str(kServiceAuthPassword)},
                                {"code", json::str(service_.lastCode(phone, purpose))}});
        // The two passwords differ, so the request is refused. The second request sends the same
        // code and succeeds, which shows that this refusal does not use the code up.
        QCOMPARE(post(QStringLiteral("/mosstally/api/change_password"), body).code(), 2003);
        body["confirm_password"] = json::str(newPassword);
        QCOMPARE(post(QStringLiteral("/mosstally/api/change_password"), body).code(), 1000);

        QCOMPARE(login(phone).code(), 3102);
        QCOMPARE(login(phone, newPassword).code(), 1000);
        // A reset ends the sessions that were open, access and refresh tokens alike; a change from
        // the signed-in page keeps them.
        const ServiceReply info = get(QStringLiteral("/mosstally/user/info/") + phone, session.access);
        QCOMPARE(info.code(), sessionsEnd ? 3107 : 1000);
        QCOMPARE(info.status, sessionsEnd ? 401 : 200);
        QCOMPARE(refresh(session.refresh).code(), sessionsEnd ? 3107 : 1000);
    }

    // Relies on no test putting the first account into pending deletion.
    void cancelDeletionWithoutPendingDeletion() {
        QCOMPARE(post(QStringLiteral("/mosstally/api/cancel_delete_account"),
                      jsonObject({{"phone", json::str(owner_)}}), ownerSession_.access)
                     .code(),
                 3601);
    }

    // Runs its own process, because stopping the shared one would disturb the other tests. The
    // helpers above talk to the shared service, so the requests are written out here.
    void restartKeepsUsersAndSessions() {
        ServiceProcess service;
        QVERIFY2(awaitTask(service.start()), qPrintable(service.output()));
        const QString phone = QStringLiteral("13700000001");
        const Json phoneBody = jsonObject({{"phone", json::str(phone)}});
        QCOMPARE(awaitTask(service.post(QStringLiteral("/mosstally/api/send_code/register"), phoneBody))
                     .code(),
                 1000);
        const Json registration =
            jsonObject({{"phone", json::str(phone)},
                        {"password", json::str(kServiceAuthPassword)},
                        {"code", json::str(service.lastCode(phone, QStringLiteral("register")))},
                        {"agree", true},
                        {"age_group", "adult"}});
        QCOMPARE(awaitTask(service.post(QStringLiteral("/mosstally/api/register"), registration)).code(),
                 1000);
        const ServiceReply first = awaitTask(service.post(
            QStringLiteral("/mosstally/api/login"),
            jsonObject({{"phone", json::str(phone)}, {"password", json::str(kServiceAuthPassword)}})));
        const QString access = json::text(first.body, "access_token");

        // The service must be down before the database is changed through execWhileStopped(). The
        // same ServiceProcess object is started again afterwards and finds its earlier data.
        awaitTask(service.stop());
        // A pending deletion, which only a later area of the service can start.
        QVERIFY(service.execWhileStopped(
            QStringLiteral("UPDATE users SET pending_deletion = 1 WHERE phone = ?"), {phone}));
        QVERIFY2(awaitTask(service.start()), qPrintable(service.output()));

        // The access token was issued before the restart, so this succeeds only if sessions are
        // stored and not just held in memory.
        QCOMPARE(awaitTask(service.get(QStringLiteral("/mosstally/user/info/") + phone, access)).code(),
                 1000);
        const ServiceReply again = awaitTask(service.post(
            QStringLiteral("/mosstally/api/login"),
            jsonObject({{"phone", json::str(phone)}, {"password", json::str(kServiceAuthPassword)}})));
        QCOMPARE(again.code(), 1000);
        // The flag set in the database must show in the login reply, and signing in must still
        // work while a deletion is pending. The cancel request below then clears it.
        QCOMPARE(again.body["user"]["pending_deletion"], Json(true));
        const QString newAccess = json::text(again.body, "access_token");
        QCOMPARE(awaitTask(service.post(QStringLiteral("/mosstally/api/cancel_delete_account"),
                                             phoneBody, newAccess))
                     .code(),
                 1000);
        QCOMPARE(awaitTask(service.get(QStringLiteral("/mosstally/user/info/") + phone, newAccess))
                     .data()["pending_deletion"],
                 Json(false));
        awaitTask(service.stop());
    }
};

// The moc file included below is needed because a class with Q_OBJECT is defined in this .cpp file
// and not in a header.
MOSS_TEST(TestServiceAuth, e2e)
#include "test_service_auth.moc"
