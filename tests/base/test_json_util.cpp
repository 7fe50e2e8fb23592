#include "base/json_util.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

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
        QTest::newRow("130000 arrays") << nested(130000, '[', ']') << false;
        QByteArray objects;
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

    void textOfATooDeepValueIsTheFallback() {
        Json deep = Json::array();
        Json* inner = &deep;
        for (int i = 0; i < 5000; ++i) {
            inner->push_back(Json::array());
            inner = &inner->back();
        }
        QCOMPARE(json::text(deep, QStringLiteral("-")), QStringLiteral("-"));
        QCOMPARE(json::text(Json::parse("[[1],{\"a\":[2]}]")), QStringLiteral("[[1],{\"a\":[2]}]"));
    }

    void carriedValueKeepsMemberOrder() {
        const Json value = Json::parse(R"({"z":1,"a":[true,null],"m":"文"})");
        QCOMPARE(json::fromVariant(json::carry(value)), std::optional<Json>(value));
        QCOMPARE(json::dump(*json::fromVariant(json::carry(value))), QStringLiteral(R"({"z":1,"a":[true,null],"m":"文"})"));
    }
};

MOSS_TEST(TestJsonUtil, unit)
#include "test_json_util.moc"
