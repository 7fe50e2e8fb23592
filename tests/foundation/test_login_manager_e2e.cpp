#include "core/foundation/net/service_result.h"
#include "base/app_settings.h"
#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_type_store.h"
#include "core/foundation/session/login_manager.h"
#include "base/seam.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

const QString kPhone = QStringLiteral("13600000002");
const QString kPassword = QString::fromLatin1(
    QCryptographicHash::hash(QByteArrayLiteral("Abcdefg1!"), QCryptographicHash::Sha256).toHex());

void run(QCoro::Task<> task) {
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
    TestHome home_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    LoginManager manager_;

    // The session hooks of the HTTP client, bound to `manager` as the application binds them.
    static void bindHooks(LoginManager& manager) {
        HttpService::accessTokenProvider = [&manager]() -> std::optional<QString> {
            return manager.session() ? manager.session()->accessToken : QString();
        };
        HttpService::refreshTokenProvider = [&manager]() -> std::optional<QString> {
            return manager.session() ? manager.session()->refreshToken : QString();
        };
        HttpService::onTokensRefreshed = [&manager](const Json& data) -> QCoro::Task<> {
            return manager.updateTokens(
                json::text(data, "access_token"), json::text(data, "access_token_expire"),
                json::text(data, "refresh_token"), json::text(data, "refresh_token_expire"));
        };
        HttpService::onSessionExpired = [&manager]() -> QCoro::Task<> { return manager.clearLoginState(); };
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::resetForTesting();
        LedgerTypeStore::resetForTesting();
        Logger::instance().setConsoleWriter([](const QString&) {});
        bindHooks(manager_);
    }

    void cleanupTestCase() {
        HttpService::resetForTesting();
        LedgerTypeStore::resetForTesting();
        Logger::resetForTesting();
        awaitTask(service_.stop());
    }

    void signInStoresTheSession() {
        const QString sendCode = QStringLiteral("/mosstally/api/send_code/register");
        QCOMPARE(awaitTask(callService(ServiceMethod::post, sendCode, phoneBody(kPhone))).code, 1000);
        Json registration = phoneBody(kPhone);
        registration["password"] = json::str(kPassword);
        registration["code"] = json::str(service_.lastCode(kPhone, QStringLiteral("register")));
        registration["agree"] = true;
        registration["age_group"] = "adult";
        const QString registerPath = QStringLiteral("/mosstally/api/register");
        QCOMPARE(awaitTask(callService(ServiceMethod::post, registerPath, registration)).code, 1000);

        Json credentials = phoneBody(kPhone);
        credentials["password"] = json::str(kPassword);
        const HttpReply login =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/api/login"), credentials));
        const Json body = json::parse(login.body).value_or(Json());
        QCOMPARE(json::integerOr(body, "code", -1), 1000);
        const Json& user = json::member(body, "user");
        run(manager_.saveLoginState(kPhone, {.accessToken = json::text(body, "access_token"),
                                             .accessTokenExpire = json::text(body, "access_token_expire"),
                                             .refreshToken = json::text(body, "refresh_token"),
                                             .refreshTokenExpire = json::text(body, "refresh_token_expire"),
                                             .registerDate = json::text(user, "created_at"),
                                             .avatarUrl = json::text(user, "avatar_url"),
                                             .nickname = json::text(user, "nickname"),
                                             .pendingDeletion = json::isTrue(user, "pending_deletion")}));
        QVERIFY(manager_.hasRefreshToken());

        // The service's expiry texts are read back as unexpired.
        LoginManager reader;
        QCOMPARE(awaitTask(reader.loadLoginState()), true);
        QCOMPARE(reader.session(), manager_.session());
    }

    void currentLedgerReachesTheService() {
        run(manager_.updateCurrentLedger(QStringLiteral("个体户")));
        // Pending, so the fetch pushes the local choice instead of reading.
        run(manager_.fetchCurrentLedgerFromServer(kPhone));
        QCOMPARE(manager_.session()->currentLedgerDirty, false);

        // Another start that had lost the choice takes it back from the service, with its id.
        LoginManager next;
        QCOMPARE(awaitTask(next.loadLoginState()), true);
        run(next.updateCurrentLedger(QStringLiteral("私人"), {.markDirty = false}));
        run(next.fetchCurrentLedgerFromServer(kPhone));
        QCOMPARE(next.session()->currentLedger, QStringLiteral("个体户"));
        QCOMPARE(next.session()->currentLedgerShared, false);
        QVERIFY(next.session()->currentLedgerId.has_value());
        QCOMPARE(next.session()->currentLedgerDirty, false);
    }

    void refreshedTokensAreCached() {
        const QString oldRefresh = manager_.session()->refreshToken;
        service_.advanceClock(3LL * 60 * 60 * 1000);
        run(manager_.fetchCurrentLedgerFromServer(kPhone));
        service_.resetClock();
        QVERIFY(manager_.session()->isLoggedIn);
        QVERIFY(manager_.session()->refreshToken != oldRefresh);
        QCOMPARE(manager_.session()->currentLedger, QStringLiteral("个体户"));

        LoginManager reader;
        QCOMPARE(awaitTask(reader.loadLoginState()), true);
        QCOMPARE(reader.session()->refreshToken, manager_.session()->refreshToken);
        QCOMPARE(reader.session()->accessToken, manager_.session()->accessToken);
    }
};

MOSS_TEST(TestLoginManagerE2e, e2e)
#include "test_login_manager_e2e.moc"
