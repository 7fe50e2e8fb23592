/*
 * Pins how trial balance rows become columns, totals, a verdict and table text, and how the rows
 * of each book become clipboard text. JSON literals are parsed and handed to the acct_trial and
 * acct_book_clip functions, and most results are compared as whole strings, so spacing, padding
 * and wording are part of what is fixed here. Each test builds its own rows and its own Context,
 * so the tests share no changing state and can run in any order. Many expected paddings follow
 * from the longest text in the same entry or table, so changing a sample value can shift the
 * expected blanks elsewhere.
 */
#include "core/acct/books/acct_book_clipboard.h"
#include "core/acct/books/acct_trial_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json acctTrialTextParse(const char* text) {
    return Json::parse(text);
}

// Flattens a row to its label and six texts in the order opening debit, opening credit, period
// debit, period credit, closing debit, closing credit. The amounts pass through tbMoney, so a zero
// turns up as an empty string in the expected lists.
QStringList cells(const acct_trial::Row& row) {
    QStringList out{row.label};
    for (const Money amount : row.amounts) out << acct_trial::tbMoney(amount);
    return out;
}

// A trial row with its six figures as "ob od da ca db cb" (od: opening direction).
Json trialRow(const char* code, double opening, const char* side, double da, double ca, double db,
              double cb) {
    // The opening figure is given without a sign and the side decides which of the two opening
    // columns it lands in. No subject name is set, so the label is the code alone.
    return Json{{"subject_code", code}, {"opening_balance", opening}, {"opening_direction", side},
                {"debit_amount", da},   {"credit_amount", ca},        {"debit_balance", db},
                {"credit_balance", cb}};
}

const QString kBalanced = u"期初余额、本期发生额、期末余额三组借贷合计均相等，账簿记录正确。"_s;

}  // namespace

// The trial balance's columns, totals, verdict and wording, and the clipboard text of every book,
// as tables.
class TestAcctTrialText : public QObject {
    Q_OBJECT

private slots:
    void columns() {
        // Each sample row stands for a different way a figure can be present, absent, null or of
        // the wrong type; the expectations below depend on those differences, so a field must not
        // be added to a row just for completeness.
        const acct_trial::Columns c = acct_trial::trialColumns(acctTrialTextParse(R"([
            {"subject_code": " 301 ", "subject_name": " 实收资本 ", "opening_balance": 500, "opening_direction": "credit",
             "credit_balance": 500},
            {"subject_code": "101", "debit_balance": 300, "credit_balance": 0, "debit_amount": 100, "credit_amount": 0},
            {"subject_code": "102", "opening_balance": null, "opening_direction": "CREDIT", "debit_balance": 300,
             "debit_amount": 100},
            {"subject_code": "103", "opening_balance": "80", "debit_amount": "5", "credit_amount": true},
            "not a row"])"));
        // Five elements go in and four rows come out, because the bare string at the end is no
        // object and is left out.
        QCOMPARE(c.rows.size(), 4);
        // Code and name lose their outer blanks and are joined by one blank. The lower-case
        // "credit" still puts 500 into the opening credit column.
        QCOMPARE(cells(c.rows[0]), QStringList({"301 实收资本", "", "500.00", "", "", "", "500.00"}));
        // This row has no opening_balance field, so the opening is worked back from the other
        // figures: closing debit 300 less period debit 100 gives 200 on the debit side. The next
        // row has the same 300 and 100, but its field is present as null, which stops that
        // calculation.
        QCOMPARE(cells(c.rows[1]), QStringList({"101", "200.00", "", "100.00", "", "300.00", ""}));
        // The field without a value: no opening at all.
        QCOMPARE(cells(c.rows[2]), QStringList({"102", "", "", "100.00", "", "300.00", ""}));
        // Fields that are no numbers count as 0.
        QCOMPARE(cells(c.rows[3]), QStringList({"103", "", "", "", "", "", ""}));
    }

    void totalsRoundAfterEveryAdd() {
        // 0.004 three times: each sum rounds back to 0.00 (not 0.01); 0.005 twice: 0.01 then 0.02.
        const acct_trial::Columns c = acct_trial::trialColumns(Json::array(
            {trialRow("1", 0, "DEBIT", 0.004, 0.005, 0, 0), trialRow("2", 0, "DEBIT", 0.004, 0.005, 0, 0),
             trialRow("3", 0, "DEBIT", 0.004, 0, 0, 0)}));
        // Totals use the same order as a row's amounts, so index 2 is the period debit and index 3
        // the period credit. The credits show why the moment of rounding matters: 0.005 becomes
        // 0.01, then 0.015 becomes 0.02, while rounding only the final sum of 0.010 would give
        // 0.01.
        QCOMPARE(acct_trial::tbMoney(c.totals[2]), QString());
        QCOMPARE(acct_trial::tbMoney(c.totals[3]), u"0.02"_s);
    }

    void verdict_data() {
        // Each inner array holds opening, opening side, period debit, period credit, closing debit
        // and closing credit, in the argument order of trialRow. The verdict compares the column
        // totals over all the inner arrays, not the two sides of one subject.
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("balanced");
        QTest::addColumn<QString>("conclusion");
        QTest::newRow("balanced") << R"([[100, "DEBIT", 0, 0, 100, 0], [100, "CREDIT", 0, 0, 0, 100]])"
                                  << true << kBalanced;
        // The period totals are 100 and 100.01 while the opening and closing pairs agree, so the
        // sentence names the period alone and gives the larger side in brackets.
        QTest::newRow("a cent more credit in the period")
            << R"([[0, "DEBIT", 100, 0, 100, 0], [0, "DEBIT", 0, 100.01, 0, 100]])" << false
            << u"本期发生额借、贷合计相差 0.01 元（贷方多）。请核对是否有科目挂错方向或漏记。"_s;
        QTest::newRow("a cent more debit at the close")
            << R"([[0, "DEBIT", 100, 0, 100.01, 0], [0, "DEBIT", 0, 100, 0, 100]])" << false
            << u"期末余额借、贷合计相差 0.01 元（借方多）。请核对是否有科目挂错方向或漏记。"_s;
        // The debit total of 100.005 is rounded to 100.01 before it is compared with 100, which
        // turns half a cent into a reported difference of 0.01.
        QTest::newRow("half a cent rounds away and counts")
            << R"([[0, "DEBIT", 100.005, 0, 0, 0], [0, "DEBIT", 0, 100, 0, 0]])" << false
            << u"本期发生额借、贷合计相差 0.01 元（借方多）。请核对是否有科目挂错方向或漏记。"_s;
        // Opening is 5 against 0 and closing is 5 against 2, giving differences of 5.00 and 3.00.
        // The period pair agrees and is skipped. Findings are joined by a semicolon and the
        // request to check the subjects follows once, at the end.
        QTest::newRow("two pairs")
            << R"([[5, "DEBIT", 0, 0, 5, 0], [0, "DEBIT", 0, 0, 0, 2]])" << false
            << u"期初余额借、贷合计相差 5.00 元（借方多）；期末余额借、贷合计相差 3.00 元（借方多）。"
               "请核对是否有科目挂错方向或漏记。"_s;
        // A single row with only credits of 1, 2 and 3 makes all three pairs differ by distinct
        // amounts, so a swapped order of opening, period and closing would show in the text.
        QTest::newRow("three pairs in order")
            << R"([[1, "CREDIT", 0, 2, 0, 3]])" << false
            << u"期初余额借、贷合计相差 1.00 元（贷方多）；本期发生额借、贷合计相差 2.00 元（贷方多）；"
               "期末余额借、贷合计相差 3.00 元（贷方多）。请核对是否有科目挂错方向或漏记。"_s;
    }
    void verdict() {
        QFETCH(QString, rows);
        QFETCH(bool, balanced);
        QFETCH(QString, conclusion);
        Json list = Json::array();
        int n = 0;
        // The parsed array is bound directly as the loop's range and therefore lives until the
        // loop ends. The strings behind both c_str() calls live until the end of the push_back
        // expression, so the pointers hold while trialRow builds its object.
        for (const Json& r : Json::parse(rows.toStdString()))
            list.push_back(trialRow(std::to_string(++n).c_str(), r[0].get<double>(),
                                    r[1].get<std::string>().c_str(), r[2].get<double>(), r[3].get<double>(),
                                    r[4].get<double>(), r[5].get<double>()));
        const acct_trial::Columns c = acct_trial::trialColumns(list);
        // The flag and the sentence are taken from the same Columns, which keeps a case from
        // passing when the two disagree.
        QCOMPARE(acct_trial::isBalanced(c), balanced);
        QCOMPARE(acct_trial::trialConclusionText(c), conclusion);
    }

    void money_data() {
        // Amounts are written as text, so 0.005 reaches Money::parse without having been a binary
        // double in this test.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0"
                              << "";
        // An amount that rounds to 0.00 shows as a blank, just like a true zero; 0.005 rounds up
        // to 0.01 and is the first of these samples to be printed.
        QTest::newRow("below half a cent") << "0.004"
                                           << "";
        QTest::newRow("half a cent") << "0.005"
                                     << "0.01";
        QTest::newRow("negative kept") << "-3.5"
                                       << "-3.50";
        QTest::newRow("plain") << "1234.5"
                               << "1234.50";
    }
    void money() {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        // Each amount in the table has to parse, because the result is dereferenced straight away.
        QCOMPARE(acct_trial::tbMoney(*Money::parse(amount)), text);
    }

    void headingAndPeriod() {
        acct_book_clip::Context context;
        context.year = 2024;
        context.month = 3;
        const Json one =
            acctTrialTextParse(R"([{"subject_code": "101", "subject_name": "库存现金", "balance": 1}])");
        // Sections 0 to 3 are the first four lines: the source, the period, an empty line and the
        // title of the first entry.
        QCOMPARE(acct_book_clip::clipboardText(AcctBookType::general, one, context).section(u'\n', 0, 3),
                 u"数据来源：总分类账\n数据所属日期：2024 年 3 月\n\n101 库存现金"_s);
        // Without a month the period text speaks of the whole year.
        context.month.reset();
        QCOMPARE(acct_book_clip::periodText(context), u"2024 年（全年）"_s);
        QCOMPARE(acct_book_clip::bookSourceName(AcctBookType::journal, context), u"日记账"_s);
        // The journal's name gains a bracketed part once journalCode matches a subject in the
        // list: code 102 finds 银行存款, which gives 银行存款日记账. Before these two fields are set the name
        // is the plain 日记账. The last two checks use the same context and show that the detail and
        // trial names do not pick up the chosen journal.
        context.journalSubjects = acctTrialTextParse(
            R"([{"code": "101", "name": "库存现金"}, {"code": "102", "name": "银行存款"}])");
        context.journalCode = u"102"_s;
        QCOMPARE(acct_book_clip::bookSourceName(AcctBookType::journal, context),
                 u"日记账（银行存款日记账）"_s);
        QCOMPARE(acct_book_clip::bookSourceName(AcctBookType::detail, context), u"明细分类账"_s);
        QCOMPARE(acct_book_clip::bookSourceName(AcctBookType::trial, context), u"试算平衡"_s);
    }

    void separatorsOnlyBetweenRows() {
        acct_book_clip::Context context;
        context.year = 2024;
        // The separator is compared as a whole line of 73 dashes, so a line of another length
        // would not be counted.
        const QString dashes(73, u'-');
        const Json one = acctTrialTextParse(R"([{"subject_code": "101"}])");
        const Json three = acctTrialTextParse(
            R"([{"subject_code": "101"}, {"subject_code": "102"}, {"subject_code": "103"}])");
        QCOMPARE(
            acct_book_clip::clipboardText(AcctBookType::general, one, context).split(u'\n').count(dashes), 0);
        const QStringList lines =
            acct_book_clip::clipboardText(AcctBookType::general, three, context).split(u'\n');
        // Three entries have two gaps between them, hence two separators and none after the last
        // entry.
        QCOMPARE(lines.count(dashes), 2);
        QVERIFY(lines.last() != dashes);
        QCOMPARE(lines[6], dashes);
        QCOMPARE(acct_book_clip::clipboardRowCount(AcctBookType::general, three, context), 3);
    }

    void generalLedgerThirdLine() {
        const acct_book_text::DirectionMap directions{{u"101"_s, u"DEBIT"_s}};
        const QStringList lines = acct_book_clip::listRowClipboardLines(
            AcctBookType::general,
            acctTrialTextParse(
                R"({"subject_code": "101", "subject_name": "库存现金", "debit": 100, "credit": 20, "balance": 80,
                      "balance_direction": "DEBIT", "voucher_no": "记-1", "date": "2024-03-01"})"),
            {}, directions);
        // The balance is pushed right until the third line ends level with the longest line. The
        // second line has 22 characters, the direction part 8 and the balance part 11, which
        // leaves 3 blanks between them. Voucher number and date are in the row but are not part of
        // a general ledger entry.
        QCOMPARE(lines, QStringList({u"101 库存现金"_s, u"本期发生额：借 100.00 贷 20.00"_s,
                                     u"正常余额方向：借   余额 80.00（借）"_s}));
        QCOMPARE(lines[2].size(), lines[1].size());
        // Without a balance and without a known direction: spaces, then the dash under the longest
        // line's end.
        const QStringList bare = acct_book_clip::listRowClipboardLines(
            AcctBookType::general, acctTrialTextParse(R"({"subject_code": "109", "debit": 1})"), {},
            directions);
        // Here the second line is 19 characters long, so 18 blanks come before the dash. Subject
        // 109 is missing from the direction map, which holds 101 only.
        QCOMPARE(bare[2], QString(bare[1].size() - 1, u' ') + u"—"_s);
    }

    void detailAndJournalBalancePlacement() {
        const QStringList dated = acct_book_clip::listRowClipboardLines(
            AcctBookType::journal,
            acctTrialTextParse(
                R"({"date": "2025-03-05", "summary": "购货", "debit": 12, "balance": 112, "balance_direction": "DEBIT",
                      "voucher_no": "记-1", "posted_at": "2025-03-05 09:07:33"})"),
            {}, {});
        // The longest line is the posting time (21): the balance starts at 23 on the summary line.
        QCOMPARE(dated,
                 QStringList({u"2025-03-05　购货"_s, u"凭证日期 2025-03-05"_s,
                              u"摘要 购货"_s + QString(18, u' ') + u"余额 112.00（借）"_s,
                              u"借 12.00 贷 0.00"_s, u"凭证号 记-1"_s, u"记账时间 2025-03-05 09:07"_s}));
        const QStringList bare = acct_book_clip::listRowClipboardLines(
            AcctBookType::detail,
            acctTrialTextParse(R"({"subject_code": "101", "credit": 5, "balance": -5})"), {}, {});
        // With neither date nor summary there is no summary line, so the balance moves up to the
        // title line. The longest line has 13 characters, and 3 for the code plus 12 blanks makes
        // 15, again two past it. A balance of -5 without a direction is shown as 5.00 on the
        // credit side.
        QCOMPARE(bare,
                 QStringList({u"101"_s + QString(12, u' ') + u"余额 5.00（贷）"_s, u"借 0.00 贷 5.00"_s}));
        // A red voucher's note is copied; the normal direction is not.
        const Json rows =
            acctTrialTextParse(R"([{"voucher_id": 3, "voucher_no": "记-3", "subject_code": "101"},
                                    {"voucher_id": 4, "voucher_no": "记-4", "voucher_source": "reverse",
                                     "reversal_of": 3, "subject_code": "102"}])");
        // The maps are built from both rows, because the number 记-3 in the note of voucher 4 comes
        // from the row of voucher 3.
        const QStringList red = acct_book_clip::listRowClipboardLines(
            AcctBookType::detail, rows[1], acct_book_text::reversalMaps(rows), {{u"102"_s, u"DEBIT"_s}});
        QCOMPARE(red.last(), u"红字（冲 记-3）"_s);
        QVERIFY(!red.join(u'\n').contains(u"正常余额方向"));
    }

    void detailCopiesTheFilteredRowsNewestFirst() {
        acct_book_clip::Context context;
        context.year = 2024;
        context.month = 3;
        context.detailCode = u"101"_s;
        // The rows are listed oldest first, so copying them in input order would fail the
        // comparison of positions below.
        const Json rows = acctTrialTextParse(R"([
            {"subject_code": "101", "summary": "早", "posted_at": "2024-03-01 09:00:00"},
            {"subject_code": "102", "summary": "别的", "posted_at": "2024-03-02 09:00:00", "voucher_id": 8,
             "voucher_no": "记-8", "voucher_source": "reverse", "reversal_of": 9},
            {"subject_code": "101", "summary": "晚", "posted_at": "2024-03-03 09:00:00", "voucher_id": 9,
             "voucher_no": "记-9", "voucher_status": "REVERSED"}])");
        const QString text = acct_book_clip::clipboardText(AcctBookType::detail, rows, context);
        QVERIFY(text.indexOf(u"摘要 晚") < text.indexOf(u"摘要 早"));
        QVERIFY(!text.contains(u"别的"));
        // The reversing voucher's row is filtered out, yet the note names it.
        QVERIFY(text.contains(u"已红冲（已被 记-8 冲销）"));
        // The count goes through the same subject filter as the text: three rows go in and the two
        // of subject 101 are counted.
        QCOMPARE(acct_book_clip::clipboardRowCount(AcctBookType::detail, rows, context), 2);
    }

    void trialTable() {
        const Json list = acctTrialTextParse(R"([
            {"subject_code": "101", "subject_name": "库存现金", "opening_balance": 100, "opening_direction": "DEBIT",
             "debit_amount": 0, "credit_amount": 0, "debit_balance": 100, "credit_balance": 0},
            {"subject_code": "301", "subject_name": "实收资本", "opening_balance": 100, "opening_direction": "CREDIT",
             "debit_amount": 0, "credit_amount": 0, "debit_balance": 0, "credit_balance": 100}])");
        const QStringList lines = acct_book_clip::trialClipboardLines(list);
        const QString border = u"+----------+--------+--------+--------+--------+--------+--------+"_s;
        // The longest label has 8 characters and the longest amount 6, and two more on each give
        // column widths of 10 and 8. A merged heading spans two amount columns and the bar between
        // them, 8 + 1 + 8 = 17. Zero amounts stay blank in the subject rows and in the totals row.
        QCOMPARE(lines,
                 QStringList(
                     {u"试算平衡结论："_s + kBalanced, border,
                      u"|   科目     |      期初余额       |     本期发生额       |      期末余额       |"_s,
                      u"|          |--------+--------+--------+--------+--------+--------|"_s,
                      u"|          |   借    |   贷    |   借    |   贷    |   借    |   贷    |"_s, border,
                      u"|101 库存现金  |100.00  |        |        |        |100.00  |        |"_s,
                      u"|301 实收资本  |        |100.00  |        |        |        |100.00  |"_s, border,
                      u"|   合计     |100.00  |100.00  |        |        |100.00  |100.00  |"_s, border}));
        for (qsizetype i = 1; i < lines.size(); ++i) QCOMPARE(lines[i].size(), border.size());
        acct_book_clip::Context context;
        context.year = 2024;
        // Two subjects and the totals row are counted; the verdict, headings and borders are not.
        QCOMPARE(acct_book_clip::clipboardRowCount(AcctBookType::trial, list, context), 3);
    }

    void trialWidths() {
        // Longest label 10 characters → subject width 12; longest amount text 9 → amount width 11, group 23.
        const Json list = Json::array({trialRow("1234", 0, "DEBIT", 123456.78, 0, 0, 0),
                                       Json{{"subject_code", "101"}, {"subject_name", "银行存款一二"}}});
        const QStringList lines = acct_book_clip::trialClipboardLines(list);
        QCOMPARE(lines[1], u"+"_s + QString(12, u'-') + (u"+"_s + QString(11, u'-')).repeated(6) + u"+"_s);
        // Field 0 is the empty text before the leading bar and field 1 the subject column, so
        // field 2 is the opening group: 11 + 1 + 11 = 23.
        QCOMPARE(lines[2].section(u'|', 2, 2).size(), 23);
        // Three subjects and the totals row are four rows.
        acct_book_clip::Context context;
        // The first subject is passed twice and counted twice, so rows with equal codes are not
        // merged. The context is left without year and month, which the count does not need.
        QCOMPARE(acct_book_clip::clipboardRowCount(AcctBookType::trial,
                                                   Json::array({list[0], list[1], list[0]}), context),
                 4);
    }
};

MOSS_TEST(TestAcctTrialText, unit)
#include "test_acct_trial_text.moc"
