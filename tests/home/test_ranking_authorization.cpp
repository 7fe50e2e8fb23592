/*
 * Feeds canned replies from a fake service to fetchRankingAuthorization and checks the optional
 * bool that comes back. An engaged false means the service said no, while an empty optional means
 * the reply settled nothing. Qt Test runs init and cleanup around every data row, so a row starts
 * with its own service and sign-in and sees no requests of the row before.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/ranking_authorization.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/metatypes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using OptBool = std::optional<bool>;

namespace {

const QString kRankingAuthorizationPhone = u"13800138000"_s;
// The last segment repeats the phone above. The two must change together, or the reply would be
// registered under a path that is not the one asked for.
const QString kPath = u"/mosstally/ranking/authorization/13800138000"_s;

}  // namespace

// The leaderboard consent: which replies say yes or no, and which leave what is known alone.
class TestRankingAuthorization : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;

private slots:
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        signIn(AppContext::instance().loginManager(), kRankingAuthorizationPhone, TestSession::tokenOnly());
    }
    void cleanup() {
        // The settings were built on the service, so they go first; the environment, set up first,
        // goes last.
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void consent_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<OptBool>("authorized");
        QTest::newRow("yes") << FakeReply::envelope(1000, {{"authorized", true}}) << OptBool(true);
        QTest::newRow("no") << FakeReply::envelope(1000, {{"authorized", false}}) << OptBool(false);
        // A missing key or missing data under code 1000 counts as a no, whereas a value of the
        // wrong type, as in the rows below, leaves the answer empty.
        QTest::newRow("no authorized") << FakeReply::envelope(1000, Json::object()) << OptBool(false);
        QTest::newRow("no data") << FakeReply::envelope(1000) << OptBool(false);
        QTest::newRow("authorized as text")
            << FakeReply::envelope(1000, {{"authorized", "true"}}) << OptBool();
        QTest::newRow("data a list") << FakeReply::envelope(1000, Json::array({true})) << OptBool();
        QTest::newRow("another code") << FakeReply::envelope(3107, {{"authorized", true}}) << OptBool();
        QTest::newRow("success without code 1000")
            << FakeReply::json({{"success", true}, {"data", {{"authorized", true}}}}) << OptBool();
        QTest::newRow("not JSON") << FakeReply::raw("oops", "text/plain") << OptBool();
        QTest::newRow("dropped") << FakeReply::dropped() << OptBool();
    }
    void consent() {
        QFETCH(FakeReply, reply);
        QFETCH(OptBool, authorized);
        service_->on("GET", kPath, reply);
        QCOMPARE(awaitTask(fetchRankingAuthorization(kRankingAuthorizationPhone)), authorized);
        // A dropped connection is tried once more by the HTTP client.
        QVERIFY(service_->countOf("GET", kPath) >= 1);
    }

    // The empty request list shows that the answer is given without reaching the service.
    void nothingIsAskedForAnEmptyPhone() {
        QCOMPARE(awaitTask(fetchRankingAuthorization(QString())), OptBool());
        QVERIFY(service_->requests().isEmpty());
    }
};

MOSS_TEST(TestRankingAuthorization, unit)
#include "test_ranking_authorization.moc"
