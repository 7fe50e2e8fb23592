/*
 * Checks the opening-balance arithmetic without a service or a database: rows and a statutory
 * chart go in, and an issue, the next year's rows or a mismatch come out. The table tests share
 * small builders for debit and credit rows, and carried rows are turned into short texts for
 * comparison. Validation looks at single rows before totals, and each carried result must balance
 * again. Audit detail text, code matching and the test for a changed books frame are covered here
 * too.
 */
#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/engine/audit.h"
#include "support/test_registry.h"

#include <QTest>

// Needed for rows to be used as a test data column and fetched again. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::vector<accounting::OpeningRow>)

namespace {

// Dereferences the parse result unchecked, so the text must be a valid amount; meant for literals
// in these tests.
Money acctOpeningMathYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}
// The credit side is a zero Money, so the row stands on one side. A negative amount stays a
// negative debit and is not moved across, which the "negative" case depends on.
accounting::OpeningRow acctOpeningMathDr(const char* code, const char* amount) {
    return {QString::fromLatin1(code), acctOpeningMathYuan(amount), Money()};
}
accounting::OpeningRow acctOpeningMathCr(const char* code, const char* amount) {
    return {QString::fromLatin1(code), Money(), acctOpeningMathYuan(amount)};
}

// Opening rows as "code:D100" / "code:C100", for readable failures.
QStringList acctOpeningMathTexts(const std::vector<accounting::OpeningRow>& rows) {
    // Shows the debit whenever it is not zero and the credit otherwise. A row with both sides
    // filled would show its debit alone, so this suits netted rows such as carried openings.
    QStringList out;
    for (const accounting::OpeningRow& row : rows) {
        out.append(row.code + (row.debit != Money() ? QStringLiteral(":D") + row.debit.toDecimalText()
                                                    : QStringLiteral(":C") + row.credit.toDecimalText()));
    }
    return out;
}

}  // namespace

// The opening arithmetic as tables: which rows may open a year, and how a year's closing balances
// carry into the next (P&L closed, the year's income kept as retained profit).
class TestAcctOpeningMath : public QObject {
    Q_OBJECT

private slots:
    // The cases with a faulty row have equal totals, except the last one, so the row itself must
    // be what is reported.
    void check_data() {
        QTest::addColumn<std::vector<accounting::OpeningRow>>("rows");
        QTest::addColumn<int>("problem");  // -1: none
        // The subject at fault. It is empty for unbalanced totals, which belong to no single row.
        QTest::addColumn<QString>("code");
        using P = accounting::OpeningProblem;
        QTest::newRow("none") << std::vector<accounting::OpeningRow>{} << -1 << QString();
        QTest::newRow("balanced") << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "100"),
                                                                         acctOpeningMathDr("10301", "20"),
                                                                         acctOpeningMathCr("301", "120")}
                                  << -1 << QString();
        // 100.005 becomes 100.01 and so equals the credit. Rounding half to even or cutting off
        // would give 100.00 and report a cent of difference.
        QTest::newRow("half a cent rounds away from zero")
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "100.005"),
                                                   acctOpeningMathCr("301", "100.01")}
            << -1 << QString();
        QTest::newRow("a cent off") << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "100"),
                                                                           acctOpeningMathCr("301", "99.99")}
                                    << int(P::unbalanced) << QString();
        QTest::newRow("unknown code") << std::vector<accounting::OpeningRow>{acctOpeningMathDr("109", "1"),
                                                                             acctOpeningMathCr("301", "1")}
                                      << int(P::notActiveLeaf) << QStringLiteral("109");
        // 103 is in the chart but has subjects below it, such as the 10301 used in the balanced
        // case. A parent gets the same problem as the unknown 109.
        QTest::newRow("a parent") << std::vector<accounting::OpeningRow>{acctOpeningMathDr("103", "1"),
                                                                         acctOpeningMathCr("301", "1")}
                                  << int(P::notActiveLeaf) << QStringLiteral("103");
        QTest::newRow("P&L") << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "1"),
                                                                    acctOpeningMathCr("501", "1")}
                             << int(P::pnlSubject) << QStringLiteral("501");
        // The two debits of 1 match the credit of 2, so the sum is right and the second row for
        // 101 is still refused.
        QTest::newRow("repeated") << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "1"),
                                                                         acctOpeningMathDr("101", "1"),
                                                                         acctOpeningMathCr("301", "2")}
                                  << int(P::repeated) << QStringLiteral("101");
        // Both rows are negative and their totals agree at -1; the first of them, 101, is the one
        // named.
        QTest::newRow("negative") << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "-1"),
                                                                         acctOpeningMathCr("301", "-1")}
                                  << int(P::negative) << QStringLiteral("101");
        // Written out as an aggregate because the builders fill one side only. Debit and credit
        // are 5 each, so the totals alone would pass.
        QTest::newRow("both sides") << std::vector<accounting::OpeningRow>{{QStringLiteral("101"),
                                                                            acctOpeningMathYuan("5"),
                                                                            acctOpeningMathYuan("5")},
                                                                           acctOpeningMathCr("301", "0")}
                                    << int(P::bothSides) << QStringLiteral("101");
        // Two things are wrong: 504 is a P&L subject, and 1 does not equal 9. The row problem is
        // reported, with its code.
        QTest::newRow("a row problem comes before the totals")
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "1"),
                                                   acctOpeningMathCr("504", "9")}
            << int(P::pnlSubject) << QStringLiteral("504");
    }
    void check() {
        QFETCH(std::vector<accounting::OpeningRow>, rows);
        QFETCH(int, problem);
        QFETCH(QString, code);
        const accounting::Chart chart(statutoryChart(accounting::BookType::full));
        const std::optional<accounting::OpeningIssue> issue = checkOpening(rows, chart);
        // No issue maps to -1, the table's value for a valid set, so one comparison covers both
        // outcomes.
        QCOMPARE(issue ? int(issue->problem) : -1, problem);
        // The code can be read only when there is an issue; for valid sets the empty code in the
        // table is not compared.
        if (issue) QCOMPARE(issue->code, code);
    }

    // The reported totals are the rounded ones: 100.004 is given as 100.00 and 99.994 as 99.99, so
    // a message built from them shows whole cents.
    void unbalancedTotalsAreInCents() {
        const accounting::Chart chart(statutoryChart(accounting::BookType::full));
        const auto issue =
            checkOpening(std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "100.004"),
                                                             acctOpeningMathCr("301", "99.994")},
                         chart);
        QVERIFY(issue);
        QCOMPARE(issue->debitTotal, acctOpeningMathYuan("100"));
        QCOMPARE(issue->creditTotal, acctOpeningMathYuan("99.99"));
    }

    // Each case gives a year's openings, its movements and the expected next openings. A balance
    // is opening plus debits minus credits, and a negative result is written on the credit side.
    void carryForward_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::vector<accounting::OpeningRow>>("openings");
        QTest::addColumn<std::vector<accounting::OpeningRow>>("movements");  // debit/credit sums per code
        QTest::addColumn<QStringList>("next");
        // 101 ends at 1000 + 500 - 200 = 1300. Income of 500 less expenses of 200 leaves 300,
        // which appears as a credit on 312, while 501 and 504 carry nothing over.
        QTest::newRow("FULL: profit into retained profit")
            << int(accounting::BookType::full)
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "1000"),
                                                   acctOpeningMathCr("301", "1000")}
            << std::vector<accounting::OpeningRow>{{QStringLiteral("101"), acctOpeningMathYuan("500"),
                                                    acctOpeningMathYuan("200")},
                                                   acctOpeningMathCr("501", "500"),
                                                   acctOpeningMathDr("504", "200")}
            << QStringList{QStringLiteral("101:D1300"), QStringLiteral("301:C1000"),
                           QStringLiteral("312:C300")};
        // 311 opens with a credit of 40 and the cost on 521 takes 10 off, so 312 gets 30 and 311
        // itself disappears. The debit of 90 equals 60 + 30.
        QTest::newRow("FULL: after-tax costs and the year's 311 both go to 312")
            << int(accounting::BookType::full)
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "100"),
                                                   acctOpeningMathCr("311", "40"),
                                                   acctOpeningMathCr("301", "60")}
            << std::vector<accounting::OpeningRow>{{QStringLiteral("101"), Money(),
                                                    acctOpeningMathYuan("10")},
                                                   acctOpeningMathDr("521", "10")}
            << QStringList{QStringLiteral("101:D90"), QStringLiteral("301:C60"), QStringLiteral("312:C30")};
        // 101 falls to 100 - 150 = -50 and is carried as a credit of 50. The loss of 150 is a
        // debit on 312, so both sides total 150.
        QTest::newRow("FULL: a loss stands on the debit side")
            << int(accounting::BookType::full)
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "100"),
                                                   acctOpeningMathCr("301", "100")}
            << std::vector<accounting::OpeningRow>{acctOpeningMathCr("101", "150"),
                                                   acctOpeningMathDr("504", "150")}
            << QStringList{QStringLiteral("101:C50"), QStringLiteral("301:C100"), QStringLiteral("312:D150")};
        // 31 less 32 is 80, which raises 21 from 300 to 380. 22 is passed through and so has no
        // row. 0701 had no opening, yet gets one from its movement.
        QTest::newRow("SIMPLE: 31 and 32 into 22, then 21")
            << int(accounting::BookType::simple)
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("01", "300"),
                                                   acctOpeningMathCr("21", "300")}
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("0701", "80"),
                                                   acctOpeningMathCr("31", "100"),
                                                   acctOpeningMathDr("32", "20")}
            << QStringList{QStringLiteral("01:D300"), QStringLiteral("0701:D80"), QStringLiteral("21:C380")};
        // Both subjects net to zero, 101 by a credit of 100 and 211 by a debit of 100, so the next
        // year opens with an empty list and not with zero rows.
        QTest::newRow("balances of zero are left out")
            << int(accounting::BookType::full)
            << std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "100"),
                                                   acctOpeningMathCr("211", "100")}
            << std::vector<accounting::OpeningRow>{{QStringLiteral("211"), acctOpeningMathYuan("100"),
                                                    Money()},
                                                   acctOpeningMathCr("101", "100")}
            << QStringList{};
    }
    void carryForward() {
        QFETCH(int, type);
        QFETCH(std::vector<accounting::OpeningRow>, openings);
        QFETCH(std::vector<accounting::OpeningRow>, movements);
        QFETCH(QStringList, next);
        const accounting::BookType bookType = accounting::BookType(type);
        const accounting::Chart chart(statutoryChart(bookType));
        std::map<QString, accounting::SubjectMovement> moved;
        // Assigned by code, so a second movement row for the same code would replace the first;
        // the tables therefore give one row of sums per code.
        for (const accounting::OpeningRow& row : movements) moved[row.code] = {row.debit, row.credit};
        const std::vector<accounting::OpeningRow> carried =
            openingsOfNextYear(bookType, chart, openings, moved);
        // Compares lists, so the order counts too: the expected rows stand in ascending order of
        // code.
        QCOMPARE(acctOpeningMathTexts(carried), next);
        // Closing the P&L moves amounts between subjects without creating any, so balanced input
        // must give balanced output. This catches a lost or doubled amount even if a table's
        // expected rows are wrong.
        const accounting::OpeningTotals totals = totalsOf(carried);
        QCOMPARE(totals.debit, totals.credit);
    }

    // Compares given openings with those carried from the year before. The first argument is what
    // was given and the second what was expected.
    void mismatchNamesTheFirstSubjectByCode() {
        const std::vector<accounting::OpeningRow> carried{
            acctOpeningMathDr("101", "90"), acctOpeningMathCr("301", "60"), acctOpeningMathCr("312", "30")};
        QVERIFY(!firstCarryMismatch(carried, carried));
        // A zero row is the same as none.
        std::vector<accounting::OpeningRow> withZero = carried;
        withZero.push_back(acctOpeningMathDr("102", "0"));
        QVERIFY(!firstCarryMismatch(withZero, carried));
        // Three subjects differ: 102 is extra, 301 has 90 instead of 60, and 312 is missing. 102
        // is named because its code is the lowest, although its row comes last.
        const auto mismatch =
            firstCarryMismatch(std::vector<accounting::OpeningRow>{acctOpeningMathDr("101", "90"),
                                                                   acctOpeningMathCr("301", "90"),
                                                                   acctOpeningMathDr("102", "30")},
                               carried);
        QVERIFY(mismatch);
        QCOMPARE(mismatch->code, QStringLiteral("102"));
        // Nothing was carried for 102, so the expected side is a zero amount rather than an absent
        // value.
        QCOMPARE(mismatch->expected.debit, Money());
        QCOMPARE(mismatch->given.debit, acctOpeningMathYuan("30"));
    }

    void auditDetailAndCodes() {
        // Semicolons separate the fields, so those inside a value become spaces, full-width ones
        // and line breaks included. A run of them gives one space: "；" and the newline after it
        // leave a single gap.
        QCOMPARE(accounting::AuditDetail()
                     .add(QStringLiteral("voucher_no"), QStringLiteral("记-202603-0001"))
                     .add(QStringLiteral("summary"), QStringLiteral("进货;退货；\n换货"))
                     .change(QStringLiteral("amount"), QStringLiteral("1.00"), QStringLiteral("2.00"))
                     .text(),
                 QStringLiteral("voucher_no=记-202603-0001;summary=进货 退货 换货;amount=1.00->2.00"));
        // A hit counts when no digit adjoins it, and a decimal point before it rules it out too,
        // so 1011, 10101 and 1.101 do not contain 101. Punctuation and Chinese characters are
        // valid borders.
        QVERIFY(accounting::containsWholeCode(u"subjects=101,121", u"101"));
        QVERIFY(accounting::containsWholeCode(u"科目101。", u"101"));
        QVERIFY(!accounting::containsWholeCode(u"subjects=1011", u"101"));
        QVERIFY(!accounting::containsWholeCode(u"subjects=10101", u"101"));
        QVERIFY(!accounting::containsWholeCode(u"amount=1.101", u"101"));
        // The first hit lies inside 1011 and is rejected; the search must go on to find the 101
        // after the comma.
        QVERIFY(accounting::containsWholeCode(u"1011,101", u"101"));
        QCOMPARE(accounting::auditActionTitle(u"OPENING_SAVE"), QStringLiteral("保存期初余额"));
        // The lookup also works backwards from part of a title: "期初" finds the action whose full
        // title is checked above.
        QCOMPARE(accounting::auditActionsTitled(u"期初"), QStringList{QStringLiteral("OPENING_SAVE")});
    }

    // Once the openings are locked the frame they stand in stays: the book type, the start year and
    // the start month; the other answers of the set-up are no part of it.
    void frameChanges_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("changed");
        // The rows are compared with the frame fixed in frameChanges(), full books from June 2026.
        // Apart from this row each one alters a single part of it.
        QTest::newRow("same frame") << int(accounting::BookType::full) << 2026 << 6 << false;
        QTest::newRow("start two months later") << int(accounting::BookType::full) << 2026 << 8 << true;
        QTest::newRow("start a year later") << int(accounting::BookType::full) << 2027 << 6 << true;
        // A move back counts as much as a move forward, so the check is for inequality and not for
        // a later start.
        QTest::newRow("start earlier") << int(accounting::BookType::full) << 2025 << 6 << true;
        QTest::newRow("other book type") << int(accounting::BookType::simple) << 2026 << 6 << true;
    }
    void frameChanges() {
        QFETCH(int, type);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, changed);
        // Holds the book type and the start as year and month, which is the whole of what is
        // compared.
        const accounting::BooksFrame stored{accounting::BookType::full, {2026, 6}};
        QCOMPARE(accounting::profileFrameChanged(stored, {accounting::BookType(type), {year, month}}), changed);
    }
};

// As the class is defined in a source file, its moc output is included after it, below.
MOSS_TEST(TestAcctOpeningMath, unit)
#include "test_acct_opening_math.moc"
