/*
 * Checks how a reply from the service becomes a ServiceResult. The first three tests give
 * readServiceReply a status, a body and reading options, without any network, and compare kind,
 * code and message. The options decide which forms of code are accepted, whether a success flag
 * counts and what a server error means. The last test goes through callService and a fake service,
 * to show that lost connections and timeouts also come back as results instead of exceptions.
 */
#include "core/foundation/net/service_result.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace std::chrono_literals;
using Kind = ServiceResult::Kind;

class TestServiceResult : public QObject {
    Q_OBJECT

private slots:
    // The lenient reading (the default): numbers and numeric text are codes, success by code or flag.
    void lenientReading_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<bool>("hasCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");
        // Kinds travel through the table as int, so a failed comparison prints plain numbers.
        const int ok = int(Kind::ok);
        const int refused = int(Kind::refused);
        const int unreadable = int(Kind::unreadable);
        QTest::newRow("full") << QByteArray(
                                     R"({"code":1000,"success":true,"message":"操作成功","data":{"a":[1]}})")
                              << ok << qint64(1000) << true << "操作成功" << QByteArray(R"({"a":[1]})");
        // The HTTP status is 200 throughout this test, yet this row is refused: the envelope's
        // code decides, not the status.
        QTest::newRow("code only") << QByteArray(R"({"code":2310})") << refused << qint64(2310) << true << ""
                                   << QByteArray("null");
        // Text is trimmed before it is read as a number: " 3107 " gives 3107.
        QTest::newRow("code as text") << QByteArray(R"({"code":" 3107 "})") << refused << qint64(3107) << true
                                      << "" << QByteArray("null");
        QTest::newRow("code as float") << QByteArray(R"({"code":3108.0})") << refused << qint64(3108) << true
                                       << "" << QByteArray("null");
        // With no code, the flag alone makes the reply ok. The code field then holds the default
        // substitute 5999, and hasCode tells it apart from a code the service sent.
        QTest::newRow("missing code, success true") << QByteArray(R"({"success":true,"data":[1,2]})") << ok
                                                    << qint64(5999) << false << "" << QByteArray("[1,2]");
        QTest::newRow("null code") << QByteArray(R"({"code":null})") << refused << qint64(5999) << false << ""
                                   << QByteArray("null");
        // Text that is no number is handled like a missing code. The reply is still a JSON object,
        // so it counts as refused and not as unreadable.
        QTest::newRow("non-numeric code") << QByteArray(R"({"code":"abc"})") << refused << qint64(5999)
                                          << false << "" << QByteArray("null");
        // The flag has to be the JSON value true; the text "true" does not count.
        QTest::newRow("success as text is not true")
            << QByteArray(R"({"code":4001,"success":"true"})") << refused << qint64(4001) << true << ""
            << QByteArray("null");
        QTest::newRow("numeric message") << QByteArray(R"({"code":1000,"message":12})") << ok << qint64(1000)
                                         << true << "12" << QByteArray("null");
        QTest::newRow("not json") << QByteArray("<html>502</html>") << unreadable << qint64(5999) << false
                                  << "" << QByteArray("null");
        QTest::newRow("json list") << QByteArray("[1000]") << unreadable << qint64(5999) << false << ""
                                   << QByteArray("null");
        QTest::newRow("empty") << QByteArray() << unreadable << qint64(5999) << false << ""
                               << QByteArray("null");
        // The brackets balance, so this is valid JSON, 201 levels deep with the outer object. Past
        // the depth limit the whole reply is unreadable, and even the code 1000 in front is not
        // used.
        QTest::newRow("nested too deep")
            << (QByteArray(R"({"code":1000,"data":)") + QByteArray(200, '[') + QByteArray(200, ']') + "}")
            << unreadable << qint64(5999) << false << "" << QByteArray("null");
    }
    void lenientReading() {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(qint64, code);
        QFETCH(bool, hasCode);
        QFETCH(QString, message);
        QFETCH(QByteArray, data);
        const ServiceResult result = readServiceReply(200, body);
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.code, code);
        QCOMPARE(result.hasCode, hasCode);
        QCOMPARE(result.message, message);
        // Compared as parsed values, so spacing plays no part; "null" is what a reply without data
        // yields.
        QCOMPARE(result.data, json::parse(data).value());
        QCOMPARE(result.httpStatus, 200);
        QCOMPARE(result.answered(), kind != int(Kind::unreadable));
    }

    // The strict reading with success by code only (the sign-in pages').
    void strictReading_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("code");
        QTest::newRow("integer") << QByteArray(R"({"code":1000})") << int(Kind::ok) << qint64(1000);
        // With strictCode a code of the wrong form makes the reply unreadable, and the substitute
        // -7 takes its place; the lenient reading would accept this text.
        QTest::newRow("code as text")
            << QByteArray(R"({"code":"1000"})") << int(Kind::unreadable) << qint64(-7);
        QTest::newRow("fraction") << QByteArray(R"({"code":1000.5})") << int(Kind::unreadable) << qint64(-7);
        // An absent code is not a malformed one: the reply stays readable but is refused, since
        // the success flag is switched off for this reading.
        QTest::newRow("missing") << QByteArray(R"({"success":true})") << int(Kind::refused) << qint64(-7);
        // A null code is treated as absent, not as a wrong form.
        QTest::newRow("null") << QByteArray(R"({"code":null,"success":true})") << int(Kind::refused)
                              << qint64(-7);
    }
    void strictReading() {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(qint64, code);
        // Status 400 is passed on purpose with a code of 1000: the first row is still ok, so the
        // HTTP status does not overrule the code here.
        const ServiceResult result = readServiceReply(400, body,
                                                      {.missingCode = -7,
                                                       .codeForm = CodeForm::integerOnly,
                                                       .strictCode = true,
                                                       .successFlagCounts = false});
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.code, code);
    }

    // One table of reply bodies read under each set of options: kind, code and message.
    void readingTable_data() {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        const int ok = int(Kind::ok);
        const int refused = int(Kind::refused);
        const int unreadable = int(Kind::unreadable);
        const int unavailable = int(Kind::unavailable);
        const int storageFull = int(Kind::storageFull);
        // Position i in both arrays belongs to reading i in `readings` below, so a new or moved
        // reading must change all three in step.
        struct Row {
            const char* name;
            int status;
            const char* body;
            // Per reading: lenient, integer, number, number (lenient), acct.
            int kinds[5];
            qint64 codes[5];
        };
        // Here -9 is the substitute code of all five readings, so it marks a code that was missing
        // or not accepted. Take 1000.5: the lenient reading cuts it to 1000 and calls it ok, the
        // integer reading rejects its form, and the number readings report 1000 but refuse it,
        // because the value is not exactly 1000.
        const Row rows[] = {
            {"1000",
             200,
             R"({"code":1000,"message":"好"})",
             {ok, ok, ok, ok, ok},
             {1000, 1000, 1000, 1000, 1000}},
            {"1000.0",
             200,
             R"({"code":1000.0,"message":"好"})",
             {ok, unreadable, ok, ok, ok},
             {1000, -9, 1000, 1000, 1000}},
            {"1000.5",
             200,
             R"({"code":1000.5,"message":"好"})",
             {ok, unreadable, refused, refused, refused},
             {1000, -9, 1000, 1000, 1000}},
            {"text 1000",
             200,
             R"({"code":"1000","message":"好"})",
             {ok, unreadable, unreadable, refused, unreadable},
             {1000, -9, -9, -9, -9}},
            {"text",
             200,
             R"({"code":"abc","message":"好"})",
             {refused, unreadable, unreadable, refused, unreadable},
             {-9, -9, -9, -9, -9}},
            {"bool",
             200,
             R"({"code":true,"message":"好"})",
             {refused, unreadable, unreadable, refused, unreadable},
             {-9, -9, -9, -9, -9}},
            {"beyond any integer",
             200,
             R"({"code":1e19,"message":"好"})",
             {refused, unreadable, unreadable, refused, unreadable},
             {-9, -9, -9, -9, -9}},
            {"beyond int64",
             200,
             R"({"code":18446744073709551615,"message":"好"})",
             // Integer readings wrap it, as they always have; the number readings refuse it.
             {refused, refused, unreadable, refused, unreadable},
             {-1, -1, -9, -9, -9}},
            {"refusal",
             403,
             R"({"code":2310,"message":"好"})",
             {refused, refused, refused, refused, refused},
             {2310, 2310, 2310, 2310, 2310}},
            {"success flag, no code",
             200,
             R"({"success":true,"message":"好"})",
             {ok, refused, refused, refused, ok},
             {-9, -9, -9, -9, -9}},
            {"data as array",
             200,
             R"({"code":1000,"message":"好","data":[1]})",
             {ok, ok, ok, ok, unreadable},
             {1000, 1000, 1000, 1000, -9}},
            {"500 with an envelope",
             500,
             R"({"code":1000,"message":"好"})",
             {ok, ok, ok, ok, unavailable},
             {1000, 1000, 1000, 1000, -9}},
            {"507 with an envelope: no room in the service's temporary folder",
             507,
             R"({"code":5001,"message":"好"})",
             {storageFull, storageFull, storageFull, storageFull, storageFull},
             {5001, 5001, 5001, 5001, 5001}},
            {"507 html",
             507,
             "<html>",
             {storageFull, storageFull, storageFull, storageFull, storageFull},
             {-9, -9, -9, -9, -9}},
            {"502 html",
             502,
             "<html>",
             {unreadable, unreadable, unreadable, unreadable, unavailable},
             {-9, -9, -9, -9, -9}},
            {"not an object",
             200,
             "[1000]",
             {unreadable, unreadable, unreadable, unreadable, unreadable},
             {-9, -9, -9, -9, -9}},
        };
        // These names are also the keys of the options table in readingTable(), so both spellings
        // must match.
        const char* readings[] = {"lenient", "integer", "number", "number (lenient)", "acct"};
        for (const Row& row : rows) {
            for (int i = 0; i < 5; ++i) {
                // An unreadable reply must yield no message, even if its body has one: "data as
                // array" under "acct" expects empty text although the envelope says 好.
                const bool answered = row.kinds[i] == ok || row.kinds[i] == refused;
                // The service's own words: of an answer, and, where it sent an envelope, of an
                // unavailable reply and of a temporary folder without room.
                const bool spoke = answered || ((row.kinds[i] == unavailable || row.kinds[i] == storageFull) &&
                                                row.body[0] == '{');
                // Crosses 16 bodies with 5 readings into 80 rows, named like "1000.5 / integer",
                // so a failure names the exact pair.
                QTest::addRow("%s / %s", row.name, readings[i])
                    << QString::fromLatin1(readings[i]) << row.status << QByteArray(row.body) << row.kinds[i]
                    << row.codes[i] << (spoke ? QStringLiteral("好") : QString());
            }
        }
    }
    void readingTable() {
        QFETCH(QString, reading);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        // Fields not named keep their defaults. That is why "acct", which leaves successFlagCounts
        // alone, takes a bare success flag as ok while the three readings before it refuse it. Its
        // serverErrorIsUnavailable turns 500 and 502 into unavailable, but 507 is storageFull
        // under all five. Its dataMustBeObject rejects an array, yet a reply without data passes.
        const QHash<QString, ServiceReadOptions> options = {
            {"lenient", {.missingCode = -9}},
            {"integer",
             {.missingCode = -9,
              .codeForm = CodeForm::integerOnly,
              .strictCode = true,
              .successFlagCounts = false}},
            {"number",
             {.missingCode = -9,
              .codeForm = CodeForm::anyNumber,
              .strictCode = true,
              .successFlagCounts = false}},
            {"number (lenient)",
             {.missingCode = -9, .codeForm = CodeForm::anyNumber, .successFlagCounts = false}},
            {"acct",
             {.missingCode = -9,
              .codeForm = CodeForm::anyNumber,
              .strictCode = true,
              .serverErrorIsUnavailable = true,
              .dataMustBeObject = true}},
        };
        // QHash::value() gives default options for an unknown key, so a misspelt reading would run
        // with the default substitute code instead of -9.
        const ServiceResult result = readServiceReply(status, body, options.value(reading));
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        QCOMPARE(result.httpStatus, status);
    }

    // What never came is a result of its own kind, with the caller's substitute code.
    void callServiceNeverThrows() {
        // Declared in this order so that the settings are destroyed before the service and the
        // service before the environment.
        TestEnvironment environment;
        FakeService service;
        FakeServiceSettings settings(service);
        // Two ways to get no reply: a connection that breaks at once, and one that stays open
        // until the caller's timeout ends it.
        service.on("POST", QStringLiteral("/mosstally/drop"), FakeReply::dropped());
        service.on("POST", QStringLiteral("/mosstally/hang"), FakeReply::hanging());
        // Echoes the query value as data, so the test can see that non-ASCII text survives URL
        // encoding in both directions.
        service.on("GET", QStringLiteral("/mosstally/list"), [](const FakeRequest& request) {
            return FakeReply::envelope(1000, json::str(request.queryValue("a")));
        });

        const ServiceResult dropped =
            awaitTask(callService(ServiceMethod::post, QStringLiteral("/mosstally/drop"), nullptr,
                                  {.reading = {.missingCode = 3}}));
        // No code arrived, so the caller's own substitute 3 is reported, and the kind tells this
        // apart from a refusal.
        QCOMPARE(int(dropped.kind), int(Kind::network));
        QCOMPARE(dropped.code, qint64(3));
        QVERIFY(!dropped.error.isEmpty());
        // A broken connection is a failure but not a timeout; the hanging call below is both.
        QVERIFY(dropped.isFailed() && !dropped.timedOut());

        // The short timeout bounds the wait, as this path gives no answer.
        const ServiceResult hung = awaitTask(callService(
            ServiceMethod::post, QStringLiteral("/mosstally/hang"), Json::object(), {.timeout = 200ms}));
        QVERIFY(hung.timedOut() && hung.isFailed());

        const ServiceResult listed =
            awaitTask(callService(ServiceMethod::get, QStringLiteral("/mosstally/list"), nullptr,
                                  {.query = {{{QStringLiteral("a"), QStringLiteral("值")}}}}));
        QVERIFY(listed.isOk());
        QCOMPARE(listed.data, Json("值"));
        // A POST without a body sends an empty object.
        awaitTask(callService(ServiceMethod::post, QStringLiteral("/mosstally/drop")));
        // The path drops the connection again, yet the service has recorded the request. last()
        // picks this call and not the earlier one to the same path, which passed a null body.
        QCOMPARE(service.requestsTo(QStringLiteral("/mosstally/drop")).last().body, QByteArray("{}"));
    }
};

MOSS_TEST(TestServiceResult, unit)
#include "test_service_result.moc"
