/*
 * Checks that buyer and seller names are found in recognised text lines, and that an entity's name
 * is matched to one side or neither. Each test runs once per row of its `_data` slot. The first
 * passes its lines through `cleanedLines` before `partiesOf`; the second builds its parties by
 * hand, so it does not depend on that reading.
 */
#include "service/recognition/document_parties.h"
#include "service/recognition/document_text.h"
#include "support/test_registry.h"

#include <QTest>

// An invoice's buyer and seller, and which of them is ours.
class TestDocumentParties : public QObject {
    Q_OBJECT

private slots:
    void parties_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<QString>("seller");
        QTest::newRow("labels across")
            << QStringList{u"购买方信息 名称：甲商行"_qs, u"销售方信息 名称：乙有限公司"_qs} << u"甲商行"_qs
            << u"乙有限公司"_qs;
        QTest::newRow("short labels on one line")
            << QStringList{u"购方名称：甲商行 销方名称：乙有限公司"_qs} << u"甲商行"_qs << u"乙有限公司"_qs;
        QTest::newRow("a name ends at the number's label")
            << QStringList{u"购买方名称：甲商行 发票号码：12345678"_qs} << u"甲商行"_qs << QString();
        QTest::newRow("the seller first, as a till roll prints it")
            << QStringList{u"销售方名称：乙有限公司"_qs, u"购买方名称：甲商行"_qs} << u"甲商行"_qs
            << u"乙有限公司"_qs;
        // Both 方 land at the line's end, so the seller's name must stop at the blank before them.
        QTest::newRow("upright labels' characters after a name are no part of it")
            << QStringList{u"买 名称： 甲商行   售 名称： 乙有限公司 方   方"_qs} << u"甲商行"_qs
            << u"乙有限公司"_qs;
        QTest::newRow("a stamp is no seller")
            << QStringList{u"购买方 名称：甲商行"_qs, u"开票人：王强 销售方：（章）"_qs} << u"甲商行"_qs
            << QString();
    }
    void parties() {
        QFETCH(QStringList, lines);
        QFETCH(QString, buyer);
        QFETCH(QString, seller);
        const document_reading::Parties read =
            document_reading::partiesOf(document_reading::cleanedLines(lines));
        // Joining with a bar makes a surplus name fail the comparison; no names give an empty
        // text, which equals the rows' null `QString()`.
        QCOMPARE(read.buyer.join(u'|'), buyer);
        QCOMPARE(read.seller.join(u'|'), seller);
    }

    void ours_data() {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<int>("block");
        QTest::newRow("the buyer") << u"杭州青禾小店"_qs << int(document_reading::Block::buyer);
        // Lacks the 杭州 and 有限公司 of the seller's full name, so plain equality would miss it.
        QTest::newRow("the seller, named short") << u"明远软件"_qs << int(document_reading::Block::seller);
        // Shares 州 and 禾 with the buyer, in the same positions, yet must not match.
        QTest::newRow("neither") << u"温州嘉禾食品商行"_qs << int(document_reading::Block::none);
    }
    void ours() {
        QFETCH(QString, entity);
        QFETCH(int, block);
        const document_reading::Parties parties{{u"杭州青禾小店"_qs}, {u"杭州明远软件有限公司"_qs}};
        QCOMPARE(int(document_reading::entityBlock(entity, parties)), block);
    }
};

MOSS_TEST(TestDocumentParties, unit)
#include "test_document_parties.moc"
