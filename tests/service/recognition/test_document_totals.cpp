#include "service/recognition/document_totals.h"
#include "support/test_registry.h"

#include <QTest>

// A printed total: its capitals, and the amount it settles on only where a second source agrees.
class TestDocumentTotals : public QObject {
    Q_OBJECT

private slots:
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
    void capitals() {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QCOMPARE(document_reading::capitalAmountIn(text).value_or(-1), cents);
    }

    void settled_data() {
        QTest::addColumn<qint64>("figure");    // -1: none printed
        QTest::addColumn<qint64>("capitals");  // -1: none printed
        QTest::addColumn<QList<qint64>>("witnesses");
        QTest::addColumn<qint64>("settled");  // -1: none
        QTest::addColumn<QString>("grounds");
        QTest::newRow("figure and capitals agree")
            << qint64(3180) << qint64(3180) << QList<qint64>{} << qint64(3180)
            << u"total in capitals + total in figures"_qs;
        QTest::newRow("a figure alone")
            << qint64(3180) << qint64(-1) << QList<qint64>{} << qint64(-1) << QString();
        QTest::newRow("capitals alone")
            << qint64(-1) << qint64(3180) << QList<qint64>{} << qint64(-1) << QString();
        QTest::newRow("a figure with its witness") << qint64(3180) << qint64(-1) << QList<qint64>{3180}
                                                   << qint64(3180) << u"total in figures + total row"_qs;
        QTest::newRow("the yen sign read as 8: the capitals' witness wins")
            << qint64(854001) << qint64(54001) << QList<qint64>{54001} << qint64(54001)
            << u"total in capitals + total row"_qs;
        QTest::newRow("they differ, nothing witnesses")
            << qint64(3130) << qint64(3180) << QList<qint64>{3000} << qint64(-1) << QString();
        QTest::newRow("they differ, each witnessed")
            << qint64(3130) << qint64(3180) << QList<qint64>{3130, 3180} << qint64(-1) << QString();
        // Blank thousands cut the figure and the total row alike: the capitals read whole say
        // otherwise, so the figure stays unread whatever agrees with it.
        // A stain that took the heads off both the figure and the capitals: every row says otherwise.
        QTest::newRow("figure and capitals agree on the tail of every row's sum")
            << qint64(352) << qint64(352) << QList<qint64>{3945352} << qint64(-1) << QString();
        QTest::newRow("figure and capitals agree, a row misread says otherwise")
            << qint64(4560) << qint64(4560) << QList<qint64>{4580} << qint64(4560)
            << u"total in capitals + total in figures"_qs;
        QTest::newRow("figure and capitals agree, one witness of two gives them")
            << qint64(3180) << qint64(3180) << QList<qint64>{3130, 3180} << qint64(3180)
            << u"total in capitals + total in figures"_qs;
        QTest::newRow("a figure the capitals contradict, however witnessed")
            << qint64(1900) << qint64(1932300) << QList<qint64>{1900} << qint64(-1) << QString();
    }
    void settled() {
        QFETCH(qint64, figure);
        QFETCH(qint64, capitals);
        QFETCH(QList<qint64>, witnesses);
        QFETCH(qint64, settled);
        QFETCH(QString, grounds);
        document_reading::PrintedTotal printed;
        if (figure >= 0) printed.figure = figure;
        if (capitals >= 0) printed.capitals = capitals;
        std::vector<document_reading::Witness> given;
        for (const qint64 cents : witnesses) given.push_back({cents, document_reading::Printed::totalRow});
        const std::optional<document_reading::Settled> total = document_reading::settledTotal(printed, given);
        QCOMPARE(total ? total->cents : -1, settled);
        QCOMPARE(total ? QString::fromLatin1(document_reading::printedName(total->first)) + u" + "_qs +
                             QString::fromLatin1(document_reading::printedName(total->second))
                       : QString(),
                 grounds);
    }
};

MOSS_TEST(TestDocumentTotals, unit)
#include "test_document_totals.moc"
