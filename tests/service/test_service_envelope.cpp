#include "service/core/envelope.h"
#include "support/test_registry.h"

#include <QTest>

// The envelope's bytes: members in their order, the data written in its place whatever the message
// and the extras hold.
class TestServiceEnvelope : public QObject {
    Q_OBJECT

private slots:
    void envelopeBytesKeepOrderAndData_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("no data")
            << 1000 << QStringLiteral("成功") << QByteArray("null") << QByteArray("{}")
            << QByteArray("{\"code\":1000,\"success\":true,\"message\":\"成功\",\"data\":null}");
        QTest::newRow("a list in an object")
            << 1000 << QStringLiteral("成功")
            << QByteArray("{\"list\":[{\"a\":1,\"data\":null},{\"b\":\"x\"}]}") << QByteArray("{}")
            << QByteArray(
                   "{\"code\":1000,\"success\":true,\"message\":\"成功\",\"data\":{\"list\":[{\"a\":1,"
                   "\"data\":null},{\"b\":\"x\"}]}}");
        QTest::newRow("a message that reads like the data member")
            << 2003 << QStringLiteral("\"data\":null") << QByteArray("[1,2]") << QByteArray("{}")
            << QByteArray(
                   "{\"code\":2003,\"success\":false,\"message\":\"\\\"data\\\":null\",\"data\":[1,2]}");
        QTest::newRow("extras after the data, never over an envelope member")
            << 1000 << QStringLiteral("成功") << QByteArray("{\"id\":7}")
            << QByteArray("{\"data\":null,\"code\":1,\"access_token\":\"t\"}")
            << QByteArray(
                   "{\"code\":1000,\"success\":true,\"message\":\"成功\",\"data\":{\"id\":7},\"access_"
                   "token\":\"t\"}");
    }

    void envelopeBytesKeepOrderAndData() {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, expected);
        Reply reply = code == 1000 ? Reply::ok(*json::parse(data)) : Reply::fail(code, 400, message);
        if (code != 1000) reply.data = *json::parse(data);
        reply.message = message;
        reply.extra = *json::parse(extra);
        QCOMPARE(envelopeBytes(reply), expected);
    }
};

MOSS_TEST(TestServiceEnvelope, unit)
#include "test_service_envelope.moc"
