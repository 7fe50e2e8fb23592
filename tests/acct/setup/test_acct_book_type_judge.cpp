/*
 * Pins down how monthly sales and registered capital decide between FULL, SIMPLE and BASIC books,
 * how thresholds sent by the server replace the built-in ones, and the Chinese texts that explain
 * the advice. The functions under test take plain values, so there is no set-up and the tests do
 * not depend on each other. Most calls pass std::nullopt for the thresholds, which selects the
 * built-in amounts; reasons() and serverThresholds() also pass their own.
 */
#include "core/acct/setup/acct_book_type_judge.h"
#include "core/acct/setup/acct_setup_wire.h"
#include "support/test_registry.h"

#include <QTest>
#include <cmath>

// Which books the thresholds ask for, the server's thresholds, and the texts of the advice.
class TestAcctBookTypeJudge : public QObject {
    Q_OBJECT

private slots:
    // Sales and capital are tested separately, with the other at 0, because either one alone is
    // enough to reach a tier. Each line belongs to the tier above it: service sales of 40000 give
    // FULL and 39999 give SIMPLE, 15000 still give SIMPLE and 14999 give BASIC. The capital lines,
    // 200000 and 100000, are tried with different business types and do not depend on them.
    void judgement_data() {
        QTest::addColumn<QString>("business");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("capital");
        QTest::addColumn<QString>("book");
        QTest::newRow("service at the line") << "SERVICE" << 40000.0 << 0.0 << "FULL";
        QTest::newRow("service below the line") << "SERVICE" << 39999.0 << 0.0 << "SIMPLE";
        QTest::newRow("service at the floor") << "SERVICE" << 15000.0 << 0.0 << "SIMPLE";
        QTest::newRow("service below the floor") << "SERVICE" << 14999.0 << 0.0 << "BASIC";
        // An empty business type is judged by the service amounts; 40000 would give only SIMPLE
        // under the trade or produce lines.
        QTest::newRow("empty type is service") << "" << 40000.0 << 0.0 << "FULL";
        QTest::newRow("produce at the line") << "PRODUCE" << 60000.0 << 0.0 << "FULL";
        QTest::newRow("produce below the line") << "PRODUCE" << 59999.0 << 0.0 << "SIMPLE";
        QTest::newRow("produce at the floor") << "PRODUCE" << 30000.0 << 0.0 << "SIMPLE";
        QTest::newRow("produce below the floor") << "PRODUCE" << 29999.0 << 0.0 << "BASIC";
        QTest::newRow("trade at the line") << "TRADE" << 80000.0 << 0.0 << "FULL";
        QTest::newRow("trade below the line") << "TRADE" << 79999.0 << 0.0 << "SIMPLE";
        QTest::newRow("trade at the floor") << "TRADE" << 40000.0 << 0.0 << "SIMPLE";
        QTest::newRow("trade below the floor") << "TRADE" << 39999.0 << 0.0 << "BASIC";
        QTest::newRow("full capital") << "TRADE" << 0.0 << 200000.0 << "FULL";
        QTest::newRow("below full capital") << "SERVICE" << 0.0 << 199999.0 << "SIMPLE";
        QTest::newRow("simple capital") << "PRODUCE" << 0.0 << 100000.0 << "SIMPLE";
        QTest::newRow("between capitals") << "SERVICE" << 0.0 << 150000.0 << "SIMPLE";
        QTest::newRow("below simple capital") << "SERVICE" << 0.0 << 99999.0 << "BASIC";
        // A comparison with NaN is false, so neither input reaches a line and the result falls
        // through to the lowest tier.
        QTest::newRow("not a number compares false") << "SERVICE" << std::nan("") << std::nan("") << "BASIC";
    }
    void judgement() {
        QFETCH(QString, business);
        QFETCH(double, sales);
        QFETCH(double, capital);
        QFETCH(QString, book);
        // No server thresholds are passed, so the built-in amounts decide.
        QCOMPARE(acctJudgeBookType(business, std::nullopt, sales, capital).bookType, book);
    }

    void reasons() {
        QCOMPARE(
            acctJudgeBookType(QStringLiteral("SERVICE"), std::nullopt, 40000, 0).reason,
            QStringLiteral(
                "符合《个体工商户建账管理暂行办法》第三条应设复式账的情形：注册资金在 20 万元以上（含本数），"
                "或者月销售（营业）额达到 40000 元以上。"));
        // The range printed is that of the trade type, 40000 to 80000, and 79999 lies just inside
        // it.
        QCOMPARE(acctJudgeBookType(QStringLiteral("TRADE"), std::nullopt, 79999, 0).reason,
                 QStringLiteral("符合《个体工商户建账管理暂行办法》第四条应设简易账的情形：注册资金在 10 "
                                "万元以上 20 万元以下，"
                                "或者月销售（营业）额在 40000~80000 元之间。"));
        // With sales and capital both 0 no line is reached; this text names no amounts, so it does
        // not vary with the thresholds.
        QCOMPARE(
            acctJudgeBookType(QStringLiteral("SERVICE"), std::nullopt, 0, 0).reason,
            QStringLiteral("未达到建账标准（《个体工商户建账管理暂行办法》第六条）：经县以上税务机关批准，"
                           "可以只建立收支凭证粘贴簿、进货销货登记簿，或者使用税控装置。"));
        // "No decimals" rounds half away from zero: 155000 ÷ 10000 prints 16.
        const AcctThresholds odd{{QStringLiteral("full_capital"), 155000},
                                 {QStringLiteral("service"), 40000.5}};
        QCOMPARE(
            acctJudgeBookType(QStringLiteral("SERVICE"), odd, 50000, 0).reason,
            QStringLiteral(
                "符合《个体工商户建账管理暂行办法》第三条应设复式账的情形：注册资金在 16 万元以上（含本数），"
                "或者月销售（营业）额达到 40001 元以上。"));
    }

    void conditions() {
        QCOMPARE(acctBookTypeCondition(QStringLiteral("SIMPLE"), QStringLiteral("PRODUCE"), std::nullopt),
                 QStringLiteral("注册资金 10 万元以上 20 万元以下，或月销售额在本类的 30000~60000 元之间"));
        QCOMPARE(acctBookTypeCondition(QStringLiteral("FULL"), QStringLiteral("TRADE"), std::nullopt),
                 QStringLiteral("注册资金 20 万元以上，或月销售额达到本类的 80000 元以上"));
        // A book type that is not known gets the wording of FULL, here with the service line of
        // 40000.
        QCOMPARE(acctBookTypeCondition(QStringLiteral("other"), QStringLiteral("SERVICE"), std::nullopt),
                 QStringLiteral("注册资金 20 万元以上，或月销售额达到本类的 40000 元以上"));
        // The BASIC text carries no amounts, so an empty business type makes no difference to it.
        QCOMPARE(acctBookTypeCondition(QStringLiteral("BASIC"), QString(), std::nullopt),
                 QStringLiteral("规模低于上面两档（未达建账标准），经县以上税务机关批准后，只设收支凭证粘贴簿"
                                "、进货销货登记簿或使用税控装置"));
    }

    void serverThresholds() {
        // Of six entries two are kept. The zero, the negative number, the text that is no number
        // and the unknown name are dropped; "90000" is accepted because it reads as a number.
        const auto kept = acctParseThresholds(Json::parse(
            R"({"thresholds":{"service":50000,"full_capital":0,"unknown":5,"retail":"90000","produce":"abc",
                              "simple_service":-1}})"));
        QVERIFY(kept);
        QCOMPARE(kept->keys(), QStringList({"retail", "service"}));
        QCOMPARE(kept->value(QStringLiteral("retail")), 90000.0);
        QCOMPARE(acctThreshold(kept, QStringLiteral("service")), 50000.0);
        // A dropped entry falls back to its built-in amount, so the 0 sent for full_capital cannot
        // turn every business into a FULL one.
        QCOMPARE(acctThreshold(kept, QStringLiteral("full_capital")), 200000.0);
        // A name that is known nowhere gives 0.
        QCOMPARE(acctThreshold(kept, QStringLiteral("nope")), 0.0);
        // 45000 would be FULL by the built-in line of 40000, but the server's line of 50000 moves
        // it down to SIMPLE; at exactly 50000 it is FULL again.
        QCOMPARE(acctJudgeBookType(QStringLiteral("SERVICE"), kept, 45000, 0).bookType,
                 QStringLiteral("SIMPLE"));
        QCOMPARE(acctJudgeBookType(QStringLiteral("SERVICE"), kept, 50000, 0).bookType,
                 QStringLiteral("FULL"));
        // The TRADE type reads the thresholds named retail, so the server's 90000 applies to it.
        // Its floor was not sent and stays at the built-in 40000.
        QCOMPARE(acctFullBookSalesLine(QStringLiteral("TRADE"), kept), 90000.0);
        QCOMPARE(acctSimpleBookSalesFloor(QStringLiteral("TRADE"), kept), 40000.0);

        // When no usable entry is left the result is empty rather than an empty map, so callers
        // can tell that the server sent nothing to use. The same goes for a list in place of a map
        // and for a missing key.
        QVERIFY(!acctParseThresholds(Json::parse(R"({"thresholds":{"service":"x","produce":-1}})")));
        QVERIFY(!acctParseThresholds(Json::parse(R"({"thresholds":[1]})")));
        QVERIFY(!acctParseThresholds(Json::parse(R"({})")));
        QCOMPARE(acctThreshold(std::nullopt, QStringLiteral("simple_retail")), 40000.0);
    }

    // The label is the amount divided by 10000 with at most one decimal, and that decimal is left
    // out when it is zero: 15000 gives 1.5, 200000 gives 20, and 12345 gives 1.2345, cut to 1.2 by
    // rounding.
    void wanLabels_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("label");
        QTest::newRow("whole") << 40000.0 << "4";
        QTest::newRow("half") << 15000.0 << "1.5";
        QTest::newRow("twenty") << 200000.0 << "20";
        QTest::newRow("one decimal, rounded") << 12345.0 << "1.2";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void wanLabels() {
        QFETCH(double, amount);
        QFETCH(QString, label);
        QCOMPARE(acctWanLabel(amount), label);
    }
};

MOSS_TEST(TestAcctBookTypeJudge, unit)
#include "test_acct_book_type_judge.moc"
