/*
 * Runs the reader of capital-numeral amounts over a table of strings and compares the cents it
 * returns.
 */
#include "service/recognition/document_totals.h"
#include "support/test_registry.h"

#include <QTest>

// A printed total's capitals (what a total settles on: TestDocumentEvidence).
class TestDocumentTotals : public QObject {
    Q_OBJECT

private slots:
    // 壹万零伍拾元伍角 is 10050.50 yuan, so 1005050 cents. A 负数 prefix leaves the amount positive, and one
    // unreadable character or a missing 元 voids the whole amount.
    void capitals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");  // -1: none
        QTest::newRow("yuan, whole") << u"叁仟壹佰捌拾元整"_qs << qint64(318000);
        QTest::newRow("圆 and a zero before the fen") << u"伍佰肆拾圆零壹分"_qs << qint64(54001);
        QTest::newRow("ten thousands") << u"壹万零伍拾元伍角"_qs << qint64(1005050);
        QTest::newRow("after 负数") << u"（负数）壹仟壹佰叁拾元整"_qs << qint64(113000);
        QTest::newRow("one character misread") << u"叁仟壹佰捌失元整"_qs << qint64(-1);
        QTest::newRow("no end") << u"叁仟壹佰"_qs << qint64(-1);
    }
    // An empty result becomes -1, so no row can expect a real -1.
    void capitals() {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QCOMPARE(document_reading::capitalAmountIn(text).value_or(-1), cents);
    }
};

MOSS_TEST(TestDocumentTotals, unit)
#include "test_document_totals.moc"
