/*
 * Compares the exact bytes of service replies with fixed strings and with a second way of
 * producing them. One test builds a Reply from each row and writes it whole, in pieces, and with
 * its data given as ready text; all three must give the same bytes. The other writes the same
 * values through a Json tree and through JsonText, then places both results in an envelope. No
 * service runs and the tests share no state.
 */
#include "service/server/envelope.h"
#include "service/server/json_text.h"
#include "support/test_registry.h"

#include <QTest>

// The envelope's bytes: members in their order, the data written in its place whatever the message
// and the extras hold.
class TestServiceEnvelope : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot of the same name without "_data" once per row. `data` and `extra` must
    // be valid JSON, since the test dereferences the parse result unchecked.
    void envelopeBytesKeepOrderAndData_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("expected");

        // Empty extras add nothing, not even a comma after the data.
        QTest::newRow("no data")
            << 1000 << QStringLiteral("成功") << QByteArray("null") << QByteArray("{}")
            << QByteArray("{\"code\":1000,\"success\":true,\"message\":\"成功\",\"data\":null}");
        // The data has a "data":null of its own inside, which must not be taken for the envelope's
        // member.
        QTest::newRow("a list in an object")
            << 1000 << QStringLiteral("成功")
            << QByteArray("{\"list\":[{\"a\":1,\"data\":null},{\"b\":\"x\"}]}") << QByteArray("{}")
            << QByteArray(
                   "{\"code\":1000,\"success\":true,\"message\":\"成功\",\"data\":{\"list\":[{\"a\":1,"
                   "\"data\":null},{\"b\":\"x\"}]}}");
        // Escaped, the message still contains data and null close together, so a writer that
        // searched the text for the place to insert would hit the message first. Any code but 1000
        // also gives success false.
        QTest::newRow("a message that reads like the data member")
            << 2003 << QStringLiteral("\"data\":null") << QByteArray("[1,2]") << QByteArray("{}")
            << QByteArray(
                   "{\"code\":2003,\"success\":false,\"message\":\"\\\"data\\\":null\",\"data\":[1,2]}");
        // Of the three extras, "data" and "code" clash with envelope members and are dropped; only
        // "access_token" is appended.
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
        // The failing form takes no data, so it is set on the next line. The message is then set
        // for both forms, because Reply::ok was not given one.
        Reply reply = code == 1000 ? Reply::ok(*json::parse(data)) : Reply::fail(code, 400, message);
        if (code != 1000) reply.data = *json::parse(data);
        reply.message = message;
        reply.extra = *json::parse(extra);
        QCOMPARE(envelopeBytes(reply), expected);
        // In pieces (as a long list is written out): the same bytes, and data given as text is
        // handed over as it stands, not copied.
        const EnvelopePieces pieces = envelopePieces(reply);
        QCOMPARE(pieces.before + pieces.data + pieces.after, expected);
        // The same reply with its data as text: the tree is cleared so that the bytes must come
        // from dataText.
        Reply text = reply;
        text.data = nullptr;
        text.dataText = data;
        const EnvelopePieces textPieces = envelopePieces(text);
        QCOMPARE(textPieces.before + textPieces.data + textPieces.after, expected);
        // Equal addresses prove that the buffer is shared; comparing contents would pass for a
        // copy too. constData() is used because it never detaches a shared QByteArray.
        QCOMPARE(textPieces.data.constData(), text.dataText.constData());
    }

    // Text written straight by JsonText is byte for byte what the tree gives for the same values:
    // escapes, characters beyond ASCII, amounts with and without cents, in an object in a list.
    void writtenTextIsTheTreesText_data() {
        QTest::addColumn<QString>("text");
        // Amounts are in millionths: 12'500'000 is 12.50 and -10'000 is -0.01.
        QTest::addColumn<qint64>("micros");
        QTest::newRow("plain") << QStringLiteral("午饭") << qint64(12'500'000);
        QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c/d") << qint64(-10'000);
        QTest::newRow("control characters")
            << QStringLiteral("x\n\r\t\b\f") + QChar(0x01) + QChar(0x1f) + QChar(0x7f) << qint64(0);
        // This is 1000000000.01, large enough that a cent is easily lost in careless rounding.
        QTest::newRow("beyond the basic plane") << QStringLiteral("账😀本") << qint64(1'000'000'000'010'000);
        // Half of a surrogate pair has no valid UTF-8 form, so what counts is that both writers
        // replace it alike. The amount, 123.456789, uses all six decimals.
        QTest::newRow("a lone surrogate")
            << QString(QChar(0xD800)) + QStringLiteral("z") << qint64(123'456'789);
        QTest::newRow("empty") << QString() << qint64(-5'000'000);
        QTest::newRow("third digits") << QStringLiteral("%") << qint64(100'990'000);
        QTest::newRow("a cent") << QStringLiteral("é") << qint64(10'000);
        QTest::newRow("ten cents below zero") << QStringLiteral("\u00ff\u0800") << qint64(-100'000);
        QTest::newRow("cents of a large amount") << QStringLiteral("x") << qint64(999'999'999'990'000);
        QTest::newRow("cents of a billion and more") << QStringLiteral("x") << qint64(1'000'000'000'010'000);
        QTest::newRow("a tenth of a cent") << QStringLiteral("x") << qint64(1'000);
        // The smallest step below zero, -0.000001: the whole part is 0, so the sign cannot be
        // taken from it.
        QTest::newRow("millionths") << QStringLiteral("x") << qint64(-1);
    }
    void writtenTextIsTheTreesText() {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        const Money amount = Money::fromMicros(micros);
        Json tree = Json::object();
        Json row = Json::object();
        // The members are added in the same order as they are written below, since the comparison
        // is of bytes, not of values.
        row["text"] = json::str(text);
        row["amount"] = amount.toJson();
        row["id"] = micros;
        row["day"] = "2026-03-05";
        // Two equal rows, so that the comma between list elements is covered as well as the one
        // between members.
        tree["list"] = Json::array({row, row});

        // Each begin needs its matching end, and a key must come right before the list it names;
        // member() writes key and value together.
        JsonText out;
        out.beginObject();
        out.key("list");
        out.beginArray();
        for (int i = 0; i < 2; ++i) {
            out.beginObject();
            out.member("text", text);
            out.member("amount", amount);
            out.member("id", micros);
            out.member("day", std::string_view("2026-03-05"));
            out.endObject();
        }
        out.endArray();
        out.endObject();
        const QByteArray written = out.take();
        QCOMPARE(written, json::dumpBytes(tree));
        // In the envelope, in the data's place.
        QCOMPARE(envelopeBytes(Reply::okText(written)), envelopeBytes(Reply::ok(tree)));
    }
};

MOSS_TEST(TestServiceEnvelope, unit)
#include "test_service_envelope.moc"
