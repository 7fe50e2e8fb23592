#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The two reads of the home screen's start on the service's routes in process: the earliest record
// date and the leaderboard consent, each for the caller only.
class TestServiceHomeReads : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    const QString phone_ = u"13600000021"_s;
    const QString otherPhone_ = u"13600000022"_s;
    QString token_;
    QString otherToken_;
    int nextRequestId_ = 0;

    ServiceReply get(const QString& path, const QString& token) { return service_->get(path, token); }
    void saveRecord(const QString& token, const QString& phone, const char* date, const char* ledger) {
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["category"] = "餐饮";
        body["amount"] = 12.5;
        body["description"] = "";
        body["is_expense"] = true;
        body["is_posted"] = true;
        body["record_date"] = date;
        body["record_time"] = "10:00";
        body["client_request_id"] = json::str(u"rec-home-%1"_s.arg(++nextRequestId_));
        body["ledger"] = ledger;
        const ServiceReply saved = service_->post(u"/mosstally/record/save"_s, body, token);
        if (saved.code() != 1000) qFatal("record save failed");
    }
    QString earliestOf(const QString& phone, const QString& token) {
        const ServiceReply reply = get(u"/mosstally/record/earliest/"_s + phone, token);
        if (reply.status != 200 || reply.code() != 1000) return u"<failed>"_s;
        const Json& value = json::member(reply.data(), "earliest_record_date");
        return value.is_string() ? json::text(value) : u"<not text>"_s;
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

    // "" without records; then the earliest day over all of the caller's own ledgers, whatever
    // order the records were saved in; another user's earlier records do not count.
    void earliestRecordDate() {
        QCOMPARE(earliestOf(phone_, token_), QString());
        saveRecord(token_, phone_, "2025-06-01", "私人");
        QCOMPARE(earliestOf(phone_, token_), u"2025-06-01"_s);
        saveRecord(token_, phone_, "2024-02-29", "个体户");
        saveRecord(token_, phone_, "2026-01-15", "私人");
        saveRecord(otherToken_, otherPhone_, "2019-03-03", "私人");
        QCOMPARE(earliestOf(phone_, token_), u"2024-02-29"_s);
        QCOMPARE(earliestOf(otherPhone_, otherToken_), u"2019-03-03"_s);
    }

    void rankingConsent() {
        const ServiceReply reply = get(u"/mosstally/ranking/authorization/"_s + phone_, token_);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(reply.data(), Json::parse(R"({"authorized": false, "items": {"region": false, "gender": false,
                                              "age": false, "occupation": false}})"));
    }

    // Each read answers only its owner: another phone, or no token, is refused.
    void onlyForTheCaller_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("earliest") << u"/mosstally/record/earliest/"_s;
        QTest::newRow("ranking") << u"/mosstally/ranking/authorization/"_s;
    }
    void onlyForTheCaller() {
        QFETCH(QString, path);
        QCOMPARE(get(path + otherPhone_, token_).status, 403);
        QCOMPARE(get(path + phone_, QString()).status, 401);
    }
};

MOSS_TEST(TestServiceHomeReads, unit)
#include "test_service_home_reads.moc"
