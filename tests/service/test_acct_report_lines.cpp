/*
 * Checks the report calculations without a database or service. Helpers turn short texts such as
 * "501:C100" into movements, build a chart with user subjects added and print the resulting rows
 * as "ITEM=amount", so that a case reads as a small ledger and its expected report. The cases
 * cover taxable income for full, simple and basic books, hand-entered rows, monthly profits, the
 * tax bands, the balance sheet and retained profit. Several tests also compare two ways to the
 * same figure, such as the two balance sheet totals over generated ledgers.
 */
#include "service/acct/engine/acct_report_lines.h"
#include "service/acct/engine/simple_book_math.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The parse result is dereferenced unchecked, so the text has to be a valid amount.
Money acctReportLinesYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// "code:D100" / "code:C100" movements.
std::map<QString, accounting::SubjectMovement> moves(std::initializer_list<const char*> entries) {
    std::map<QString, accounting::SubjectMovement> out;
    for (const char* entry : entries) {
        const QStringList parts = QString::fromLatin1(entry).split(u':');
        // A code seen for the first time starts at zero, and a repeated one adds up: "101:D1000",
        // "101:C300" and "101:C50" leave one entry with debit 1000 and credit 350.
        accounting::SubjectMovement& m = out[parts[0]];
        // The first letter is the side and the rest the amount; a letter other than D counts as
        // credit.
        const Money amount = *Money::parse(parts[1].mid(1));
        (parts[1].startsWith(u'D') ? m.debit : m.credit) += amount;
    }
    return out;
}

// Codes and categories are plain ASCII and read as Latin-1. The name holds Chinese text and has to
// be read as UTF-8.
accounting::Subject userSubject(const char* code, const char* parent, const char* direction,
                                const char* category, const char* name = "自设科目") {
    accounting::Subject s;
    s.code = QString::fromLatin1(code);
    s.name = QString::fromUtf8(name);
    s.parentCode = QString::fromLatin1(parent);
    // Two levels are enough here: a subject without a parent is level 1, one with a parent level
    // 2.
    s.level = s.parentCode.isEmpty() ? 1 : 2;
    s.direction = QString::fromLatin1(direction);
    s.category = QString::fromLatin1(category);
    return s;
}

// The statutory chart with a user child under 504, a user P&L subject 601 (debit) and 611
// (credit), a user asset 171, liability 221 and equity 321.
accounting::Chart fullChart() {
    // The unqualified call is resolved through its argument, whose type lives in the accounting
    // namespace.
    std::vector<accounting::Subject> subjects = statutoryChart(accounting::BookType::full);
    subjects.push_back(userSubject("50401", "504", "DEBIT", "PL", "房租"));
    subjects.push_back(userSubject("601", "", "DEBIT", "PL", "杂项支出"));
    subjects.push_back(userSubject("611", "", "CREDIT", "PL", "补贴收入"));
    subjects.push_back(userSubject("171", "", "DEBIT", "ASSET", "押金"));
    subjects.push_back(userSubject("221", "", "CREDIT", "LIABILITY", "其他应付"));
    subjects.push_back(userSubject("321", "", "CREDIT", "EQUITY", "其他权益科目"));
    // A cost subject without a statutory parent; the balance sheet puts it with the inventory.
    subjects.push_back(userSubject("411", "", "DEBIT", "COST", "加工成本"));
    return accounting::Chart(std::move(subjects));
}

accounting::ReportBooks fullBooks(std::map<QString, accounting::SubjectMovement> movements,
                                  const char* loss = "0") {
    accounting::ReportBooks books;
    books.type = accounting::BookType::full;
    books.chart = fullChart();
    // The balance sheet's movements and the income report's start out equal. The copy has to be
    // made before the move on the next line, which empties the parameter.
    books.movements = movements;
    books.incomeMovements = std::move(movements);
    books.lossCompensation = acctReportLinesYuan(loss);
    return books;
}

// The rows as "ITEM=amount" ("ITEM=—" when blank), for readable failures.
QStringList acctReportLinesTexts(const accounting::ReportRows& rows) {
    // A blank row prints as a dash whatever its amount holds, so blank and 0.00 stay distinct in
    // the expected texts.
    QStringList out;
    for (const accounting::ReportRow& row : rows.rows)
        out.append(row.item + u'=' + (row.blank ? QStringLiteral("—") : row.amount.toFixed(2)));
    return out;
}

// Splits at each single space, so expected texts written over several literals need exactly one
// space at each join.
QStringList split(const char* text) { return QString::fromUtf8(text).split(u' '); }

}  // namespace

// The statutory reports as tables over hand-worked ledgers, and the balance sheet's two totals over
// generated ones.
class TestAcctReportLines : public QObject {
    Q_OBJECT

private slots:
    void taxableIncome_data() {
        QTest::addColumn<QStringList>("movements");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QStringList>("rows");
        // 10000 − 4000 − 500 − 1500 gives an operating profit of 4000; 200 from 511 makes 4200,
        // and the offset of 1000 leaves 3200. The 1500 is booked on the child 50401 and arrives in
        // its parent's expense line.
        QTest::newRow("profit, offset taken whole")
            << QStringList{"501:C10000", "502:D4000", "503:D500", "50401:D1500", "511:C200"} << "1000"
            << split("OPERATING_INCOME=10000.00 OPERATING_COST=4000.00 OPERATING_TAX=500.00 "
                     "OPERATING_EXPENSE=1500.00 OPERATING_PROFIT=4000.00 NON_OPERATING_NET=200.00 "
                     "ANNUAL_PROFIT=4200.00 LOSS_COMPENSATION=1000.00 TAXABLE_INCOME=3200.00");
        // The same books with a loss of 9000 to offset: the line shows the 4200 that the profit
        // can absorb, not the 9000, and taxable income ends at zero rather than below.
        QTest::newRow("offset capped at the profit")
            << QStringList{"501:C10000", "502:D4000", "503:D500", "50401:D1500", "511:C200"} << "9000"
            << split("OPERATING_INCOME=10000.00 OPERATING_COST=4000.00 OPERATING_TAX=500.00 "
                     "OPERATING_EXPENSE=1500.00 OPERATING_PROFIT=4000.00 NON_OPERATING_NET=200.00 "
                     "ANNUAL_PROFIT=4200.00 LOSS_COMPENSATION=4200.00 TAXABLE_INCOME=0.00");
        // 1000 − 3000 − 50 gives −2050. With a loss there is nothing to offset against, so both
        // lines are blank, not zero.
        QTest::newRow("loss: offset and taxable income blank")
            << QStringList{"501:C1000", "504:D3000", "511:D50"} << "500"
            << split("OPERATING_INCOME=1000.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=3000.00 "
                     "OPERATING_PROFIT=-2000.00 NON_OPERATING_NET=-50.00 ANNUAL_PROFIT=-2050.00 "
                     "LOSS_COMPENSATION=— TAXABLE_INCOME=—");
        // Profit is exactly zero: the offset is blank as with a loss, but taxable income is a real
        // 0.00.
        QTest::newRow("break-even: no offset, taxable income zero")
            << QStringList{"501:C1000", "504:D1000"} << "500"
            << split("OPERATING_INCOME=1000.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=1000.00 "
                     "OPERATING_PROFIT=0.00 NON_OPERATING_NET=0.00 ANNUAL_PROFIT=0.00 LOSS_COMPENSATION=— "
                     "TAXABLE_INCOME=0.00");
        // 800 − 100 leaves an income of 700, and the 300 on 521 appears in no line. With a profit
        // and nothing to offset, the offset reads 0.00 instead of a dash.
        QTest::newRow("521 is not deducted, a refund nets")
            << QStringList{"501:C800", "501:D100", "521:D300"} << "0"
            << split("OPERATING_INCOME=700.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=0.00 "
                     "OPERATING_PROFIT=700.00 NON_OPERATING_NET=0.00 ANNUAL_PROFIT=700.00 "
                     "LOSS_COMPENSATION=0.00 TAXABLE_INCOME=700.00");
        // 601 is a debit subject and goes to operating expense, 611 a credit subject and goes to
        // the non-operating line: 1000 − 100 + 40 = 940.
        QTest::newRow("user top-level P&L on fallback lines")
            << QStringList{"501:C1000", "601:D100", "611:C40"} << "0"
            << split("OPERATING_INCOME=1000.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=100.00 "
                     "OPERATING_PROFIT=900.00 NON_OPERATING_NET=40.00 ANNUAL_PROFIT=940.00 "
                     "LOSS_COMPENSATION=0.00 TAXABLE_INCOME=940.00");
        // Zero profit again, so the two last lines read as in the break-even case.
        QTest::newRow("nothing booked lists every row")
            << QStringList{} << "0"
            << split("OPERATING_INCOME=0.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=0.00 "
                     "OPERATING_PROFIT=0.00 NON_OPERATING_NET=0.00 ANNUAL_PROFIT=0.00 LOSS_COMPENSATION=— "
                     "TAXABLE_INCOME=0.00");
    }
    void taxableIncome() {
        QFETCH(QStringList, movements);
        QFETCH(QString, loss);
        QFETCH(QStringList, rows);
        std::map<QString, accounting::SubjectMovement> m;
        for (const QString& movement : movements) {
            // moves() takes plain char pointers, so the bytes are held in a variable that outlives
            // the call.
            const QByteArray bytes = movement.toLatin1();
            for (auto& [code, move] : moves({bytes.constData()})) {
                // Added, not assigned, because a case may name a code twice: "501:C800" and
                // "501:D100" must both remain for the refund to net.
                m[code].debit += move.debit;
                m[code].credit += move.credit;
            }
        }
        const QByteArray lossBytes = loss.toLatin1();
        const accounting::ReportRows out = taxableIncomeRows(fullBooks(m, lossBytes.constData()));
        QCOMPARE(acctReportLinesTexts(out), rows);
        // Computes the profit a second way from the same movements. In the case with 521 both must
        // come to 700, so bookProfitOf() has to leave that subject out as well.
        QCOMPARE(bookProfitOf(accounting::BookType::full, fullChart(), m),
                 out.row(QStringLiteral("ANNUAL_PROFIT"))->amount);
    }

    void userSubjectsAreListedUnclassified() {
        const accounting::ReportRows out =
            taxableIncomeRows(fullBooks(moves({"601:D100", "611:C40", "50401:D7"})));
        // 50401 also has movements but is not listed, since its parent 504 gives it a line. That
        // leaves 601 and 611.
        QCOMPARE(out.unclassified.size(), size_t(2));
        // An entry names the subject, its amount and the line it was put on, as item and as
        // printed title, so a reader can see where the amount went.
        QCOMPARE(out.unclassified[0],
                 (accounting::UnclassifiedSubject{"601", "杂项支出", acctReportLinesYuan("100"),
                                                  "OPERATING_EXPENSE", "营业费用"}));
        QCOMPARE(out.unclassified[1],
                 (accounting::UnclassifiedSubject{"611", "补贴收入", acctReportLinesYuan("40"),
                                                  "NON_OPERATING_NET", "加：营业外收支净额"}));

        // The ledger balances: debits 30 + 5, credits 10 + 15 + 10. Each user subject lands on the
        // catch-all line of its own category, except the cost subject 411, which goes to
        // INVENTORY.
        const accounting::ReportRows sheet =
            balanceSheetRows(fullBooks(moves({"171:D30", "221:C10", "321:C15", "411:D5", "101:C10"})));
        QCOMPARE(sheet.row(QStringLiteral("ASSET_OTHER"))->amount, acctReportLinesYuan("30"));
        QCOMPARE(sheet.row(QStringLiteral("LIABILITY_OTHER"))->amount, acctReportLinesYuan("10"));
        QCOMPARE(sheet.row(QStringLiteral("EQUITY_OTHER"))->amount, acctReportLinesYuan("15"));
        QCOMPARE(sheet.row(QStringLiteral("INVENTORY"))->amount, acctReportLinesYuan("5"));
        QStringList codes;
        for (const accounting::UnclassifiedSubject& s : sheet.unclassified)
            codes.append(s.code + u'>' + s.fallbackItem);
        // The comparison includes the order, so the list has to come out as 171, 221, 321, 411.
        QCOMPARE(codes, (QStringList{"171>ASSET_OTHER", "221>LIABILITY_OTHER", "321>EQUITY_OTHER", "411>INVENTORY"}));
    }

    void simpleBooks() {
        accounting::ReportBooks books;
        books.type = accounting::BookType::simple;
        books.chart = accounting::Chart(statutoryChart(accounting::BookType::simple));
        // Just the income movements are filled, as no balance sheet is drawn from simple books.
        // 150000 − 40000 − 10000 leaves 100000, for which the tax row shows 9500, the same figure
        // as in businessIncomeTax_data().
        books.incomeMovements = moves({"31:C150000", "32:D40000"});
        books.lossCompensation = acctReportLinesYuan("10000");
        QCOMPARE(acctReportLinesTexts(taxableIncomeRows(books)),
                 split("OPERATING_INCOME=150000.00 OPERATING_EXPENSE=40000.00 ANNUAL_PROFIT=110000.00 "
                       "LOSS_COMPENSATION=10000.00 TAXABLE_INCOME=100000.00 SUP_PAYABLE_TAX=9500.00"));
        // The offset of 10000 is still set, yet with a loss of 300 the offset, the taxable income
        // and the tax are all blank.
        books.incomeMovements = moves({"31:C100", "32:D400"});
        QCOMPARE(acctReportLinesTexts(taxableIncomeRows(books)),
                 split("OPERATING_INCOME=100.00 OPERATING_EXPENSE=400.00 ANNUAL_PROFIT=-300.00 "
                       "LOSS_COMPENSATION=— TAXABLE_INCOME=— SUP_PAYABLE_TAX=—"));
        // For simple books these two reports yield no rows at all, not an empty table.
        QVERIFY(!reportRows(accounting::kBalanceSheetReport, books, {}));
        QVERIFY(!reportRows(accounting::kRetainedReport, books, {}));
    }

    // A hand row of a simple register counts as the register's voucher row would; a correction
    // replaces the row it corrects; rows after the month or of another year stay out.
    void simpleBooksWithHandRows_data() {
        QTest::addColumn<QStringList>("voucherMoves");
        // A hand row reads "id register date amount", with the id of the row it corrects as an
        // optional fifth field.
        QTest::addColumn<QStringList>("handRows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hand rows only")
            << QStringList() << QStringList{"1 income 2026-03-02 3000", "2 expense 2026-03-05 1000"}
            << "OPERATING_INCOME=3000.00 OPERATING_EXPENSE=1000.00 ANNUAL_PROFIT=2000.00";
        QTest::newRow("voucher rows only")
            << QStringList{"31:C5000", "32:D800"} << QStringList()
            << "OPERATING_INCOME=5000.00 OPERATING_EXPENSE=800.00 ANNUAL_PROFIT=4200.00";
        // Both sources add up: income 5000 + 3000, expense 800 + 1000.
        QTest::newRow("both") << QStringList{"31:C5000", "32:D800"}
                              << QStringList{"1 income 2026-03-02 3000", "2 expense 2026-03-05 1000"}
                              << "OPERATING_INCOME=8000.00 OPERATING_EXPENSE=1800.00 ANNUAL_PROFIT=6200.00";
        // Row 3 replaces row 2, so the expense is 800 + 1200 = 2000 and the 1000 is gone.
        QTest::newRow("a correction replaces its row")
            << QStringList{"32:D800"}
            << QStringList{"1 income 2026-03-02 3000", "2 expense 2026-03-05 1000",
                           "3 expense 2026-03-05 1200 2"}
            << "OPERATING_INCOME=3000.00 OPERATING_EXPENSE=2000.00 ANNUAL_PROFIT=1000.00";
        // The report runs to March 2026. The purchase, the April row and the row of 2025 drop out,
        // while the one of 31 January counts, because the sums run from the start of the year.
        QTest::newRow("purchases and other periods stay out")
            << QStringList()
            << QStringList{"1 purchases 2026-03-02 700", "2 income 2026-04-01 100", "3 income 2025-03-01 100",
                           "4 expense 2026-01-31 50"}
            << "OPERATING_INCOME=0.00 OPERATING_EXPENSE=50.00 ANNUAL_PROFIT=-50.00";
    }
    void simpleBooksWithHandRows() {
        QFETCH(QStringList, voucherMoves);
        QFETCH(QStringList, handRows);
        QFETCH(QString, expected);
        accounting::ReportBooks books;
        books.type = accounting::BookType::simple;
        books.chart = accounting::Chart(statutoryChart(accounting::BookType::simple));
        for (const QString& entry : voucherMoves) {
            const QStringList parts = entry.split(u':');
            // The same notation as moves(), written straight into the books because the entries
            // arrive as QStrings.
            accounting::SubjectMovement& m = books.incomeMovements[parts[0]];
            (parts[1].startsWith(u'D') ? m.debit : m.credit) += *Money::parse(parts[1].mid(1));
        }
        std::vector<accounting::SimpleBookHandRow> rows;
        for (const QString& text : handRows) {
            const QStringList f = text.split(u' ');
            // A word other than income or expense is taken as the purchases register.
            const accounting::SimpleRegister book = f[1] == u"income" ? accounting::SimpleRegister::income
                                                    : f[1] == u"expense"
                                                        ? accounting::SimpleRegister::expense
                                                        : accounting::SimpleRegister::purchases;
            std::optional<qint64> correctOf;
            if (f.size() > 4) correctOf = f[4].toLongLong();
            rows.push_back({f[0].toLongLong(), book, QDate::fromString(f[2], Qt::ISODate),
                            *Money::parse(f[3]), correctOf});
        }
        // Adds to what the vouchers have already put into incomeMovements, so it follows the
        // voucher loop. 2026 and 3 are the year and the last month taken in.
        accounting::addSimpleBookHandRows(books.incomeMovements, rows, 2026, 3);
        // The expected texts stop at the annual profit, so the offset, taxable income and tax rows
        // are cut off before comparing.
        QCOMPARE(acctReportLinesTexts(taxableIncomeRows(books)).mid(0, 3), expected.split(u' '));
    }

    // The 利润表 register: each month's income less expenses from the same sums, newest first.
    void simpleMonthProfits() {
        const accounting::Chart chart(statutoryChart(accounting::BookType::simple));
        // Builds one posted line; the status can be overridden to show that a draft stays out.
        const auto line = [](const char* day, const char* code, const char* debit, const char* credit,
                             accounting::VoucherStatus status = accounting::VoucherStatus::posted) {
            accounting::PostedLine l;
            l.date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
            l.subjectCode = QString::fromLatin1(code);
            l.debit = acctReportLinesYuan(debit);
            l.credit = acctReportLinesYuan(credit);
            l.status = status;
            return l;
        };
        // The line on 01 is the other side of the February income and adds nothing to the profit.
        // The draft of 999 in March must not count.
        const std::vector<accounting::PostedLine> lines{
            line("2026-02-10", "31", "0", "500"), line("2026-02-10", "01", "500", "0"),
            line("2026-03-03", "32", "80", "0"),
            line("2026-03-04", "32", "999", "0", accounting::VoucherStatus::draft)};
        // Row 3 corrects row 2, so the hand expense for March is 1200. The purchase in January
        // counts as neither income nor expense.
        const std::vector<accounting::SimpleBookHandRow> rows{
            {1, accounting::SimpleRegister::income, QDate(2026, 3, 2), acctReportLinesYuan("3000"),
             std::nullopt},
            {2, accounting::SimpleRegister::expense, QDate(2026, 3, 5), acctReportLinesYuan("1000"),
             std::nullopt},
            {3, accounting::SimpleRegister::expense, QDate(2026, 3, 6), acctReportLinesYuan("1200"), 2},
            {4, accounting::SimpleRegister::purchases, QDate(2026, 1, 6), acctReportLinesYuan("50"),
             std::nullopt}};
        QStringList texts;
        for (const accounting::SimpleMonthProfit& m : accounting::simpleMonthProfits(chart, lines, rows))
            texts.append(QStringLiteral("%1-%2 %3 %4 %5")
                             .arg(m.year)
                             .arg(m.month)
                             .arg(m.income.toFixed(2), m.expense.toFixed(2), m.profit().toFixed(2)));
        // March: 3000 − (80 + 1200) = 1720. January has a purchase alone and gets no line, so a
        // month without income or expense is left out instead of shown as zero.
        QCOMPARE(texts, QStringList({"2026-3 3000.00 1280.00 1720.00", "2026-2 500.00 0.00 500.00"}));
    }

    // The 利润表's profit by source: the vouchers' share and the hand rows' share of the months
    // taken, each as the registers feeding it count (a red voucher cancels, a corrected row and a
    // purchase count nowhere, the carry forward is left out); the two add up to the months' rows.
    void simpleProfitBySource_data() {
        QTest::addColumn<int>("fromMonth");
        QTest::addColumn<int>("toMonth");
        QTest::addColumn<QString>("fromVouchers");
        QTest::addColumn<QString>("byHand");
        // Months 0 and 0 stand for no filter. Vouchers: 1000 − 542.08 − 70 + 70 = 457.92; by hand:
        // 800 − 155.50 = 644.50.
        QTest::newRow("every month") << 0 << 0 << "457.92"
                                     << "644.50";
        QTest::newRow("March alone") << 3 << 3 << "1000.00"
                                     << "800.00";
        // The 70 booked in April and taken back in May cancel within the range, which leaves
        // −542.08 from vouchers. By hand there is the correcting row of 155.50 alone.
        QTest::newRow("April and May") << 4 << 5 << "-542.08"
                                       << "-155.50";
        // The carry forward of 31 December falls within these months, so the zero shows that it is
        // left out by its source and not by its date.
        QTest::newRow("no month with rows") << 7 << 12 << "0.00"
                                            << "0.00";
    }
    void simpleProfitBySource() {
        QFETCH(int, fromMonth);
        QFETCH(int, toMonth);
        QFETCH(QString, fromVouchers);
        QFETCH(QString, byHand);
        const accounting::Chart chart(statutoryChart(accounting::BookType::simple));
        // Like the builder in simpleMonthProfits(), but with a voucher id and a source. The status
        // keeps its default, which has to count as posted for the expected sums to hold.
        const auto line = [](const char* day, const char* code, const char* debit, const char* credit,
                             qint64 voucher, const char* source = "manual") {
            accounting::PostedLine l;
            l.date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
            l.subjectCode = QString::fromLatin1(code);
            l.debit = acctReportLinesYuan(debit);
            l.credit = acctReportLinesYuan(credit);
            l.voucherId = voucher;
            l.source = QString::fromLatin1(source);
            return l;
        };
        const std::vector<accounting::PostedLine> lines{
            line("2026-03-05", "01", "1000", "0", 1), line("2026-03-05", "31", "0", "1000", 1),
            line("2026-04-08", "32", "542.08", "0", 2), line("2026-04-08", "01", "0", "542.08", 2),
            // Reversed in May: the red voucher takes back what the original gave.
            line("2026-04-09", "32", "70", "0", 3), line("2026-04-09", "01", "0", "70", 3),
            line("2026-05-02", "32", "-70", "0", 4), line("2026-05-02", "01", "0", "-70", 4),
            line("2026-12-31", "31", "1000", "0", 5, "carry_forward"),
            line("2026-12-31", "22", "0", "1000", 5, "carry_forward")};
        // Row 3 replaces row 2 on the same day, so 99 must not appear in a sum; the purchase of 40
        // counts on neither side.
        const std::vector<accounting::SimpleBookHandRow> rows{
            {1, accounting::SimpleRegister::income, QDate(2026, 3, 20), acctReportLinesYuan("800"),
             std::nullopt},
            {2, accounting::SimpleRegister::expense, QDate(2026, 5, 2), acctReportLinesYuan("99"),
             std::nullopt},
            {3, accounting::SimpleRegister::expense, QDate(2026, 5, 2), acctReportLinesYuan("155.50"), 2},
            {4, accounting::SimpleRegister::purchases, QDate(2026, 3, 1), acctReportLinesYuan("40"),
             std::nullopt}};
        // An empty function means every month. Both branches need the same type, hence the
        // explicit empty std::function. The filter looks at the month and ignores the year, as the
        // rows are all of 2026.
        const std::function<bool(int, int)> counts =
            fromMonth == 0 ? std::function<bool(int, int)>()
                           : [&](int, int month) { return month >= fromMonth && month <= toMonth; };
        const accounting::SimpleProfitSources split =
            accounting::simpleProfitBySource(chart, lines, rows, counts);
        QCOMPARE(split.fromVouchers.toFixed(2), fromVouchers);
        QCOMPARE(split.byHand.toFixed(2), byHand);
        Money months;
        for (const accounting::SimpleMonthProfit& m : accounting::simpleMonthProfits(chart, lines, rows))
            if (!counts || counts(m.year, m.month)) months += m.profit();
        // Ties the split to the monthly register: for March, 1000 from vouchers and 800 by hand
        // must equal the month's profit of 1800.
        QCOMPARE((split.fromVouchers + split.byHand).toFixed(2), months.toFixed(2));
    }

    // Takes two finished sums and the offset, with no chart or movements: 5000 − 1200.50 =
    // 3799.50, less 800 is 2999.50. Unlike the simple books, no tax row follows.
    void basicBooks() {
        QCOMPARE(
            acctReportLinesTexts(accounting::basicTaxableIncomeRows(
                {acctReportLinesYuan("5000"), acctReportLinesYuan("1200.5")}, acctReportLinesYuan("800"))),
            split("OPERATING_INCOME=5000.00 OPERATING_EXPENSE=1200.50 ANNUAL_PROFIT=3799.50 "
                  "LOSS_COMPENSATION=800.00 TAXABLE_INCOME=2999.50"));
    }

    // The rows give the bands: 5% up to 30000, then 10% to 90000, 20% to 300000, 30% to 500000 and
    // 35% above, each rate on its own slice. 100000 gives 1500 + 6000 + 2000 = 9500.
    void businessIncomeTax_data() {
        QTest::addColumn<QString>("income");
        QTest::addColumn<QString>("tax");
        QTest::newRow("loss") << "-5" << "0.00";
        QTest::newRow("zero") << "0" << "0.00";
        QTest::newRow("first band top") << "30000" << "1500.00";
        // The extra cent is taxed at 10%, a tenth of a cent, which rounding drops. A rate applied
        // to the whole amount would jump here.
        QTest::newRow("a cent into the second") << "30000.01" << "1500.00";
        QTest::newRow("second band top") << "90000" << "7500.00";
        QTest::newRow("third band") << "100000" << "9500.00";
        QTest::newRow("third band top") << "300000" << "49500.00";
        QTest::newRow("fourth band top") << "500000" << "109500.00";
        QTest::newRow("fifth band") << "600000" << "144500.00";
        // 5% of 100.10 is 5.005, exactly halfway, and goes up to 5.01.
        QTest::newRow("half a cent rounds up") << "100.10" << "5.01";
    }
    // Incomes of zero or below must give a tax of 0.00, never a negative one.
    void businessIncomeTax() {
        QFETCH(QString, income);
        QFETCH(QString, tax);
        QCOMPARE(accounting::businessIncomeTax(*Money::parse(income)).toFixed(2), tax);
    }

    void balanceSheetByHand() {
        accounting::ReportBooks books =
            fullBooks(moves({"101:D1000", "501:C1000", "504:D300", "102:C300", "151:D5000", "152:C500",
                             "201:C4500", "521:D20", "10301:C20"}));
        // An opening holds a code, a debit and a credit. These balance at 2000 on each side, as
        // the movements above do at 6320; without that the two totals could not agree.
        books.openings = {{"102", acctReportLinesYuan("2000"), Money()},
                          {"301", Money(), acctReportLinesYuan("1500")},
                          {"312", Money(), acctReportLinesYuan("500")}};
        // Assets: 1000 + 1700 − 20 + 4500 = 7180, where the bank's 1700 is the opening 2000 less
        // 300. The other side: 4500 + 1500 + 700 + 480 = 7180, where 480 is the opening 500 on 312
        // less the 20 on 521.
        QCOMPARE(
            acctReportLinesTexts(balanceSheetRows(books)),
            split(
                "CASH=1000.00 BANK_DEPOSIT=1700.00 OTHER_MONETARY_FUNDS=-20.00 RECEIVABLES=0.00 "
                "INVENTORY=0.00 PREPAID_EXPENSES=0.00 PENDING_PROPERTY_LOSS=0.00 FIXED_ORIGINAL=5000.00 "
                "ACCUMULATED_DEPRECIATION=500.00 FIXED_NET=4500.00 FIXED_CLEARING=0.00 "
                "CONSTRUCTION_IN_PROGRESS=0.00 INTANGIBLE_ASSETS=0.00 ASSET_OTHER=0.00 ASSET_TOTAL=7180.00 "
                "BORROWINGS=4500.00 PAYABLES=0.00 WAGES_PAYABLE=0.00 TAXES_PAYABLE=0.00 LIABILITY_OTHER=0.00 "
                "LIABILITY_TOTAL=4500.00 OWNER_INVESTMENT=1500.00 EQUITY_TAXABLE_INCOME=700.00 "
                "EQUITY_LOSS_OFFSET=— RETAINED_PROFIT=480.00 EQUITY_OTHER=0.00 LIAB_EQUITY_TOTAL=7180.00"));
        // A loss moves to the offset line, shown as the positive amount it subtracts.
        books.movements = moves({"504:D900", "101:C900"});
        // Replaces the earlier openings as a whole. Cash goes from 1000 to 100, and the owner's
        // 1000 less the loss of 900 is 100 as well.
        books.openings = {{"101", acctReportLinesYuan("1000"), Money()},
                          {"301", Money(), acctReportLinesYuan("1000")}};
        const accounting::ReportRows loss = balanceSheetRows(books);
        // Profit and loss have a line each, and the one that does not apply is blank; in the case
        // above it was the other way round.
        QVERIFY(loss.row(QStringLiteral("EQUITY_TAXABLE_INCOME"))->blank);
        QCOMPARE(loss.row(QStringLiteral("EQUITY_LOSS_OFFSET"))->amount, acctReportLinesYuan("900"));
        QCOMPARE(loss.row(QStringLiteral("ASSET_TOTAL"))->amount, acctReportLinesYuan("100"));
        QCOMPARE(loss.row(QStringLiteral("LIAB_EQUITY_TOTAL"))->amount, acctReportLinesYuan("100"));
        QCOMPARE(loss.rows.back().item, QStringLiteral("LIAB_EQUITY_TOTAL"));
        for (const accounting::ReportRow& row : loss.rows)
            QVERIFY(row.side == u"LEFT" || row.side == u"RIGHT");
    }

    // After a carry forward (P&L closed into 311 and 312) the balance sheet reads the same.
    void carriedForwardYearReadsTheSame() {
        // Profit is 1000 − 300 = 700, and 521 holds 50. Cash moves by 1000 − 300 − 50, so the
        // vouchers balance.
        const auto before = moves({"101:D1000", "501:C1000", "504:D300", "101:C300", "521:D50", "101:C50"});
        accounting::ReportBooks books = fullBooks(before);
        books.openings = {{"101", acctReportLinesYuan("100"), Money()},
                          {"301", Money(), acctReportLinesYuan("100")}};
        const accounting::ReportRows open = balanceSheetRows(books);
        auto after = before;
        // The closing entries empty 501 and 504 into 311 (700) and 521 into 312 (50). They are
        // added to the earlier movements, as they would be in the ledger, and bring the three
        // subjects to zero.
        for (const auto& [code, m] : moves({"501:D1000", "504:C300", "311:C700", "521:C50", "312:D50"})) {
            after[code].debit += m.debit;
            after[code].credit += m.credit;
        }
        // Just the balance sheet's movements are replaced; incomeMovements keeps the figures from
        // before the closing.
        books.movements = after;
        const accounting::ReportRows closed = balanceSheetRows(books);
        QCOMPARE(acctReportLinesTexts(closed), acctReportLinesTexts(open));
        // Fixed figures are checked too, since two equal sheets could both be wrong: 700 is the
        // profit, and −50 is the 521 expense taken from retained profit.
        QCOMPARE(open.row(QStringLiteral("EQUITY_TAXABLE_INCOME"))->amount, acctReportLinesYuan("700"));
        QCOMPARE(open.row(QStringLiteral("RETAINED_PROFIT"))->amount, acctReportLinesYuan("-50"));
    }

    // 10000 − 5800 = 4200 profit; less 300 from 521 and 100 of overdue loss, plus the opening 5000
    // on 312, gives 8800.
    void retained() {
        accounting::ReportBooks books = fullBooks(moves({"501:C10000", "504:D5800", "521:D300"}));
        books.overdueLoss = acctReportLinesYuan("100");
        books.openings = {{"312", Money(), acctReportLinesYuan("5000")},
                          {"101", acctReportLinesYuan("5000"), Money()}};
        QCOMPARE(acctReportLinesTexts(retainedRows(books)),
                 split("ANNUAL_PROFIT=4200.00 RET_AFTER_TAX_EXPENSE=300.00 RET_OVERDUE_LOSS=100.00 "
                       "RET_OPENING=5000.00 RET_CLOSING=8800.00"));
    }

    // Whatever balanced vouchers and openings a ledger holds, the two totals agree.
    void balanceSheetTotalsAgree() {
        const accounting::Chart chart = fullChart();
        // Amounts are booked on leaves alone; a parent such as 504 gets its figure through its
        // children.
        QStringList leaves;
        for (const accounting::Subject& s : chart.subjects())
            if (s.isLeaf) leaves.append(s.code);
        // A fixed seed gives the same 200 ledgers on each run, so a failure can be repeated.
        QRandomGenerator random(20261215);
        for (int ledger = 0; ledger < 200; ++ledger) {
            accounting::ReportBooks books = fullBooks({});
            Money openDebit;
            for (int i = 0; i < 4; ++i) {
                const QString code = leaves[random.bounded(int(leaves.size()))];
                // Profit and loss subjects carry no opening balance, so a draw that hits one is
                // skipped and a ledger may have fewer than four openings.
                if (chart.find(code)->category == u"PL") continue;
                const Money amount = Money::fromCents(random.bounded(1, 1'000'000));
                // The opening is a debit even on a liability or equity subject, which gives that
                // line a negative balance; the totals have to agree then too.
                books.openings.push_back({code, amount, Money()});
                openDebit += amount;
            }
            // One credit on 301 for the sum of the debits balances the openings. If each draw was
            // skipped, it is zero.
            books.openings.push_back({QStringLiteral("301"), Money(), openDebit});
            for (int v = 0; v < 30; ++v) {
                // From 0.01 to 99999.99, as the upper bound is exclusive. The same amount goes to
                // a debit and a credit, so each voucher balances; should both draws hit one leaf,
                // they cancel.
                const Money amount = Money::fromCents(random.bounded(1, 10'000'000));
                books.movements[leaves[random.bounded(int(leaves.size()))]].debit += amount;
                books.movements[leaves[random.bounded(int(leaves.size()))]].credit += amount;
            }
            // The vouchers also hit profit and loss leaves and were put into movements alone, so
            // the profit on the sheet has to come from there for the totals to agree.
            const accounting::ReportRows rows = balanceSheetRows(books);
            QCOMPARE(rows.row(QStringLiteral("ASSET_TOTAL"))->amount,
                     rows.row(QStringLiteral("LIAB_EQUITY_TOTAL"))->amount);
        }
    }

    void subjectLineTitles() {
        const accounting::Chart chart = fullChart();
        // The chart is passed along with the subject because a child such as 50401 finds its line
        // through its parent.
        QCOMPARE(reportLineOf(*chart.find(u"10301"), chart).title, QStringLiteral("其他货币资金"));
        QCOMPARE(reportLineOf(*chart.find(u"401"), chart).title, QStringLiteral("存货"));
        QCOMPARE(reportLineOf(*chart.find(u"50401"), chart).title, QStringLiteral("营业费用"));
        // A line inherited from the parent is not a fallback; a top-level user subject such as 171
        // has none to inherit and is marked as one.
        QVERIFY(!reportLineOf(*chart.find(u"50401"), chart).fallback);
        QVERIFY(reportLineOf(*chart.find(u"171"), chart).fallback);
        const accounting::Chart simple(statutoryChart(accounting::BookType::simple));
        // A subject of the simple chart that feeds no report line gives an empty title, so callers
        // must allow for that.
        QCOMPARE(reportLineOf(*simple.find(u"0701"), simple).title, QString());
        QCOMPARE(reportLineOf(*simple.find(u"31"), simple).title, QStringLiteral("营业收入"));
    }
};

// As with the other test class, the moc output for Q_OBJECT is included after the class is
// complete.
MOSS_TEST(TestAcctReportLines, unit)
#include "test_acct_report_lines.moc"
