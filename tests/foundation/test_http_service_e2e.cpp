/*
 * Drives HttpService and LedgerTypeStore against a service process started for this test. The test
 * object itself holds the session: the hooks given to HttpService read and replace its access_ and
 * refresh_ members, and two counters record how often the refresh and expiry hooks ran. The slots
 * depend on their order, since Qt Test runs them as declared: the first registers and signs in,
 * and the later two use the phone and tokens it leaves behind.
 */
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "base/app_settings.h"
#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_type_store.h"
#include "base/logger.h"
#include "base/seam.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

const QString kHttpServiceE2ePhone = QStringLiteral("13600000001");
// Sent as 64 lowercase hex digits, never as the plain text; registration and login must send the
// same string.
const QString kHttpServiceE2ePassword = QString::fromLatin1(
    QCryptographicHash::hash(QByteArrayLiteral("Abcdefg1!"), QCryptographicHash::Sha256).toHex());

// The fallback of -1 makes a reply without a code fail the comparison with 1000 instead of passing
// for a success.
qint64 codeOf(const HttpReply& reply) {
    return readServiceReply(reply.statusCode, reply.body, {.missingCode = -1}).code;
}

}  // namespace

// The HTTP client against the real local service over TLS: sign-in, the token on guarded paths,
// the ledger-kind cache, and a refresh after the access token expired.
class TestHttpServiceE2e : public QObject {
    Q_OBJECT

private:
    ServiceProcess service_;
    // A pointer because it is built from service_ only once that has started. Declared after
    // service_, it is also destroyed before it.
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString access_;
    QString refresh_;
    int refreshed_ = 0;
    int expired_ = 0;

private slots:
    void initTestCase() {
        // A failure here keeps Qt Test from running the slots below; the service's own output is
        // shown as the reason.
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::resetForTesting();
        LedgerTypeStore::resetForTesting();
        Logger::instance().setConsoleWriter([](const QString&) {});
        // The hooks are static and capture this, so they must not be called once the test object
        // is gone.
        HttpService::accessTokenProvider = [this] { return access_; };
        HttpService::refreshTokenProvider = [this] { return refresh_; };
        // Both tokens have to be replaced: the service hands out a new refresh token as well and
        // refuses the used one, as the last slot shows.
        HttpService::onTokensRefreshed = [this](const Json& data) -> QCoro::Task<> {
            access_ = json::text(data, "access_token");
            refresh_ = json::text(data, "refresh_token");
            ++refreshed_;
            co_return;
        };
        HttpService::onSessionExpired = [this]() -> QCoro::Task<> {
            access_.clear();
            refresh_.clear();
            ++expired_;
            co_return;
        };
    }

    void cleanupTestCase() {
        HttpService::resetForTesting();
        LedgerTypeStore::resetForTesting();
        Logger::resetForTesting();
        awaitTask(service_.stop());
    }

    void signInAndUseTheToken() {
        Json phoneBody = Json::object();
        phoneBody["phone"] = json::str(kHttpServiceE2ePhone);
        QCOMPARE(codeOf(awaitTask(
                     HttpService::post(QStringLiteral("/mosstally/api/send_code/register"), phoneBody))),
                 1000);
        Json registration = Json::object();
        registration["phone"] = json::str(kHttpServiceE2ePhone);
        registration["password"] = json::str(kHttpServiceE2ePassword);
        // The code exists only after the send_code request above, and is read straight from the
        // service process for the same phone and purpose.
        registration["code"] = json::str(service_.lastCode(kHttpServiceE2ePhone, QStringLiteral("register")));
        registration["agree"] = true;
        registration["age_group"] = "adult";
        QCOMPARE(
            codeOf(awaitTask(HttpService::post(QStringLiteral("/mosstally/api/register"), registration))),
            1000);

        Json credentials = Json::object();
        credentials["phone"] = json::str(kHttpServiceE2ePhone);
        credentials["password"] = json::str(kHttpServiceE2ePassword);
        const HttpReply login =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/api/login"), credentials));
        QCOMPARE(codeOf(login), 1000);
        const Json body = json::parse(login.body).value();
        // Stored by hand, because sign-in must not go through the refresh hook: the last slot
        // expects refreshed_ to be exactly 1.
        access_ = json::text(body, "access_token");
        refresh_ = json::text(body, "refresh_token");
        QVERIFY(!access_.isEmpty() && !refresh_.isEmpty());

        const HttpReply info = awaitTask(HttpService::get(ApiConfig::userInfoPath(kHttpServiceE2ePhone)));
        QCOMPARE(info.statusCode, 200);
        QCOMPARE(codeOf(info), 1000);
    }

    void ledgerKindsFromTheService() {
        awaitTask(LedgerTypeStore::ensureLoaded(kHttpServiceE2ePhone));
        const auto own = LedgerTypeStore::scopeOf(kHttpServiceE2ePhone, QStringLiteral("私人"));
        QVERIFY(own.has_value());
        QVERIFY(own->id.has_value());
        QVERIFY(!own->isShared);
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kHttpServiceE2ePhone, QStringLiteral("私人")));
        // Looks the kind up again by the id just found by name. The dereference relies on the
        // check above, which leaves the slot when there is no id.
        QVERIFY(LedgerTypeStore::scopeOfId(kHttpServiceE2ePhone, *own->id).has_value());
    }

    void expiredAccessTokenIsRefreshedOnce() {
        // Copied first, since the refresh hook overwrites refresh_ during the request below.
        const QString oldRefresh = refresh_;
        // Three hours, 10,800,000 ms, on the service's clock: long enough to expire the access
        // token but not the refresh token.
        service_.advanceClock(3LL * 60 * 60 * 1000);
        const HttpReply info = awaitTask(HttpService::get(ApiConfig::userInfoPath(kHttpServiceE2ePhone)));
        // Put back before the checks, because a failing QCOMPARE returns from the slot at once.
        service_.resetClock();
        QCOMPARE(info.statusCode, 200);
        QCOMPARE(codeOf(info), 1000);
        QCOMPARE(refreshed_, 1);
        QVERIFY(refresh_ != oldRefresh);

        // The used refresh token is refused: the session is over.
        refresh_ = oldRefresh;
        QCOMPARE(awaitTask(HttpService::refreshSession()), RefreshStatus::invalidToken);
        // With a bad access token and a used refresh token, the request can neither pass nor be
        // rescued by a refresh.
        access_ = QStringLiteral("not-a-token");
        const HttpReply refused = awaitTask(HttpService::get(ApiConfig::userInfoPath(kHttpServiceE2ePhone)));
        QCOMPARE(refused.statusCode, 401);
        // Read after both the direct refresh and the refused request, so together they may run the
        // expiry hook just once.
        QCOMPARE(expired_, 1);
        QVERIFY(access_.isEmpty());
    }
};

MOSS_TEST(TestHttpServiceE2e, e2e)
#include "test_http_service_e2e.moc"
