/*
 * Checks the voucher rules with Qt Test tables: whether entries balance, where an action leads a
 * status, how numbers continue, which days precede the books, and what the charts and seed
 * mappings hold. Qt Test calls a function ending in _data first, then runs the function of the
 * same name once per row, which reads the columns back with QFETCH. Enum results travel through
 * the tables as int, with -1 for an empty optional. The balance checks share one chart builder
 * that makes a new chart per call, so no state passes between tests and they need no order.
 */
#include "acct_metatypes.h"
#include "service/acct/engine/chart.h"
#include "service/acct/engine/voucher.h"
#include "support/test_registry.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<accounting::BalanceIssue>)

namespace {

// Puts the amount on the debit side and a zero Money on the credit side. Zero and negative cents
// are passed on as they are, which the refusal rows rely on.
accounting::Entry debit(const char* code, qint64 cents) {
    return {QString(), QString::fromLatin1(code), Money::fromCents(cents), Money()};
}
accounting::Entry credit(const char* code, qint64 cents) {
    return {QString(), QString::fromLatin1(code), Money(), Money::fromCents(cents)};
}

// The FULL chart with 504 split into a parent and its leaf, and 999 switched off.
accounting::Chart acctEngineTestChart() {
    // statutoryChart is found through its accounting::BookType argument, as checkBalanced and
    // nextVoucherNumber are through theirs. Calls with only literals or Qt types as arguments,
    // like voucherStatusFromText(u"draft"), have to spell out the namespace.
    std::vector<accounting::Subject> subjects = statutoryChart(accounting::BookType::full);
    for (accounting::Subject& subject : subjects) {
        // Without this the row "parent, not leaf" could not expect notLeaf for 504.
        if (subject.code == u"504") subject.isLeaf = false;
    }
    subjects.push_back({QStringLiteral("50401"), QStringLiteral("房租"), QStringLiteral("504"), 2,
                        QStringLiteral("DEBIT"), QStringLiteral("PL"), true, true});
    // 50401 above has both closing flags on; here the last one is off, and the row "inactive"
    // expects inactiveSubject for it.
    subjects.push_back({QStringLiteral("999"), QStringLiteral("停用"), QString(), 1, QStringLiteral("DEBIT"),
                        QStringLiteral("PL"), true, false});
    return accounting::Chart(std::move(subjects));
}

}  // namespace

// The voucher rules as tables: what balances, which status may follow which, how numbers go.
class TestAcctEngine : public QObject {
    Q_OBJECT

private slots:
    // The entry column is the index, from 0, of the entry at fault. It is -1 when the voucher as a
    // whole is at fault, as with entryCount and unbalanced.
    void balance_data() {
        QTest::addColumn<std::vector<accounting::Entry>>("entries");
        QTest::addColumn<int>("problem");  // -1: balanced
        QTest::addColumn<int>("entry");
        // QTest checks a streamed value's type against its column, so none is an int and the enum
        // values below are cast to int.
        const auto none = -1;
        QTest::newRow("balanced in cents")
            << std::vector<accounting::Entry>{debit("101", 12345), credit("501", 12345)} << none << -1;
        // Totals are compared, not pairs of entries: 1001 on the debit side meets 1000 + 1 on the
        // credit side.
        QTest::newRow("split credit")
            << std::vector<accounting::Entry>{debit("101", 1001), credit("501", 1000), credit("511", 1)}
            << none << -1;
        QTest::newRow("one cent off")
            << std::vector<accounting::Entry>{debit("101", 12345), credit("501", 12344)}
            << int(accounting::BalanceProblem::unbalanced) << -1;
        QTest::newRow("one entry") << std::vector<accounting::Entry>{debit("101", 100)}
                                   << int(accounting::BalanceProblem::entryCount) << -1;
        QTest::newRow("no entries") << std::vector<accounting::Entry>{}
                                    << int(accounting::BalanceProblem::entryCount) << -1;
        // The totals are equal, 1 cent each, so comparing sums alone would accept this. Entry 0
        // fills both sides and entry 1 neither; index 0 shows that the first faulty entry is
        // reported.
        QTest::newRow("both sides") << std::vector<accounting::Entry>{{QString(), QStringLiteral("101"),
                                                                       Money::fromCents(1),
                                                                       Money::fromCents(1)},
                                                                      credit("501", 0)}
                                    << int(accounting::BalanceProblem::oneSide) << 0;
        // The first two entries balance at 100 and the third adds nothing to the sums, yet it is
        // refused under its own index, 2.
        QTest::newRow("neither side")
            << std::vector<accounting::Entry>{debit("101", 100), credit("501", 100), debit("502", 0)}
            << int(accounting::BalanceProblem::oneSide) << 2;
        // -100 against -100 balances too, and both entries use one side only, so the range check
        // has to catch it.
        QTest::newRow("negative") << std::vector<accounting::Entry>{debit("101", -100), credit("501", -100)}
                                  << int(accounting::BalanceProblem::amountOutOfRange) << 0;
        QTest::newRow("unknown subject")
            << std::vector<accounting::Entry>{debit("101", 100), credit("888", 100)}
            << int(accounting::BalanceProblem::unknownSubject) << 1;
        QTest::newRow("empty subject") << std::vector<accounting::Entry>{debit("", 100), credit("501", 100)}
                                       << int(accounting::BalanceProblem::unknownSubject) << 0;
        QTest::newRow("leaf child") << std::vector<accounting::Entry>{debit("50401", 100), credit("101", 100)}
                                    << none << -1;
        QTest::newRow("parent, not leaf")
            << std::vector<accounting::Entry>{debit("504", 100), credit("101", 100)}
            << int(accounting::BalanceProblem::notLeaf) << 0;
        QTest::newRow("inactive") << std::vector<accounting::Entry>{debit("101", 100), credit("999", 100)}
                                  << int(accounting::BalanceProblem::inactiveSubject) << 1;
        std::vector<accounting::Entry> many;
        // The <= runs once past the limit and gives kMaxEntries + 1 entries, alternating debit and
        // credit. With an even limit the debits end one cent ahead, but the count is still the
        // problem expected.
        for (size_t i = 0; i <= accounting::kMaxEntries; ++i)
            many.push_back(i % 2 ? credit("501", 1) : debit("101", 1));
        QTest::newRow("too many") << many << int(accounting::BalanceProblem::entryCount) << -1;
        // A cent is 10'000 micros, so this is the largest whole number of cents within the limit.
        // The limit itself is accepted; one cent more is refused at entry 0, although both rows
        // balance.
        const qint64 maxCents = accounting::kMaxEntryAmount.micros() / 10'000;
        QTest::newRow("largest amounts")
            << std::vector<accounting::Entry>{debit("101", maxCents), credit("501", maxCents)} << none << -1;
        QTest::newRow("beyond the largest")
            << std::vector<accounting::Entry>{debit("101", maxCents + 1), credit("501", maxCents + 1)}
            << int(accounting::BalanceProblem::amountOutOfRange) << 0;
    }
    void balance() {
        QFETCH(std::vector<accounting::Entry>, entries);
        QFETCH(int, problem);
        QFETCH(int, entry);
        // An empty optional means balanced and becomes -1 below. The entry column is compared only
        // when there is an issue, so its -1 in balanced rows is not looked at.
        const std::optional<accounting::BalanceIssue> issue = checkBalanced(entries, acctEngineTestChart());
        QCOMPARE(issue ? int(issue->problem) : -1, problem);
        if (issue) QCOMPARE(issue->entry, entry);
    }

    // Sums that pass Money's range are a problem, never a throw.
    void sumsBeyondMoneyAreAProblem() {
        std::vector<accounting::Entry> entries;
        // Each of the 150 amounts is within the range for one entry; only their sum leaves Money's
        // range. With the credit the list has 151 entries, which must stay within kMaxEntries if
        // overflow and not entryCount is to be the answer.
        for (int i = 0; i < 150; ++i)
            entries.push_back(debit("101", accounting::kMaxEntryAmount.micros() / 10'000));
        // One cent of credit also leaves the sides unequal, but overflow is expected rather than
        // unbalanced.
        entries.push_back(credit("501", 1));
        const std::optional<accounting::BalanceIssue> issue = checkBalanced(entries, acctEngineTestChart());
        // QVERIFY returns from the test when it fails, so an empty issue is not dereferenced on
        // the next line.
        QVERIFY(issue);
        QCOMPARE(issue->problem, accounting::BalanceProblem::overflow);
    }

    void transitions_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("to");  // -1: refused
        // Four statuses times three actions make twelve rows, refusals included. Three are allowed
        // and form a single line: draft to audited by submit, audited to posted by post, posted to
        // reversed by reverse. The table is written by hand, so a new status or action is not
        // covered until its rows are added.
        const QList<std::tuple<accounting::VoucherStatus, accounting::VoucherAction, int>> table = {
            {accounting::VoucherStatus::draft, accounting::VoucherAction::submit,
             int(accounting::VoucherStatus::audited)},
            {accounting::VoucherStatus::draft, accounting::VoucherAction::post, -1},
            {accounting::VoucherStatus::draft, accounting::VoucherAction::reverse, -1},
            {accounting::VoucherStatus::audited, accounting::VoucherAction::submit, -1},
            {accounting::VoucherStatus::audited, accounting::VoucherAction::post,
             int(accounting::VoucherStatus::posted)},
            {accounting::VoucherStatus::audited, accounting::VoucherAction::reverse, -1},
            {accounting::VoucherStatus::posted, accounting::VoucherAction::submit, -1},
            {accounting::VoucherStatus::posted, accounting::VoucherAction::post, -1},
            {accounting::VoucherStatus::posted, accounting::VoucherAction::reverse,
             int(accounting::VoucherStatus::reversed)},
            {accounting::VoucherStatus::reversed, accounting::VoucherAction::submit, -1},
            {accounting::VoucherStatus::reversed, accounting::VoucherAction::post, -1},
            {accounting::VoucherStatus::reversed, accounting::VoucherAction::reverse, -1},
        };
        for (const auto& [from, action, to] : table) {
            // Status text plus action number keeps the row names distinct in the test output.
            QTest::addRow("%s %d", qPrintable(voucherStatusText(from)), int(action)) << int(from) << int(action) << to;
        }
    }
    void transitions() {
        QFETCH(int, from);
        QFETCH(int, action);
        QFETCH(int, to);
        const std::optional<accounting::VoucherStatus> next =
            transition(accounting::VoucherStatus(from), accounting::VoucherAction(action));
        QCOMPARE(next ? int(*next) : -1, to);
    }

    // Only drafts are deleted or replaced by their record; the texts go both ways.
    void draftOnlyAndTexts() {
        for (const accounting::VoucherStatus status :
             {accounting::VoucherStatus::draft, accounting::VoucherStatus::audited,
              accounting::VoucherStatus::posted, accounting::VoucherStatus::reversed}) {
            QCOMPARE(isDeletable(status), status == accounting::VoucherStatus::draft);
            QCOMPARE(isReplaceableFromRecord(status), status == accounting::VoucherStatus::draft);
            // Reading back each status from its own text also proves that no two statuses share a
            // text.
            QCOMPARE(accounting::voucherStatusFromText(voucherStatusText(status)),
                     std::optional<accounting::VoucherStatus>(status));
        }
        // Draft's own text was read back as draft in the loop, so it differs from this lower-case
        // word. Unknown and empty texts give nullopt, not a default status.
        QCOMPARE(accounting::voucherStatusFromText(u"draft"), std::nullopt);
        QCOMPARE(accounting::voucherStatusFromText(u""), std::nullopt);
    }

    void numbering_data() {
        QTest::addColumn<QStringList>("numbersOfMonth");
        QTest::addColumn<QString>("next");
        QTest::newRow("first of the month") << QStringList{} << QStringLiteral("记-202603-0001");
        // The highest counter decides, whatever the list's order: 0001, 0007 and 0003 give 7 + 1 =
        // 0008, and 0002 and 0004 to 0006 stay unused.
        QTest::newRow("after the highest, gaps kept")
            << QStringList{QStringLiteral("记-202603-0001"), QStringLiteral("记-202603-0007"),
                           QStringLiteral("记-202603-0003")}
            << QStringLiteral("记-202603-0008");
        // Four digits are a minimum width, so 9999 + 1 is written in five digits.
        QTest::newRow("past four digits") << QStringList{QStringLiteral("记-202603-9999")}
                                          << QStringLiteral("记-202603-10000");
        // Only 0002 counts here. The others have another prefix, no counter, a letter in it,
        // another month, no month part, or just three digits; reading 012 as 12 would give 0013.
        QTest::newRow("foreign numbers ignored")
            << QStringList{QStringLiteral("转-202603-0005"), QStringLiteral("记-202603-"), QStringLiteral("记-202603-12a"),
                           QStringLiteral("记-202604-0009"), QStringLiteral("记-0008"), QStringLiteral("记-202603-012"),
                           QStringLiteral("记-202603-0002")}
            << QStringLiteral("记-202603-0003");
    }
    void numbering() {
        QFETCH(QStringList, numbersOfMonth);
        QFETCH(QString, next);
        // The period is fixed at March 2026, so expected numbers in the rows have to carry 202603.
        QCOMPARE(nextVoucherNumber(accounting::Period{2026, 3}, numbersOfMonth), next);
    }

    // A voucher keeps its number within its month; moved to another month (or the same month of
    // another year) it takes that month's next number.
    void numbersAcrossMonths_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("same month") << 2026 << 3 << QDate(2026, 3, 31) << true;
        QTest::newRow("next month") << 2026 << 3 << QDate(2026, 4, 1) << false;
        QTest::newRow("previous month") << 2026 << 3 << QDate(2026, 2, 28) << false;
        QTest::newRow("same month, next year") << 2026 << 3 << QDate(2027, 3, 5) << false;
        QTest::newRow("December to January") << 2026 << 12 << QDate(2027, 1, 1) << false;
    }
    void numbersAcrossMonths() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QDate, day);
        QFETCH(bool, keeps);
        QCOMPARE(keepsNumber(accounting::Period{year, month}, day), keeps);
    }

    // Nothing before the books' start month enters them: a month of the start year before it, or
    // any day of an earlier year; a start without a year has nothing before it.
    void beforeBooksStart_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("startYear");
        QTest::addColumn<int>("startMonth");
        QTest::addColumn<bool>("before");
        QTest::newRow("month before the start month") << QDate(2027, 3, 31) << 2027 << 6 << true;
        QTest::newRow("last day before the start") << QDate(2027, 5, 31) << 2027 << 6 << true;
        QTest::newRow("first day of the start month") << QDate(2027, 6, 1) << 2027 << 6 << false;
        QTest::newRow("later month") << QDate(2027, 12, 31) << 2027 << 6 << false;
        // The year decides before the month: December 2026 lies before June 2027 although 12 > 6,
        // and January 2028 further down does not, although 1 < 6.
        QTest::newRow("year before, later month") << QDate(2026, 12, 31) << 2027 << 6 << true;
        QTest::newRow("year before, January start") << QDate(2026, 12, 31) << 2027 << 1 << true;
        QTest::newRow("next year, earlier month") << QDate(2028, 1, 1) << 2027 << 6 << false;
        QTest::newRow("no start year") << QDate(2001, 1, 1) << 0 << 6 << false;
        // A start month of 0 works as January: 2027-01-01 is already inside the books, while
        // December 2026 in the next row is before them.
        QTest::newRow("start month not given: January") << QDate(2027, 1, 1) << 2027 << 0 << false;
        QTest::newRow("start month not given, year before") << QDate(2026, 12, 1) << 2027 << 0 << true;
    }
    void beforeBooksStart() {
        QFETCH(QDate, day);
        QFETCH(int, startYear);
        QFETCH(int, startMonth);
        QFETCH(bool, before);
        QCOMPARE(accounting::beforeBooksStart(day, {startYear, startMonth}), before);
    }

    // The charts as data: FULL and SIMPLE charts hold their codes, BASIC books none; the seed
    // table follows the book type.
    void chartsAndSeeds() {
        // These charts come straight from statutoryChart, without the changes of
        // acctEngineTestChart, so adding a statutory subject changes the counts below.
        const accounting::Chart full(statutoryChart(accounting::BookType::full));
        const accounting::Chart simple(statutoryChart(accounting::BookType::simple));
        // The statutory subjects and the extension subjects of payment accounts.
        QCOMPARE(full.subjects().size(), size_t(30));
        QCOMPARE(simple.subjects().size(), size_t(15));
        QVERIFY(statutoryChart(accounting::BookType::basic).empty());
        QVERIFY(full.find(u"521"));
        // The two charts use separate codes: 01 is what the simple seed credits below, and the
        // full chart must not know it.
        QVERIFY(!full.find(u"01"));
        QCOMPARE(simple.find(u"32")->direction, QStringLiteral("DEBIT"));
        const auto fullSeed = seedMappingFor(accounting::BookType::full, u"进货", true);
        const auto simpleSeed = seedMappingFor(accounting::BookType::simple, u"进货", true);
        // Both optionals are checked before they are dereferenced; a failure here ends the test.
        QVERIFY(fullSeed && simpleSeed);
        QCOMPARE(fullSeed->debitCode, QStringLiteral("121"));
        QCOMPARE(simpleSeed->creditCode, QStringLiteral("01"));
        // With false as the last argument the full book has no mapping for the same text. The
        // basic book has none even with true, in line with its empty chart.
        QVERIFY(!seedMappingFor(accounting::BookType::full, u"进货", false));
        QVERIFY(!seedMappingFor(accounting::BookType::basic, u"进货", true));
        for (const auto type :
             {accounting::BookType::full, accounting::BookType::simple, accounting::BookType::basic})
            QCOMPARE(accounting::bookTypeFromText(bookTypeText(type)),
                     std::optional<accounting::BookType>(type));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output is included below; that name has
// to follow this file's name.
MOSS_TEST(TestAcctEngine, unit)
#include "test_acct_engine.moc"
