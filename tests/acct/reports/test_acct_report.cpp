/*
 * Checks the report helpers without a window: JSON or plain values go in, and the text, split or
 * count that comes out is compared. Most rules are tables, where a _data slot lists the rows and
 * Qt Test runs the slot of the same name once for each. JSON inputs are kept as source text and
 * parsed in the test, so a row can tell the number 12 from the text "12". Where a result may be
 * absent, "-" stands for that in the expected column.
 */
#include "core/acct/reports/acct_report.h"
#include "core/acct/reports/acct_report_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json acctReportParsed(const char* text) {
    return Json::parse(text);
}

// Reduces rows to their titles in order, so that a failed comparison shows readable names instead
// of whole JSON objects.
QStringList titles(const QList<Json>& rows) {
    QStringList out;
    for (const Json& row : rows) out << json::text(row, "title");
    return out;
}

}  // namespace

// The report screen's pure rules as tables: amounts, blank cells, scope texts, the balance sheet's
// two columns, section dividers, the period status, the input figures and the clipboard text.
class TestAcctReport : public QObject {
    Q_OBJECT

private slots:
    void amountText_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QByteArray("12.5") << u"12.50"_s;
        QTest::newRow("text number") << QByteArray(R"("12")") << u"12.00"_s;
        QTest::newRow("negative") << QByteArray("-3") << u"-3.00"_s;
        QTest::newRow("negative zero") << QByteArray("-0.0") << u"0.00"_s;
        // As a binary double 2.675 lies slightly below its written value, and rounding that would
        // give 2.67. Expecting 2.68 requires rounding on the decimal digits.
        QTest::newRow("rounds half away") << QByteArray("2.675") << u"2.68"_s;
        // Text that is not a plain number is trimmed and otherwise passed through: the comma stays
        // and no ".00" is added.
        QTest::newRow("grouped text unchanged") << QByteArray(R"(" 1,200 ")") << u"1,200"_s;
        QTest::newRow("letters") << QByteArray(R"("abc")") << u"abc"_s;
        QTest::newRow("absent") << QByteArray("null") << u""_s;
        QTest::newRow("no grouping") << QByteArray("1234567.891") << u"1234567.89"_s;
    }
    void amountText() {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QCOMPARE(acctAmountText(Json::parse(value.constData())), text);
    }

    void cellAmountText() {
        // Only the boolean true blanks a cell. The text "true" in the next check does not, so its
        // 5 is shown as 5.00.
        QCOMPARE(acctCellAmountText(acctReportParsed(R"({"amount":5,"blank":true})")), u"—"_s);
        QCOMPARE(acctCellAmountText(acctReportParsed(R"({"amount":5,"blank":"true"})")), u"5.00"_s);
        QCOMPARE(acctCellAmountText(acctReportParsed(R"({"amount":"-0"})")), u"0.00"_s);
        // The title wins when present, the item code stands in when it is not, and a row with
        // neither gives an empty text.
        QCOMPARE(acctReportRowTitle(acctReportParsed(R"({"item":"ANNUAL_PROFIT"})")), u"ANNUAL_PROFIT"_s);
        QCOMPARE(acctReportRowTitle(acctReportParsed(R"({"item":"A","title":"本年经营所得"})")),
                 u"本年经营所得"_s);
        QCOMPARE(acctReportRowTitle(acctReportParsed(R"({})")), u""_s);
    }

    // Cumulative reports name a range from January, which shrinks to "1 月" when the month is
    // January itself. The balance sheet is a figure at a point in time, so it names only the end
    // of the chosen month.
    void periodScopeText_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("text");
        QTest::newRow("income, March") << u"TAXABLE_INCOME"_s << 3 << u"本表为 2024 年 1—3 月累计数，不是当月发生数。"_s;
        QTest::newRow("income, January") << u"TAXABLE_INCOME"_s << 1 << u"本表为 2024 年 1 月累计数，不是当月发生数。"_s;
        QTest::newRow("retained, March") << u"RETAINED"_s << 3 << u"本表为 2024 年 1—3 月累计数，不是当月发生数。"_s;
        QTest::newRow("balance sheet, January") << u"BALANCE_SHEET"_s << 1 << u"本表为 2024 年 1 月末的余额（时点数）。"_s;
        QTest::newRow("balance sheet, March") << u"BALANCE_SHEET"_s << 3 << u"本表为 2024 年 3 月末的余额（时点数）。"_s;
    }
    void periodScopeText() {
        QFETCH(QString, type);
        QFETCH(int, month);
        QFETCH(QString, text);
        QCOMPARE(acctPeriodScopeText(type, 2024, month), text);
    }

    void splitBalanceSheet_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("leftBody");
        QTest::addColumn<QString>("leftTotal");
        QTest::addColumn<QStringList>("rightBody");
        QTest::addColumn<QString>("rightTotal");
        // The last row of a side is its total and the rows before it are the body. Rows without a
        // side go left, and "RIGHT" and "right" count alike, so 现金 is the left body and 负债合计 the
        // right total.
        QTest::newRow("both sides") << QByteArray(R"([{"title":"现金"},{"title":"资产合计"},
            {"title":"借入款项","side":"RIGHT"},{"title":"负债合计","side":"right"}])")
                                    << QStringList{u"现金"_s} << u"资产合计"_s << QStringList{u"借入款项"_s}
                                    << u"负债合计"_s;
        QTest::newRow("assets only") << QByteArray(R"([{"title":"现金"},{"title":"资产合计","side":"LEFT"}])")
                                     << QStringList{u"现金"_s} << u"资产合计"_s << QStringList{} << u"-"_s;
        // With one row on a side, that row is taken as the total and the body stays empty.
        QTest::newRow("single row side is its total")
            << QByteArray(R"([{"title":"资产合计"},{"title":"合计","side":"Right"}])") << QStringList{}
            << u"资产合计"_s << QStringList{} << u"合计"_s;
        QTest::newRow("entries not objects skipped")
            << QByteArray(R"([1,"x",{"title":"现金"},null,{"title":"资产合计"}])") << QStringList{u"现金"_s}
            << u"资产合计"_s << QStringList{} << u"-"_s;
        QTest::newRow("empty") << QByteArray("[]") << QStringList{} << u"-"_s << QStringList{} << u"-"_s;
    }
    void splitBalanceSheet() {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, leftBody);
        QFETCH(QString, leftTotal);
        QFETCH(QStringList, rightBody);
        QFETCH(QString, rightTotal);
        const AcctBalanceSheetSplit split = acctSplitBalanceSheet(Json::parse(rows.constData()));
        QCOMPARE(titles(split.leftBody), leftBody);
        QCOMPARE(titles(split.rightBody), rightBody);
        // An absent total becomes "-", which keeps it apart from a total that is there but has an
        // empty title.
        QCOMPARE(split.leftTotal ? json::text(*split.leftTotal, "title") : u"-"_s, leftTotal);
        QCOMPARE(split.rightTotal ? json::text(*split.rightTotal, "title") : u"-"_s, rightTotal);
    }

    // The divider is decided by the item code after trimming, and that code is also its text. A
    // matching title without an item gives no divider.
    void sectionDividers() {
        QCOMPARE(acctReportSectionDivider(acctReportParsed(R"({"item":"OPERATING_INCOME"})")),
                 u"OPERATING_INCOME"_s);
        QCOMPARE(acctReportSectionDivider(acctReportParsed(R"({"item":" TAXABLE_INCOME "})")),
                 u"TAXABLE_INCOME"_s);
        QCOMPARE(acctReportSectionDivider(acctReportParsed(R"({"item":"ANNUAL_PROFIT"})")), u""_s);
        QCOMPARE(acctReportSectionDivider(acctReportParsed(R"({"title":"OPERATING_INCOME"})")), u""_s);
    }

    void periodStatus() {
        // A month that is not in the list counts as open; so does an entry without a status, as
        // the third check shows. The second check has the month as text and the status in lower
        // case with spaces, and both are still understood.
        QCOMPARE(acctPeriodStatusOf(acctReportParsed(R"([{"month":2,"status":"CLOSED"}])"), 3), u"OPEN"_s);
        QCOMPARE(acctPeriodStatusOf(acctReportParsed(R"([{"month":"3","status":" closed "}])"), 3),
                 u"CLOSED"_s);
        QCOMPARE(acctPeriodStatusOf(acctReportParsed(R"([1,{"month":3}])"), 3), u"OPEN"_s);
        QCOMPARE(acctPeriodStatusText(u"CLOSED"_s), u"已结账"_s);
        QCOMPARE(acctPeriodStatusText(u"OPEN"_s), u"未结账"_s);
        // An unknown status gives an empty text, not one of the two known labels.
        QCOMPARE(acctPeriodStatusText(u"LOCKED"_s), u""_s);
    }

    void inputAmountText_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        // Zero becomes an empty input, and parseInputAmount reads an empty input back as 0, so the
        // two rules must change together.
        QTest::newRow("zero") << QByteArray("0") << u""_s;
        QTest::newRow("absent") << QByteArray("null") << u""_s;
        QTest::newRow("whole") << QByteArray("200.00") << u"200"_s;
        QTest::newRow("decimal") << QByteArray("12.3") << u"12.3"_s;
        QTest::newRow("text") << QByteArray(R"(" 150.5 ")") << u"150.5"_s;
        QTest::newRow("unreadable") << QByteArray(R"("x")") << u""_s;
    }
    void inputAmountText() {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QCOMPARE(acctInputAmountText(Json::parse(value.constData())), text);
    }

    // Blank input means 0, which differs from a refusal. Signs, exponents and grouping commas are
    // refused even where they would form a valid number, so "1e3" does not become 1000.
    void parseInputAmount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");  // "-" refused
        QTest::newRow("empty") << u"  "_s << u"0"_s;
        QTest::newRow("whole") << u"150"_s << u"150"_s;
        QTest::newRow("decimal") << u" 150.5 "_s << u"150.5"_s;
        QTest::newRow("negative") << u"-5"_s << u"-"_s;
        QTest::newRow("letters") << u"abc"_s << u"-"_s;
        QTest::newRow("exponent") << u"1e3"_s << u"-"_s;
        QTest::newRow("two points") << u"1.2.3"_s << u"-"_s;
        QTest::newRow("grouped") << u"1,200"_s << u"-"_s;
    }
    void parseInputAmount() {
        QFETCH(QString, text);
        QFETCH(QString, amount);
        const std::optional<Money> parsed = acctParseInputAmount(text);
        QCOMPARE(parsed ? parsed->toDecimalText() : u"-"_s, amount);
    }

    void clipboardText() {
        const Json rows = acctReportParsed(R"([{"item":"OPERATING_INCOME","title":"营业收入","amount":1200},
            "skip", {"item":"LOSS_COMPENSATION","title":"减：应弥补的以前年度亏损","amount":0,"blank":true},
            {"item":"TAXABLE_INCOME","amount":"1200"}])");
        // Columns are padded by character count, with a Chinese character counted as one.
        // TAXABLE_INCOME sets the first width to 14, so 项目 gets 12 spaces of padding, and its
        // border is 16 dashes with the two margins. The blank amount is left empty here, unlike
        // the dash that acctCellAmountText gives.
        QCOMPARE(acctReportClipboardText(u"TAXABLE_INCOME"_s, 2024, 3, rows),
                 QString::fromUtf16(u"当前报表：应税所得表\n"
                 "报表期间：2024 年 1—3 月累计\n"
                 "\n"
                 "+----------------+---------+\n"
                 "| 项目             |      金额 |\n"
                 "+----------------+---------+\n"
                 "| 营业收入           | 1200.00 |\n"
                 "| 减：应弥补的以前年度亏损   |         |\n"
                 "| TAXABLE_INCOME | 1200.00 |\n"
                 "+----------------+---------+"));
        // The bare "skip" string is not a row, so four entries count as 3.
        QCOMPARE(acctReportClipboardCount(u"TAXABLE_INCOME"_s, rows), 3);
        QCOMPARE(acctClipboardPeriodLine(u"RETAINED"_s, 2024, 1), u"报表期间：2024 年 1 月累计"_s);
        QCOMPARE(acctClipboardPeriodLine(u"BALANCE_SHEET"_s, 2024, 3), u"报表期间：2024 年 3 月"_s);
    }

    // Two asset body rows and a total against four liability body rows and a total: four body
    // lines and a totals line without a border before it; the toast counts 5.
    void balanceSheetClipboard() {
        const Json rows = acctReportParsed(R"([{"title":"现金","amount":1},{"title":"存货","amount":2},
            {"title":"资产合计","amount":3},
            {"title":"借入款项","amount":1,"side":"RIGHT"},{"title":"应付款项","amount":0,"side":"RIGHT"},
            {"title":"本年应税所得","amount":0,"blank":true,"side":"RIGHT"},
            {"title":"留存利润","amount":2,"side":"RIGHT"},{"title":"合计","amount":3,"side":"RIGHT"}])");
        const QStringList lines = acctReportClipboardText(u"BALANCE_SHEET"_s, 2024, 3, rows).split(u'\n');
        // Three heading lines (report, period, empty), three for the border, column names and
        // border, four body lines, the totals and the closing border: 12 in all.
        QCOMPARE(lines.size(), 3 + 3 + 4 + 1 + 1);
        // A border is the widest cell plus two: 资产合计 has 4 characters and gives 6 dashes, 负债及业主权益
        // has 7 and gives 9.
        QCOMPARE(lines[3], u"+------+------+---------+------+"_s);
        QCOMPARE(lines[4], u"| 资产   |   金额 | 负债及业主权益 |   金额 |"_s);
        QCOMPARE(lines[6], u"| 现金   | 1.00 | 借入款项    | 1.00 |"_s);
        // Body lines start at index 6, so this is the third. The two asset rows have run out and
        // leave empty cells, while the right amount is empty because its row is blank.
        QCOMPARE(lines[8], u"|      |      | 本年应税所得  |      |"_s);
        // Both totals share the line after the longer body, so the shorter asset side does not
        // pull its total up.
        QCOMPARE(lines[10], u"| 资产合计 | 3.00 | 合计      | 3.00 |"_s);
        QCOMPARE(lines[11], lines[3]);
        // Eight rows go in, but the count follows the printed lines: four body lines and one for
        // the totals.
        QCOMPARE(acctReportClipboardCount(u"BALANCE_SHEET"_s, rows), 5);
    }

    void tabs() {
        QCOMPARE(acctReportTypes(acctSingleReport(u"SIMPLE"_s)), QStringList{u"TAXABLE_INCOME"_s});
        QCOMPARE(acctReportTypes(acctSingleReport(u"BASIC"_s)), QStringList{u"TAXABLE_INCOME"_s});
        QCOMPARE(acctReportTypes(acctSingleReport(u"FULL"_s)),
                 (QStringList{u"TAXABLE_INCOME"_s, u"BALANCE_SHEET"_s, u"RETAINED"_s}));
        // An unknown report type falls back to the name of the taxable income report.
        QCOMPARE(acctReportTypeName(u"X"_s), u"应税所得表"_s);
    }
};

MOSS_TEST(TestAcctReport, unit)
#include "test_acct_report.moc"
