/*
 * Checks two functions through fixed example batches: acctDuplicateIndexes, which finds the
 * repeats, and acctDuplicateNoticeText, which words the question. The rows of indexes_data feed
 * indexes one at a time, while noticeText passes the indexes found in a batch on to the text
 * function together with that same batch.
 */
#include "core/record/record_duplicate_check.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Candidates = QList<RecordDupCandidate>;
// Makes the list known to Qt's meta-type system, which the columns of a test table go through.
Q_DECLARE_METATYPE(Candidates)

// The duplicate check of a recognised batch: which rows repeat an earlier one, and the question.
class TestRecordDuplicateCheck : public QObject {
    Q_OBJECT

    static RecordDupCandidate meal(double amount, QString source = {}) {
        // Category, direction and date are fixed, so two meals can differ only in amount or
        // source.
        return {u"餐饮"_s, amount, true, u"2026-12-01"_s, std::move(source)};
    }

private slots:
    void indexes_data() {
        QTest::addColumn<Candidates>("candidates");
        QTest::addColumn<QList<int>>("indexes");
        QTest::newRow("12.5 and 12.50") << Candidates{meal(12.5), meal(12.50)} << QList<int>{1};
        // Amounts match by the cent: 12.504 counts as 12.50, while 12.51 in the next row is a cent
        // away and stays separate.
        QTest::newRow("12.504 and 12.50") << Candidates{meal(12.504), meal(12.50)} << QList<int>{1};
        QTest::newRow("12.5 and 12.51") << Candidates{meal(12.5), meal(12.51)} << QList<int>{};
        QTest::newRow("blanks around category and date")
            << Candidates{meal(8), {u" 餐饮 "_s, 8, true, u"2026-12-01 "_s, {}}} << QList<int>{1};
        QTest::newRow("expense and income")
            << Candidates{meal(8), {u"餐饮"_s, 8, false, u"2026-12-01"_s, {}}} << QList<int>{};
        QTest::newRow("two pictures")
            << Candidates{meal(8, u"/a.png"_s), meal(8, u"/b.png"_s)} << QList<int>{};
        QTest::newRow("no source twice") << Candidates{meal(8), meal(8)} << QList<int>{1};
        // The first of a group is never listed, only its repeats, in ascending order.
        QTest::newRow("three equal") << Candidates{meal(8), meal(8), meal(8)} << QList<int>{1, 2};
        QTest::newRow("third repeats first") << Candidates{meal(12.5), meal(3), meal(12.5)} << QList<int>{2};
        QTest::newRow("empty") << Candidates{} << QList<int>{};
    }
    void indexes() {
        QFETCH(Candidates, candidates);
        QFETCH(QList<int>, indexes);
        QCOMPARE(acctDuplicateIndexes(candidates), indexes);
    }

    void noticeText() {
        const Candidates batch{meal(12.5), meal(3), meal(12.5)};
        QCOMPARE(acctDuplicateNoticeText(batch, acctDuplicateIndexes(batch)),
                 u"这批识别结果里有 1 条看起来是重复录入（类别、金额、日期、来源都相同）：\n"
                 u"· 支出 ¥12.50（餐饮）\n"
                 u"是否仍要保存？"_s);
        // Seven duplicates: five lines, then "· …"; an index outside the list is skipped.
        Candidates eight(8, {u"交通"_s, 2, false, u"2026-12-02"_s, {}});
        // Eight equal candidates give the indexes 1 to 7.
        const QList<int> seven = acctDuplicateIndexes(eight);
        QCOMPARE(seven.size(), 7);
        const QStringList lines = acctDuplicateNoticeText(eight, seven).split(u'\n');
        // One heading, five rows, the ellipsis and the question make 8.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.at(0), u"这批识别结果里有 7 条看起来是重复录入（类别、金额、日期、来源都相同）："_s);
        QCOMPARE(lines.at(1), u"· 收入 ¥2.00（交通）"_s);
        QCOMPARE(lines.at(6), u"· …"_s);
        QCOMPARE(lines.at(7), u"是否仍要保存？"_s);
        // Index 9 lies past the three candidates, so only heading and question remain.
        QCOMPARE(acctDuplicateNoticeText(batch, {9}).split(u'\n').size(), 2);
    }
};

MOSS_TEST(TestRecordDuplicateCheck, unit)
#include "test_record_duplicate_check.moc"
