/*
 * Covers two separate areas: the padding, rows and borders of text tables for the clipboard, and
 * the rules that decide whether a month may be closed and which bank reconciliation period
 * applies. The table functions depend on their arguments alone. The closing checks read today's
 * date from the global clock, so the second class installs a fake one around each test, while the
 * functions that pick a reconciliation period are given the date as an argument.
 */
#include "base/seam.h"
#include "core/acct/acct_clip_table.h"
#include "core/acct/close/acct_period_close.h"
#include "core/acct/close/acct_period_close_wire.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The literal has to be valid JSON, because the parse result is unwrapped without a check.
Json acctClipCloseParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

}  // namespace

// Text tables for the clipboard: padding, rows, borders and the merged divider.
class TestAcctClipTable : public QObject {
    Q_OBJECT

private slots:
    void cells_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("cell");
        // The spare room p is the width less the text length less 1, here 6 - 3 - 1 = 2. Centred
        // text gets p / 2 blanks before it, left-aligned text one, right-aligned text p, and the
        // remaining blanks go behind.
        QTest::newRow("centre 6") << "abc" << 6 << int(AcctClipAlign::center) << " abc  ";
        QTest::newRow("left 6") << "abc" << 6 << int(AcctClipAlign::left) << " abc  ";
        QTest::newRow("right 6") << "abc" << 6 << int(AcctClipAlign::right) << "  abc ";
        // Here p is 3, and the whole-number half puts 1 blank before the text and 3 after it.
        QTest::newRow("centre 7, p odd") << "abc" << 7 << int(AcctClipAlign::center) << " abc   ";
        QTest::newRow("centre 8") << "abc" << 8 << int(AcctClipAlign::center) << "  abc   ";
        // With width 4 and three characters p is 0, and the text comes back without padding, one
        // character narrower than its column. Text longer than the column is likewise returned
        // whole and not cut.
        QTest::newRow("one short") << "abc" << 4 << int(AcctClipAlign::right) << "abc";
        QTest::newRow("overflow") << "abcdef" << 4 << int(AcctClipAlign::left) << "abcdef";
        // Width is counted in characters: 合计 counts as 2, so p is 3, giving three blanks before
        // and one after.
        QTest::newRow("chinese") << "合计" << 6 << int(AcctClipAlign::right) << "   合计 ";
    }
    void cells() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, align);
        QFETCH(QString, cell);
        const QString padded = acctClipCell(text, width, AcctClipAlign(align));
        QCOMPARE(padded, cell);
    }

    void rowsAndBorders() {
        QCOMPARE(acctClipRow({"科目", "100.00"}, {6, 10}, {AcctClipAlign::left, AcctClipAlign::right}),
                 QStringLiteral("| 科目   |   100.00 |"));
        // Without widths every cell is its text + 2 wide: no blank before, two after.
        QCOMPARE(acctClipRow({"a", "bc"}, {}), QStringLiteral("|a  |bc  |"));
        // Alignments missing for later cells centre them.
        QCOMPARE(acctClipRow({"a", "b"}, {5, 5}, {AcctClipAlign::right}), QStringLiteral("|   a | b   |"));
        // Each width becomes that many dashes with a plus sign around and between the columns;
        // without columns only the two outer signs remain.
        QCOMPARE(acctClipBorder({4, 6}), QStringLiteral("+----+------+"));
        QCOMPARE(acctClipBorder({}), QStringLiteral("++"));
        // The first column stays blank over its width of 4, so its cell seems to run on through
        // the divider, and the line starts with a bar and not a plus sign.
        QCOMPARE(acctClipMergedDivider(4, {6, 6}), QStringLiteral("|    |------+------|"));
        // A row and its border have the same width.
        QCOMPARE(acctClipRow({"资产", "1"}, {6, 4}).size(), acctClipBorder({6, 4}).size());
    }
};

// The checks before a month is closed and the bank reconciliation rules, with today 2025-03-15.
class TestAcctPeriodClose : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2025, 3, 15), QTime(10, 0))};
    // Kept behind a pointer so that the override can start in init() and end in cleanup(). It is
    // declared after clock_ and so is destroyed before the clock it refers to.
    std::unique_ptr<ScopedOverride<Clock>> clockOverride_;

private slots:
    void init() {
        // closeBlocks() moves the clock, so each test starts by setting the date again.
        clock_.set(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
        clockOverride_ = std::make_unique<ScopedOverride<Clock>>(clock_);
    }
    void cleanup() { clockOverride_.reset(); }

    void closeBlocks() {
        // The running month gets the long explanation, with the first day of the next month as the
        // earliest date; later months get the short refusal, and months that have ended get no
        // reason at all.
        QCOMPARE(acctClosePeriodBlockReason(2025, 3),
                 std::optional<QString>("2025-03 还没有结束（今天是 2025-03-15）。现在结账会把 2025-03 锁住，"
                                        "本月剩下的业务就记不进来了；请等到 2025-04-01 之后再对 2025-03 结账。"));
        const QString notYet = QStringLiteral(" 还没有到，不能提前结账：只能对已经结束的月份结账。");
        QCOMPARE(acctClosePeriodBlockReason(2025, 4), std::optional<QString>("2025-04" + notYet));
        // January 2026 and, further down, December 2024 check that the year takes part in the
        // comparison: by month number alone, 1 would lie before March and 12 after it.
        QCOMPARE(acctClosePeriodBlockReason(2026, 1), std::optional<QString>("2026-01" + notYet));
        QCOMPARE(acctClosePeriodBlockReason(2025, 2), std::nullopt);
        QCOMPARE(acctClosePeriodBlockReason(2024, 12), std::nullopt);
        QVERIFY(acctIsCurrentOrFuturePeriod(2025, 3));
        QVERIFY(!acctIsCurrentOrFuturePeriod(2024, 12));

        // December of a running month names the first of January.
        clock_.set(QDateTime(QDate(2024, 12, 31), QTime(23, 0)));
        QVERIFY(acctClosePeriodBlockReason(2024, 12)->contains(QStringLiteral("请等到 2025-01-01 之后再对 2024-12 结账。")));
    }

    void decemberText() {
        // The month comes first here, then the year, unlike in acctClosePeriodBlockReason. The
        // last argument tells whether the year-end carry-forward has been done; the text appears
        // only for month 12 while that is false.
        const std::optional<QString> text = acctYearEndBeforeDecemberCloseText(12, 2024, false);
        QVERIFY(text);
        QVERIFY(text->startsWith(QStringLiteral("2024 年度还没有做年末结转，请先做结转再对 12 月结账。\n\n原因：年末结转凭证要落在 2024 年 12 月")));
        QVERIFY(text->contains(QStringLiteral("没有\"反结账\"）")));
        QVERIFY(text->contains(QStringLiteral("日期固定是 2024-12-31，先记完 12 月的全部业务（包括 2025 年 1 月才拿到的 12 月单据）")));
        QVERIFY(text->endsWith(QStringLiteral("12 月最早也要 2025 年 1 月 1 日才能结账，不用在 12 月 31 日当天守着。")));
        QCOMPARE(acctYearEndBeforeDecemberCloseText(12, 2024, true), std::nullopt);
        QCOMPARE(acctYearEndBeforeDecemberCloseText(11, 2024, false), std::nullopt);
    }

    void bankData_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("exists");
        // Both balances round to 0.00, there are no items and saved is false, so nothing counts as
        // a statement. In the next row -0.005 rounds to -0.01, which is enough on its own.
        QTest::newRow("nothing") << QByteArray(R"({"saved":false,"items":[],"book_balance":0.003,"bank_balance":-0.004})")
                                 << false;
        QTest::newRow("bank -0.005") << QByteArray(R"({"saved":false,"items":[],"book_balance":0.003,"bank_balance":-0.005})")
                                     << true;
        QTest::newRow("saved") << QByteArray(R"({"saved":true})") << true;
        // Only a real true counts as saved, and a balance given as text is not read as a number.
        // One item is enough even when it is an empty object.
        QTest::newRow("saved as text") << QByteArray(R"({"saved":"true"})") << false;
        QTest::newRow("items") << QByteArray(R"({"items":[{}]})") << true;
        QTest::newRow("balance as text") << QByteArray(R"({"book_balance":"100"})") << false;
        QTest::newRow("absent") << QByteArray(R"({})") << false;
        QTest::newRow("not an object") << QByteArray(R"([1])") << false;
    }
    void bankData() {
        QFETCH(QByteArray, data);
        QFETCH(bool, exists);
        QCOMPARE(acctBankReconciliationExists(json::parse(data).value()), exists);
    }

    void bankPeriods() {
        // AcctMonth lists the month before the year. From January the default steps back to
        // December of the previous year.
        QCOMPARE(acctBankDefaultPeriod(QDate(2025, 1, 10)), (AcctMonth{12, 2024}));
        QCOMPARE(acctBankDefaultPeriod(QDate(2025, 3, 15)), (AcctMonth{2, 2025}));
        const QDate january(2025, 1, 20);
        // On 20 January 2025 no month of 2025 has ended, so there is no result even though January
        // is open.
        QCOMPARE(acctBankLatestUnclosedEndedPeriod(acctClipCloseParsed(R"([{"month":1,"status":"OPEN"}])"),
                                                   january, 2025),
                 std::nullopt);
        QCOMPARE(acctBankLatestUnclosedEndedPeriod(acctClipCloseParsed("[]"), january, 2026), std::nullopt);
        // For a past year all twelve months have ended, so with months 1 to 11 closed the open
        // December is found.
        Json year = Json::array();
        for (int m = 1; m <= 11; ++m) year.push_back(Json{{"month", m}, {"status", "CLOSED"}});
        year.push_back(Json{{"month", 12}, {"status", "OPEN"}});
        QCOMPARE(acctBankLatestUnclosedEndedPeriod(year, january, 2024), std::optional<AcctMonth>({12, 2024}));
        // "x" and 13 are no months and month 7 is closed, which leaves month 5; having no status,
        // it counts as open.
        QCOMPARE(acctBankLatestUnclosedEndedPeriod(
                     acctClipCloseParsed(
                         R"([{"month":"x"},{"month":5},{"month":"7","status":" closed "},{"month":13}])"),
                     january, 2024),
                 std::optional<AcctMonth>({5, 2024}));
        // March is still running on the 15th, so February is the latest month that qualifies.
        QCOMPARE(
            acctBankLatestUnclosedEndedPeriod(acctClipCloseParsed(R"([{"month":1},{"month":2},{"month":3}])"),
                                              QDate(2025, 3, 15), 2025),
            std::optional<AcctMonth>({2, 2025}));
    }

    void dialogTexts() {
        // The warning ends in a question that lets the user go on, whereas the December text says
        // that the reconciliation must be done first.
        QVERIFY(acctCloseBankReconciliationWarnText(2025, 2).startsWith(QStringLiteral("2025-02 还没有银行存款余额调节表。\n\n银行存款日记账")));
        QVERIFY(acctCloseBankReconciliationWarnText(2025, 2).endsWith(QStringLiteral("现在还不影响结账，是否仍要结账？")));
        const QString block = acctCloseBankReconciliationBlockText(2024, 12);
        QVERIFY(block.startsWith(QStringLiteral("2024-12 还没有银行存款余额调节表。\n\n法规要求")));
        QVERIFY(block.contains(QStringLiteral("因此 2024 年 12 月结账前必须先完成这一步。")));
        // The month is padded to two digits, so 3 becomes 03.
        QCOMPARE(acctBankPeriodKey(2025, 3), QStringLiteral("2025-03"));
    }
};

MOSS_TEST(TestAcctClipTable, unit)
MOSS_TEST(TestAcctPeriodClose, unit)
#include "test_acct_clip_close.moc"
