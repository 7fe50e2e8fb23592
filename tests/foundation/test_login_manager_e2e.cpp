/*
 * Registers an account on a locally started service, signs it in, and drives the application's
 * login manager through storing the session, pushing and fetching the current ledger, and renewing
 * tokens. The test functions share one service, one environment and one session; Qt Test runs them
 * in declaration order, so each later one builds on what the earlier ones left. Where persistence
 * matters, a second LoginManager loads the stored state and is compared with the application's
 * own.
 */
#include "base/app_settings.h"
#include "core/app/app_context.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

const QString kLoginManagerE2ePhone = QStringLiteral("13600000002");
// Registration and login both send this lowercase hex digest, 64 characters long, so the two must
// keep using the same constant.
const QString kLoginManagerE2ePassword = QString::fromLatin1(
    QCryptographicHash::hash(QByteArrayLiteral("Abcdefg1!"), QCryptographicHash::Sha256).toHex());

// QCoro tasks are move-only, so the task is taken by value and handed on to awaitTask.
void loginManagerE2eRun(QCoro::Task<> task) {
    awaitTask(std::move(task));
}

Json phoneBody(const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    return body;
}

}  // namespace

// The login manager against the real local service: the session of a sign-in, the current ledger
// kept on the service, and tokens renewed through the client's refresh.
class TestLoginManagerE2e : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    // One session runs through the functions in order, as one start of the application.
    std::optional<TestEnvironment> environment_;
    // Optional, because these can be built only after initTestCase() has started the service, and
    // have to be gone before it stops.
    std::optional<LogCapture> log_;
    std::optional<ServiceProcessSettings> settings_;

    static LoginManager& manager() { return AppContext::instance().loginManager(); }

private slots:
    // settings_ is built from service_, so the service has to be up first, and bind() comes once
    // everything else is in place. A failed QVERIFY2 returns here with the optionals still empty,
    // which the resets in cleanupTestCase() tolerate.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        environment_.emplace();
        log_.emplace(LogLevel::info);
        settings_.emplace(service_);
        AppContext::instance().bind();
    }

    void cleanupTestCase() {
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void signInStoresTheSession() {
        const QString sendCode = QStringLiteral("/mosstally/api/send_code/register");
        QCOMPARE(awaitTask(callService(ServiceMethod::post, sendCode, phoneBody(kLoginManagerE2ePhone))).code,
                 1000);
        Json registration = phoneBody(kLoginManagerE2ePhone);
        registration["password"] = json::str(kLoginManagerE2ePassword);
        // The code exists only after the send_code call above was answered, and it is looked up
        // for the same phone and the same purpose, "register".
        registration["code"] =
            json::str(service_.lastCode(kLoginManagerE2ePhone, QStringLiteral("register")));
        registration["agree"] = true;
        registration["age_group"] = "adult";
        const QString registerPath = QStringLiteral("/mosstally/api/register");
        QCOMPARE(awaitTask(callService(ServiceMethod::post, registerPath, registration)).code, 1000);

        Json credentials = phoneBody(kLoginManagerE2ePhone);
        credentials["password"] = json::str(kLoginManagerE2ePassword);
        const HttpReply login =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/api/login"), credentials));
        // A body that does not parse becomes a null value and a missing code becomes -1, so both
        // fail the comparison with 1000.
        const Json body = json::parse(login.body).value_or(Json());
        QCOMPARE(json::integerOr(body, "code", -1), 1000);
        const Json& user = json::member(body, "user");
        loginManagerE2eRun(manager().saveLoginState(
            kLoginManagerE2ePhone, {.accessToken = json::text(body, "access_token"),
                                    .accessTokenExpire = json::text(body, "access_token_expire"),
                                    .refreshToken = json::text(body, "refresh_token"),
                                    .refreshTokenExpire = json::text(body, "refresh_token_expire"),
                                    .registerDate = json::text(user, "created_at"),
                                    .avatarUrl = json::text(user, "avatar_url"),
                                    .nickname = json::text(user, "nickname"),
                                    .pendingDeletion = json::isTrue(user, "pending_deletion")}));
        QVERIFY(manager().hasRefreshToken());

        // The service's expiry texts are read back as unexpired.
        LoginManager reader;
        // A new instance holds no session in memory, so the equality below shows that the whole
        // session survived being stored and loaded.
        QCOMPARE(awaitTask(reader.loadLoginState()), true);
        QCOMPARE(reader.session(), manager().session());
    }

    void currentLedgerReachesTheService() {
        loginManagerE2eRun(manager().updateCurrentLedger(QStringLiteral("个体户")));
        // Pending, so the fetch pushes the local choice instead of reading.
        loginManagerE2eRun(manager().fetchCurrentLedgerFromServer(kLoginManagerE2ePhone));
        QCOMPARE(manager().session()->currentLedgerDirty, false);

        // Another start that had lost the choice takes it back from the service, with its id.
        LoginManager next;
        QCOMPARE(awaitTask(next.loadLoginState()), true);
        // With markDirty off the wrong name is not pending, so the next fetch reads from the
        // service. Left pending, it would push 私人 over the stored 个体户.
        loginManagerE2eRun(next.updateCurrentLedger(QStringLiteral("私人"), {.markDirty = false}));
        loginManagerE2eRun(next.fetchCurrentLedgerFromServer(kLoginManagerE2ePhone));
        QCOMPARE(next.session()->currentLedger, QStringLiteral("个体户"));
        QCOMPARE(next.session()->currentLedgerShared, false);
        // The local update gave no id, so one present here was found by the fetch.
        QVERIFY(next.session()->currentLedgerId.has_value());
        QCOMPARE(next.session()->currentLedgerDirty, false);
    }

    void refreshedTokensAreCached() {
        const QString oldRefresh = manager().session()->refreshToken;
        // 3 × 60 × 60 × 1000 = 10,800,000 ms, three hours. Only the service's clock moves, and the
        // next request then has to renew the tokens.
        service_.advanceClock(3LL * 60 * 60 * 1000);
        loginManagerE2eRun(manager().fetchCurrentLedgerFromServer(kLoginManagerE2ePhone));
        // Put back before the checks, because a failing check returns at once and would leave the
        // clock advanced.
        service_.resetClock();
        QVERIFY(manager().session()->isLoggedIn);
        QVERIFY(manager().session()->refreshToken != oldRefresh);
        // Renewing the tokens must replace them without losing the rest of the session.
        QCOMPARE(manager().session()->currentLedger, QStringLiteral("个体户"));

        LoginManager reader;
        QCOMPARE(awaitTask(reader.loadLoginState()), true);
        // Matching tokens in a fresh instance show that the new pair was written to storage as
        // well as held in memory.
        QCOMPARE(reader.session()->refreshToken, manager().session()->refreshToken);
        QCOMPARE(reader.session()->accessToken, manager().session()->accessToken);
    }
};

// The moc include below is needed because a Q_OBJECT class defined in a .cpp file has its
// meta-object code compiled along with it.
MOSS_TEST(TestLoginManagerE2e, e2e)
#include "test_login_manager_e2e.moc"
