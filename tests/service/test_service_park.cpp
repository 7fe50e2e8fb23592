/*
 * Signs accounts in to a running service, saves records and claims tasks for them over HTTP, and
 * checks the rewards, days and ranks it answers. The slots share one service and its clock, which
 * stays where a slot has moved it; the two that move it put it back before their last checks, and
 * the later ones begin with a reset. Each test uses phone numbers of its own, so that first-time
 * rewards and streaks start fresh. TZ is changed before the service starts and restored after the
 * last slot.
 */
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimeZone>

// What a record save earns in the park, as the service answers it: the "gamification" object of
// record/save, nothing for a repeated request id, and the park's day moved by the service's clock.
class TestServicePark : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    // Shared by all slots, so no request id comes up twice unless a test reuses it on purpose.
    int nextRequestId_ = 0;
    QByteArray zone_;

    QString newRequestId() {
        return QStringLiteral("rec-1700000000000000-%1").arg(++nextRequestId_, 16, 10, QLatin1Char('0'));
    }

    // Equal arguments give equal bodies, which the repeated request relies on. The record date is
    // fixed, so a streak that grows between two saves comes from the service's clock and not from
    // the record.
    static Json saveBody(const QString& phone, const QString& requestId, bool isExpense = true) {
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["category"] = isExpense ? "餐饮" : "工资";
        body["amount"] = 12.5;
        body["description"] = "";
        body["is_expense"] = isExpense;
        body["is_posted"] = true;
        body["record_date"] = "2026-03-05";
        body["record_time"] = "12:30";
        body["client_request_id"] = json::str(requestId);
        return body;
    }

    ServiceReply save(const QString& token, Json body) {
        return awaitTask(service_.post(QStringLiteral("/mosstally/record/save"), std::move(body), token));
    }

    // The password is hashed before it is sent. The caller takes an empty result to mean that
    // there was no login.
    QString login(const QString& phone) {
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["password"] = json::str(hashPasswordForApi(QStringLiteral("Abcdefg1!")));
        return json::text(
            awaitTask(service_.post(QStringLiteral("/mosstally/api/login"), std::move(body))).body,
            "access_token");
    }

private slots:
    // The service runs in a zone far from UTC+8, so a park day that followed the host's day would
    // show.
    void initTestCase() {
        zone_ = qgetenv("TZ");
        // Has to be set before start(), since a process gets its environment when it is started.
        qputenv("TZ", "America/Los_Angeles");
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
    }
    void cleanupTestCase() {
        awaitTask(service_.stop());
        // qgetenv() gives a null array for a variable that is not set, so an unset TZ is removed
        // again and not left as an empty one.
        if (zone_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone_);
    }

    void saveAnswersWhatItEarnedAndARepeatNothing() {
        const QString phone = QStringLiteral("13600000061");
        const QString token = service_.signIn(phone);
        QVERIFY(!token.isEmpty());
        const QString requestId = newRequestId();
        const ServiceReply first = save(token, saveBody(phone, requestId));
        QCOMPARE(first.code(), 1000);
        const qint64 id = json::integerOr(first.data(), "id", 0);
        QVERIFY(id > 0);
        QCOMPARE(json::dump(first.data()),
                 QStringLiteral(R"({"id":%1,"gamification":{"xp_gained":10,"coins_gained":50,)"
                                R"("level_up":false,"streak_days":1,"unlocked_achievements":["首笔支出"],)"
                                R"("pet_events":[]}})")
                     .arg(id));

        // The same request again: the first record's id, and nothing earned twice.
        const ServiceReply repeat = save(token, saveBody(phone, requestId));
        QCOMPARE(repeat.code(), 1000);
        QCOMPARE(json::dump(repeat.data()), QStringLiteral(R"({"id":%1,"gamification":{}})").arg(id));
        // The reply alone would not show a second row or a second reward, so the database is
        // asked: one record, and 10 xp rather than 20.
        QCOMPARE(service_
                     .queryValue(QStringLiteral("SELECT COUNT(*) FROM records r JOIN users u ON u.id = "
                                                "r.user_id WHERE u.phone = ?"),
                                 {phone})
                     .toInt(),
                 1);
        QCOMPARE(service_
                     .queryValue(QStringLiteral("SELECT p.xp FROM park_states p JOIN users u ON u.id = "
                                                "p.user_id WHERE u.phone = ?"),
                                 {phone})
                     .toInt(),
                 10);
    }

    void theServiceClockMovesTheParkDay() {
        const QString phone = QStringLiteral("13600000062");
        const QString token = service_.signIn(phone);
        const ServiceReply first = save(token, saveBody(phone, newRequestId()));
        QCOMPARE(json::member(first.data(), "gamification")["streak_days"], Json(1));
        service_.advanceClock(24LL * 3600 * 1000);
        // The access token of a day ago has run out: sign in again.
        Json login = Json::object();
        login["phone"] = json::str(phone);
        login["password"] = json::str(hashPasswordForApi(QStringLiteral("Abcdefg1!")));
        const QString fresh = json::text(
            awaitTask(service_.post(QStringLiteral("/mosstally/api/login"), std::move(login))).body,
            "access_token");
        // An income this time: it unlocks its own first-time achievement, and the expense one does
        // not come again. The streak counts both kinds, 1 yesterday and 2 now.
        const ServiceReply reply = save(fresh, saveBody(phone, newRequestId(), false));
        QCOMPARE(reply.code(), 1000);
        const Json nextDay = json::member(reply.data(), "gamification");
        // Reset before the checks, because a failing QCOMPARE leaves the slot at once and the
        // clock would stay a day ahead.
        service_.resetClock();
        QCOMPARE(nextDay["streak_days"], Json(2));
        QCOMPARE(nextDay["unlocked_achievements"], Json::parse(R"(["首笔收入"])"));
    }

    // Of two claims of one task at once, one pays and the other is told it was claimed.
    void twoClaimsAtOncePayOnce() {
        const QString phone = QStringLiteral("13600000063");
        const QString token = service_.signIn(phone);
        QCOMPARE(save(token, saveBody(phone, newRequestId())).code(), 1000);
        const Json body = jsonObject({{"phone", json::str(phone)}, {"task_key", "record_1"}});
        // QCoro tasks start running when they are created, so both requests are under way before
        // either is awaited.
        QCoro::Task<ServiceReply> first =
            service_.post(QStringLiteral("/mosstally/game/tasks/claim"), body, token);
        QCoro::Task<ServiceReply> second =
            service_.post(QStringLiteral("/mosstally/game/tasks/claim"), body, token);
        const ServiceReply a = awaitTask(std::move(first));
        const ServiceReply b = awaitTask(std::move(second));
        // Which claim wins is open, so the codes are counted instead of being tied to the first or
        // the second.
        QCOMPARE(QList<int>({a.code(), b.code()}).count(1000), 1);
        QCOMPARE(QList<int>({a.code(), b.code()}).count(4104), 1);
        const ServiceReply overview =
            awaitTask(service_.get(QStringLiteral("/mosstally/game/overview/") + phone, token));
        // 50 coins from the first save and 20 from the one claim; a second payment would make 90.
        QCOMPARE(overview.data()["coins"], Json(70));
    }

    // Four accounts, three of which agree: the board lists the three, the fourth ranks 0, no number
    // leaves unmasked, and a withdrawal takes effect at once.
    void leaderboardsOfFourAccounts() {
        service_.resetClock();
        QStringList phones;
        QStringList tokens;
        for (int i = 0; i < 4; ++i) {
            phones << QStringLiteral("1360000007%1").arg(i);
            tokens << service_.signIn(phones.last());
            QVERIFY(!tokens.last().isEmpty());
        }
        const Json items = Json::parse(R"({"region":false,"gender":false,"age":false,"occupation":false})");
        // Consent is enough to be listed, even with all four items off. The fourth account sends
        // nothing.
        for (int i = 0; i < 3; ++i) {
            const ServiceReply saved = awaitTask(service_.post(
                QStringLiteral("/mosstally/ranking/authorization/save"),
                jsonObject({{"phone", json::str(phones[i])}, {"authorized", true}, {"items", items}}), tokens[i]));
            QCOMPARE(saved.code(), 1000);
        }
        const auto board = [&](int who) {
            return awaitTask(service_.get(
                QStringLiteral("/mosstally/ranking/%1?metric=active&period=year&limit=300").arg(phones[who]),
                tokens[who]));
        };
        const ServiceReply first = board(0);
        QCOMPARE(first.code(), 1000);
        QCOMPARE(first.data()["total_users"], Json(3));
        QCOMPARE(first.data()["list"].size(), size_t(3));
        // A tie of three at 0: all first.
        for (const Json& row : first.data()["list"]) QCOMPARE(row["rank"], Json(1));
        // Account 0 asks, and 13600000071 belongs to another: only its first three and last four
        // digits may show.
        QVERIFY(!QString::fromUtf8(first.raw).contains(phones[1]));
        QVERIFY(QString::fromUtf8(first.raw).contains(QStringLiteral("136****0071")));
        QCOMPARE(board(3).data()["my_rank"], Json(0));
        awaitTask(service_.post(QStringLiteral("/mosstally/ranking/authorization/save"),
                                jsonObject({{"phone", json::str(phones[1])}, {"authorized", false}, {"items", items}}),
                                tokens[1]));
        QCOMPARE(board(0).data()["total_users"], Json(2));
    }

    // The park's day turns at midnight in UTC+8, whatever the host's zone, as the clock moves.
    void theParkDayTurnsAtMidnightInUtcPlus8() {
        const QString phone = QStringLiteral("13600000064");
        service_.resetClock();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Midnight in UTC+8 is 16:00 UTC. At 10:00 UTC the turn is six hours away; from 15:56 on
        // it is too close or already past, and the next day's is taken, so the advance below stays
        // above four minutes.
        QDateTime midnight(now.date(), QTime(16, 0), QTimeZone::utc());
        if (midnight <= now.addSecs(300)) midnight = midnight.addDays(1);
        // Eight hours turn UTC into UTC+8, and one second less lands at 23:59:59 of the day that
        // is ending: 16:00 on 5 March gives 5 March, not 6 March.
        const QDate before = midnight.addSecs(8 * 3600 - 1).date();
        // Stops one minute before the turn, which leaves that minute for the login, the first read
        // and the save to land in the old day.
        service_.advanceClock(now.msecsTo(midnight) - 60'000);
        // The token is fetched after the jump, since one from before could have run out by then.
        QString token = login(phone);
        if (token.isEmpty()) token = service_.signIn(phone);
        const QString path = QStringLiteral("/mosstally/game/tasks/") + phone;
        QCOMPARE(awaitTask(service_.get(path, token)).data()["task_date"],
                 json::str(before.toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(save(token, saveBody(phone, newRequestId())).code(), 1000);
        // Adds to the advance above: from 60 seconds before the turn to 60 seconds after it.
        service_.advanceClock(120'000);
        const ServiceReply after = awaitTask(service_.get(path, token));
        const ServiceReply overview =
            awaitTask(service_.get(QStringLiteral("/mosstally/game/overview/") + phone, token));
        service_.resetClock();
        QCOMPARE(after.data()["task_date"],
                 json::str(before.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(after.data()["tasks"][0]["status"], Json("pending"));
        // Yesterday's save keeps the streak alive.
        QCOMPARE(overview.data()["streak_days"], Json(1));
    }
};

MOSS_TEST(TestServicePark, e2e)
#include "test_service_park.moc"
