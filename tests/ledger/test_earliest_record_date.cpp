/*
 * Exercises the parsing of an earliest-record day and its fetch from a scripted HTTP service. Both
 * are table-driven: a data slot builds rows of input and expected optional day, and its partner
 * slot runs once per row. Parsing rows call the parser directly, while fetching rows install a
 * reply, run the real fetch against the fake service and then inspect the recorded request. Setup
 * and teardown surround each row, so no row sees another's requests.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/record/earliest_record_date.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/metatypes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using EarliestRecordDateOptDate = std::optional<QDate>;
// Test-data columns hold their values through Qt's metatype system, so the optional date is
// declared to it under the alias that addColumn and QFETCH use.
Q_DECLARE_METATYPE(EarliestRecordDateOptDate)

namespace {

const QString kEarliestRecordDatePhone = u"13800138000"_s;
// The phone is part of the path, so these digits must match kEarliestRecordDatePhone or the
// scripted reply is not the one fetched.
const QString kPath = u"/mosstally/record/earliest/13800138000"_s;

// Takes Json rather than a string so that a row can also send a value of the wrong type, such as
// the number 5.
FakeReply earliest(const Json& value, int code = 1000) {
    Json data = Json::object();
    data["earliest_record_date"] = value;
    return FakeReply::envelope(code, data);
}

}  // namespace

// The earliest record date: what counts as a day in the reply, and which replies give none.
class TestEarliestRecordDate : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;

private slots:
    // The service must exist before the settings that refer to it, and signing in comes last
    // because it uses the login manager of the bound context.
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        signIn(AppContext::instance().loginManager(), kEarliestRecordDatePhone, TestSession::tokenOnly());
    }
    void cleanup() {
        // The settings were built on a reference to the service, so they go before it.
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<EarliestRecordDateOptDate>("day");
        const EarliestRecordDateOptDate march5 = QDate(2024, 3, 5);
        QTest::newRow("a date") << u"2024-03-05"_s << march5;
        QTest::newRow("blanks around") << u"  2024-03-05 \n"_s << march5;
        QTest::newRow("date-time with T") << u"2024-03-05T23:59:59"_s << march5;
        QTest::newRow("date-time with a space") << u"2024-03-05 08:00:00"_s << march5;
        QTest::newRow("hours and minutes") << u"2024-03-05T08:30"_s << march5;
        QTest::newRow("fractions and Z") << u"2024-03-05T23:30:00.123Z"_s << march5;
        // The written day, not the day the instant falls on here or in UTC.
        QTest::newRow("east of UTC, late") << u"2024-03-05T01:00:00+08:00"_s << march5;
        // 23:00 at -05:00 is already 04:00 on 6 March in UTC, yet the expected day stays the 5th.
        QTest::newRow("west of UTC, late") << u"2024-03-05T23:00:00-05:00"_s << march5;
        QTest::newRow("offset without colon") << u"2024-03-05T23:00:00+0800"_s << march5;
        QTest::newRow("leap day") << u"2024-02-29"_s << EarliestRecordDateOptDate(QDate(2024, 2, 29));
        QTest::newRow("empty") << QString() << EarliestRecordDateOptDate();
        QTest::newRow("blank") << u"   "_s << EarliestRecordDateOptDate();
        QTest::newRow("not a date") << u"yesterday"_s << EarliestRecordDateOptDate();
        QTest::newRow("no leap day") << u"2023-02-29"_s << EarliestRecordDateOptDate();
        QTest::newRow("month 13") << u"2024-13-01"_s << EarliestRecordDateOptDate();
        // The date part is valid here: a bad time voids the whole text instead of being cut off.
        QTest::newRow("hour 25") << u"2024-03-05T25:00:00"_s << EarliestRecordDateOptDate();
        QTest::newRow("one-digit month") << u"2024-3-05"_s << EarliestRecordDateOptDate();
        QTest::newRow("trailing words") << u"2024-03-05 morning"_s << EarliestRecordDateOptDate();
        QTest::newRow("basic form") << u"20240305T083000"_s << march5;
        QTest::newRow("a year alone") << u"2024"_s << EarliestRecordDateOptDate();
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(EarliestRecordDateOptDate, day);
        QCOMPARE(parseEarliestRecordDate(text), day);
    }

    void fetch_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<EarliestRecordDateOptDate>("day");
        QTest::newRow("a day") << earliest("2023-05-03") << EarliestRecordDateOptDate(QDate(2023, 5, 3));
        // 00:30 at +09:00 is 15:30 on 2 May in UTC; the written 3 May has to survive the fetch
        // too.
        QTest::newRow("a date-time with an offset")
            << earliest("2023-05-03T00:30:00+09:00") << EarliestRecordDateOptDate(QDate(2023, 5, 3));
        QTest::newRow("no records") << earliest("") << EarliestRecordDateOptDate();
        QTest::newRow("blank") << earliest("  ") << EarliestRecordDateOptDate();
        QTest::newRow("unparsable") << earliest("2023/05/03") << EarliestRecordDateOptDate();
        QTest::newRow("a number") << earliest(5) << EarliestRecordDateOptDate();
        // The date is well formed in this row and the next, but without code 1000 it is ignored,
        // even beside a success flag.
        QTest::newRow("another code") << earliest("2023-05-03", 5999) << EarliestRecordDateOptDate();
        QTest::newRow("success without code 1000")
            << FakeReply::json({{"success", true}, {"data", {{"earliest_record_date", "2023-05-03"}}}})
            << EarliestRecordDateOptDate();
        QTest::newRow("no data") << FakeReply::envelope(1000) << EarliestRecordDateOptDate();
        QTest::newRow("data a list") << FakeReply::envelope(1000, Json::array({"2023-05-03"}))
                                     << EarliestRecordDateOptDate();
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html") << EarliestRecordDateOptDate();
        QTest::newRow("connection dropped") << FakeReply::dropped() << EarliestRecordDateOptDate();
    }
    void fetch() {
        QFETCH(FakeReply, reply);
        QFETCH(EarliestRecordDateOptDate, day);
        service_->on("GET", kPath, reply);
        QCOMPARE(awaitTask(fetchEarliestRecordDate(kEarliestRecordDatePhone)), day);
        // A dropped connection is tried once more by the HTTP client.
        QVERIFY(!service_->requests().isEmpty());
        // The first request is inspected because a retry may follow it. It must carry the
        // session's token, and the query stays empty.
        QCOMPARE(service_->requests()[0].header("Authorization"), QByteArray("Bearer acc"));
        QCOMPARE(service_->requests()[0].query, QString());
    }

    void nothingIsAskedForAnEmptyPhone() {
        QCOMPARE(awaitTask(fetchEarliestRecordDate(QString())), EarliestRecordDateOptDate());
        // The empty result alone would look like a failed fetch; the empty request list proves
        // that nothing was sent.
        QVERIFY(service_->requests().isEmpty());
    }
};

MOSS_TEST(TestEarliestRecordDate, unit)
#include "test_earliest_record_date.moc"
