#include "service/ai/ai_correction.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Messages that correct a record or a waiting item, and messages that only look like one.
class TestAiCorrection : public QObject {
    Q_OBJECT

private slots:
    void corrections_data() {
        QTest::addColumn<QString>("text");
        // "to|from|named|category|hedged", "-" for none; "" when the text is no correction.
        QTest::addColumn<QString>("read");
        QTest::newRow("不对，是54") << u"不对，是54"_s << u"54.00|-|-|-|no"_s;
        QTest::newRow("记错了，应该是62") << u"记错了，应该是62"_s << u"62.00|-|-|-|no"_s;
        QTest::newRow("说错了 62") << u"说错了 62"_s << u"62.00|-|-|-|no"_s;
        QTest::newRow("是54不是45") << u"是54不是45"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("不是45，是54") << u"不是45，是54"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("不是45而是54") << u"不是45而是54"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("应该是54不是45") << u"应该是54不是45"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("改成40") << u"刚才那笔改成40"_s << u"40.00|-|-|-|no"_s;
        QTest::newRow("改成交通") << u"改成交通"_s << u"-|-|-|交通|no"_s;
        QTest::newRow("a record named by its words") << u"午饭那笔改成50"_s << u"50.00|-|午饭|-|no"_s;
        QTest::newRow("a record named by its sum") << u"45那笔改成54"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("a named record, a mistake") << u"打车那笔记错了，是36"_s << u"36.00|-|打车|-|no"_s;
        QTest::newRow("应该是 after a pointing word") << u"打车那笔应该是35"_s << u"35.00|-|打车|-|yes"_s;
        QTest::newRow("应该是 alone") << u"应该是35"_s << u"35.00|-|-|-|yes"_s;
        QTest::newRow("a category after a mistake") << u"不对，应该是汽车"_s << u"-|-|-|汽车|no"_s;
        QTest::newRow("不对 alone") << u"不对"_s << u"-|-|-|-|no"_s;
        QTest::newRow("a minus sign") << u"改成-5"_s << u"-5.00|-|-|-|no"_s;
        // No corrections.
        QTest::newRow("a booking with a hedge") << u"打车应该是35"_s << QString();
        QTest::newRow("a word of a mistake after a booking") << u"午饭30，味道不对"_s << QString();
        QTest::newRow("买错了 is a booking") << u"买错了一件衣服 200"_s << QString();
        QTest::newRow("a booking") << u"午饭 35"_s << QString();
    }
    void corrections() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const std::optional<AiCorrection> c = aiReadCorrection(text);
        QString found;
        if (c)
            found = (c->to ? (c->negative ? u"-"_s : QString()) + c->to->amount.toFixed(2) : u"-"_s) + u'|' +
                    (c->from ? c->from->toFixed(2) : u"-"_s) + u'|' +
                    (c->named.isEmpty() ? u"-"_s : c->named) + u'|' +
                    (c->category.isEmpty() ? u"-"_s : c->category) + u'|' + (c->hedged ? u"yes"_s : u"no"_s);
        QCOMPARE(found, read);
    }
};

MOSS_TEST(TestAiCorrection, unit)
#include "test_ai_correction.moc"
