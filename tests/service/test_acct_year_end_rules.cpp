/*
 * Feeds hand-built values to the accounting rule functions and compares what they return, with no
 * file or database access in the tests themselves. Most tests are pairs: Qt Test runs the slot
 * ending in _data first, then calls its partner once for every row, which fetches the columns,
 * calls one rule and compares. Rules that may refuse return an optional, flattened to an int so
 * that -1 means no refusal. The helpers at the top build bank items, a chart, movements and a
 * closable month, so each row states just what differs. Nothing is shared between tests, so their
 * order does not matter.
 */
#include "service/acct/engine/bank_statement.h"
#include "service/acct/engine/year_end_rules.h"
#include "support/test_registry.h"

#include <QTest>

// Lets a whole vector of items travel through addColumn and QFETCH, which carry values by Qt
// metatype. It has to stand outside the anonymous namespace, because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(std::vector<accounting::BankItem>)

namespace {

// The amount stays text and is not parsed here, so a row can pass an unreadable value such as
// "1,200" on to the rule under test.
accounting::BankItem item(const QString& type, const char* amount) {
    return {type, QString::fromUtf8(amount)};
}

// The level follows from the parent: pl("50201", "502") gives 2, while the default empty parent
// gives 1. The test reads the first character of parent, so a null pointer must not be passed.
accounting::Subject pl(const char* code, const char* parent = "", bool leaf = true) {
    accounting::Subject s{QString::fromLatin1(code),
                          QStringLiteral("科目"),
                          QString::fromLatin1(parent),
                          *parent ? 2 : 1,
                          QStringLiteral("DEBIT"),
                          QStringLiteral("PL"),
                          leaf,
                          true};
    return s;
}

// The FULL chart with 502 split into two leaves.
accounting::Chart chartWithChildren() {
    // Starts from the real statutory chart, so the expected lines in carryForwardLines also depend
    // on the codes that chart holds.
    std::vector<accounting::Subject> subjects = statutoryChart(accounting::BookType::full);
    for (accounting::Subject& subject : subjects) {
        // A subject with children may no longer count as a leaf. The carry-forward is expected to
        // clear 50201 and 50202 themselves, with no line for 502.
        if (subject.code == u"502") subject.isLeaf = false;
    }
    // Both leaves are appended at the end, yet carryForwardLines expects them between 501 and 503,
    // so the expected order follows the code and not the order of insertion.
    subjects.push_back(pl("50201", "502"));
    subjects.push_back(pl("50202", "502"));
    return accounting::Chart(std::move(subjects));
}

// Both sides are in cents and either may be filled: mv(20000, 1000000) is 200.00 debit against
// 10000.00 credit.
accounting::SubjectMovement mv(qint64 debitCents, qint64 creditCents) {
    return {Money::fromCents(debitCents), Money::fromCents(creditCents)};
}

// Turns an entry into one comparable text, such as "501 借 9800.00" for a debit or "311 贷 5680.00"
// for a credit. The side is chosen by whether the debit is zero, so an entry with both sides
// filled would show its debit alone, and an empty one would read as a credit of 0.00.
QString acctYearEndRulesLine(const accounting::Entry& e) {
    return e.subjectCode + (e.debit.isZero() ? QStringLiteral(" 贷 ") + e.credit.toFixed(2)
                                             : QStringLiteral(" 借 ") + e.debit.toFixed(2));
}

// Gives a 2024 month that nothing stops from closing, so that a test can spoil one condition and
// know which refusal to expect. Fields not set here, among them the draft count, the earlier open
// month and the two balance flags, keep their defaults, and the rows expecting a close rely on
// those defaults being harmless.
accounting::CloseState closable(accounting::BookType type, int month) {
    accounting::CloseState s;
    s.bookType = type;
    s.period = {2024, month};
    // Later than the end of every month of 2024, so any month passed in has already ended.
    s.today = QDate(2025, 1, 5);
    s.start = {2024, 1};
    s.yearCarried = true;
    s.bankStatementSaved = true;
    s.bankActive = true;
    return s;
}

}  // namespace

// The year-end rules as tables: the bank statement's check, the carry-forward voucher over a worked
// year, the close chain one refusal at a time, keep-until per kind and destruction around it.
class TestAcctYearEndRules : public QObject {
    Q_OBJECT

private slots:
    void bankAmounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("value");
        // An empty text is a readable zero and not an error; the "empty amount is zero" row of the
        // statement test relies on the same rule.
        QTest::newRow("empty is zero") << QString() << true << QStringLiteral("0");
        QTest::newRow("blanks") << QStringLiteral("  12.5 ") << true << QStringLiteral("12.5");
        QTest::newRow("negative") << QStringLiteral("-300") << true << QStringLiteral("-300");
        // Separators and exponents are refused outright, not read in part: "1,200" must not turn
        // into 1, nor "1e3" into 1000.
        QTest::newRow("thousands separator") << QStringLiteral("1,200") << false << QString();
        QTest::newRow("exponent") << QStringLiteral("1e3") << false << QString();
        QTest::newRow("words") << QStringLiteral("三百") << false << QString();
        // Pins that this amount is refused, but not where the limit lies.
        QTest::newRow("too large") << QStringLiteral("10000000000000") << false << QString();
    }
    void bankAmounts() {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(QString, value);
        const std::optional<Money> amount = accounting::bankAmountOf(text);
        QCOMPARE(amount.has_value(), readable);
        // The guard keeps an empty optional from being dereferenced. The decimal text is expected
        // without padding, "12.5" and not "12.50", unlike toFixed(2) in the line helper above.
        if (readable) QCOMPARE(amount->toDecimalText(), value);
    }

    void bankStatement_data() {
        QTest::addColumn<qint64>("bookCents");
        QTest::addColumn<qint64>("bankCents");
        QTest::addColumn<std::vector<accounting::BankItem>>("items");
        // Problems cross the table as plain ints, so the enum itself needs no metatype.
        QTest::addColumn<int>("problem");  // -1: none
        // Zero-based position of the offending item, or -1 when the problem belongs to the
        // statement as a whole. It is compared only when an issue comes back.
        QTest::addColumn<int>("item");
        // Items not yet booked adjust the book side, items not yet banked the bank side: 10000 -
        // 500 = 9500 and 9800 - 300 = 9500, so no gap is left.
        QTest::newRow("worked example")
            << qint64(1000000) << qint64(980000)
            << std::vector<accounting::BankItem>{item(accounting::kBookPaidNotBanked, "300"),
                                                 item(accounting::kBankPaidNotBooked, "500")}
            << -1 << -1;
        // One cent of difference is tolerated and two are refused; this row and the next hold the
        // boundary from both sides.
        QTest::newRow("gap of 0.01 passes")
            << qint64(1) << qint64(0) << std::vector<accounting::BankItem>{} << -1 << -1;
        QTest::newRow("gap of 0.02 refused") << qint64(2) << qint64(0) << std::vector<accounting::BankItem>{}
                                             << int(accounting::BankProblem::gap) << -1;
        // Gives each kind its own amount, so a wrong sign or side would show as a gap: the book
        // becomes 100 + 50 - 20 = 130 and the bank 100 + 40 - 10 = 130.
        QTest::newRow("all four kinds")
            << qint64(10000) << qint64(10000)
            << std::vector<accounting::BankItem>{item(accounting::kBankReceivedNotBooked, "50"),
                                                 item(accounting::kBankPaidNotBooked, "20"),
                                                 item(accounting::kBookReceivedNotBanked, "40"),
                                                 item(accounting::kBookPaidNotBanked, "10")}
            << -1 << -1;
        QTest::newRow("empty amount is zero")
            << qint64(0) << qint64(0)
            << std::vector<accounting::BankItem>{item(accounting::kBankReceivedNotBooked, "")} << -1 << -1;
        // The readable first item alone would leave a gap of 1.00, so this also pins that an
        // unreadable amount is reported ahead of the gap. The expected 1 is the second item.
        QTest::newRow("unreadable amount names the item")
            << qint64(0) << qint64(0)
            << std::vector<accounting::BankItem>{item(accounting::kBankReceivedNotBooked, "1"),
                                                 item(accounting::kBookReceivedNotBanked, "1,200")}
            << int(accounting::BankProblem::unreadableAmount) << 1;
        // The amount of 0 rules out a gap, leaving the type as the sole reason to refuse.
        QTest::newRow("unknown type")
            << qint64(0) << qint64(0) << std::vector<accounting::BankItem>{item(QStringLiteral("其他"), "0")}
            << int(accounting::BankProblem::unknownType) << 0;
        // Empty amounts count as zero, so the length of the list is the one thing wrong; no single
        // item is to blame, hence -1.
        QTest::newRow("101 items") << qint64(0) << qint64(0)
                                   << std::vector<accounting::BankItem>(
                                          101, item(accounting::kBankReceivedNotBooked, ""))
                                   << int(accounting::BankProblem::tooManyItems) << -1;
    }
    void bankStatement() {
        QFETCH(qint64, bookCents);
        QFETCH(qint64, bankCents);
        QFETCH(std::vector<accounting::BankItem>, items);
        QFETCH(int, problem);
        // From here on this local hides the helper function of the same name.
        QFETCH(int, item);
        const std::optional<accounting::BankIssue> issue =
            accounting::checkBankStatement({Money::fromCents(bookCents), Money::fromCents(bankCents), items});
        QCOMPARE(issue ? int(issue->problem) : -1, problem);
        if (issue) QCOMPARE(issue->item, item);
    }
    // Looks at the two adjusted balances directly, where the statement check reports only whether
    // they agree. The third item has an unknown type: its 7 must reach neither side, so both stay
    // at 9500, although checkBankStatement refuses such a type.
    void adjustedWorkedExample() {
        const accounting::BankAdjusted adjusted = accounting::adjustedBalances(
            {Money::fromYuan(10000),
             Money::fromYuan(9800),
             {item(accounting::kBookPaidNotBanked, "300"), item(accounting::kBankPaidNotBooked, "500"),
              item(QStringLiteral("其他"), "7")}});
        QCOMPARE(adjusted.book, Money::fromYuan(9500));
        QCOMPARE(adjusted.bank, Money::fromYuan(9500));
    }

    void carryForwardBlocks_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("carried");
        QTest::addColumn<bool>("decemberClosed");
        QTest::addColumn<int>("unposted");
        QTest::addColumn<bool>("beforeBooks");
        QTest::addColumn<bool>("nothingToCarry");
        QTest::addColumn<int>("problem");
        const int full = int(accounting::BookType::full);
        const int simple = int(accounting::BookType::simple);
        QTest::newRow("open year") << full << false << false << 0 << false << false << -1;
        QTest::newRow("simple books") << simple << false << false << 0 << false << false << -1;
        QTest::newRow("basic books") << int(accounting::BookType::basic) << false << false << 0 << false << false
                                     << int(accounting::CarryForwardProblem::basicBooks);
        QTest::newRow("carried") << full << true << false << 0 << false << false
                                 << int(accounting::CarryForwardProblem::alreadyCarried);
        QTest::newRow("december closed") << full << false << true << 0 << false << false
                                         << int(accounting::CarryForwardProblem::decemberClosed);
        QTest::newRow("drafts left") << full << false << false << 2 << false << false
                                     << int(accounting::CarryForwardProblem::unposted);
        // Two refusals apply here, and a year before the books must win over having nothing to
        // carry.
        QTest::newRow("a year before the books") << simple << false << false << 0 << true << true
                                                 << int(accounting::CarryForwardProblem::beforeBooks);
        QTest::newRow("before the books, full") << full << false << false << 0 << true << false
                                                << int(accounting::CarryForwardProblem::beforeBooks);
        QTest::newRow("nothing to carry") << simple << false << false << 0 << false << true
                                          << int(accounting::CarryForwardProblem::nothingToCarry);
        // One draft is left and nothing is there to carry. The drafts come first, since posting
        // them could still change the amounts.
        QTest::newRow("drafts before nothing to carry") << full << false << false << 1 << false << true
                                                        << int(accounting::CarryForwardProblem::unposted);
    }
    void carryForwardBlocks() {
        QFETCH(int, type);
        QFETCH(bool, carried);
        QFETCH(bool, decemberClosed);
        QFETCH(int, unposted);
        QFETCH(bool, beforeBooks);
        QFETCH(bool, nothingToCarry);
        QFETCH(int, problem);
        // The state is filled by position and has neighbouring bools, so a swapped pair would
        // still compile; keep this order in step with the struct.
        const auto block = accounting::carryForwardBlock(
            {accounting::BookType(type), carried, decemberClosed, unposted, beforeBooks, nothingToCarry});
        QCOMPARE(block ? int(*block) : -1, problem);
    }

    // A worked year: sales 501 credit 10000 (with a 200 return on the debit side), cost 502 split
    // into two leaves, tax 503, after-tax expense 521, a non-P&L subject and a zero balance.
    void carryForwardLines() {
        // Keys are subject codes and amounts are cents. 101 is not a P&L subject and 511 nets to
        // 50 - 50 = 0, so neither may produce a line.
        const std::map<QString, accounting::SubjectMovement> movements{
            {QStringLiteral("101"), mv(1000000, 0)},  {QStringLiteral("501"), mv(20000, 1000000)},
            {QStringLiteral("50201"), mv(300000, 0)}, {QStringLiteral("50202"), mv(150000, 50000)},
            {QStringLiteral("503"), mv(12000, 0)},    {QStringLiteral("511"), mv(5000, 5000)},
            {QStringLiteral("521"), mv(80000, 0)}};
        QStringList lines;
        for (const accounting::Entry& e :
             carryForwardEntries(accounting::BookType::full, chartWithChildren(), movements))
            lines << acctYearEndRulesLine(e);
        // Each subject is cleared by its net on the opposite side: 501 has 10000 - 200 = 9800
        // credit and is debited, 50202 has 1500 - 500 = 1000 debit and is credited. 311 takes 9800
        // - 3000 - 1000 - 120 = 5680, while the 800 of 521 bypasses it and goes to 312.
        QCOMPARE(lines, (QStringList{QStringLiteral("501 借 9800.00"), QStringLiteral("50201 贷 3000.00"),
                                     QStringLiteral("50202 贷 1000.00"), QStringLiteral("503 贷 120.00"),
                                     QStringLiteral("521 贷 800.00"), QStringLiteral("311 贷 5680.00"),
                                     QStringLiteral("312 借 800.00")}));
        std::vector<accounting::Entry> entries =
            carryForwardEntries(accounting::BookType::full, chartWithChildren(), movements);
        // A true result would mean a problem was found. Debits are 9800 + 800 = 10600, and credits
        // 3000 + 1000 + 120 + 800 + 5680 = 10600.
        QVERIFY(!checkBalanced(entries, chartWithChildren()));
    }
    void carryForwardSimpleAndEmpty() {
        // Income of 5000 on 31 and expense of 2000 on 32 leave 3000, which simple books put on 22
        // in a single line.
        const std::map<QString, accounting::SubjectMovement> movements{{QStringLiteral("31"), mv(0, 500000)},
                                                                       {QStringLiteral("32"), mv(200000, 0)}};
        QStringList lines;
        for (const accounting::Entry& e :
             carryForwardEntries(accounting::BookType::simple,
                                 accounting::Chart(statutoryChart(accounting::BookType::simple)), movements))
            lines << acctYearEndRulesLine(e);
        QCOMPARE(lines, (QStringList{QStringLiteral("31 借 5000.00"), QStringLiteral("32 贷 2000.00"),
                                     QStringLiteral("22 贷 3000.00")}));
        // With movement on a non-P&L subject alone, the result must be empty, without even a zero
        // line for the profit.
        QVERIFY(carryForwardEntries(accounting::BookType::full, chartWithChildren(),
                                    {{QStringLiteral("101"), mv(100, 0)}})
                    .empty());
    }

    void closeChain_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("month");
        // Names what to spoil in the closable state; closeChain translates the text, and an empty
        // one leaves the state as it is.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("problem");
        const int none = -1;
        for (const auto& [name, type] : {std::pair{"FULL", accounting::BookType::full},
                                         std::pair{"SIMPLE", accounting::BookType::simple},
                                         std::pair{"BASIC", accounting::BookType::basic}}) {
            // A QByteArray is needed for n + " closed" to join texts, as two bare char pointers
            // cannot be added. The prefix also keeps the row names distinct for each book type.
            const QByteArray n(name);
            QTest::newRow(n + " november closes") << int(type) << 11 << QString() << none;
            QTest::newRow(n + " december closes") << int(type) << 12 << QString() << none;
            QTest::newRow(n + " not ended")
                << int(type) << 12 << QStringLiteral("today") << int(accounting::CloseProblem::notEnded);
            QTest::newRow(n + " earlier open")
                << int(type) << 11 << QStringLiteral("earlier") << int(accounting::CloseProblem::earlierOpen);
            QTest::newRow(n + " closed") << int(type) << 11 << QStringLiteral("closed")
                                         << int(accounting::CloseProblem::alreadyClosed);
            QTest::newRow(n + " drafts")
                << int(type) << 11 << QStringLiteral("unposted") << int(accounting::CloseProblem::unposted);
            // Before the start nothing else is asked: the month is not the books'.
            QTest::newRow(n + " december of the year before the start")
                << int(type) << 12 << QStringLiteral("start next year") << int(accounting::CloseProblem::beforeStart);
            QTest::newRow(n + " month before the start month")
                << int(type) << 11 << QStringLiteral("start in december") << int(accounting::CloseProblem::beforeStart);
            // The start month itself belongs to the books, so the lower bound is inclusive.
            QTest::newRow(n + " the start month") << int(type) << 11 << QStringLiteral("start in november") << none;
            // Three drafts would be a refusal of their own, so this row pins that the start is
            // checked before them.
            QTest::newRow(n + " before the start, ended, open, drafts")
                << int(type) << 11 << QStringLiteral("start in december, unposted")
                << int(accounting::CloseProblem::beforeStart);
        }
        QTest::newRow("FULL trial") << int(accounting::BookType::full) << 11 << QStringLiteral("trial")
                                    << int(accounting::CloseProblem::trialUnbalanced);
        QTest::newRow("SIMPLE trial") << int(accounting::BookType::simple) << 11 << QStringLiteral("trial")
                                      << int(accounting::CloseProblem::trialUnbalanced);
        // An unbalanced trial stops full and simple books but not basic ones; an unbalanced sheet,
        // in the rows below, stops full books and not simple ones.
        QTest::newRow("BASIC trial not asked")
            << int(accounting::BookType::basic) << 11 << QStringLiteral("trial") << none;
        QTest::newRow("FULL sheet") << int(accounting::BookType::full) << 11 << QStringLiteral("sheet")
                                    << int(accounting::CloseProblem::sheetUnbalanced);
        QTest::newRow("SIMPLE sheet not asked")
            << int(accounting::BookType::simple) << 11 << QStringLiteral("sheet") << none;
        QTest::newRow("FULL december not carried")
            << int(accounting::BookType::full) << 12 << QStringLiteral("carry")
            << int(accounting::CloseProblem::notCarried);
        QTest::newRow("SIMPLE december not carried")
            << int(accounting::BookType::simple) << 12 << QStringLiteral("carry")
            << int(accounting::CloseProblem::notCarried);
        // Basic books have no carry-forward, which carryForwardBlock refuses for them, so December
        // must not wait for one.
        QTest::newRow("BASIC december not carried")
            << int(accounting::BookType::basic) << 12 << QStringLiteral("carry") << none;
        // The carry-forward is a condition of December alone; the bank statement row for November
        // below follows the same pattern.
        QTest::newRow("november not carried")
            << int(accounting::BookType::full) << 11 << QStringLiteral("carry") << none;
        QTest::newRow("FULL december no statement")
            << int(accounting::BookType::full) << 12 << QStringLiteral("bank")
            << int(accounting::CloseProblem::bankStatementMissing);
        QTest::newRow("november no statement")
            << int(accounting::BookType::full) << 11 << QStringLiteral("bank") << none;
        // Without bank activity there is nothing to reconcile, so the missing statement is excused
        // even in December.
        QTest::newRow("december no statement, bank idle")
            << int(accounting::BookType::full) << 12 << QStringLiteral("bank idle") << none;
    }
    void closeChain() {
        QFETCH(int, type);
        QFETCH(int, month);
        QFETCH(QString, change);
        QFETCH(int, problem);
        // Each row starts from a fresh state. A change text that matches none of the lines below
        // alters nothing and raises no error, so a misspelt row expecting no refusal would still
        // pass.
        accounting::CloseState s = closable(accounting::BookType(type), month);
        // The last day of December itself, when the month has not yet ended.
        if (change == u"today") s.today = QDate(2024, 12, 31);
        if (change == u"earlier") s.earlierOpen = accounting::Period{2024, 3};
        if (change == u"closed") s.alreadyClosed = true;
        if (change == u"unposted") s.unposted = 1;
        if (change == u"trial") s.trialBalanced = false;
        if (change == u"sheet") s.sheetBalanced = false;
        if (change == u"carry") s.yearCarried = false;
        if (change == u"bank") s.bankStatementSaved = false;
        // Clears both flags, since an idle bank matters only when the statement is missing too.
        // Exact comparison keeps the "bank" line above from matching this text.
        if (change == u"bank idle") s.bankStatementSaved = s.bankActive = false;
        if (change == u"start next year") s.start = {2025, 1};
        // The prefix match also catches "start in december, unposted", whose second half is
        // handled by the suffix match on "unposted" below.
        if (change.startsWith(u"start in december")) s.start = {2024, 12};
        if (change == u"start in november") s.start = {2024, 11};
        // Plain "unposted" ends this way as well, so its count goes from 1 to 3; the expected
        // refusal is the same for both.
        if (change.endsWith(u"unposted")) s.unposted = 3;
        const std::optional<accounting::CloseProblem> block = closeBlock(s);
        QCOMPARE(block ? int(*block) : -1, problem);
    }
    // A December close writes the next year's openings only from a year the books kept.
    void closeCarriesOpenings_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("carries");
        QTest::newRow("FULL start year") << int(accounting::BookType::full) << 2026 << true;
        QTest::newRow("FULL later year") << int(accounting::BookType::full) << 2028 << true;
        QTest::newRow("FULL year before the start") << int(accounting::BookType::full) << 2025 << false;
        QTest::newRow("SIMPLE start year") << int(accounting::BookType::simple) << 2026 << true;
        QTest::newRow("SIMPLE year before the start") << int(accounting::BookType::simple) << 2020 << false;
        // Basic books write no openings even in the start year, where the other two types do.
        QTest::newRow("BASIC start year") << int(accounting::BookType::basic) << 2026 << false;
    }
    void closeCarriesOpenings() {
        QFETCH(int, type);
        QFETCH(int, year);
        QFETCH(bool, carries);
        // The start year is fixed at 2026, so the years in the table are to be read against it:
        // 2025 is before the books, 2028 well inside them.
        QCOMPARE(accounting::closeCarriesOpenings(accounting::BookType(type), year, 2026), carries);
    }
    // Holds the boundary from both sides: on 31 March the month is still running and refused, and
    // on 1 April the same state may close.
    void closeEndsOnFirstOfNextMonth() {
        accounting::CloseState s = closable(accounting::BookType::full, 3);
        s.today = QDate(2024, 3, 31);
        QCOMPARE(closeBlock(s), std::optional(accounting::CloseProblem::notEnded));
        s.today = QDate(2024, 4, 1);
        QCOMPARE(closeBlock(s), std::nullopt);
    }

    void keepUntil_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("until");
        // Periods run from the end of the archive's year, here 2024: 30 years give 2054-12-31 and
        // 10 years give 2034-12-31. The date 9999-12-31 stands for permanent, and destroyBlock
        // treats it so.
        QTest::newRow("voucher") << QStringLiteral("VOUCHER") << QStringLiteral("2054-12-31");
        QTest::newRow("book") << QStringLiteral("BOOK") << QStringLiteral("2054-12-31");
        QTest::newRow("handover") << QStringLiteral("HANDOVER") << QStringLiteral("2054-12-31");
        QTest::newRow("year report") << QStringLiteral("REPORT_YEAR") << QStringLiteral("9999-12-31");
        QTest::newRow("appraisal") << QStringLiteral("APPRAISAL") << QStringLiteral("9999-12-31");
        QTest::newRow("month report") << QStringLiteral("REPORT_MONTH") << QStringLiteral("2034-12-31");
        QTest::newRow("tax") << QStringLiteral("TAX") << QStringLiteral("2034-12-31");
        QTest::newRow("bank") << QStringLiteral("BANK") << QStringLiteral("2034-12-31");
        QTest::newRow("other") << QStringLiteral("OTHER") << QStringLiteral("2034-12-31");
    }
    void keepUntil() {
        QFETCH(QString, kind);
        QFETCH(QString, until);
        QCOMPARE(accounting::archiveKeepUntil(kind, 2024), until);
    }

    void destroy_data() {
        QTest::addColumn<QString>("keepUntil");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("problem");
        const QDate after(2035, 1, 1);
        // Destruction is allowed only once the keep-until day has passed: 2035-01-01 is the first
        // day for 2034-12-31, and the next row refuses the day itself.
        QTest::newRow("day after keep-until") << QStringLiteral("2034-12-31") << QStringLiteral("KEPT")
                                              << QStringLiteral("2035-01-01") << after << -1;
        QTest::newRow("on keep-until")
            << QStringLiteral("2034-12-31") << QStringLiteral("KEPT") << QStringLiteral("2034-12-31")
            << QDate(2034, 12, 31) << int(accounting::DestroyProblem::notExpired);
        QTest::newRow("before keep-until")
            << QStringLiteral("2034-12-31") << QStringLiteral("KEPT") << QStringLiteral("2034-06-01")
            << QDate(2034, 6, 1) << int(accounting::DestroyProblem::notExpired);
        // Today is also well before 9999-12-31, so this pins that a permanent record is reported
        // as such and not merely as unexpired.
        QTest::newRow("permanent") << QStringLiteral("9999-12-31") << QStringLiteral("KEPT")
                                   << QStringLiteral("2035-01-01") << after
                                   << int(accounting::DestroyProblem::permanent);
        // A record without a keep-until date is refused as unexpired; a missing date must not open
        // the way to destruction.
        QTest::newRow("no keep-until") << QString() << QStringLiteral("KEPT") << QStringLiteral("2035-01-01")
                                       << after << int(accounting::DestroyProblem::notExpired);
        // The period has run out and the date is valid, so the status alone causes the refusal.
        QTest::newRow("requested already")
            << QStringLiteral("2034-12-31") << QStringLiteral("DESTROY_REQUESTED")
            << QStringLiteral("2035-01-01") << after << int(accounting::DestroyProblem::notKept);
        // A date of blanks counts as missing, not as malformed.
        QTest::newRow("no appraisal date")
            << QStringLiteral("2034-12-31") << QStringLiteral("KEPT") << QStringLiteral(" ") << after
            << int(accounting::DestroyProblem::appraisalMissing);
        // Month and day need two digits. The next row has the right shape but names a day the
        // calendar lacks, and both count as a bad date.
        QTest::newRow("one-digit month")
            << QStringLiteral("2034-12-31") << QStringLiteral("KEPT") << QStringLiteral("2035-1-5") << after
            << int(accounting::DestroyProblem::badAppraisalDate);
        QTest::newRow("no such day") << QStringLiteral("2034-12-31") << QStringLiteral("KEPT")
                                     << QStringLiteral("2035-02-30") << after
                                     << int(accounting::DestroyProblem::badAppraisalDate);
    }
    void destroy() {
        QFETCH(QString, keepUntil);
        QFETCH(QString, status);
        QFETCH(QString, date);
        QFETCH(QDate, today);
        QFETCH(int, problem);
        // The two fixed texts before the date are always filled in, so a missing appraisal can
        // come only from the date column.
        const auto block = accounting::destroyBlock(
            {keepUntil, status, QStringLiteral("确无保存价值"), QStringLiteral("张三"), date}, today);
        QCOMPARE(block ? int(*block) : -1, problem);
    }
};

// The class with Q_OBJECT lives in this .cpp, so its .moc has to be included here, after the class
// definition, for the slots to be found.
MOSS_TEST(TestAcctYearEndRules, unit)
#include "test_acct_year_end_rules.moc"
