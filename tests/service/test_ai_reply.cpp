/*
 * Compares the reply texts and the JSON of the pie and table blocks with exact literals, calling
 * the builders directly and sharing no state between slots, so a changed word, bracket or decimal
 * fails here.
 */
#include "service/ai/ai_reply.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The texts and blocks of the assistant's replies.
class TestAiReply : public QObject {
    Q_OBJECT

private slots:
    void texts() {
        QCOMPARE(aiBookedText({true, u"餐饮"_s, Money::fromCents(3500), u"午饭"_s, QDate(2024, 3, 4)}),
                 u"已记一笔支出：餐饮 ¥35.00（午饭，2024-03-04）"_s);
        // A description of one space counts as none, so the brackets hold the date alone, without
        // the comma.
        QCOMPARE(aiBookedText({false, u"工资"_s, Money::fromYuan(8000), u" "_s, QDate(2024, 3, 4)}),
                 u"已记一笔收入：工资 ¥8000.00（2024-03-04）"_s);
        QCOMPARE(aiAskCategoryText(Money::fromYuan(35), {u"餐饮"_s, u"交通"_s}),
                 u"这笔 ¥35.00 记到哪个分类？比如：餐饮、交通"_s);
        QCOMPARE(aiAskDirectionText(Money::fromYuan(200)), u"这笔 ¥200.00 是收入还是支出？"_s);
        QCOMPARE(aiAskAmountText(), u"花了多少钱？"_s);
    }

    // Sixteen categories give the 14 largest and one "其他" of the two smallest, in exact sums.
    void pie() {
        QList<QPair<QString, Money>> amounts;
        // Item i is i × 1000 + 1 cents, in ascending order, so 分类16 as slice 0 proves the sorting.
        // The two smallest, 10.01 and 20.01, add up to 30.02.
        for (int i = 1; i <= 16; ++i) amounts.append({u"分类%1"_s.arg(i), Money::fromCents(i * 1000 + 1)});
        const Json pie = aiCategoryPieBlock(u"上个月支出"_s, amounts);
        QCOMPARE(pie["slices"].size(), 15u);
        QCOMPARE(json::text(pie["slices"][0]["name"]), u"分类16"_s);
        QCOMPARE(json::text(pie["slices"][14]["name"]), u"其他"_s);
        QCOMPARE(json::text(pie["slices"][14]["value"]), u"30.02"_s);
    }

    void table() {
        const Json table =
            aiBookedTableBlock({{true, u"餐饮"_s, Money::fromYuan(12), u"早餐"_s, QDate(2024, 3, 4)},
                                {true, u"餐饮"_s, Money::fromYuan(28), u"午饭"_s, QDate(2024, 3, 4)}});
        // The second record given is the second row.
        QCOMPARE(json::dump(table["rows"][1]), uR"(["支出","餐饮","¥28.00","午饭","2024-03-04"])"_s);
        QCOMPARE(table["columns"].size(), 5u);
    }
};

MOSS_TEST(TestAiReply, unit)
#include "test_ai_reply.moc"
