/*
 * Checks the general ledger, detail ledger, journal and trial balance against figures worked out
 * by hand, then against random ledgers where only the equalities are known. Short voucher specs
 * are expanded into posted lines, passed to the ledger functions with a small chart and openings,
 * and the resulting rows are turned into compact strings so that whole tables compare at once. The
 * tables share one set of openings and vouchers, so a change to any of those figures shifts the
 * expected rows of several tests.
 */
#include "service/acct/engine/acct_ledger_math.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The text must be a valid amount, since the parsed result is dereferenced without a check.
Money acctLedgerMathYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// An empty parent makes a top-level subject. The direction is the normal side, the one on which a
// zero balance is shown.
accounting::Subject subject(const char* code, const char* parent, const char* direction) {
    accounting::Subject s;
    s.code = QString::fromLatin1(code);
    s.name = QStringLiteral("科目") + s.code;
    s.parentCode = QString::fromLatin1(parent);
    s.direction = QString::fromLatin1(direction);
    return s;
}

// 102 has two children; 501 is income (credit), 504 an expense (debit).
accounting::Chart chart() {
    // Only 102 has children, so the roll-up shows in its row alone: 10201 and 10202 are added into
    // it in the general ledger and the trial balance.
    return accounting::Chart({subject("101", "", "DEBIT"), subject("102", "", "DEBIT"),
                              subject("10201", "102", "DEBIT"), subject("10202", "102", "DEBIT"),
                              subject("301", "", "CREDIT"), subject("501", "", "CREDIT"),
                              subject("504", "", "DEBIT")});
}

// This helper and the next fill one side of the opening and leave the other at zero.
accounting::OpeningRow acctLedgerMathDr(const char* code, const char* amount) {
    return {QString::fromLatin1(code), acctLedgerMathYuan(amount), Money()};
}
accounting::OpeningRow acctLedgerMathCr(const char* code, const char* amount) {
    return {QString::fromLatin1(code), Money(), acctLedgerMathYuan(amount)};
}

// A voucher's lines: "code:D100" or "code:C100" (negative amounts for a red voucher).
struct VoucherSpec {
    qint64 id;
    const char* date;
    std::vector<const char*> entries;
    accounting::VoucherStatus status = accounting::VoucherStatus::posted;
    // Holds the id of the voucher that a red voucher cancels. The cancelled voucher is marked by
    // its own status, so a pair needs both settings.
    std::optional<qint64> reversalOf = std::nullopt;
    const char* postedAt = "";
};

// Expands each spec into one line per entry, in the order given. Positions restart at 0 for each
// voucher, because they order the lines within it.
std::vector<accounting::PostedLine> acctLedgerMathLinesOf(const std::vector<VoucherSpec>& vouchers) {
    std::vector<accounting::PostedLine> out;
    for (const VoucherSpec& v : vouchers) {
        int position = 0;
        for (const char* entry : v.entries) {
            const QString text = QString::fromLatin1(entry);
            accounting::PostedLine line;
            line.voucherId = v.id;
            line.voucherNo = QStringLiteral("记-%1").arg(v.id);
            line.date = QDate::fromString(QString::fromLatin1(v.date), Qt::ISODate);
            line.postedAt = QString::fromLatin1(v.postedAt);
            line.status = v.status;
            line.reversalOf = v.reversalOf;
            // The source follows from reversalOf, so a spec cannot give the two in conflict.
            line.source = v.reversalOf ? QStringLiteral("reverse") : QStringLiteral("manual");
            line.position = position++;
            line.subjectCode = text.section(u':', 0, 0);
            // The first letter picks the side and the rest is the amount. "504:D-80" becomes a
            // debit of -80, not a credit of 80, so a red voucher lowers the total on the side
            // where the original raised it.
            const QString amount = text.section(u':', 1);
            (amount.startsWith(u'D') ? line.debit : line.credit) = *Money::parse(amount.mid(1));
            out.push_back(line);
        }
    }
    return out;
}

// Whatever is not exactly CREDIT reads as D, an empty direction included.
QString sideLetter(const QString& side) {
    return side == u"CREDIT" ? QStringLiteral("C") : QStringLiteral("D");
}

// "code d/c =balance side" per general ledger row.
QStringList generalTexts(const std::vector<accounting::GeneralRow>& rows) {
    QStringList out;
    for (const accounting::GeneralRow& r : rows)
        out.append(QStringLiteral("%1 %2/%3 =%4%5")
                       .arg(r.subjectCode, r.debit.toDecimalText(), r.credit.toDecimalText(),
                            r.balance.toDecimalText(), sideLetter(r.balanceDirection)));
    return out;
}

// "voucher:code d/c =balance side" per detail or journal row.
QStringList detailTexts(const std::vector<accounting::DetailRow>& rows) {
    QStringList out;
    for (const accounting::DetailRow& r : rows)
        out.append(QStringLiteral("%1:%2 %3/%4 =%5%6")
                       .arg(QString::number(r.line.voucherId), r.line.subjectCode,
                            r.line.debit.toDecimalText(), r.line.credit.toDecimalText(),
                            r.balance.toDecimalText(), sideLetter(r.balanceDirection)));
    return out;
}

// "code open side | d/c | dr/cr" per trial row.
QStringList trialTexts(const std::vector<accounting::TrialRow>& rows) {
    QStringList out;
    for (const accounting::TrialRow& r : rows)
        out.append(QStringLiteral("%1 %2%3 | %4/%5 | %6/%7")
                       .arg(r.subjectCode, r.openingBalance.toDecimalText(), sideLetter(r.openingDirection),
                            r.debitAmount.toDecimalText(), r.creditAmount.toDecimalText(),
                            r.debitBalance.toDecimalText(), r.creditBalance.toDecimalText()));
    return out;
}

// The ledger of the tables: openings 101 D1000 / 301 C1000; February income 200 into 101; March
// rent 300 from 101, 120 moved from 10201 to 10202 (10201 opens at nothing), and a purchase of 80
// reversed in March by its red voucher; a draft that never counts.
const std::vector<accounting::OpeningRow> kOpenings{
    acctLedgerMathDr("101", "1000"), acctLedgerMathDr("10201", "500"), acctLedgerMathCr("301", "1500")};
// Vouchers 4 and 5 both count and cancel each other in March. The draft 6 and the audited 7 must
// stay out; their amounts, 999 and 50, would show at once in 101 and 504 if they were let in.
const std::vector<VoucherSpec> kVouchers{
    {1,
     "2026-02-10",
     {"101:D200", "501:C200"},
     accounting::VoucherStatus::posted,
     std::nullopt,
     "2026-02-10 09:00:00"},
    {2,
     "2026-03-05",
     {"504:D300", "101:C300"},
     accounting::VoucherStatus::posted,
     std::nullopt,
     "2026-03-05 10:00:00"},
    {3,
     "2026-03-06",
     {"10202:D120", "10201:C120"},
     accounting::VoucherStatus::posted,
     std::nullopt,
     "2026-03-06 10:00:00"},
    {4,
     "2026-03-07",
     {"504:D80", "101:C80"},
     accounting::VoucherStatus::reversed,
     std::nullopt,
     "2026-03-07 10:00:00"},
    {5, "2026-03-20", {"504:D-80", "101:C-80"}, accounting::VoucherStatus::posted, 4, "2026-03-20 10:00:00"},
    {6, "2026-03-21", {"504:D999", "101:C999"}, accounting::VoucherStatus::draft},
    {7, "2026-04-02", {"504:D50", "101:C50"}, accounting::VoucherStatus::audited},
    {8,
     "2026-04-03",
     {"504:D40", "101:C40"},
     accounting::VoucherStatus::posted,
     std::nullopt,
     "2026-04-03 10:00:00"},
};

// The start defaults to an empty period, which hides no month in these tables.
accounting::BookPeriod month(int m, accounting::Period start = {}) {
    return {2026, m, start};
}
// Having no month is what makes the period a whole year.
accounting::BookPeriod wholeYear(accounting::Period start = {}) {
    return {2026, std::nullopt, start};
}

}  // namespace

// Lets BookPeriod be a column type of the data tables. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(accounting::BookPeriod)

// The ledger arithmetic as hand-worked tables: openings and movements, roll-up of children, a
// reversed voucher and its red voucher cancelling, running balances that cross zero, periods
// before the books' start, and the trial balance's equalities over generated ledgers.
class TestAcctLedgerMath : public QObject {
    Q_OBJECT

private slots:
    // A row shows movement as debit/credit, then the closing balance. For 101 in March the opening
    // is 1000 + 200 = 1200; the credits are 300 + 80 - 80 = 300, which leaves 900D. Subject 501
    // has no movement in March but keeps its row because it carries a balance.
    void general_data() {
        QTest::addColumn<accounting::BookPeriod>("period");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("march: opening carried through february, children rolled, red cancels")
            << month(3)
            << QStringList{"101 0/300 =900D", "102 120/120 =500D", "301 0/0 =1500C", "501 0/0 =200C",
                           "504 300/0 =300D"};
        // 504 has neither balance nor movement before March, so it gets no row here.
        QTest::newRow("february") << month(2)
                                  << QStringList{"101 200/0 =1200D", "102 0/0 =500D", "301 0/0 =1500C",
                                                 "501 0/200 =200C"};
        // Only voucher 8 counts: 900 - 40 = 860 on 101 and 300 + 40 = 340 on 504.
        QTest::newRow("april: the audited voucher is not in the books")
            << month(4)
            << QStringList{"101 0/40 =860D", "102 0/0 =500D", "301 0/0 =1500C", "501 0/0 =200C",
                           "504 40/0 =340D"};
        // The credits of 101 are 300 + 80 - 80 + 40 = 340, so 1000 + 200 - 340 leaves 860.
        QTest::newRow("whole year") << wholeYear()
                                    << QStringList{"101 200/340 =860D", "102 120/120 =500D", "301 0/0 =1500C",
                                                   "501 0/200 =200C", "504 340/0 =340D"};
        // A period before the books' start gives no rows at all, even though openings and a
        // February voucher exist.
        QTest::newRow("a month before the start month") << month(2, {2026, 3}) << QStringList{};
        // The start decides whether a period is shown, not what is carried into it: February's 200
        // is still part of the 900.
        QTest::newRow("the start month") << month(3, {2026, 3})
                                         << QStringList{"101 0/300 =900D", "102 120/120 =500D",
                                                        "301 0/0 =1500C", "501 0/0 =200C", "504 300/0 =300D"};
        QTest::newRow("a year before the start year") << wholeYear({2027, 1}) << QStringList{};
        // A year is shown when the books start in any of its months, here the last, and its
        // movements are not cut off at that month.
        QTest::newRow("the whole start year")
            << wholeYear({2026, 12})
            << QStringList{"101 200/340 =860D", "102 120/120 =500D", "301 0/0 =1500C", "501 0/200 =200C",
                           "504 340/0 =340D"};
    }
    void general() {
        QFETCH(accounting::BookPeriod, period);
        QFETCH(QStringList, rows);
        QCOMPARE(generalTexts(generalLedger(chart(), kOpenings, acctLedgerMathLinesOf(kVouchers), period)),
                 rows);
    }

    void reversedPairInOneMonth() {
        // Only the reversed voucher and its red one: the subject moved, its totals and balance are 0
        // on its normal side.
        const std::vector<VoucherSpec> vouchers{
            {1, "2026-05-01", {"504:D80", "101:C80"}, accounting::VoucherStatus::reversed},
            {2, "2026-05-02", {"504:D-80", "101:C-80"}, accounting::VoucherStatus::posted, 1}};
        // Movement alone earns a row, even when its lines add up to zero: 80 - 80 on each side.
        QCOMPARE(generalTexts(generalLedger(chart(), {}, acctLedgerMathLinesOf(vouchers), month(5))),
                 QStringList({"101 0/0 =0D", "504 0/0 =0D"}));
        // One month later there is neither movement nor balance, so the rows are gone.
        QCOMPARE(generalTexts(generalLedger(chart(), {}, acctLedgerMathLinesOf(vouchers), month(6))),
                 QStringList());
    }

    // Each line shows its own subject's balance after it, and children are not rolled up: 10201
    // goes from 500 to 380 and 10202 from 0 to 120. The reversed voucher 4 moves 504 up to 380
    // first, and the red voucher 5 brings it back to 300.
    void detail_data() {
        QTest::addColumn<accounting::BookPeriod>("period");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("march in booking order, running per subject")
            << month(3) << QStringList{"2:504 300/0 =300D",   "2:101 0/300 =900D", "3:10202 120/0 =120D",
                                       "3:10201 0/120 =380D", "4:504 80/0 =380D",  "4:101 0/80 =820D",
                                       "5:504 -80/0 =300D",   "5:101 0/-80 =900D"};
        QTest::newRow("before the start") << month(3, {2026, 4}) << QStringList{};
    }
    void detail() {
        QFETCH(accounting::BookPeriod, period);
        QFETCH(QStringList, rows);
        QCOMPARE(detailTexts(detailLedger(chart(), kOpenings, acctLedgerMathLinesOf(kVouchers), period)),
                 rows);
    }

    void runningBalanceCrossesZero() {
        // 101 opens at 100 debit: paying 150 leaves 50 on the credit side, 50 back is zero on the
        // normal side, 20 more is debit again.
        const std::vector<VoucherSpec> vouchers{
            {1, "2026-03-01", {"504:D150", "101:C150"}},
            {2, "2026-03-02", {"101:D50", "501:C50"}},
            {3, "2026-03-03", {"101:D20", "501:C20"}},
        };
        // The opening on 301 only keeps the books balanced; the journal shows the lines of 101
        // alone.
        const std::vector<accounting::DetailRow> rows =
            journal(chart(),
                    std::vector<accounting::OpeningRow>{acctLedgerMathDr("101", "100"),
                                                        acctLedgerMathCr("301", "100")},
                    acctLedgerMathLinesOf(vouchers), month(3), QStringLiteral("101"));
        QCOMPARE(detailTexts(rows), QStringList({"1:101 0/150 =50C", "2:101 50/0 =0D", "3:101 20/0 =20D"}));
        // The credit subject's detail: zero takes its own normal side.
        const std::vector<VoucherSpec> income{{1, "2026-03-01", {"101:D10", "501:C10"}},
                                              {2, "2026-03-02", {"501:D10", "101:C10"}}};
        // The two lines of voucher 2 both end at zero, yet 501 shows it as credit and 101 as
        // debit.
        QCOMPARE(detailTexts(detailLedger(chart(), {}, acctLedgerMathLinesOf(income), month(3))),
                 QStringList({"1:101 10/0 =10D", "1:501 0/10 =10C", "2:501 10/0 =0C", "2:101 0/10 =0D"}));
    }

    void journalOfAParentRunsAcrossItsChildren() {
        // 102 opens at 500 (all on 10201); March moves 120 between its children: one running
        // balance across both, unchanged in total. April starts from March's close.
        QCOMPARE(detailTexts(journal(chart(), kOpenings, acctLedgerMathLinesOf(kVouchers), month(3),
                                     QStringLiteral("102"))),
                 QStringList({"3:10202 120/0 =620D", "3:10201 0/120 =500D"}));
        // This voucher moves only 10202, so the parent's journal and that of 10201 must differ in
        // April: 500 + 30 = 530 for 102.
        const std::vector<VoucherSpec> april{{9, "2026-04-09", {"10202:D30", "501:C30"}}};
        std::vector<accounting::PostedLine> lines = acctLedgerMathLinesOf(kVouchers);
        for (const accounting::PostedLine& line : acctLedgerMathLinesOf(april)) lines.push_back(line);
        QCOMPARE(detailTexts(journal(chart(), kOpenings, lines, month(4), QStringLiteral("102"))),
                 QStringList({"9:10202 30/0 =530D"}));
        // 10201 still holds 380, but a balance without movement in the month gives no journal row.
        QCOMPARE(detailTexts(journal(chart(), kOpenings, lines, month(4), QStringLiteral("10201"))),
                 QStringList());
        // The April line is among the input and must not reach March: 500 - 120 = 380 as before.
        QCOMPARE(detailTexts(journal(chart(), kOpenings, lines, month(3), QStringLiteral("10201"))),
                 QStringList({"3:10201 0/120 =380D"}));
    }

    // The subject itself comes first, then its children. A code the chart does not know comes back
    // alone, not as an empty list.
    void descendants() {
        QCOMPARE(subjectAndDescendants(chart(), QStringLiteral("102")), QStringList({"102", "10201", "10202"}));
        QCOMPARE(subjectAndDescendants(chart(), QStringLiteral("101")), QStringList({"101"}));
        QCOMPARE(subjectAndDescendants(chart(), QStringLiteral("999")), QStringList({"999"}));
    }

    // Voucher 4 is posted last but dated a day earlier, so it comes first. On 2 March, 7 leads by
    // its 08:00 posting, and 5 and 6 share 09:00 and fall back to their ids. The specs are listed
    // in another order, so the result cannot come from the input order.
    void bookingOrder() {
        // Same day: by posting time, then voucher id, then line position.
        const std::vector<VoucherSpec> vouchers{
            {7,
             "2026-03-02",
             {"101:D1", "501:C1"},
             accounting::VoucherStatus::posted,
             std::nullopt,
             "2026-03-02 08:00:00"},
            {5,
             "2026-03-02",
             {"101:D2", "501:C2"},
             accounting::VoucherStatus::posted,
             std::nullopt,
             "2026-03-02 09:00:00"},
            {6,
             "2026-03-02",
             {"101:D3", "501:C3"},
             accounting::VoucherStatus::posted,
             std::nullopt,
             "2026-03-02 09:00:00"},
            {4,
             "2026-03-01",
             {"101:D4", "501:C4"},
             accounting::VoucherStatus::posted,
             std::nullopt,
             "2026-03-09 09:00:00"},
        };
        QStringList order;
        for (const accounting::DetailRow& row :
             journal(chart(), {}, acctLedgerMathLinesOf(vouchers), month(3), QStringLiteral("101")))
            order.append(QString::number(row.line.voucherId));
        QCOMPARE(order, QStringList({"4", "7", "5", "6"}));
    }

    // A row reads opening, movement, closing. For 101 in March, 1200D less credits of 300 closes
    // at 900 in the debit column; 501 opens at February's 200C and stays there.
    void trial_data() {
        QTest::addColumn<accounting::BookPeriod>("period");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("march opens at february's close")
            << month(3)
            << QStringList{"101 1200D | 0/300 | 900/0", "102 500D | 120/120 | 500/0",
                           "301 1500C | 0/0 | 0/1500", "501 200C | 0/0 | 0/200", "504 0D | 300/0 | 300/0"};
        // The same subjects open at the year's own openings: 101 at 1000, and 501 at zero on its
        // normal credit side.
        QTest::newRow("the whole year opens at the year's opening")
            << wholeYear()
            << QStringList{"101 1000D | 200/340 | 860/0", "102 500D | 120/120 | 500/0",
                           "301 1500C | 0/0 | 0/1500", "501 0C | 0/200 | 0/200", "504 0D | 340/0 | 340/0"};
    }
    void trial() {
        QFETCH(accounting::BookPeriod, period);
        QFETCH(QStringList, rows);
        QCOMPARE(trialTexts(trialBalance(chart(), kOpenings, acctLedgerMathLinesOf(kVouchers), period)),
                 rows);
    }

    void generatedLedgersBalance() {
        // Random balanced vouchers (some reversed by red vouchers, some left as drafts) over balanced
        // openings: every month's and the year's three pairs of totals agree, and each month opens
        // at the previous month's close.
        QRandomGenerator random(20261215);
        // 102 is left out, so lines are booked only on subjects without children.
        const QStringList leaves{"101", "10201", "10202", "301", "501", "504"};
        for (int round = 0; round < 40; ++round) {
            std::vector<accounting::OpeningRow> openings;
            Money openingDebits;
            for (const char* code : {"101", "10201", "10202"}) {
                // bounded() excludes its upper end: the amounts run from 1 to 999,999 cents, and
                // the months below from 1 to 12.
                const Money amount = Money::fromCents(random.bounded(1, 1'000'000));
                openings.push_back({QString::fromLatin1(code), amount, Money()});
                openingDebits += amount;
            }
            // 301 takes the sum of the debit openings, without which none of the opening totals
            // could agree.
            openings.push_back({QStringLiteral("301"), Money(), openingDebits});
            std::vector<accounting::PostedLine> lines;
            qint64 id = 0;
            for (int n = 0; n < 30; ++n) {
                const int m = random.bounded(1, 13);
                // Days stop at 28, so the date is valid in February as well.
                const QDate day(2026, m, random.bounded(1, 29));
                // About one voucher in five is a draft. It balances in itself, so the totals would
                // agree even if drafts were counted; the tables above are what show that they are
                // not.
                const accounting::VoucherStatus status = random.bounded(5) == 0
                                                             ? accounting::VoucherStatus::draft
                                                             : accounting::VoucherStatus::posted;
                const qint64 voucher = ++id;
                std::vector<accounting::PostedLine> entries;
                Money total;
                const int debitLines = random.bounded(1, 4);
                for (int e = 0; e < debitLines; ++e) {
                    accounting::PostedLine line;
                    line.voucherId = voucher;
                    line.date = day;
                    line.status = status;
                    line.position = e;
                    line.subjectCode = leaves[random.bounded(int(leaves.size()))];
                    line.debit = Money::fromCents(random.bounded(1, 500'000));
                    total += line.debit;
                    entries.push_back(line);
                }
                // Copying the first debit line carries over voucher, date and status. The debit
                // must then be cleared and the credit set to the sum of all debit lines, so that
                // the voucher balances.
                accounting::PostedLine credit = entries.front();
                credit.position = debitLines;
                credit.subjectCode = leaves[random.bounded(int(leaves.size()))];
                credit.debit = Money();
                credit.credit = total;
                entries.push_back(credit);
                // Only posted vouchers are reversed, about one in four; a draft stops the test
                // before the second draw is made.
                const bool reverse = status == accounting::VoucherStatus::posted && random.bounded(4) == 0;
                for (accounting::PostedLine line : entries) {
                    // The status is changed on a copy. The entries keep their original values for
                    // building the red voucher below.
                    if (reverse) line.status = accounting::VoucherStatus::reversed;
                    lines.push_back(line);
                }
                if (reverse) {
                    const qint64 red = ++id;
                    // The red voucher falls in the same month or a later one, and on the 28th it
                    // cannot precede the original. A pair may thus be split: the original counts
                    // in full in its own month and is cancelled only later.
                    const QDate redDay(2026, random.bounded(m, 13), 28);
                    for (accounting::PostedLine line : entries) {
                        line.voucherId = red;
                        line.date = redDay;
                        line.status = accounting::VoucherStatus::posted;
                        line.reversalOf = voucher;
                        // Both amounts are negated on their own sides, as in the hand-written red
                        // vouchers.
                        line.debit = -line.debit;
                        line.credit = -line.credit;
                        lines.push_back(line);
                    }
                }
            }
            std::optional<std::vector<accounting::TrialRow>> previous;
            // 0 stands for the whole year, and 1 to 12 for the months in order, which the
            // comparison with the previous month relies on.
            for (int m = 0; m <= 12; ++m) {
                const accounting::BookPeriod period = m == 0 ? wholeYear() : month(m);
                const std::vector<accounting::TrialRow> rows = trialBalance(chart(), openings, lines, period);
                Money openingDebit, openingCredit, debit, credit, closingDebit, closingCredit;
                // Rows stand for top-level subjects with their children rolled in, so adding them
                // up counts no amount twice.
                for (const accounting::TrialRow& row : rows) {
                    (row.openingDirection == u"CREDIT" ? openingCredit : openingDebit) += row.openingBalance;
                    debit += row.debitAmount;
                    credit += row.creditAmount;
                    closingDebit += row.debitBalance;
                    closingCredit += row.creditBalance;
                }
                // The three pairs are checked apart, since an error in the opening could otherwise
                // be hidden by one in the movement.
                QCOMPARE(openingDebit, openingCredit);
                QCOMPARE(debit, credit);
                QCOMPARE(closingDebit, closingCredit);
                if (m >= 1) {
                    // January has no month before it, and the year's rows are not kept, so the
                    // comparison begins with February.
                    if (previous) {
                        // Balances are stored with a sign, debit positive and credit negative: a
                        // closing of 0/1500 becomes -1500. A change of side between close and
                        // opening would then show as a difference.
                        QMap<QString, Money> closing;
                        for (const accounting::TrialRow& row : *previous)
                            closing[row.subjectCode] = row.debitBalance - row.creditBalance;
                        for (const accounting::TrialRow& row : rows) {
                            const Money opening =
                                row.openingDirection == u"CREDIT" ? -row.openingBalance : row.openingBalance;
                            // A subject without a row in the previous month reads as zero, so one
                            // that first moves this month must open at nothing.
                            QCOMPARE(opening, closing.value(row.subjectCode));
                        }
                    }
                    previous = rows;
                }
            }
        }
    }
};

// As the class is defined in this .cpp file, the moc output has to follow it here.
MOSS_TEST(TestAcctLedgerMath, unit)
#include "test_acct_ledger_math.moc"
