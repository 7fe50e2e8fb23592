/*
 * Checks how ApiEnvelope reads a reply body into code, success, message and data, including bodies
 * that are not a JSON object. The table gives one body per row with its expected fields, and 5999
 * is the expected code wherever a body yields no usable one. Together the rows show that
 * succeeded() holds when the code is 1000 or when success is true.
 */
#include "core/foundation/net/api_envelope.h"
#include "core/foundation/net/http_service.h"
#include "support/test_registry.h"

#include <QTest>

class TestApiEnvelope : public QObject {
    Q_OBJECT

private slots:
    void read_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isObject");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("full") << QByteArray(
                                     R"({"code":1000,"success":true,"message":"操作成功","data":{"a":[1]}})")
                              << true << qint64(1000) << true << "操作成功" << QByteArray(R"({"a":[1]})")
                              << true;
        QTest::newRow("code only") << QByteArray(R"({"code":2310})") << true << qint64(2310) << false << ""
                                   << QByteArray("null") << false;
        // A number written as text still counts, blanks around it included: " 3107 " is read as
        // 3107.
        QTest::newRow("code as text") << QByteArray(R"({"code":" 3107 "})") << true << qint64(3107) << false
                                      << "" << QByteArray("null") << false;
        QTest::newRow("code as float") << QByteArray(R"({"code":3108.0})") << true << qint64(3108) << false
                                       << "" << QByteArray("null") << false;
        // succeeded() is true here through the success flag alone; the code is only the caller's
        // 5999.
        QTest::newRow("missing code") << QByteArray(R"({"success":true,"data":[1,2]})") << true
                                      << qint64(5999) << true << "" << QByteArray("[1,2]") << true;
        QTest::newRow("null code") << QByteArray(R"({"code":null})") << true << qint64(5999) << false << ""
                                   << QByteArray("null") << false;
        QTest::newRow("non-numeric code") << QByteArray(R"({"code":"abc"})") << true << qint64(5999) << false
                                          << "" << QByteArray("null") << false;
        // Only the JSON boolean counts; the text "true" leaves success false.
        QTest::newRow("success as text is not true")
            << QByteArray(R"({"code":4001,"success":"true"})") << true << qint64(4001) << false << ""
            << QByteArray("null") << false;
        // Here success is absent, but code 1000 is enough for succeeded(). The number 12 arrives
        // as the text 12.
        QTest::newRow("numeric message") << QByteArray(R"({"code":1000,"message":12})") << true
                                         << qint64(1000) << false << "12" << QByteArray("null") << true;
        QTest::newRow("not json") << QByteArray("<html>502</html>") << false << qint64(5999) << false << ""
                                  << QByteArray("null") << false;
        // Valid JSON, yet not an object, so it is treated like unreadable text and its list does
        // not become the data.
        QTest::newRow("json list") << QByteArray("[1,2]") << false << qint64(5999) << false << ""
                                   << QByteArray("null") << false;
        QTest::newRow("empty") << QByteArray() << false << qint64(5999) << false << "" << QByteArray("null")
                               << false;
    }
    void read() {
        QFETCH(QByteArray, body);
        QFETCH(bool, isObject);
        QFETCH(qint64, code);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QByteArray, data);
        QFETCH(bool, succeeded);
        const ApiEnvelope envelope = ApiEnvelope::read(HttpReply{200, {}, body}, 5999);
        QCOMPARE(envelope.isObject, isObject);
        QCOMPARE(envelope.code, code);
        QCOMPARE(envelope.success, success);
        QCOMPARE(envelope.message, message);
        // The expected data is parsed before the comparison, so spacing in the text does not
        // matter; a row without data expects JSON null.
        QCOMPARE(envelope.data, json::parse(data).value());
        QCOMPARE(envelope.succeeded(), succeeded);
    }

    void substituteIsTheCallers() {
        // The substitute comes back exactly as passed, even -1 and 0, so 0 is not taken to mean
        // that none was given.
        QCOMPARE(ApiEnvelope::read(QByteArray("{}"), -1).code, qint64(-1));
        QCOMPARE(ApiEnvelope::read(QByteArray("{}"), 0).code, qint64(0));
    }
};

MOSS_TEST(TestApiEnvelope, unit)
#include "test_api_envelope.moc"
