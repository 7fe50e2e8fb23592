#include "service/acct/engine/acct_report_lines.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

Money acctReportLinesYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// "code:D100" / "code:C100" movements.
std::map<QString, accounting::SubjectMovement> moves(std::initializer_list<const char*> entries) {
    std::map<QString, accounting::SubjectMovement> out;
    for (const char* entry : entries) {
        const QStringList parts = QString::fromLatin1(entry).split(u':');
        accounting::SubjectMovement& m = out[parts[0]];
        const Money amount = *Money::parse(parts[1].mid(1));
        (parts[1].startsWith(u'D') ? m.debit : m.credit) += amount;
    }
    return out;
}

accounting::Subject userSubject(const char* code, const char* parent, const char* direction,
                                const char* category, const char* name = "自设科目") {
    accounting::Subject s;
    s.code = QString::fromLatin1(code);
    s.name = QString::fromUtf8(name);
    s.parentCode = QString::fromLatin1(parent);
    s.level = s.parentCode.isEmpty() ? 1 : 2;
    s.direction = QString::fromLatin1(direction);
    s.category = QString::fromLatin1(category);
    return s;
}

// The statutory chart with a user child under 504, a user P&L subject 601 (debit) and 611
// (credit), a user asset 171, liability 221 and equity 321.
accounting::Chart fullChart() {
    std::vector<accounting::Subject> subjects = statutoryChart(accounting::BookType::full);
    subjects.push_back(userSubject("50401", "504", "DEBIT", "PL", "房租"));
    subjects.push_back(userSubject("601", "", "DEBIT", "PL", "杂项支出"));
    subjects.push_back(userSubject("611", "", "CREDIT", "PL", "补贴收入"));
    subjects.push_back(userSubject("171", "", "DEBIT", "ASSET", "押金"));
    subjects.push_back(userSubject("221", "", "CREDIT", "LIABILITY", "其他应付"));
    subjects.push_back(userSubject("321", "", "CREDIT", "EQUITY", "其他权益科目"));
    subjects.push_back(userSubject("411", "", "DEBIT", "COST", "加工成本"));
    return accounting::Chart(std::move(subjects));
}

accounting::ReportBooks fullBooks(std::map<QString, accounting::SubjectMovement> movements,
                                  const char* loss = "0") {
    accounting::ReportBooks books;
    books.type = accounting::BookType::full;
    books.chart = fullChart();
    books.movements = movements;
    books.incomeMovements = std::move(movements);
    books.lossCompensation = acctReportLinesYuan(loss);
    return books;
}

// The rows as "ITEM=amount" ("ITEM=—" when blank), for readable failures.
QStringList acctReportLinesTexts(const accounting::ReportRows& rows) {
    QStringList out;
    for (const accounting::ReportRow& row : rows.rows)
        out.append(row.item + u'=' + (row.blank ? QStringLiteral("—") : row.amount.toFixed(2)));
    return out;
}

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
        QTest::newRow("profit, offset taken whole")
            << QStringList{"501:C10000", "502:D4000", "503:D500", "50401:D1500", "511:C200"} << "1000"
            << split("OPERATING_INCOME=10000.00 OPERATING_COST=4000.00 OPERATING_TAX=500.00 "
                     "OPERATING_EXPENSE=1500.00 OPERATING_PROFIT=4000.00 NON_OPERATING_NET=200.00 "
                     "ANNUAL_PROFIT=4200.00 LOSS_COMPENSATION=1000.00 TAXABLE_INCOME=3200.00");
        QTest::newRow("offset capped at the profit")
            << QStringList{"501:C10000", "502:D4000", "503:D500", "50401:D1500", "511:C200"} << "9000"
            << split("OPERATING_INCOME=10000.00 OPERATING_COST=4000.00 OPERATING_TAX=500.00 "
                     "OPERATING_EXPENSE=1500.00 OPERATING_PROFIT=4000.00 NON_OPERATING_NET=200.00 "
                     "ANNUAL_PROFIT=4200.00 LOSS_COMPENSATION=4200.00 TAXABLE_INCOME=0.00");
        QTest::newRow("loss: offset and taxable income blank")
            << QStringList{"501:C1000", "504:D3000", "511:D50"} << "500"
            << split("OPERATING_INCOME=1000.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=3000.00 "
                     "OPERATING_PROFIT=-2000.00 NON_OPERATING_NET=-50.00 ANNUAL_PROFIT=-2050.00 "
                     "LOSS_COMPENSATION=— TAXABLE_INCOME=—");
        QTest::newRow("break-even: no offset, taxable income zero")
            << QStringList{"501:C1000", "504:D1000"} << "500"
            << split("OPERATING_INCOME=1000.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=1000.00 "
                     "OPERATING_PROFIT=0.00 NON_OPERATING_NET=0.00 ANNUAL_PROFIT=0.00 LOSS_COMPENSATION=— "
                     "TAXABLE_INCOME=0.00");
        QTest::newRow("521 is not deducted, a refund nets")
            << QStringList{"501:C800", "501:D100", "521:D300"} << "0"
            << split("OPERATING_INCOME=700.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=0.00 "
                     "OPERATING_PROFIT=700.00 NON_OPERATING_NET=0.00 ANNUAL_PROFIT=700.00 "
                     "LOSS_COMPENSATION=0.00 TAXABLE_INCOME=700.00");
        QTest::newRow("user top-level P&L on fallback lines")
            << QStringList{"501:C1000", "601:D100", "611:C40"} << "0"
            << split("OPERATING_INCOME=1000.00 OPERATING_COST=0.00 OPERATING_TAX=0.00 OPERATING_EXPENSE=100.00 "
                     "OPERATING_PROFIT=900.00 NON_OPERATING_NET=40.00 ANNUAL_PROFIT=940.00 "
                     "LOSS_COMPENSATION=0.00 TAXABLE_INCOME=940.00");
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
            const QByteArray bytes = movement.toLatin1();
            for (auto& [code, move] : moves({bytes.constData()})) {
                m[code].debit += move.debit;
                m[code].credit += move.credit;
            }
        }
        const QByteArray lossBytes = loss.toLatin1();
        const accounting::ReportRows out = taxableIncomeRows(fullBooks(m, lossBytes.constData()));
        QCOMPARE(acctReportLinesTexts(out), rows);
        QCOMPARE(bookProfitOf(accounting::BookType::full, fullChart(), m),
                 out.row(QStringLiteral("ANNUAL_PROFIT"))->amount);
    }

    void userSubjectsAreListedUnclassified() {
        const accounting::ReportRows out =
            taxableIncomeRows(fullBooks(moves({"601:D100", "611:C40", "50401:D7"})));
        QCOMPARE(out.unclassified.size(), size_t(2));
        QCOMPARE(out.unclassified[0],
                 (accounting::UnclassifiedSubject{"601", "杂项支出", acctReportLinesYuan("100"),
                                                  "OPERATING_EXPENSE", "营业费用"}));
        QCOMPARE(out.unclassified[1],
                 (accounting::UnclassifiedSubject{"611", "补贴收入", acctReportLinesYuan("40"),
                                                  "NON_OPERATING_NET", "加：营业外收支净额"}));

        const accounting::ReportRows sheet =
            balanceSheetRows(fullBooks(moves({"171:D30", "221:C10", "321:C15", "411:D5", "101:C10"})));
        QCOMPARE(sheet.row(QStringLiteral("ASSET_OTHER"))->amount, acctReportLinesYuan("30"));
        QCOMPARE(sheet.row(QStringLiteral("LIABILITY_OTHER"))->amount, acctReportLinesYuan("10"));
        QCOMPARE(sheet.row(QStringLiteral("EQUITY_OTHER"))->amount, acctReportLinesYuan("15"));
        QCOMPARE(sheet.row(QStringLiteral("INVENTORY"))->amount, acctReportLinesYuan("5"));
        QStringList codes;
        for (const accounting::UnclassifiedSubject& s : sheet.unclassified)
            codes.append(s.code + u'>' + s.fallbackItem);
        QCOMPARE(codes, (QStringList{"171>ASSET_OTHER", "221>LIABILITY_OTHER", "321>EQUITY_OTHER", "411>INVENTORY"}));
    }

    void simpleBooks() {
        accounting::ReportBooks books;
        books.type = accounting::BookType::simple;
        books.chart = accounting::Chart(statutoryChart(accounting::BookType::simple));
        books.incomeMovements = moves({"31:C150000", "32:D40000"});
        books.lossCompensation = acctReportLinesYuan("10000");
        QCOMPARE(acctReportLinesTexts(taxableIncomeRows(books)),
                 split("OPERATING_INCOME=150000.00 OPERATING_EXPENSE=40000.00 ANNUAL_PROFIT=110000.00 "
                       "LOSS_COMPENSATION=10000.00 TAXABLE_INCOME=100000.00 SUP_PAYABLE_TAX=9500.00"));
        books.incomeMovements = moves({"31:C100", "32:D400"});
        QCOMPARE(acctReportLinesTexts(taxableIncomeRows(books)),
                 split("OPERATING_INCOME=100.00 OPERATING_EXPENSE=400.00 ANNUAL_PROFIT=-300.00 "
                       "LOSS_COMPENSATION=— TAXABLE_INCOME=— SUP_PAYABLE_TAX=—"));
        QVERIFY(!reportRows(accounting::kBalanceSheetReport, books, {}));
        QVERIFY(!reportRows(accounting::kRetainedReport, books, {}));
    }

    void basicBooks() {
        QCOMPARE(
            acctReportLinesTexts(accounting::basicTaxableIncomeRows(
                {acctReportLinesYuan("5000"), acctReportLinesYuan("1200.5")}, acctReportLinesYuan("800"))),
            split("OPERATING_INCOME=5000.00 OPERATING_EXPENSE=1200.50 ANNUAL_PROFIT=3799.50 "
                  "LOSS_COMPENSATION=800.00 TAXABLE_INCOME=2999.50"));
    }

    void businessIncomeTax_data() {
        QTest::addColumn<QString>("income");
        QTest::addColumn<QString>("tax");
        QTest::newRow("loss") << "-5" << "0.00";
        QTest::newRow("zero") << "0" << "0.00";
        QTest::newRow("first band top") << "30000" << "1500.00";
        QTest::newRow("a cent into the second") << "30000.01" << "1500.00";
        QTest::newRow("second band top") << "90000" << "7500.00";
        QTest::newRow("third band") << "100000" << "9500.00";
        QTest::newRow("third band top") << "300000" << "49500.00";
        QTest::newRow("fourth band top") << "500000" << "109500.00";
        QTest::newRow("fifth band") << "600000" << "144500.00";
        QTest::newRow("half a cent rounds up") << "100.10" << "5.01";
    }
    void businessIncomeTax() {
        QFETCH(QString, income);
        QFETCH(QString, tax);
        QCOMPARE(accounting::businessIncomeTax(*Money::parse(income)).toFixed(2), tax);
    }

    void balanceSheetByHand() {
        accounting::ReportBooks books =
            fullBooks(moves({"101:D1000", "501:C1000", "504:D300", "102:C300", "151:D5000", "152:C500",
                             "201:C4500", "521:D20", "10301:C20"}));
        books.openings = {{"102", acctReportLinesYuan("2000"), Money()},
                          {"301", Money(), acctReportLinesYuan("1500")},
                          {"312", Money(), acctReportLinesYuan("500")}};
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
        books.openings = {{"101", acctReportLinesYuan("1000"), Money()},
                          {"301", Money(), acctReportLinesYuan("1000")}};
        const accounting::ReportRows loss = balanceSheetRows(books);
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
        const auto before = moves({"101:D1000", "501:C1000", "504:D300", "101:C300", "521:D50", "101:C50"});
        accounting::ReportBooks books = fullBooks(before);
        books.openings = {{"101", acctReportLinesYuan("100"), Money()},
                          {"301", Money(), acctReportLinesYuan("100")}};
        const accounting::ReportRows open = balanceSheetRows(books);
        auto after = before;
        for (const auto& [code, m] : moves({"501:D1000", "504:C300", "311:C700", "521:C50", "312:D50"})) {
            after[code].debit += m.debit;
            after[code].credit += m.credit;
        }
        books.movements = after;
        const accounting::ReportRows closed = balanceSheetRows(books);
        QCOMPARE(acctReportLinesTexts(closed), acctReportLinesTexts(open));
        QCOMPARE(open.row(QStringLiteral("EQUITY_TAXABLE_INCOME"))->amount, acctReportLinesYuan("700"));
        QCOMPARE(open.row(QStringLiteral("RETAINED_PROFIT"))->amount, acctReportLinesYuan("-50"));
    }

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
        QStringList leaves;
        for (const accounting::Subject& s : chart.subjects())
            if (s.isLeaf) leaves.append(s.code);
        QRandomGenerator random(20261215);
        for (int ledger = 0; ledger < 200; ++ledger) {
            accounting::ReportBooks books = fullBooks({});
            Money openDebit;
            for (int i = 0; i < 4; ++i) {
                const QString code = leaves[random.bounded(int(leaves.size()))];
                if (chart.find(code)->category == u"PL") continue;
                const Money amount = Money::fromCents(random.bounded(1, 1'000'000));
                books.openings.push_back({code, amount, Money()});
                openDebit += amount;
            }
            books.openings.push_back({QStringLiteral("301"), Money(), openDebit});
            for (int v = 0; v < 30; ++v) {
                const Money amount = Money::fromCents(random.bounded(1, 10'000'000));
                books.movements[leaves[random.bounded(int(leaves.size()))]].debit += amount;
                books.movements[leaves[random.bounded(int(leaves.size()))]].credit += amount;
            }
            const accounting::ReportRows rows = balanceSheetRows(books);
            QCOMPARE(rows.row(QStringLiteral("ASSET_TOTAL"))->amount,
                     rows.row(QStringLiteral("LIAB_EQUITY_TOTAL"))->amount);
        }
    }

    void subjectLineTitles() {
        const accounting::Chart chart = fullChart();
        QCOMPARE(reportLineOf(*chart.find(u"10301"), chart).title, QStringLiteral("其他货币资金"));
        QCOMPARE(reportLineOf(*chart.find(u"401"), chart).title, QStringLiteral("存货"));
        QCOMPARE(reportLineOf(*chart.find(u"50401"), chart).title, QStringLiteral("营业费用"));
        QVERIFY(!reportLineOf(*chart.find(u"50401"), chart).fallback);
        QVERIFY(reportLineOf(*chart.find(u"171"), chart).fallback);
        const accounting::Chart simple(statutoryChart(accounting::BookType::simple));
        QCOMPARE(reportLineOf(*simple.find(u"0701"), simple).title, QString());
        QCOMPARE(reportLineOf(*simple.find(u"31"), simple).title, QStringLiteral("营业收入"));
    }
};

MOSS_TEST(TestAcctReportLines, unit)
#include "test_acct_report_lines.moc"
