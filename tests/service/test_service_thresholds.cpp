/*
 * Drives threshold saving and listing, and the spending totals per category, through one
 * in-process service that initTestCase opens and all tests share. Two phones are signed in, so the
 * tests can check that one account's token neither reads nor writes the other's data. Tests write
 * through post and compare the answer as dumped JSON text, so key order and number format count as
 * well as values. Data stays between tests: the threshold test that expects an empty map must run
 * before any other test that saves thresholds for the same phone.
 */
#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kSave = u"/mosstally/threshold/save"_s;

}  // namespace

// The reachability check, the threshold routes and the spending per category, on the service's
// routes in process with two accounts.
class TestServiceThresholds : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    // The raw bodies in malformedSavesChangeNothing_data spell this number out, so both must
    // change together. Otherwise those rows would name another account and no longer test the bad
    // thresholds alone.
    const QString phone_ = u"13600000011"_s;
    const QString otherPhone_ = u"13600000012"_s;
    QString token_;
    QString otherToken_;
    // Raised before each use, so records get rec-stats-1, rec-stats-2 and so on, and no two share
    // a client_request_id.
    int nextRequestId_ = 0;

    ServiceReply get(const QString& path, const QString& token) { return service_->get(path, token); }
    ServiceReply post(const QString& path, const Json& body, const QString& token) {
        return service_->post(path, body, token);
    }
    // Aborts the run on failure because QCOMPARE and QVERIFY return without a value, which a
    // function returning Json cannot do.
    Json listOf(const QString& token, const QString& phone) {
        const ServiceReply list = get(u"/mosstally/threshold/list/"_s + phone, token);
        if (list.status != 200 || list.code() != 1000) qFatal("threshold list failed");
        return list.data();
    }
    Json saveBody(const Json& thresholds) {
        Json body = Json::object();
        body["phone"] = json::str(phone_);
        body["thresholds"] = thresholds;
        return body;
    }
    // The time is fixed at 10:00, so only the date decides whether a record falls inside a queried
    // period. A failed save ends the run with qFatal: a QCOMPARE here would leave only this
    // helper, and the caller would go on with a record missing.
    void saveRecord(const QString& token, const QString& phone, const char* category, double amount,
                    bool expense, const char* date, const char* ledger, bool posted = true) {
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["category"] = category;
        body["amount"] = amount;
        body["description"] = "";
        body["is_expense"] = expense;
        body["is_posted"] = posted;
        body["record_date"] = date;
        body["record_time"] = "10:00";
        body["client_request_id"] = json::str(u"rec-stats-%1"_s.arg(++nextRequestId_));
        body["ledger"] = ledger;
        const ServiceReply saved = post(u"/mosstally/record/save"_s, body, token);
        if (saved.code() != 1000) qFatal("record save failed");
    }
    // An empty token stands for token_, so this helper cannot send a request without a token. The
    // query is appended as it is, so callers must percent-encode names that are not ASCII.
    ServiceReply stats(const QString& query, const QString& token = {}) {
        return get(u"/mosstally/record/stats/category/"_s + phone_ + u"?"_s + query,
                   token.isEmpty() ? token_ : token);
    }

private slots:
    void initTestCase() {
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        token_ = service_->signIn(phone_);
        otherToken_ = service_->signIn(otherPhone_);
        QVERIFY(!token_.isEmpty() && !otherToken_.isEmpty());
    }
    void cleanupTestCase() { service_.reset(); }

    void rootAnswersWithoutAToken() {
        for (const QString& token : {QString(), u"not-a-token"_s}) {
            const ServiceReply root = get(u"/mosstally"_s, token);
            QCOMPARE(root.status, 200);
            QCOMPARE(root.code(), 1000);
        }
    }

    // The first map would list AI工具 first if keys were sorted, so the comparison proves that the
    // order sent is the order kept. Whole numbers come back as decimals: 1500 reads as 1500.0.
    void thresholdsKeepTheirSavedOrderAndAreReplacedWhole() {
        QCOMPARE(json::dump(listOf(token_, phone_)), u"{}"_s);
        const ServiceReply saved =
            post(kSave, saveBody(Json::parse(R"({"餐饮": 1500, "交通": 12.5, "AI工具": 0})")), token_);
        QCOMPARE(saved.status, 200);
        QCOMPARE(saved.code(), 1000);
        QCOMPARE(json::dump(listOf(token_, phone_)), u"{\"餐饮\":1500.0,\"交通\":12.5,\"AI工具\":0.0}"_s);
        // Swaps the two categories and leaves out AI工具. A merge with the stored map would keep the
        // third key or the old order, and the next comparison would fail.
        QCOMPARE(post(kSave, saveBody(Json::parse(R"({"交通": 1, "餐饮": 2})")), token_).code(), 1000);
        QCOMPARE(json::dump(listOf(token_, phone_)), u"{\"交通\":1.0,\"餐饮\":2.0}"_s);
        // Each account has its own map.
        QCOMPARE(json::dump(listOf(otherToken_, otherPhone_)), u"{}"_s);
        // An empty object is a valid save that clears the map, unlike a missing or null thresholds
        // member, which the next test expects to be refused.
        QCOMPARE(post(kSave, saveBody(Json::object()), token_).code(), 1000);
        QCOMPARE(json::dump(listOf(token_, phone_)), u"{}"_s);
    }

    void malformedSavesChangeNothing_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("no thresholds") << u"{\"phone\": \"13600000011\"}"_s;
        QTest::newRow("null") << u"{\"phone\": \"13600000011\", \"thresholds\": null}"_s;
        QTest::newRow("a list") << u"{\"phone\": \"13600000011\", \"thresholds\": [1]}"_s;
        QTest::newRow("a number") << u"{\"phone\": \"13600000011\", \"thresholds\": 5}"_s;
        QTest::newRow("numeric text")
            << u"{\"phone\": \"13600000011\", \"thresholds\": {\"餐饮\": \"12\"}}"_s;
        QTest::newRow("null value") << u"{\"phone\": \"13600000011\", \"thresholds\": {\"餐饮\": null}}"_s;
        QTest::newRow("boolean value") << u"{\"phone\": \"13600000011\", \"thresholds\": {\"餐饮\": true}}"_s;
        // The first entry is valid and only the second is bad. Storing entries one by one would
        // leave 餐饮 at 1 instead of the earlier 300.
        QTest::newRow("negative")
            << u"{\"phone\": \"13600000011\", \"thresholds\": {\"餐饮\": 1, \"交通\": -1}}"_s;
        QTest::newRow("negative fraction")
            << u"{\"phone\": \"13600000011\", \"thresholds\": {\"餐饮\": -0.5}}"_s;
        QTest::newRow("no phone") << u"{\"thresholds\": {\"餐饮\": 1}}"_s;
    }
    void malformedSavesChangeNothing() {
        QFETCH(QString, body);
        // Each row starts from a known map. No malformed body contains 300, so a partial write or
        // a cleared map shows up in the last comparison.
        QCOMPARE(post(kSave, saveBody(Json::parse(R"({"餐饮": 300})")), token_).code(), 1000);
        const ServiceReply refused = service_->postRaw(kSave, body.toUtf8(), token_);
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.code(), 2003);
        QCOMPARE(json::dump(listOf(token_, phone_)), u"{\"餐饮\":300.0}"_s);
    }

    void thresholdsBelongToTheCaller() {
        // The token belongs to phone_ while the body names the other phone, which gives 403. The
        // requests without a token below give 401 instead, even though they name the right phone.
        Json body = saveBody(Json::parse(R"({"餐饮": 1})"));
        body["phone"] = json::str(otherPhone_);
        QCOMPARE(post(kSave, body, token_).status, 403);
        QCOMPARE(get(u"/mosstally/threshold/list/"_s + otherPhone_, token_).status, 403);
        QCOMPARE(get(u"/mosstally/threshold/list/"_s + phone_, QString()).status, 401);
        QCOMPARE(post(kSave, saveBody(Json::object()), QString()).status, 401);
    }

    void spendingPerCategoryOfAPeriod() {
        // The first two records sit on the first and last day of the period and must both count:
        // 10 + 2.5 = 12.5. The 99s on 2026-11-30 and 2027-01-01 lie one day outside and must not.
        // The second record is also unposted and in another ledger.
        saveRecord(token_, phone_, "餐饮", 10, true, "2026-12-01", "私人");
        saveRecord(token_, phone_, "餐饮", 2.5, true, "2026-12-31", "个体户", false);
        // Added as binary doubles, 0.1 and 0.2 give 0.30000000000000004, so the expected 0.3 fails
        // if the total is a plain floating-point sum.
        saveRecord(token_, phone_, "交通", 0.1, true, "2026-12-14", "私人");
        saveRecord(token_, phone_, "交通", 0.2, true, "2026-12-15", "私人");
        saveRecord(token_, phone_, "工资", 100, false, "2026-12-14", "私人");
        saveRecord(token_, phone_, "餐饮", 99, true, "2026-11-30", "私人");
        saveRecord(token_, phone_, "餐饮", 99, true, "2027-01-01", "私人");
        // Same category and period on the other account; if accounts were mixed, the total for 餐饮
        // would be 512.5.
        saveRecord(otherToken_, otherPhone_, "餐饮", 500, true, "2026-12-14", "私人");

        const QString month = u"start=2026-12-01&end=2026-12-31"_s;
        struct Case {
            QString query;
            QString data;
        };
        // The second query names a ledger yet expects the same totals as no ledger at all, while
        // the third narrows 餐饮 to the 2.5 saved under 个体户. A whole total is written as 100 here,
        // not 100.0 as in the threshold list. A period without records gives an empty list, not an
        // error.
        const QList<Case> cases{
            // Posted or not, summed exactly, largest first.
            {month + u"&type=expense"_s,
             uR"([{"category":"餐饮","total":12.5},{"category":"交通","total":0.3}])"_s},
            {month + u"&type=expense&ledger=%E5%85%A8%E9%83%A8"_s,
             uR"([{"category":"餐饮","total":12.5},{"category":"交通","total":0.3}])"_s},
            {month + u"&type=expense&ledger=%E4%B8%AA%E4%BD%93%E6%88%B7"_s,
             uR"([{"category":"餐饮","total":2.5}])"_s},
            {month + u"&type=income"_s, uR"([{"category":"工资","total":100}])"_s},
            {u"start=2026-10-01&end=2026-10-31&type=expense"_s, u"[]"_s},
        };
        for (const Case& c : cases) {
            const ServiceReply reply = stats(c.query);
            QCOMPARE(reply.code(), 1000);
            QCOMPARE(json::dump(reply.data()), c.data);
        }
    }

    void statsRefuseWhatTheyCannotRead() {
        const QString month = u"start=2026-12-01&end=2026-12-31"_s;
        // In order: no type, an unknown type, a day that February does not have, no start, and a
        // ledger_id that is not a number.
        for (const QString& query :
             {month, month + u"&type=all"_s, u"start=2026-02-30&end=2026-12-31&type=expense"_s,
              u"end=2026-12-31&type=expense"_s, month + u"&type=expense&ledger_id=x"_s}) {
            const ServiceReply reply = stats(query);
            QCOMPARE(reply.status, 400);
            QCOMPARE(reply.code(), 2003);
        }
        // A well-formed query naming a ledger that no record here uses gets a code of its own,
        // neither 2003 nor an empty list.
        QCOMPARE(stats(month + u"&type=expense&ledger=%E6%97%A0"_s).code(), 3507);
        // Calls get directly because stats has phone_ built into its path.
        QCOMPARE(
            get(u"/mosstally/record/stats/category/"_s + otherPhone_ + u"?"_s + month + u"&type=expense"_s,
                token_)
                .status,
            403);
    }
};

MOSS_TEST(TestServiceThresholds, unit)
#include "test_service_thresholds.moc"
