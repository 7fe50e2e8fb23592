/*
 * Checks the bookkeeping behind typed opening balances: the totals and their difference, the side
 * that falls short, amounts put in the column opposite to a subject's usual one, profit and loss
 * subjects that may not appear, and the Chinese texts shown for these cases. Tests build rows as
 * JSON with amounts kept as text, pair them with the small chart from subjects() where subject
 * data matters, and compare values as well as wording. Slots ending in _data feed the slot of the
 * same name, so their column names and types must agree with its QFETCH lines.
 */
#include "core/acct/setup/acct_setup.h"
#include "core/acct/setup/acct_setup_wire.h"
#include "core/acct/subjects/acct_opening_check.h"
#include "core/acct/subjects/acct_opening_direction_wire.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Amounts stay text, as a user would type them, so the code under test does its own parsing. An
// empty string stands for a column left blank.
Json acctOpeningCheckRow(const char* code, const char* debit, const char* credit) {
    Json r = Json::object();
    r["subject_code"] = code;
    r["debit"] = debit;
    r["credit"] = credit;
    return r;
}

// The chart mixes regular and awkward subjects on purpose. 501 is filed under ASSET so that only
// its code can mark it as profit and loss, 191 has a padded lower-case category, 192 is
// recognisable only by its sub-category, 193 has no direction and 194 has no name. Changing a row
// here shifts the expectations of several tests.
Json subjects() {
    return Json::parse(R"([
        {"code":"101","name":"现金","direction":"DEBIT","category":"ASSET"},
        {"code":"102","name":"银行存款","direction":"debit","category":"ASSET"},
        {"code":"301","name":"业主投资","direction":"CREDIT","category":"EQUITY"},
        {"code":"501","name":"营业收入","direction":"CREDIT","category":"ASSET"},
        {"code":"191","name":"自建损益","direction":"DEBIT","category":" pl "},
        {"code":"192","name":"税金","direction":"DEBIT","category":"ASSET","sub_category":"pl_tax"},
        {"code":"193","name":"无方向","direction":"","category":"ASSET"},
        {"code":"194","name":"","direction":"DEBIT"}
    ])");
}

// The parse result is dereferenced at once, so the text passed in must be a valid amount.
Money acctOpeningCheckYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

}  // namespace

// The balance of typed opening balances, the rows in the unusual column, the short side and every
// text that explains them.
class TestAcctOpeningCheck : public QObject {
    Q_OBJECT

private slots:
    // Columns are declared first, and each row then streams its values in that same order. The
    // expected totals are text too and go through Money::parse in the test, so "100" and "100.00"
    // mean the same amount.
    void balance_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<bool>("balanced");
        // 100.005 has three decimals and becomes 100.01 before it is compared, so it balances
        // against a credit of 100.01.
        QTest::newRow("100.005 rounds to 100.01") << QByteArray(R"([{"subject_code":"101","debit":"100.005"},
                                                                {"subject_code":"301","credit":"100.01"}])")
                                                  << "100.01"
                                                  << "100.01" << true;
        QTest::newRow("1.005 against 1.01, half away from zero")
            << QByteArray(
                   R"([{"subject_code":"101","debit":" 1.005 "},{"subject_code":"301","credit":"1.01"}])")
            << "1.01"
            << "1.01" << true;
        QTest::newRow("a cent apart") << QByteArray(R"([{"subject_code":"101","debit":"100"},
                                                     {"subject_code":"301","credit":"99.99"}])")
                                      << "100"
                                      << "99.99" << false;
        // Four kinds of row add nothing: blank amounts, a blank code even though its debit is 50,
        // a credit that is not a number, and an array element that is no object. Both totals stay
        // 0, which counts as balanced.
        QTest::newRow("rows without code or amounts are skipped")
            << QByteArray(
                   R"([{"subject_code":"101","debit":"","credit":" "},{"subject_code":" ","debit":"50"},
                             {"subject_code":"301","credit":"abc"},"junk"])")
            << "0"
            << "0" << true;
        // 1e3 and 1,000 each contribute 0 rather than 1000, so only the credit of 0.10 is left and
        // the check is out of balance.
        QTest::newRow("exponents and grouping do not parse")
            << QByteArray(R"([{"subject_code":"101","debit":"1e3"},{"subject_code":"102","debit":"1,000"},
                             {"subject_code":"301","credit":"0.10"}])")
            << "0"
            << "0.1" << false;
        QTest::newRow("no rows") << QByteArray("[]") << "0"
                                 << "0" << true;
    }
    void balance() {
        QFETCH(QByteArray, rows);
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        QFETCH(bool, balanced);
        const AcctOpeningCheck check = acctCheckOpening(Json::parse(rows));
        QCOMPARE(check.debitTotal, *Money::parse(debit));
        QCOMPARE(check.creditTotal, *Money::parse(credit));
        // The difference is signed, debit minus credit: 100 against 99.99 gives 0.01, while 0
        // against 0.10 gives -0.10. The side that is short follows from that sign.
        QCOMPARE(check.difference, *Money::parse(debit) - *Money::parse(credit));
        QCOMPARE(check.balanced, balanced);
    }

    // Debit 100 against credit 99.99 leaves the credit side 0.01 short. The guidance words this as
    // a debit surplus, whereas the gap guide names the side still to be filled, so the two mention
    // opposite sides for the same rows.
    void guidanceAndGapNameTheSides() {
        const Json rows =
            Json::array({acctOpeningCheckRow("101", "100", ""), acctOpeningCheckRow("301", "", "99.99")});
        const AcctOpeningCheck check = acctCheckOpening(rows);
        const QString text = acctOpeningGuidance(check);
        // Only the opening and the closing of the long text are compared; wording between them can
        // change without failing here.
        QVERIFY(
            text.startsWith(QStringLiteral("期初余额必须“借方合计 = 贷方合计”，当前借方 100.00 元、贷方 "
                                           "99.99 元，借方多出 0.01 元。\n\n合规做法（任选其一）：\n"
                                           "1. 开业前业主自己投入的钱")));
        QVERIFY(text.endsWith(QStringLiteral(
            "不加任何行即可（0 = 0 "
            "天然平衡）。\n\n调整后再次保存即可；期初不平衡时系统不会保存，也不会让你开始记账。")));
        // The first argument is an optional row index: a row is given here and std::nullopt
        // further down, and a gap is worked out in both cases.
        const AcctOpeningGapGuide gap = acctOpeningGapGuide(0, rows, subjects());
        QCOMPARE(gap.gap, acctOpeningCheckYuan("0.01"));
        QCOMPARE(gap.side, QStringLiteral("credit"));
        QVERIFY(gap.needed());

        // The mirror case: credit 12.5 minus debit 10 is 2.50, so the debit side is short. The gap
        // is given as a positive amount although the signed difference would be -2.50.
        const Json creditOver =
            Json::array({acctOpeningCheckRow("101", "10", ""), acctOpeningCheckRow("301", "", "12.5")});
        QVERIFY(
            acctOpeningGuidance(acctCheckOpening(creditOver)).contains(QStringLiteral("贷方多出 2.50 元。")));
        const AcctOpeningGapGuide debitShort = acctOpeningGapGuide(std::nullopt, creditOver, subjects());
        QCOMPARE(debitShort.side, QStringLiteral("debit"));
        QCOMPARE(debitShort.gap, acctOpeningCheckYuan("2.5"));

        // With 5 on both sides there is nothing to fill: the side is empty, the gap is zero and
        // needed() is false.
        const AcctOpeningGapGuide none = acctOpeningGapGuide(
            1, Json::array({acctOpeningCheckRow("101", "5", ""), acctOpeningCheckRow("301", "", "5")}),
            subjects());
        QVERIFY(none.side.isEmpty());
        QVERIFY(none.gap.isZero());
        QVERIFY(!none.needed());
    }

    // Of six rows only the first and third are reported. The 80 on 101 sits in its usual column,
    // 193 has no direction to compare with, the credit of 102 is zero, and 999 is not in the
    // chart.
    void rowIssues() {
        const Json rows =
            Json::array({acctOpeningCheckRow("301", "500", ""), acctOpeningCheckRow("101", "80", ""),
                         acctOpeningCheckRow("301", "3", "7"), acctOpeningCheckRow("193", "", "9"),
                         acctOpeningCheckRow("102", "", "0"), acctOpeningCheckRow("999", "1", "")});
        const QList<AcctOpeningRowIssue> issues = acctOpeningRowIssues(rows, subjects());
        QCOMPARE(issues.size(), 2);
        const AcctOpeningRowIssue& first = issues.first();
        QCOMPARE(first.rowIndex, 0);
        QCOMPARE(first.subjectLabel, QStringLiteral("301 业主投资"));
        QCOMPARE(first.direction, QStringLiteral("CREDIT"));
        QCOMPARE(first.amount, acctOpeningCheckYuan("500"));
        QCOMPARE(first.filledSide, QStringLiteral("debit"));
        QCOMPARE(first.suggestedSide, QStringLiteral("credit"));
        // The totals cover all six rows, not just the reported ones: 500 + 80 + 3 + 1 = 584 debit
        // and 7 + 9 + 0 = 16 credit. The unknown subject 999 still counts. 584 - 16 gives the
        // 568.00 quoted in the text below.
        QCOMPARE(first.debitTotal, acctOpeningCheckYuan("584"));
        QCOMPARE(first.creditTotal, acctOpeningCheckYuan("16"));
        QVERIFY(!first.balanced);
        QCOMPARE(first.text(),
                 QStringLiteral(
                     "301 业主投资 是贷方余额科目，现在把这 500.00 元填在了借方。\n"
                     "· 应改填到「贷方」（点金额输入框的标签可以看到建议方向）。\n"
                     "· 当前借贷合计：借方合计 584.00 元 ／ 贷方合计 16.00 元，借贷不相等（差 568.00 元）。\n"
                     "· 只有确实表示负数余额（银行账户透支、红字冲销）才保留在借方。"));
        // Both columns filled on a credit subject: the debit is the one in the wrong column.
        QCOMPARE(issues[1].rowIndex, 2);
        QCOMPARE(issues[1].amount, acctOpeningCheckYuan("3"));
        QCOMPARE(issues[1].filledSide, QStringLiteral("debit"));

        // Two misplaced amounts can cancel out: both totals are 20, yet both rows are still
        // reported. Column issues are therefore independent of the balance, and only the sentence
        // about the totals changes.
        const QList<AcctOpeningRowIssue> balanced = acctOpeningRowIssues(
            Json::array({acctOpeningCheckRow("101", "", "20"), acctOpeningCheckRow("301", "20", "")}),
            subjects());
        QCOMPARE(balanced.size(), 2);
        QCOMPARE(balanced.first().filledSide, QStringLiteral("credit"));
        QVERIFY(balanced.first().text().contains(
            QStringLiteral("· 当前借贷合计：借方合计 20.00 元 = 贷方合计 20.00 元，借贷已相等。")));
        QVERIFY(balanced.first().text().startsWith(
            QStringLiteral("101 现金 是借方余额科目，现在把这 20.00 元填在了贷方。")));
    }

    // A row is reported when its subject is profit and loss and an amount column holds text. The
    // "x" on 191 is no valid amount but still counts as filled in, while " 501 " with two blank
    // columns is left out.
    void profitAndLossRows() {
        const Json rows =
            Json::array({acctOpeningCheckRow("501", "", "10"), acctOpeningCheckRow("191", "x", ""),
                         acctOpeningCheckRow("192", "", "3"), acctOpeningCheckRow("101", "5", ""),
                         acctOpeningCheckRow(" 501 ", "", ""), acctOpeningCheckRow("", "1", ""),
                         acctOpeningCheckRow("555", "1", "")});
        // 501 is caught by its code, 191 by its category after trimming and ignoring case, and 192
        // by its sub-category. 555 starts with 5 as well but is missing from the chart, so row 6
        // is not listed.
        QCOMPARE(acctOpeningPnlRowIndexes(rows, subjects()), QList<int>({0, 1, 2}));
        // The leading 5 is looked for after trimming, and the subject needs no category for it. In
        // the next check XPL_ contains PL_ but does not start with it, which shows that the
        // sub-category is matched by prefix.
        QVERIFY(acctOpeningIsPnlSubject(Json::parse(R"({"code":" 5101"})")));
        QVERIFY(!acctOpeningIsPnlSubject(Json::parse(R"({"code":"101","sub_category":"XPL_"})")));

        // With no subject labels the text falls back to a general phrase in the brackets. With
        // labels, as in the last check, they are joined by the Chinese enumeration comma.
        const QString none = acctOpeningPnlGuidance({});
        QVERIFY(none.startsWith(QStringLiteral("期初余额不能用损益类科目（所选科目）。\n\n原因：")));
        QVERIFY(none.contains(QStringLiteral("要求年末转入\"本年应税所得\"或\"留存利润\"、结转后无余额")));
        QVERIFY(none.contains(
            QStringLiteral("出现\"资产 ≠ 负债 + 业主权益\"，账套也就无法正常结账。\n\n正确做法：\n1. ")));
        QVERIFY(none.endsWith(QStringLiteral("系统会告诉你还差多少、差额该补到哪一方。")));
        QVERIFY(acctOpeningPnlGuidance({QStringLiteral("501 营业收入"), QStringLiteral("504 营业费用")})
                    .startsWith(QStringLiteral("期初余额不能用损益类科目（501 营业收入、504 营业费用）。")));
    }

    // Directions are read without regard to case and returned in upper case, while the suggested
    // column comes back in lower case because it names a row key, debit or credit.
    void directions() {
        QCOMPARE(acctSubjectDirectionOf(Json::parse(R"({"direction":"credit"})")), QStringLiteral("CREDIT"));
        // An unknown word and a missing key both give an empty string instead of a default side,
        // which lets callers tell "no direction" from a real one.
        QCOMPARE(acctSubjectDirectionOf(Json::parse(R"({"direction":"LEFT"})")), QString());
        QCOMPARE(acctSubjectDirectionOf(Json::parse(R"({})")), QString());
        QCOMPARE(acctDirectionSideText(QStringLiteral("debit")), QStringLiteral("借方"));
        QCOMPARE(acctDirectionBalanceText(QStringLiteral("CREDIT")), QStringLiteral("贷方余额"));
        QCOMPARE(acctDirectionBalanceText(QStringLiteral("x")), QString());
        QCOMPARE(acctOpeningSuggestColumn(QStringLiteral("Credit")), QStringLiteral("credit"));
        QCOMPARE(acctOpeningSuggestColumn(QString()), QString());
    }

    // The flag says whether the amount sits in the column opposite to the usual one. It selects
    // between a plain hint and a warning that allows for negative balances. Without a recognised
    // direction the hint is empty, even when the flag is set.
    void rowHints_data() {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("other");
        QTest::addColumn<QString>("hint");
        QTest::newRow("usual column") << "DEBIT" << false << "101 现金 是借方余额科目 → 金额填「借方」。";
        QTest::newRow("other column") << "credit" << true
                                      << "101 现金 "
                                         "平时的余额在贷方（贷方余额科目），现在填的是另一列。如果确实是负数"
                                         "余额（例如银行账户透支、红字冲销）"
                                         "可以这样填，否则请把金额改填到「贷方」。";
        QTest::newRow("no direction") << "" << false << "";
        QTest::newRow("unknown direction") << "SIDEWAYS" << true << "";
    }
    void rowHints() {
        QFETCH(QString, direction);
        QFETCH(bool, other);
        QFETCH(QString, hint);
        QCOMPARE(acctOpeningRowHint(direction, other, QStringLiteral("101 现金")), hint);
    }

    // The lookup trims the code it is given. The label is code plus name, the code alone when the
    // name is empty or the subject is unknown, and empty for a blank code, so a label can be shown
    // without checking first that the subject exists.
    void labelsAndLookups() {
        const Json chart = subjects();
        QCOMPARE(acctOpeningLabelOf(chart, QStringLiteral(" 101 ")), QStringLiteral("101 现金"));
        QCOMPARE(acctOpeningLabelOf(chart, QStringLiteral("194")), QStringLiteral("194"));
        QCOMPARE(acctOpeningLabelOf(chart, QStringLiteral("404")), QStringLiteral("404"));
        QCOMPARE(acctOpeningLabelOf(chart, QStringLiteral("  ")), QString());
        QCOMPARE(json::text(*acctSubjectByCode(chart, QStringLiteral(" 102")), "name"),
                 QStringLiteral("银行存款"));
        QVERIFY(!acctSubjectByCode(chart, QString()));
        QVERIFY(!acctSubjectByCode(chart, QStringLiteral("404")));
    }

    void guideListsTwelvePerSide() {
        Json chart = Json::array();
        // The number is padded to two digits, so the codes run from 100 to 113, two more than the
        // guide will list.
        for (int n = 0; n < 14; ++n)
            chart.push_back({{"code", QStringLiteral("1%1").arg(n, 2, 10, QLatin1Char('0')).toStdString()},
                             {"name", "借"},
                             {"direction", "DEBIT"}});
        // Of the four subjects added here only 301 should survive: 302 is inactive, 303 is not a
        // leaf and 304 has a direction that cannot be read. 301 carries neither flag, so a missing
        // is_active or is_leaf must not exclude a subject.
        chart.push_back({{"code", "301"}, {"name", "业主投资"}, {"direction", "CREDIT"}});
        chart.push_back({{"code", "302"}, {"name", "停用"}, {"direction", "CREDIT"}, {"is_active", false}});
        chart.push_back({{"code", "303"}, {"name", "上级"}, {"direction", "CREDIT"}, {"is_leaf", false}});
        chart.push_back({{"code", "304"}, {"direction", "?"}});
        const AcctOpeningDirectionGuide guide = acctOpeningGuideByDirection(chart);
        // The cut keeps the first twelve in chart order, 100 to 111, and drops 112 and 113.
        QCOMPARE(guide.debit.size(), 12);
        QCOMPARE(guide.debit.first(), QStringLiteral("100 借"));
        QCOMPARE(guide.debit.last(), QStringLiteral("111 借"));
        QCOMPARE(guide.credit, QStringList({"301 业主投资"}));
    }

    // The card's guides name the book type's own subjects as its chart names them.
    void guidesNameTheChartsSubjects_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("absent");
        // The absent list pairs a real code with the wrong name, 103 with receivables, because 103
        // itself is expected here under its proper name.
        QTest::newRow("FULL") << QStringLiteral("FULL")
                              << QStringList{QStringLiteral("101 现金"), QStringLiteral("103 其他货币资金"),
                                             QStringLiteral("111 应收款项"), QStringLiteral("301 业主投资")}
                              << QStringList{QStringLiteral("103 应收款项"), QStringLiteral("01 现金及存款")};
        // Here bare codes are listed as absent, so a three-digit code such as 101 must not appear
        // in the texts at all, whatever name follows it.
        QTest::newRow("SIMPLE") << QStringLiteral("SIMPLE")
                                << QStringList{QStringLiteral("01 现金及存款"), QStringLiteral("02 应收款项"),
                                               QStringLiteral("03 存货"), QStringLiteral("21 业主资金")}
                                << QStringList{QStringLiteral("101"), QStringLiteral("102"),
                                               QStringLiteral("121"), QStringLiteral("301"),
                                               QStringLiteral("103"), QStringLiteral("201")};
    }
    void guidesNameTheChartsSubjects() {
        QFETCH(QString, bookType);
        QFETCH(QStringList, named);
        QFETCH(QStringList, absent);
        // Both texts are joined before searching. A name may stand in either one, but an unwanted
        // code fails the test wherever it appears.
        const QString texts = acctOpeningWhatToEnterText(bookType) + acctOpeningHowToEnterText(bookType);
        for (const QString& name : named) QVERIFY2(texts.contains(name), qPrintable(name));
        for (const QString& code : absent) QVERIFY2(!texts.contains(code), qPrintable(code));
    }
    // The owner's subject is taken from the chart, 21 or 301 in these examples. An empty chart
    // still yields the 301 label, so the result can be used in a sentence before a chart is
    // loaded.
    void ownerSubjectByChart() {
        QCOMPARE(acctOpeningOwnerSubjectLabel(
                     Json::parse(R"([{"code":"01","name":"现金及存款"},{"code":"21","name":"业主资金"}])")),
                 QStringLiteral("21 业主资金"));
        QCOMPARE(acctOpeningOwnerSubjectLabel(Json::parse(R"([{"code":"301","name":"业主投资"}])")),
                 QStringLiteral("301 业主投资"));
        QCOMPARE(acctOpeningOwnerSubjectLabel(Json::array()), QStringLiteral("301 业主投资"));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it; without
// that the Q_OBJECT meta-object code, through which Qt Test finds the slots, would not be built
// in.
MOSS_TEST(TestAcctOpeningCheck, unit)
#include "test_acct_opening_check.moc"
