#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/startup/home_prewarm.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kHomePrewarmPhone = QStringLiteral("13800138000");
const QString kHomePrewarmMessageCount = QStringLiteral("/mosstally/message/unread/count/13800138000");
const QString kHomePrewarmServiceCount =
    QStringLiteral("/mosstally/customer_service/unread/count/13800138000");

}  // namespace

class TestHomePrewarm : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<LoginManager> manager_;

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        clock_ = std::make_unique<FakeClock>();
        useClock_ = std::make_unique<ScopedOverride<Clock>>(*clock_);
        manager_ = std::make_unique<LoginManager>();
    }

    void cleanup() {
        manager_.reset();
        useClock_.reset();
        clock_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void countsByCodeAndStatus_data() {
        QTest::addColumn<int>("messageStatus");
        QTest::addColumn<int>("messageCode");
        QTest::addColumn<int>("serviceCode");
        QTest::addColumn<int>("total");
        QTest::newRow("both 1000") << 200 << 1000 << 1000 << 7;
        QTest::newRow("system code 0") << 200 << 0 << 1000 << 7;
        QTest::newRow("code 200 counts for system only") << 200 << 200 << 200 << 4;
        QTest::newRow("customer service code 0 does not count") << 200 << 1000 << 0 << 4;
        QTest::newRow("HTTP 500 with code 1000") << 500 << 1000 << 1000 << 3;
        QTest::newRow("refused") << 200 << 3107 << 3107 << 0;
    }
    void countsByCodeAndStatus() {
        QFETCH(int, messageStatus);
        QFETCH(int, messageCode);
        QFETCH(int, serviceCode);
        QFETCH(int, total);
        service_->on("GET", kHomePrewarmMessageCount,
                     FakeReply::envelope(messageCode, {{"count", 4}}, {}, messageStatus));
        service_->on("GET", kHomePrewarmServiceCount, FakeReply::envelope(serviceCode, {{"count", 3}}));
        signIn(*manager_, kHomePrewarmPhone);
        LogCapture capture(LogLevel::info);
        awaitTask(HomePrewarm::instance().warm(*manager_));
        QCOMPARE(HomePrewarm::instance().unreadTotal(), total);
        QVERIFY(HomePrewarm::instance().ready());
        QCOMPARE(
            capture.linesContaining(QStringLiteral("首页数据预热完成：未读合计 ") + QString::number(total))
                .size(),
            1);
    }

    void countTakenFromDataLeniently() {
        // A count in numeric text counts; a reply without data counts 0.
        service_->on("GET", kHomePrewarmMessageCount, FakeReply::envelope(1000, {{"count", "12"}}));
        service_->on("GET", kHomePrewarmServiceCount, FakeReply::envelope(1000));
        signIn(*manager_, kHomePrewarmPhone);
        awaitTask(HomePrewarm::instance().warm(*manager_));
        QCOMPARE(HomePrewarm::instance().unreadTotal(), 12);
    }

    void aFailedRequestCountsZeroAndIsLogged() {
        service_->on("GET", kHomePrewarmMessageCount, FakeReply::dropped());
        service_->on("GET", kHomePrewarmServiceCount, FakeReply::envelope(1000, {{"count", 3}}));
        signIn(*manager_, kHomePrewarmPhone);
        LogCapture capture(LogLevel::info);
        awaitTask(HomePrewarm::instance().warm(*manager_));
        QCOMPARE(HomePrewarm::instance().unreadTotal(), 3);
        const QStringList warnings = capture.linesContaining(QStringLiteral("首页数据预热失败（已忽略）："));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral("\"level\":\"WARN\"")));
        QVERIFY(warnings.first().contains(QStringLiteral("\"logger\":\"auto\"")));
        // System messages are asked first (the network layer may resend a GET once on a dropped
        // connection), and customer service still after the failure.
        QCOMPARE(service_->requests().first().path, kHomePrewarmMessageCount);
        QCOMPARE(service_->countOf("GET", kHomePrewarmServiceCount), 1);
        QCOMPARE(service_->requests().last().path, kHomePrewarmServiceCount);
    }

    void withoutAPhoneNothingIsAsked() {
        awaitTask(HomePrewarm::instance().warm(*manager_));
        QVERIFY(service_->requests().isEmpty());
        QVERIFY(!HomePrewarm::instance().ready());
        QVERIFY(!HomePrewarm::instance().hasFreshUnreadCount(QString()));
    }

    void freshForSixtySecondsForTheSamePhone() {
        service_->on("GET", kHomePrewarmMessageCount, FakeReply::envelope(1000, {{"count", 1}}));
        service_->on("GET", kHomePrewarmServiceCount, FakeReply::envelope(1000, {{"count", 1}}));
        HomePrewarm& prewarm = HomePrewarm::instance();
        QVERIFY(!prewarm.hasFreshUnreadCount(kHomePrewarmPhone));
        signIn(*manager_, kHomePrewarmPhone);
        awaitTask(prewarm.warm(*manager_));
        QVERIFY(prewarm.hasFreshUnreadCount(kHomePrewarmPhone));
        QVERIFY(!prewarm.hasFreshUnreadCount(QStringLiteral("13900139000")));
        QVERIFY(!prewarm.hasFreshUnreadCount(QString()));
        clock_->advance(59'000);
        QVERIFY(prewarm.hasFreshUnreadCount(kHomePrewarmPhone));
        clock_->advance(999);
        QVERIFY(prewarm.hasFreshUnreadCount(kHomePrewarmPhone));
        clock_->advance(1);
        QVERIFY(!prewarm.hasFreshUnreadCount(kHomePrewarmPhone));

        // A later fetch starts the window again.
        awaitTask(prewarm.warm(*manager_));
        QVERIFY(prewarm.hasFreshUnreadCount(kHomePrewarmPhone));
    }
};

MOSS_GUI_TEST(TestHomePrewarm, unit)
#include "test_home_prewarm.moc"
