/*
 * Checks the JSON helpers at their edges: input nested too deeply, agreement of json::parse with
 * the general parser, and values that pass through carry and fromVariant. Where the two parsers
 * are compared, the rows hold no expected result, because Json::parse supplies it for the same
 * bytes.
 */
#include "base/json_util.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// nested(2, '[', ']') gives [[]]. Braces nested this way would not be valid JSON beyond one level,
// so the objects below are built with member names.
QByteArray nested(int depth, char open, char close) {
    return QByteArray(depth, open) + QByteArray(depth, close);
}

}  // namespace

class TestJsonUtil : public QObject {
    Q_OBJECT
private slots:
    void depthLimit_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("arrays at the limit") << nested(json::kMaxDepth, '[', ']') << true;
        QTest::newRow("arrays one deeper") << nested(json::kMaxDepth + 1, '[', ']') << false;
        // Deep enough that reading it with one nested call per level could exhaust the stack; it
        // has to be refused, not crash the process.
        QTest::newRow("130000 arrays") << nested(130000, '[', ']') << false;
        QByteArray objects;
        // Each round opens one object as the value of member a; the 1 and as many closing braces
        // complete the text. It is well formed, so depth is the only ground for refusing it.
        for (int i = 0; i < 130000; ++i) objects += "{\"a\":";
        objects += "1" + QByteArray(130000, '}');
        QTest::newRow("130000 objects") << objects << false;
        // Brackets inside strings do not nest, escaped quotes included.
        QTest::newRow("brackets in a string") << ("[\"\\\"" + QByteArray(500, '[') + "\"]") << true;
    }
    void depthLimit() {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        QCOMPARE(json::parse(text).has_value(), readable);
    }

    // Flat objects of plain texts are read without the general parser; every text must read as
    // the general parser reads it, member order and a repeated name included.
    void readsAsTheGeneralParser_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("envelope") << QByteArray("{\"data_b64\":\"QUJD+/==\",\"cmac\":\"0f1e\"}");
        QTest::newRow("spaces around") << QByteArray(" \r\n{ \"b\" : \"x\" ,\t\"a\":\"\" }\n");
        // Which of the two values for a survives, and at which place, is settled by the general
        // parser.
        QTest::newRow("repeated name") << QByteArray("{\"a\":\"1\",\"b\":\"2\",\"a\":\"3\"}");
        QTest::newRow("escape") << QByteArray("{\"a\":\"x\\\"y\",\"b\":\"\\u00e9\"}");
        // The three bytes are the UTF-8 form of 文; the next row holds a byte that UTF-8 does not
        // allow.
        QTest::newRow("non-ASCII") << QByteArray("{\"a\":\"\xe6\x96\x87\"}");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\"}");
        // The C++ escape puts a real tab into the text, which JSON allows only in escaped form.
        QTest::newRow("raw tab in a text") << QByteArray("{\"a\":\"x\ty\"}");
        QTest::newRow("number member") << QByteArray("{\"a\":\"x\",\"n\":12}");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("trailing comma") << QByteArray("{\"a\":\"x\",}");
        QTest::newRow("text after") << QByteArray("{\"a\":\"x\"} {}");
        QTest::newRow("cut off") << QByteArray("{\"a\":\"x\"");
        QTest::newRow("unterminated text") << QByteArray("{\"a\":\"x");
        QTest::newRow("missing colon") << QByteArray("{\"a\" \"x\"}");
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{\"a\":\"x\"}");
        QTest::newRow("empty") << QByteArray();
    }
    void readsAsTheGeneralParser() {
        QFETCH(QByteArray, text);
        // The last argument turns exceptions off, so malformed input gives a discarded value,
        // which must match an empty optional from json::parse.
        const Json general = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        const std::optional<Json> read = json::parse(text);
        QCOMPARE(read.has_value(), !general.is_discarded());
        // The written bytes are compared, so a difference in member order shows up as well.
        if (read) QCOMPARE(json::dumpBytes(*read), json::dumpBytes(general));
    }

    void textOfATooDeepValueIsTheFallback() {
        Json deep = Json::array();
        // Points at the innermost array so far. Only that array is appended to, so its parents
        // never move their elements and the pointer stays valid. The loop ends with 5001 levels.
        Json* inner = &deep;
        for (int i = 0; i < 5000; ++i) {
            inner->push_back(Json::array());
            inner = &inner->back();
        }
        QCOMPARE(json::text(deep, QStringLiteral("-")), QStringLiteral("-"));
        // The counterpart at an ordinary depth: a value that is not a text comes back as compact
        // JSON.
        QCOMPARE(json::text(Json::parse("[[1],{\"a\":[2]}]")), QStringLiteral("[[1],{\"a\":[2]}]"));
    }

    void carriedValueKeepsMemberOrder() {
        // The names z, a, m are out of alphabetical order, so a round trip that sorted them would
        // change the dumped text.
        const Json value = Json::parse(R"({"z":1,"a":[true,null],"m":"文"})");
        QCOMPARE(json::fromVariant(json::carry(value)), std::optional<Json>(value));
        QCOMPARE(json::dump(*json::fromVariant(json::carry(value))), QStringLiteral(R"({"z":1,"a":[true,null],"m":"文"})"));
    }
};

MOSS_TEST(TestJsonUtil, unit)
#include "test_json_util.moc"
