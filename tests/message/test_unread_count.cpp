#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/startup/home_prewarm.h"
#include "core/message/unread_count.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kUnreadCountPhone = QStringLiteral("13800138000");
const QString kUnreadCountMessageCount = QStringLiteral("/mosstally/message/unread/count/13800138000");
const QString kUnreadCountServiceCount =
    QStringLiteral("/mosstally/customer_service/unread/count/13800138000");
const QString kUnreadCountOptionalFailure = QStringLiteral("首页可选数据操作失败（已忽略）：");

FakeReply unreadCountCounted(int code, const Json& count, int status = 200) {
    Json data = Json::object();
    data["count"] = count;
    return FakeReply::envelope(code, data, QString(), status);
}

}  // namespace

// The badge of the message tab: both counts, read one after the other, summed, with their own
// success codes; failures count 0.
class TestUnreadCount : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<ScopedOverride<Clock>> useClock_;

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        clock_ = std::make_unique<FakeClock>();
        useClock_ = std::make_unique<ScopedOverride<Clock>>(*clock_);
        AppContext::instance().bind();
        signIn(AppContext::instance().loginManager(), kUnreadCountPhone, TestSession::tokenOnly());
    }

    void cleanup() {
        useClock_.reset();
        clock_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    void sumOfBothCounts_data() {
        QTest::addColumn<FakeReply>("system");
        QTest::addColumn<FakeReply>("service");
        QTest::addColumn<int>("total");
        QTest::newRow("both 1000") << unreadCountCounted(1000, 5) << unreadCountCounted(1000, 2) << 7;
        QTest::newRow("system code 0") << unreadCountCounted(0, 5) << unreadCountCounted(1000, 2) << 7;
        QTest::newRow("system code 200, service code 200 does not count")
            << unreadCountCounted(200, 5) << unreadCountCounted(200, 2) << 5;
        QTest::newRow("a count of 3.7 counts 3")
            << unreadCountCounted(1000, 3.7) << unreadCountCounted(1000, 0) << 3;
        QTest::newRow("HTTP 500 with code 1000 counts 0")
            << unreadCountCounted(1000, 5, 500) << unreadCountCounted(1000, 2) << 2;
        QTest::newRow("no data") << FakeReply::envelope(1000) << unreadCountCounted(1000, 2) << 2;
        QTest::newRow("both refused") << unreadCountCounted(3107, 5) << unreadCountCounted(3107, 2) << 0;
    }
    void sumOfBothCounts() {
        QFETCH(FakeReply, system);
        QFETCH(FakeReply, service);
        QFETCH(int, total);
        service_->on("GET", kUnreadCountMessageCount, system);
        service_->on("GET", kUnreadCountServiceCount, service);
        UnreadCount unread(kUnreadCountPhone);
        QSignalSpy changed(&unread, &UnreadCount::countChanged);
        awaitTask(unread.fetchUnreadCount());
        QCOMPARE(unread.count(), total);
        QCOMPARE(changed.size(), total == 0 ? 0 : 1);
        // One after the other: the system count is asked first.
        QCOMPARE(service_->requests().size(), 2);
        QCOMPARE(service_->requests()[0].path, kUnreadCountMessageCount);
        QCOMPARE(service_->requests()[1].path, kUnreadCountServiceCount);
        QCOMPARE(service_->requests()[0].header("Authorization"), QByteArray("Bearer acc"));
    }

    // A failed read counts 0 for its part and is logged; it never keeps the other from being asked,
    // and it replaces the old count instead of keeping it.
    void aFailedReadCountsZeroAndIsLogged_data() {
        QTest::addColumn<bool>("systemFails");
        QTest::addColumn<int>("total");
        QTest::newRow("system count lost") << true << 4;
        QTest::newRow("customer service count lost") << false << 6;
    }
    void aFailedReadCountsZeroAndIsLogged() {
        QFETCH(bool, systemFails);
        QFETCH(int, total);
        service_->on("GET", kUnreadCountMessageCount,
                     systemFails ? FakeReply::dropped() : unreadCountCounted(1000, 6));
        service_->on("GET", kUnreadCountServiceCount,
                     systemFails ? unreadCountCounted(1000, 4) : FakeReply::dropped());
        UnreadCount unread(kUnreadCountPhone);
        awaitTask(unread.fetchUnreadCount());
        QCOMPARE(unread.count(), total);
        const QStringList warnings = log_->linesContaining(kUnreadCountOptionalFailure);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings[0].contains(QStringLiteral("\"logger\":\"app\"")));
        QVERIFY(warnings[0].contains(QStringLiteral("\"level\":\"WARN\"")));

        service_->on("GET", kUnreadCountMessageCount, FakeReply::dropped());
        service_->on("GET", kUnreadCountServiceCount, FakeReply::raw("not json", "text/plain"));
        awaitTask(unread.fetchUnreadCount());
        QCOMPARE(unread.count(), 0);
        QCOMPARE(log_->linesContaining(kUnreadCountOptionalFailure).size(), 3);
    }

    void aCountThatIsNoNumberCountsZero() {
        service_->on("GET", kUnreadCountMessageCount, unreadCountCounted(1000, "5"));
        service_->on("GET", kUnreadCountServiceCount, unreadCountCounted(1000, 1));
        UnreadCount unread(kUnreadCountPhone);
        awaitTask(unread.fetchUnreadCount());
        QCOMPARE(unread.count(), 1);
        QCOMPARE(log_->linesContaining(kUnreadCountOptionalFailure).size(), 1);
    }

    void lowering_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("after");
        QTest::newRow("150 less 60") << 150 << 60 << 90;
        QTest::newRow("more read than counted") << 3 << 5 << 0;
        QTest::newRow("above the cap") << 1500 << 1 << 999;
    }
    void lowering() {
        QFETCH(int, before);
        QFETCH(int, read);
        QFETCH(int, after);
        service_->on("GET", kUnreadCountMessageCount, unreadCountCounted(1000, before));
        service_->on("GET", kUnreadCountServiceCount, unreadCountCounted(1000, 0));
        UnreadCount unread(kUnreadCountPhone);
        awaitTask(unread.fetchUnreadCount());
        QCOMPARE(unread.count(), before);
        unread.lower(read);
        QCOMPARE(unread.count(), after);
    }

    // A total the launch without a window prepared is taken only for this phone and for 60 s.
    void prewarmedTotal_data() {
        QTest::addColumn<QString>("preparedFor");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("requests");
        QTest::newRow("fresh, same phone") << kUnreadCountPhone << qint64(59999) << 9 << 0;
        QTest::newRow("60 s old") << kUnreadCountPhone << qint64(60000) << 3 << 2;
        QTest::newRow("another phone") << QStringLiteral("13900139000") << qint64(0) << 3 << 2;
    }
    void prewarmedTotal() {
        QFETCH(QString, preparedFor);
        QFETCH(qint64, ageMs);
        QFETCH(int, total);
        QFETCH(int, requests);
        LoginManager other;
        signIn(other, preparedFor, TestSession::tokenOnly());
        service_->on("GET", QStringLiteral("/mosstally/message/unread/count/*"), unreadCountCounted(1000, 5));
        service_->on("GET", QStringLiteral("/mosstally/customer_service/unread/count/*"),
                     unreadCountCounted(1000, 4));
        awaitTask(HomePrewarm::instance().warm(other));
        QCOMPARE(HomePrewarm::instance().unreadTotal(), 9);
        service_->on("GET", kUnreadCountMessageCount, unreadCountCounted(1000, 3));
        service_->on("GET", kUnreadCountServiceCount, unreadCountCounted(1000, 0));
        service_->clearRequests();
        clock_->advance(ageMs);
        UnreadCount unread(kUnreadCountPhone);
        awaitTask(unread.fetchUnreadCount());
        QCOMPARE(unread.count(), total);
        QCOMPARE(service_->requests().size(), requests);
    }

    // Reads overlap (a push during the timer's read): one that started earlier and finishes later
    // does not put its older count back.
    void anOlderReadNeverReplacesANewerOne() {
        service_->onSequence(
            "GET", kUnreadCountMessageCount,
            {unreadCountCounted(1000, 0).held(QStringLiteral("older")), unreadCountCounted(1000, 5)});
        service_->on("GET", kUnreadCountServiceCount, unreadCountCounted(1000, 1));
        UnreadCount unread(kUnreadCountPhone);
        auto older = unread.fetchUnreadCount();
        QTRY_COMPARE(service_->heldCount(QStringLiteral("older")), 1);
        auto newer = unread.fetchUnreadCount();
        awaitTask(std::move(newer));
        QCOMPARE(unread.count(), 6);
        QCOMPARE(service_->release(QStringLiteral("older")), 1);
        awaitTask(std::move(older));
        QCOMPARE(unread.count(), 6);
        // A read started after both stores again.
        service_->on("GET", kUnreadCountMessageCount, unreadCountCounted(1000, 2));
        awaitTask(unread.fetchUnreadCount());
        QCOMPARE(unread.count(), 3);
    }

    void nothingForAnEmptyPhone() {
        UnreadCount unread(QString{});
        awaitTask(unread.fetchUnreadCount());
        QVERIFY(service_->requests().isEmpty());
    }

    // The badge's owner went while the counts were asked: nothing more is asked or stored.
    void aReplyAfterTheOwnerWentChangesNothing() {
        service_->on("GET", kUnreadCountMessageCount, unreadCountCounted(1000, 5));
        service_->on("GET", kUnreadCountServiceCount, unreadCountCounted(1000, 1));
        auto* unread = new UnreadCount(kUnreadCountPhone);
        auto fetch = unread->fetchUnreadCount();
        delete unread;
        awaitTask(std::move(fetch));
        QCOMPARE(service_->requests().size(), 1);
        QCOMPARE(service_->requests()[0].path, kUnreadCountMessageCount);
    }
};

MOSS_TEST(TestUnreadCount, unit)
#include "test_unread_count.moc"
