/*
 * Feeds recognised text lines to readBills() and checks the BillItem list that comes back. The
 * rows of single_data() and noAmount_data() reach their test functions by column name, while the
 * remaining tests build their own lines. Every call passes the same fixed day, so a date without a
 * year resolves the same way on each run. Amounts are compared as whole cents and are positive for
 * both directions; the expense flag alone carries the sign.
 */
#include "base/recognition/bill_reader.h"
#include "support/test_registry.h"

#include <QTest>

namespace {
// Expected years depend on this day: 12月14日 lies just before it and 12月20日 just after. Moving it
// means checking the rows without a year and listPage() again.
const QDate kToday(2026, 12, 15);
}

// Bills read off recognised lines: labels, currency signs, full-width digits, list pages, income
// words, date and time forms, status lines, and pages without an amount.
class TestBillReader : public QObject {
    Q_OBJECT

private slots:
    // An empty date or time column means that the bill must come back with that field empty, not
    // filled in from kToday.
    void single_data() {
        QTest::addColumn<QStringList>("lines");
        // The column type is checked when a row is streamed in, so the amounts need their LL
        // suffix; a plain int would not match qint64.
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // The seconds are dropped: 09:05:07 becomes 09:05, and 36.50 becomes 3650 cents.
        QTest::newRow("payment page")
            << QStringList{"支付成功", "全家便利店", "实付款 ¥36.50", "2026-02-03 09:05:07"} << 3650LL << true
            << "全家便利店"
            << "2026-02-03"
            << "09:05";
        // One row per label, with the amount behind a full-width colon and no currency sign. The
        // description has to be the text after 商户名称：, without that label.
        for (const char* label :
             {"实付款", "实付", "支付金额", "付款金额", "交易金额", "订单金额", "合计", "金额"}) {
            QTest::addRow("label %s", label)
                << QStringList{"商户名称：老王面馆", QString::fromUtf8(label) + "：18.00"} << 1800LL << true
                << "老王面馆"
                << ""
                << "";
        }
        // The label's amount may stand on the following line. The thousands comma and the trailing
        // 元 are left out, so 1,280.00元 gives 128000.
        QTest::newRow("label then next line")
            << QStringList{"付款金额", "1,280.00元", "商品：打印纸"} << 128000LL << true << "打印纸"
            << ""
            << "";
        // An amount without decimals counts as whole yuan when a currency sign precedes it: 42
        // gives 4200 cents.
        QTest::newRow("yen sign") << QStringList{"账单详情", "星巴克咖啡", "￥ 42"} << 4200LL << true
                                  << "星巴克咖啡"
                                  << ""
                                  << "";
        QTest::newRow("full-width digits")
            << QStringList{"美团外卖", "实付 ￥２５．８０"} << 2580LL << true << "美团外卖"
            << ""
            << "";
        // Neither label nor currency sign here: the decimals mark the amount, and the minus leaves
        // an expense of positive 2340 cents.
        QTest::newRow("lone amount") << QStringList{"交易成功", "滴滴出行", "-23.40"} << 2340LL << true
                                     << "滴滴出行"
                                     << ""
                                     << "";
        QTest::newRow("plus sign is income")
            << QStringList{"微信转账", "+200.00"} << 20000LL << false << "微信转账"
            << ""
            << "";
        // No plus sign is present, so the direction has to come from the wording; the description
        // is taken from behind 付款方：.
        QTest::newRow("income word") << QStringList{"收款到账通知", "收款金额 ¥88.00", "付款方：李四"}
                                     << 8800LL << false << "李四"
                                     << ""
                                     << "";
        QTest::newRow("slash date and seconds")
            << QStringList{"超市", "金额 9.90", "2025/11/30 21:07:45"} << 990LL << true << "超市"
            << "2025-11-30"
            << "21:07";
        // The one-digit hour is padded: 8:05 becomes 08:05.
        QTest::newRow("dotted date") << QStringList{"书店", "金额 9.90", "2026.01.02 8:05"} << 990LL << true
                                     << "书店"
                                     << "2026-01-02"
                                     << "08:05";
        QTest::newRow("chinese date")
            << QStringList{"书店", "金额 9.90", "2026年3月4日"} << 990LL << true << "书店"
            << "2026-03-04"
            << "";
        // The year comes from kToday: December 14 is not after December 15, so it stays in 2026.
        QTest::newRow("month and day")
            << QStringList{"书店", "金额 9.90", "12月14日 10:00"} << 990LL << true << "书店"
            << "2026-12-14"
            << "10:00";
        // December 20, 2026 would lie after kToday, so the year steps back to 2025.
        QTest::newRow("month and day ahead is last year")
            << QStringList{"书店", "金额 9.90", "12月20日"} << 990LL << true << "书店"
            << "2025-12-20"
            << "";
        // February 2026 has 28 days. Only the date is lost; the bill and its amount remain.
        QTest::newRow("impossible day dropped")
            << QStringList{"书店", "金额 9.90", "2026-02-30"} << 990LL << true << "书店"
            << ""
            << "";
        QTest::newRow("status lines skipped")
            << QStringList{"账单详情", "付款成功", "海底捞火锅", "¥310.00"} << 31000LL << true << "海底捞火锅"
            << ""
            << "";
    }
    void single() {
        QFETCH(QStringList, lines);
        QFETCH(qint64, cents);
        QFETCH(bool, expense);
        QFETCH(QString, description);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The lookups by index below rely on the size check: QCOMPARE leaves the function when it
        // fails.
        const QList<BillItem> items = readBills(lines, kToday);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].cents, cents);
        QCOMPARE(items[0].isExpense, expense);
        QCOMPARE(items[0].description, description);
        QCOMPARE(items[0].recordDate, date);
        QCOMPARE(items[0].recordTime, time);
        // Here it is enough that both categories are filled; categories() checks exact values.
        QVERIFY(!items[0].categoryPrivate.isEmpty() && !items[0].categoryBusiness.isEmpty());
    }

    void categories() {
        // value(0) yields a default BillItem for an empty list, so a failed read shows up as a
        // category mismatch instead of an index out of range.
        const BillItem food = readBills({"老王面馆", "实付款 ¥36.50"}, kToday).value(0);
        QCOMPARE(food.categoryPrivate, QStringLiteral("餐饮"));
        // A name that matches no category falls back by direction: one pair of defaults for
        // expenses, another for income.
        const BillItem unknown = readBills({"某某公司", "实付款 ¥36.50"}, kToday).value(0);
        QCOMPARE(unknown.categoryPrivate, QStringLiteral("购物"));
        QCOMPARE(unknown.categoryBusiness, QStringLiteral("商品采购"));
        const BillItem income = readBills({"某某公司", "+36.50"}, kToday).value(0);
        QCOMPARE(income.categoryPrivate, QStringLiteral("红包"));
        QCOMPARE(income.categoryBusiness, QStringLiteral("其他业务收入"));
    }

    void listPage() {
        // Three entries under a heading, in two layouts: name, time and amount on separate lines,
        // then name and amount together with the time after them. Each time must stay with its own
        // entry.
        const QStringList lines{"账单",           "美团外卖",  "12月10日 12:30",  "-25.80",        "工资到账",
                                "12月10日 09:00", "+8,000.00", "滴滴出行 -18.00", "12月11日 08:15"};
        const QList<BillItem> items = readBills(lines, kToday);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].cents, 2580);
        QCOMPARE(items[0].description, QStringLiteral("美团外卖"));
        QCOMPARE(items[0].recordDate, QStringLiteral("2026-12-10"));
        QCOMPARE(items[0].recordTime, QStringLiteral("12:30"));
        QVERIFY(items[0].isExpense);
        QCOMPARE(items[1].cents, 800000);
        QVERIFY(!items[1].isExpense);
        QCOMPARE(items[1].description, QStringLiteral("工资到账"));
        QCOMPARE(items[2].description, QStringLiteral("滴滴出行"));
        QCOMPARE(items[2].recordTime, QStringLiteral("08:15"));
    }

    void listPageKeepsTwelve() {
        QStringList lines;
        // Fifteen name and amount pairs, from -1.10 to -1.24, all different, so the twelve results
        // cannot come from merging equal entries.
        for (int i = 0; i < 15; ++i)
            lines << QStringLiteral("商店%1").arg(i) << QStringLiteral("-1.%1").arg(10 + i);
        QCOMPARE(readBills(lines, kToday).size(), 12);
    }

    void noAmount_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QStringList{};
        QTest::newRow("text only") << QStringList{"这个页面禁止截屏", "请稍后再试"};
        QTest::newRow("zero") << QStringList{"实付款 ¥0.00"};
        // One cent above a hundred million is refused, and no bill with a reduced amount takes its
        // place.
        QTest::newRow("too much") << QStringList{"实付款 ¥100000000.01"};
        // A bare run of digits with no amount label, sign or decimals is not taken as money.
        QTest::newRow("number without decimals alone") << QStringList{"订单号", "20261215"};
    }
    void noAmount() {
        QFETCH(QStringList, lines);
        QVERIFY(readBills(lines, kToday).isEmpty());
    }
};

MOSS_TEST(TestBillReader, unit)
#include "test_bill_reader.moc"
