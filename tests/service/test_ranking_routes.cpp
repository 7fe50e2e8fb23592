/*
 * Drives the ranking endpoints through an in-process service that is built anew for each test. A
 * test adds users, gives them records through the save route and consent through the authorization
 * route, then reads boards back and compares ranks, values, names and totals. Records are dated by
 * hand against the clock that init() sets, so moving that clock moves every day, week, month and
 * year expectation. Nicknames and profiles are written straight into the users table. The last
 * test calls the name masking function directly, without a route.
 */
#include "service/park/ranking_routes.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

// The leaderboards on the service, in process: the consent and its refusals, the boards of each
// metric and period over the users who agreed, ties, the caller outside the board, masking and
// withdrawal.
class TestRankingRoutes : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    // Numbers the client_request_id values, so no two saves in a run share one. It is not reset
    // between tests: the first save sends r-1, the next r-2, and so on.
    int requestId_ = 0;

    // Saves one posted record through the route, as the given user. The time is fixed at 09:00, an
    // hour before the 10:00 local time set in init(), so a record dated on the clock's day is not
    // in the future.
    void save(const ServiceHarness::User& user, const QString& day, bool isExpense, double amount) {
        const ServiceReply reply = service_->post(
            QStringLiteral("/mosstally/record/save"),
            jsonObject({{"phone", json::str(user.phone)},
                        {"category", isExpense ? "餐饮" : "工资"},
                        {"amount", amount},
                        {"description", ""},
                        {"is_expense", isExpense},
                        {"is_posted", true},
                        {"record_date", json::str(day)},
                        {"record_time", "09:00"},
                        {"client_request_id", json::str(QStringLiteral("r-%1").arg(++requestId_))}}),
            user.token);
        // A failed comparison returns from this helper alone: the test is marked as failed, but
        // its caller carries on with the next statement.
        QCOMPARE(reply.code(), 1000);
    }
    // Region and age are on and gender and occupation off whatever `authorized` is, so a
    // withdrawal sends the same items as an agreement. Tests that need other items post their own
    // body.
    ServiceReply consent(const ServiceHarness::User& user, bool authorized) {
        return service_->post(QStringLiteral("/mosstally/ranking/authorization/save"),
                              jsonObject({{"phone", json::str(user.phone)},
                                          {"authorized", authorized},
                                          {"items", Json::parse(R"({"region":true,"gender":false,"age":true,
                                                                   "occupation":false})")}}),
                              user.token);
    }
    // The query goes into the URL as given, which lets the refusal test send missing and malformed
    // parameters.
    ServiceReply board(const ServiceHarness::User& user, const QString& query) {
        return service_->get(QStringLiteral("/mosstally/ranking/%1?%2").arg(user.phone, query), user.token);
    }

private slots:
    // Qt Test runs this before every test function and every data row, so records, consents and
    // users never carry over. That is why rows can add the same phone number again.
    void init() {
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        // Wednesday 2026-12-16, 10:00 in UTC+8.
        service_->clock().set(QDateTime(QDate(2026, 12, 16), QTime(2, 0), QTimeZone::utc()));
    }
    void cleanup() { service_.reset(); }

    // Replies are compared as dumped text, so the order of the keys counts as well as their
    // values.
    void theConsentIsReadAndReplaced() {
        const auto user = service_->addUser(QStringLiteral("13600000301"));
        const QString path = QStringLiteral("/mosstally/ranking/authorization/") + user.phone;
        // A user who has never saved a consent gets a full answer with everything off, not an
        // error.
        QCOMPARE(json::dump(service_->get(path, user.token).data()),
                 QStringLiteral(R"({"authorized":false,"items":{"region":false,"gender":false,"age":false,)"
                                R"("occupation":false}})"));
        QCOMPARE(consent(user, true).code(), 1000);
        QCOMPARE(json::dump(service_->get(path, user.token).data()),
                 QStringLiteral(R"({"authorized":true,"items":{"region":true,"gender":false,"age":true,)"
                                R"("occupation":false}})"));
        // In turn: a number in place of the boolean, no items at all, an item left out
        // (occupation), and a string in place of an item's boolean. A partial or loosely typed
        // consent is refused whole; nothing is filled in or converted.
        for (
            const char* body :
            {R"({"phone":"13600000301","authorized":1,"items":{"region":true,"gender":true,"age":true,"occupation":true}})",
             R"({"phone":"13600000301","authorized":true})",
             R"({"phone":"13600000301","authorized":true,"items":{"region":true,"gender":true,"age":true}})",
             R"({"phone":"13600000301","authorized":true,"items":{"region":"true","gender":true,"age":true,"occupation":true}})"}) {
            const ServiceReply refused = service_->postRaw(
                QStringLiteral("/mosstally/ranking/authorization/save"), QByteArray(body), user.token);
            QCOMPARE(refused.status, 400);
            QCOMPARE(refused.code(), 2003);
        }
        // The consent saved before the loop is still in force, so a refused body leaves the stored
        // one as it was.
        QCOMPARE(service_->get(path, user.token).data()["authorized"], Json(true));
    }

    // The amounts are chosen to tie over the month: a has 500 - 100 = 400, and b and c have 400
    // each. The dates separate the shorter periods: the 16th is today, the 15th is in the same
    // week, and the 1st is in the same month but an earlier week.
    void boardsRankTheUsersWhoAgreed() {
        auto a = service_->addUser(QStringLiteral("13600000302"));
        auto b = service_->addUser(QStringLiteral("13600000303"));
        auto c = service_->addUser(QStringLiteral("13600000304"));
        auto d = service_->addUser(QStringLiteral("13600000305"));
        // a gets a plain nickname and c one with a phone number inside it. b gets none here and is
        // expected under its masked phone number, so the three rows cover the three ways a name is
        // shown.
        service_->db().run(QStringLiteral("UPDATE users SET nickname = ? WHERE id = ?"),
                           {QStringLiteral("小禾"), a.id});
        service_->db().run(QStringLiteral("UPDATE users SET nickname = ? WHERE id = ?"),
                           {QStringLiteral("我是13912345678呀"), c.id});
        save(a, "2026-12-16", false, 500);
        save(a, "2026-12-16", true, 100);
        save(b, "2026-12-15", false, 400);
        save(c, "2026-12-01", false, 400);
        // The largest income belongs to the one user who never agrees; if consent were ignored, d
        // would lead the income board.
        save(d, "2026-12-16", false, 9000);
        for (const auto& user : {a, b, c}) QCOMPARE(consent(user, true).code(), 1000);

        // 300 is the largest limit accepted, as 301 is refused in badBoardQueriesAreRefused. All
        // three users tie, so each has rank 1. The conditions come out empty although consent()
        // switches region and age on, because an item without a value of the caller's is not
        // applied.
        const ServiceReply month = board(a, QStringLiteral("metric=balance&period=month&limit=300"));
        QCOMPARE(month.code(), 1000);
        QCOMPARE(json::dump(month.data()),
                 QStringLiteral(R"({"list":[{"rank":1,"nickname":"小禾","value":400},)"
                                R"({"rank":1,"nickname":"136****0303","value":400},)"
                                R"({"rank":1,"nickname":"我是139****5678呀","value":400}],)"
                                R"("total_users":3,"my_rank":1,"my_value":400,"conditions":[]})"));
        // Today only a's records; b and c share the second place.
        QCOMPARE(
            json::dump(board(b, QStringLiteral("metric=active&period=day")).data()["list"]),
            QStringLiteral(R"([{"rank":1,"nickname":"小禾","value":2},{"rank":2,"nickname":"136****0303",)"
                           R"("value":0},{"rank":2,"nickname":"我是139****5678呀","value":0}])"));
        // a's expense of 100 is the only one saved, so it leads the week; expenses are ranked as
        // positive values.
        QCOMPARE(board(a, QStringLiteral("metric=expense&period=week")).data()["list"][0]["value"],
                 Json(100));
        // Three users are on this board, and the limit cuts the list to its first row.
        QCOMPARE(board(a, QStringLiteral("metric=income&period=year&limit=1")).data()["list"].size(),
                 size_t(1));
        // The fourth, who never agreed, is not listed and ranks 0 with its own value.
        const ServiceReply outside = board(d, QStringLiteral("metric=income&period=day"));
        QCOMPARE(outside.data()["my_rank"], Json(0));
        QCOMPARE(outside.data()["my_value"], Json(9000));
        // d is not counted either: the total is of users who agreed.
        QCOMPARE(outside.data()["total_users"], Json(3));
        // No unmasked number anywhere.
        static const QRegularExpression phone(QStringLiteral("1\\d{10}"));
        // The raw reply is searched, so a full number would be found in whichever field it
        // appeared. The amounts here have at most four digits and cannot match the eleven-digit
        // pattern themselves.
        for (const QString& query :
             {QStringLiteral("metric=balance&period=month"), QStringLiteral("metric=active&period=year")})
            QVERIFY(!phone.match(QString::fromUtf8(board(a, query).raw)).hasMatch());

        // Withdrawing takes b off at once.
        QCOMPARE(consent(b, false).code(), 1000);
        const ServiceReply after = board(a, QStringLiteral("metric=balance&period=month"));
        QCOMPARE(after.data()["total_users"], Json(2));
        // After withdrawing, b is treated like d, who never agreed: it can still read the board,
        // but its rank is 0.
        QCOMPARE(board(b, QStringLiteral("metric=balance&period=month")).data()["my_rank"], Json(0));
    }

    // The caller's switched-on items narrow the board to users with the caller's value; an item the
    // caller has not filled in is not applied, and the applied keys come in their fixed order.
    void theCallersConditionsNarrowTheBoard_data() {
        // The items are the caller's consent as JSON text. The two expected columns are the names
        // on the board in order, joined by commas, and the dumped array of applied conditions.
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("callerProfile");  // province|city|gender|age|occupation
        QTest::addColumn<QString>("expectedNames");
        QTest::addColumn<QString>("expectedConditions");
        QTest::newRow("none on") << R"({"region":false,"gender":false,"age":false,"occupation":false})"
                                 << "浙江省|杭州市|女|31|教师" << "me,same-city,other-city,older,no-profile"
                                 << "[]";
        // other-city shares the province but not the city and drops out, so both must match. older
        // stays, since its age is not looked at here.
        QTest::newRow("region: same province and city")
            << R"({"region":true,"gender":false,"age":false,"occupation":false})" << "浙江省|杭州市|女|31|教师"
            << "me,same-city,older" << R"(["region"])";
        // The ages 31, 33 and 34 share a band and 45 does not. other-city stays this time, as
        // region is off.
        QTest::newRow("age: the same five-year band")
            << R"({"region":false,"gender":false,"age":true,"occupation":false})" << "浙江省|杭州市|女|31|教师"
            << "me,same-city,other-city" << R"(["age"])";
        // The items are sent in reverse order to show that the reply's order does not follow the
        // request's.
        QTest::newRow("all four, in their order")
            << R"({"occupation":true,"age":true,"gender":true,"region":true})" << "浙江省|杭州市|女|31|教师"
            << "me,same-city" << R"(["region","gender","age","occupation"])";
        // Blank province and city, the gender 保密, age 0 and an occupation of one space all count
        // as not filled in. With nothing left to apply, even no-profile is listed.
        QTest::newRow("unfilled items are not applied")
            << R"({"region":true,"gender":true,"age":true,"occupation":true})" << "||保密|0| "
            << "me,same-city,other-city,older,no-profile" << "[]";
    }
    void theCallersConditionsNarrowTheBoard() {
        QFETCH(QString, items);
        QFETCH(QString, callerProfile);
        QFETCH(QString, expectedNames);
        QFETCH(QString, expectedConditions);
        // Splitting keeps empty parts, so "||保密|0|" still gives the five fields indexed below. A
        // profile with fewer separators would index past the end.
        const auto setProfile = [this](const ServiceHarness::User& user, const QString& name, const QString& profile) {
            const QStringList p = profile.split(u'|');
            service_->db().run(QStringLiteral("UPDATE users SET nickname = ?, province = ?, city = ?, gender = ?, "
                                              "age = ?, occupation = ? WHERE id = ?"),
                               {name, p[0], p[1], p[2], p[3].toInt(), p[4], user.id});
        };
        // The occupation of same-city ends in a space and is still expected to match in the row
        // with all four items, so spaces around the value must not count.
        const QList<std::pair<QString, QString>> others = {{QStringLiteral("same-city"), QStringLiteral("浙江省|杭州市|女|33|教师 ")},
                                                           {QStringLiteral("other-city"), QStringLiteral("浙江省|宁波市|男|34|教师")},
                                                           {QStringLiteral("older"), QStringLiteral("浙江省|杭州市|女|45|医生")},
                                                           {QStringLiteral("no-profile"), QStringLiteral("||保密|0|")}};
        const auto me = service_->addUser(QStringLiteral("13600000310"));
        setProfile(me, QStringLiteral("me"), callerProfile);
        // The caller has 1000 and the others get 900, 800, 700 and 600 in turn. With no ties the
        // order of the names is fixed, and each expected list is this order with some names left
        // out.
        save(me, "2026-12-16", false, 1000);
        QCOMPARE(service_
                     ->post(QStringLiteral("/mosstally/ranking/authorization/save"),
                            jsonObject({{"phone", json::str(me.phone)}, {"authorized", true},
                                        {"items", Json::parse(items.toStdString())}}),
                            me.token)
                     .code(),
                 1000);
        int amount = 900;
        int n = 0;
        for (const auto& [name, profile] : others) {
            // The counter fills the eleventh digit, which gives 13600000320 to 13600000323. A
            // single digit leaves room for ten users.
            const auto user = service_->addUser(QStringLiteral("1360000032%1").arg(n++));
            setProfile(user, name, profile);
            save(user, "2026-12-16", false, amount);
            amount -= 100;
            QCOMPARE(consent(user, true).code(), 1000);
        }
        const ServiceReply reply = board(me, QStringLiteral("metric=balance&period=day"));
        QCOMPARE(reply.code(), 1000);
        QStringList names;
        for (const Json& row : reply.data()["list"]) names << QString::fromStdString(row["nickname"].get<std::string>());
        QCOMPARE(names.join(QLatin1Char(',')), expectedNames);
        // The total follows the narrowed board and not the number of users who agreed.
        QCOMPARE(reply.data()["total_users"], Json(names.size()));
        QCOMPARE(json::dump(reply.data()["conditions"]), expectedConditions);
    }

    void badBoardQueriesAreRefused_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("no metric") << "period=day";
        QTest::newRow("unknown metric") << "metric=coins&period=day";
        QTest::newRow("unknown period") << "metric=balance&period=decade";
        // The two numeric rows sit just outside the accepted range: limits of 1 and 300 are
        // answered in boardsRankTheUsersWhoAgreed.
        QTest::newRow("limit 0") << "metric=balance&period=day&limit=0";
        QTest::newRow("limit 301") << "metric=balance&period=day&limit=301";
        QTest::newRow("limit text") << "metric=balance&period=day&limit=ten";
    }
    void badBoardQueriesAreRefused() {
        QFETCH(QString, query);
        // This user has not agreed to the ranking, which is no reason for refusal in itself: d
        // reads a board without consent above. The 400 therefore comes from the query.
        const auto user = service_->addUser(QStringLiteral("13600000306"));
        const ServiceReply reply = board(user, query);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.code(), 2003);
    }

    void boardNamesAreMasked_data() {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("shown");
        // A nickname of spaces counts as none, and the masked phone number passed by the test
        // takes its place.
        QTest::newRow("blank") << "  "
                               << "138****8000";
        QTest::newRow("a number") << "13900001111"
                                  << "139****1111";
        // Each number within a nickname is masked, not just the first, and the text between them
        // is kept.
        QTest::newRow("two numbers") << "13900001111与15000002222"
                                     << "139****1111与150****2222";
        // Ten digits starting with 2 do not have the form of a phone number, so they stay
        // readable.
        QTest::newRow("not a phone") << "2390000111"
                                     << "2390000111";
        QTest::newRow("plain") << "小禾"
                               << "小禾";
    }
    void boardNamesAreMasked() {
        QFETCH(QString, nickname);
        QFETCH(QString, shown);
        QCOMPARE(ranking::boardName(nickname, QStringLiteral("13800138000")), shown);
    }
};

MOSS_TEST(TestRankingRoutes, unit)
#include "test_ranking_routes.moc"

using namespace Qt::StringLiterals;
