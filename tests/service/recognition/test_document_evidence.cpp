/*
 * Pins, row by row, when document_reading shows a value read off a document and when it shows
 * nothing. The common thread is corroboration: a figure, total, date or period needs something
 * else on the page to bear it out, and a contradiction mostly leaves it unshown, since no value is
 * better than a wrong one. Each `_data` slot lists plain columns; the slot of the same name turns
 * them into the evidence structures, calls one rule and compares the answer. Amounts are whole
 * cents, with -1 for absent on the way in and for not shown on the way out.
 */
#include "base/seam.h"
#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>
#include <optional>

namespace {

// Turns a table's -1 into an absent value. Zero is kept, as a printed 0 is still a figure.
std::optional<qint64> givenCents(qint64 cents) {
    return cents >= 0 ? std::optional<qint64>(cents) : std::nullopt;
}

// Joins the two fields that settled a total, in the order the rule gives them, so a test fails
// when the right amount is reached from the wrong pair. Nothing settled gives an empty string,
// which matches the rows without grounds.
QString groundsText(const std::optional<document_reading::Settled>& total) {
    if (!total) return QString();
    return QString::fromLatin1(document_reading::printedName(total->first)) + u" + "_qs +
           QString::fromLatin1(document_reading::printedName(total->second));
}

}  // namespace

// The rule of each kind of field, as a table: what the document prints, and what is shown of it
// (a figure, an invoice's total, a name, a date, a period).
class TestDocumentEvidence : public QObject {
    Q_OBJECT

private slots:
    // A figure: two different printed fields that give it.
    void figures_data() {
        QTest::addColumn<qint64>("figure");    // -1: none printed
        QTest::addColumn<qint64>("capitals");  // -1: none printed
        QTest::addColumn<QList<qint64>>("witnesses");
        QTest::addColumn<qint64>("settled");  // -1: none
        QTest::addColumn<QString>("grounds");
        QTest::newRow("figure and capitals agree")
            << qint64(3180) << qint64(3180) << QList<qint64>{} << qint64(3180)
            << u"total in capitals + total in figures"_qs;
        // One field cannot bear itself out, however clearly it was read; the same holds for the
        // capitals in the next row.
        QTest::newRow("a figure alone")
            << qint64(3180) << qint64(-1) << QList<qint64>{} << qint64(-1) << QString();
        QTest::newRow("capitals alone")
            << qint64(-1) << qint64(3180) << QList<qint64>{} << qint64(-1) << QString();
        QTest::newRow("a figure with its witness") << qint64(3180) << qint64(-1) << QList<qint64>{3180}
                                                   << qint64(3180) << u"total in figures + total row"_qs;
        // An extra 8 before 54001 makes 854001. The capitals and the total row both give 54001, so
        // two different fields agree and the figure is outvoted.
        QTest::newRow("the yen sign read as 8: the capitals' witness wins")
            << qint64(854001) << qint64(54001) << QList<qint64>{54001} << qint64(54001)
            << u"total in capitals + total row"_qs;
        // Three fields, three amounts (3130, 3180, 3000): no two agree, so there is nothing to
        // choose by.
        QTest::newRow("they differ, nothing witnesses")
            << qint64(3130) << qint64(3180) << QList<qint64>{3000} << qint64(-1) << QString();
        // Both 3130 and 3180 now have a pair behind them. The rule must not pick one by the order
        // of the witnesses or by the kind of field.
        QTest::newRow("they differ, each witnessed")
            << qint64(3130) << qint64(3180) << QList<qint64>{3130, 3180} << qint64(-1) << QString();
        // A stain that took the heads off both the figure and the capitals: every row says otherwise.
        QTest::newRow("figure and capitals agree on the tail of every row's sum")
            << qint64(352) << qint64(352) << QList<qint64>{3945352} << qint64(-1) << QString();
        // Unlike the row above, 4560 is not the tail of 4580, so nothing suggests lost leading
        // digits. The two agreeing fields stand against the lone witness.
        QTest::newRow("figure and capitals agree, a row misread says otherwise")
            << qint64(4560) << qint64(4560) << QList<qint64>{4580} << qint64(4560)
            << u"total in capitals + total in figures"_qs;
        // A witness that differs (3130) does not undo an agreement that another witness shares.
        QTest::newRow("figure and capitals agree, one witness of two gives them")
            << qint64(3180) << qint64(3180) << QList<qint64>{3130, 3180} << qint64(3180)
            << u"total in capitals + total in figures"_qs;
        // Blank thousands cut the figure and the total row alike: the capitals read whole say
        // otherwise, so the figure stays unread whatever agrees with it.
        QTest::newRow("a figure the capitals contradict, however witnessed")
            << qint64(1900) << qint64(1932300) << QList<qint64>{1900} << qint64(-1) << QString();
    }
    void figures() {
        QFETCH(qint64, figure);
        QFETCH(qint64, capitals);
        QFETCH(QList<qint64>, witnesses);
        QFETCH(qint64, settled);
        QFETCH(QString, grounds);
        std::vector<document_reading::Witness> given;
        // Each witness is given as a total row, which is why the expected grounds name no other
        // kind of witness.
        for (const qint64 cents : witnesses) given.push_back({cents, document_reading::Printed::totalRow});
        const std::optional<document_reading::Settled> total =
            document_reading::settledTotal({givenCents(figure), givenCents(capitals)}, given);
        // The amount and its grounds are compared apart: the first shows what was settled, the
        // second by which two fields.
        QCOMPARE(total ? total->cents : -1, settled);
        QCOMPARE(groundsText(total), grounds);
    }

    // An invoice's total with tax: only from its printed total.
    void invoiceTotals_data() {
        QTest::addColumn<qint64>("figure");    // -1: none printed
        QTest::addColumn<qint64>("capitals");  // -1: none printed
        QTest::addColumn<qint64>("table");     // what the table adds up to; -1: none read
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("shown");  // -1: none
        QTest::addColumn<QString>("grounds");
        QTest::newRow("figure and capitals agree")
            << qint64(3180) << qint64(3180) << qint64(-1) << 0 << qint64(3180)
            << u"total in capitals + total in figures"_qs;
        // The figure and the table agree on 3180, yet the capitals say 3130. Capitals that were
        // read and differ block the pair that would settle the total without them.
        QTest::newRow("figure and capitals differ, the table gives the figure")
            << qint64(3180) << qint64(3130) << qint64(3180) << 2 << qint64(-1) << QString();
        // With two rows the total row is a sum of its own, so it can bear out the figure. The next
        // rows change only the number of rows, and with it the answer.
        QTest::newRow("the figure and the total row of two rows")
            << qint64(3180) << qint64(-1) << qint64(3180) << 2 << qint64(3180)
            << u"total in figures + total row"_qs;
        // The total row of a single row prints that row's sum again, so its agreement adds no
        // second source.
        QTest::newRow("the figure and the total row of one row, which repeats it")
            << qint64(3180) << qint64(-1) << qint64(3180) << 1 << qint64(-1) << QString();
        // Zero rows read means it is unknown whether the total row sums several rows or repeats
        // one, so it counts for nothing.
        QTest::newRow("the figure and a total row of rows not read")
            << qint64(3180) << qint64(-1) << qint64(3180) << 0 << qint64(-1) << QString();
        // The capitals and the total row agree on 3180, but the total with tax also needs its
        // printed figure here; this pair alone is not enough.
        QTest::newRow("the capitals and the total row of two rows: no figure printed")
            << qint64(-1) << qint64(3180) << qint64(3180) << 2 << qint64(-1) << QString();
        // A sum of rows may only confirm a printed total, never stand in for one.
        QTest::newRow("the total line lost: what the rows add up to is no total")
            << qint64(-1) << qint64(-1) << qint64(3180) << 3 << qint64(-1) << QString();
        QTest::newRow("a figure the table contradicts")
            << qint64(3130) << qint64(-1) << qint64(3180) << 2 << qint64(-1) << QString();
    }
    void invoiceTotals() {
        QFETCH(qint64, figure);
        QFETCH(qint64, capitals);
        QFETCH(qint64, table);
        QFETCH(int, rows);
        QFETCH(qint64, shown);
        QFETCH(QString, grounds);
        // Only the printed pair, the table and the row count carry evidence here. The item row,
        // the rate and the repeated readings of the capitals get no value, so the rules tested
        // further down play no part.
        document_reading::InvoiceTotal total{
            {givenCents(figure), givenCents(capitals)}, std::nullopt, rows, {}};
        // Set only when the table was read: a witness of -1 cents would count as an amount that
        // contradicts the figure.
        if (table >= 0) total.table = document_reading::Witness{table, document_reading::Printed::totalRow};
        const std::optional<document_reading::Settled> settled = document_reading::invoiceTotalShown(total);
        QCOMPARE(settled ? settled->cents : -1, shown);
        QCOMPARE(groundsText(settled), grounds);
    }

    // A one-row invoice's total: its figure where its row's amount and tax make it and its rate
    // makes its tax; the capitals, however read, decide where they give an amount whole.
    void oneRowTotals_data() {
        QTest::addColumn<qint64>("figure");  // -1: none printed
        QTest::addColumn<QList<qint64>>(
            "capitals");                           // every reading of them with the page that gave an amount
        QTest::addColumn<QList<qint64>>("again");  // read again off their own line
        QTest::addColumn<QList<qint64>>("row");    // amount, rate (hundredths of a percent), tax; empty: none
        QTest::addColumn<qint64>("shown");         // -1: none
        QTest::addColumn<QString>("grounds");
        const QString byRate = u"total in figures + item's rate"_qs;
        const QString byCapitals = u"total in capitals + total in figures"_qs;
        const QList<qint64> none;
        // Both relations hold: 300000 at 600 hundredths of a percent is 18000, and 300000 + 18000
        // = 318000. Together they do the work of a second printed field.
        QTest::newRow("6%: the rate makes the tax, amount and tax the figure")
            << qint64(318000) << none << none << QList<qint64>{300000, 600, 18000} << qint64(318000)
            << byRate;
        QTest::newRow("13%, the tax rounded half up")
            << qint64(113) << none << none << QList<qint64>{100, 1300, 13} << qint64(113) << byRate;
        // Worked forwards, 88 at 13% gives 11.44, so 11 and not 12. Worked back from the whole,
        // 100 / 1.13 is 88.50 rounded down to 88 with 12 left as tax, which the rule must accept
        // too.
        QTest::newRow("13%, priced with tax: the amount taken back from the whole")
            << qint64(100) << none << none << QList<qint64>{88, 1300, 12} << qint64(100) << byRate;
        // The sum alone is not enough: 300000 + 18100 does make 318100, but 6% of 300000 is 18000.
        QTest::newRow("the rate does not make the tax")
            << qint64(318100) << none << none << QList<qint64>{300000, 600, 18100} << qint64(-1) << QString();
        // The opposite case: the rate makes the tax, but 300000 + 18000 is 318000, which is 100
        // short of the figure.
        QTest::newRow("amount and tax are not the figure")
            << qint64(318100) << none << none << QList<qint64>{300000, 600, 18000} << qint64(-1) << QString();
        // The row could be added up to 318000, but it only confirms a printed figure and never
        // supplies one.
        QTest::newRow("no figure printed")
            << qint64(-1) << none << none << QList<qint64>{300000, 600, 18000} << qint64(-1) << QString();
        // At 1% the tax is the amount shifted by two places, so a digit misread alike in both
        // still fits: 800000 and 8000 would make 808000 just as neatly. The relations prove
        // nothing here and the capitals must decide, as in the two rows that follow.
        QTest::newRow("1%: the tax repeats the amount's figures")
            << qint64(303000) << none << none << QList<qint64>{300000, 100, 3000} << qint64(-1) << QString();
        QTest::newRow("1% with capitals that agree")
            << qint64(303000) << QList<qint64>{303000} << none << QList<qint64>{300000, 100, 3000}
            << qint64(303000) << byCapitals;
        QTest::newRow("1% with the capitals' own line read again that agrees")
            << qint64(303000) << none << QList<qint64>{303000} << QList<qint64>{300000, 100, 3000}
            << qint64(303000) << byCapitals;
        // Capitals read with the page can veto: 318500 against 318000 leaves the total unshown
        // even though the rate and the sum both hold.
        QTest::newRow("the relations and capitals read with the page that say otherwise")
            << qint64(318000) << QList<qint64>{318500} << none << QList<qint64>{300000, 600, 18000}
            << qint64(-1) << QString();
        // The same 318500, but from the capitals' own line read again. That reading may confirm a
        // figure but not overturn one, so the relations still settle it.
        QTest::newRow("the relations, the capitals' own line read again as another amount")
            << qint64(318000) << none << QList<qint64>{318500} << QList<qint64>{300000, 600, 18000}
            << qint64(318000) << byRate;
        // One agreeing reading is enough; the other, 318500, does not block it. There is no item
        // row here, so the capitals alone bear the figure out.
        QTest::newRow("two readings of the capitals, one agreeing")
            << qint64(318000) << QList<qint64>{318500, 318000} << none << none << qint64(318000)
            << byCapitals;
        QTest::newRow("their own line read again agrees, no row")
            << qint64(318000) << none << QList<qint64>{318000} << none << qint64(318000) << byCapitals;
        // With no row to fall back on, a second reading that differs neither confirms the figure
        // nor replaces it.
        QTest::newRow("their own line read again as another amount, no row")
            << qint64(318000) << none << QList<qint64>{318500} << none << qint64(-1) << QString();
        // A rate of 0 stands for one that was not printed. Amount and tax still make 318000, but
        // without the rate nothing checks how they split.
        QTest::newRow("no rate printed (***)")
            << qint64(318000) << none << none << QList<qint64>{300000, 0, 18000} << qint64(-1) << QString();
    }
    void oneRowTotals() {
        QFETCH(qint64, figure);
        QFETCH(QList<qint64>, capitals);
        QFETCH(QList<qint64>, again);
        QFETCH(QList<qint64>, row);
        QFETCH(qint64, shown);
        QFETCH(QString, grounds);
        // The printed pair holds no capitals: in this table they arrive only through
        // capitalsAgain, so agreement with them is tested on that path. The row count is fixed at
        // 1.
        document_reading::InvoiceTotal total{{givenCents(figure), std::nullopt}, std::nullopt, 1, {}};
        // The two lists are not interchangeable: amounts in `read` can confirm or contradict the
        // figure, those in `confirming` can only confirm it.
        total.capitalsAgain.read.assign(capitals.begin(), capitals.end());
        total.capitalsAgain.confirming.assign(again.begin(), again.end());
        // The order is amount, rate, tax. An empty list must leave oneRow unset, as indexing it
        // would be out of range.
        if (!row.isEmpty()) total.oneRow = document_reading::ItemRow{row[0], int(row[1]), row[2]};
        const std::optional<document_reading::Settled> settled = document_reading::invoiceTotalShown(total);
        QCOMPARE(settled ? settled->cents : -1, shown);
        QCOMPARE(groundsText(settled), grounds);
    }

    // A table of two rows or more: its totals must hold the rows' one rate, as rounded row by row,
    // and every row read whole must add up to what they do.
    void tableTotals_data() {
        QTest::addColumn<qint64>("figure");  // the figure, and the total row that gives it
        QTest::addColumn<QList<qint64>>(
            "atRate");                      // total row's amount, the rows' rate, its tax; empty: none
        QTest::addColumn<qint64>("rows");   // what every row read whole adds up to; -1: not read
        QTest::addColumn<qint64>("shown");  // -1: none
        QTest::newRow("the rate holds")
            << qint64(113000) << QList<qint64>{100000, 1300, 13000} << qint64(-1) << qint64(113000);
        // 13% of 100003 is 13000.39, so 13000 if rounded once. Two rows rounded one by one can
        // together be a cent off that, so a tax of 13001 passes.
        QTest::newRow("the rate holds within the rows' rounding")
            << qint64(113004) << QList<qint64>{100003, 1300, 13001} << qint64(-1) << qint64(113004);
        // The sum still fits, 100000 + 18000 = 118000, since the same 3 was read as 8 in the tax
        // and in the total. Only the rate, which asks for 13000, gives it away.
        QTest::newRow("the rate does not hold: a glyph misread alike")
            << qint64(118000) << QList<qint64>{100000, 1300, 18000} << qint64(-1) << qint64(-1);
        // A rate that could not be read is no contradiction: the figure and the total row of two
        // rows settle the total as before.
        QTest::newRow("no one rate read")
            << qint64(113000) << QList<qint64>{} << qint64(-1) << qint64(113000);
        // The rate holds, yet rows read whole that come to 113100 veto the total. Either check
        // failing is enough.
        QTest::newRow("the rows add up to another total")
            << qint64(113000) << QList<qint64>{100000, 1300, 13000} << qint64(113100) << qint64(-1);
        QTest::newRow("the rows add up to it")
            << qint64(113000) << QList<qint64>{100000, 1300, 13000} << qint64(113000) << qint64(113000);
    }
    void tableTotals() {
        QFETCH(qint64, figure);
        QFETCH(QList<qint64>, atRate);
        QFETCH(qint64, rows);
        QFETCH(qint64, shown);
        // The total row repeats the figure by construction and there are two rows, so these two
        // always agree. What a case decides is whether the rate or the rows speak against them.
        document_reading::InvoiceTotal total{
            {figure, std::nullopt},
            document_reading::Witness{figure, document_reading::Printed::totalRow},
            2,
            {}};
        // The rows' own sum goes in beside the total row, not in its place, so both can be held
        // against the figure.
        if (rows >= 0) total.others.push_back({rows, document_reading::Printed::everyRow});
        if (!atRate.isEmpty())
            total.tableAtRate = document_reading::ItemRow{atRate[0], int(atRate[1]), atRate[2]};
        const std::optional<document_reading::Settled> settled = document_reading::invoiceTotalShown(total);
        QCOMPARE(settled ? settled->cents : -1, shown);
    }

    // Our own name is known: what the page made of it shows what it may have made of the other's.
    void misreadsLikeOurs_data() {
        QTest::addColumn<QStringList>("oursRead");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("inDoubt");
        const QString entity = u"宁波华信餐饮管理有限公司"_qs;
        // The other name holds 信和 just as in the next row. As ours was read without a slip there
        // is no pattern to look for, and the name is left alone.
        QTest::newRow("ours read right") << QStringList{entity} << u"苏州华信和贸易商行"_qs << false;
        QTest::newRow("a character put in after 信, the other's too")
            << QStringList{u"宁波华信和餐饮管理有限公司"_qs} << u"苏州华信和贸易商行"_qs << true;
        // The unsure mark comes after the added 和; it must not hide that 和 was put in.
        QTest::newRow("a character put in, unsurely, the other's too")
            << QStringList{u"宁波华信和\uFFFD餐饮管理有限公司"_qs} << u"苏州华信和贸易商行"_qs << true;
        // The slip in ours is a 和 after 信. In the other name 贸 follows 信, so it shows no trace of
        // the same slip.
        QTest::newRow("a character put in, not in the other's")
            << QStringList{u"宁波华信和餐饮管理有限公司"_qs} << u"苏州华信贸易商行"_qs << false;
        // Here 信 was replaced by 倌 and nothing was added. The other name holds 倌 as well, which
        // may be a misread 信.
        QTest::newRow("a character read otherwise, the other's too")
            << QStringList{u"宁波华倌餐饮管理有限公司"_qs} << u"苏州华倌贸易商行"_qs << true;
        // A dropped 信 leaves no wrong character to search for, so the other name cannot be put in
        // doubt this way.
        QTest::newRow("a character lost: nothing put in")
            << QStringList{u"宁波华餐饮管理有限公司"_qs} << u"苏州华贸易商行"_qs << false;
    }
    void misreadsLikeOurs() {
        QFETCH(QStringList, oursRead);
        QFETCH(QString, other);
        QFETCH(bool, inDoubt);
        QCOMPARE(document_reading::misreadLikeOurs(u"宁波华信餐饮管理有限公司"_qs, oursRead, other), inDoubt);
    }

    // A name: the whole value of its own labelled field.
    void wholeNames_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");  // empty: none
        QTest::newRow("a business") << u"湖州南浔青禾书房有限公司"_qs << u"湖州南浔青禾书房有限公司"_qs;
        QTest::newRow("a person") << u"张晓雯"_qs << u"张晓雯"_qs;
        // 及 is left over when a label runs on past the part that was matched; it must not pass for
        // a name. The next row is the same case with more of the label.
        QTest::newRow("what a label that goes on leaves") << u"及"_qs << QString();
        QTest::newRow("a piece of the label") << u"及身份证号"_qs << QString();
        QTest::newRow("a label's words") << u"统一社会信用代码"_qs << QString();
        QTest::newRow("one character") << u"甲"_qs << QString();
        // The mark stands inside an otherwise good name. The name is refused as a whole, not shown
        // with a gap or with the mark taken out.
        QTest::newRow("a mark where a character was lost") << u"湖州南浔#禾书房有限公司"_qs << QString();
        QTest::newRow("a stamp's place") << u"(章)"_qs << QString();
    }
    void wholeNames() {
        QFETCH(QString, value);
        QFETCH(QString, name);
        // None and an empty name look alike after value_or, so the rows write either as an empty
        // string.
        QCOMPARE(document_reading::wholeName(value).value_or(QString()), name);
    }

    // The name a party's block shows.
    void shownNames_data() {
        // The doubtful mark sits in the middle of the name, where recognition gave a character it
        // was unsure of.
        const QString doubtful =
            u"杭州余杭区路"_qs + QChar(document_reading::kDoubtful) + u"风印务有限公司"_qs;
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<bool>("ours");
        QTest::addColumn<QString>("shown");
        // Once the block is known to be ours, the reading no longer matters: 津 for 浔 is ignored
        // and the name sent with the request is shown.
        QTest::newRow("ours, misread: as the request sent it")
            << u"湖州南浔青禾书房有限公司"_qs << QStringList{u"湖州南津青禾书房有限公司"_qs} << true
            << u"湖州南浔青禾书房有限公司"_qs;
        QTest::newRow("ours, sent short: as sent")
            << u"青禾小店"_qs << QStringList{u"杭州青禾小店"_qs} << true << u"青禾小店"_qs;
        QTest::newRow("another's, as read") << u"青禾小店"_qs << QStringList{u"杭州云栖软件有限公司"_qs}
                                            << false << u"杭州云栖软件有限公司"_qs;
        // Repeated readings that agree count as one name; the next row differs in a single
        // character (栖 and 西) and shows nothing, as neither reading is preferred.
        QTest::newRow("another's, read twice alike")
            << u"青禾小店"_qs << QStringList{u"杭州云栖软件有限公司"_qs, u"杭州云栖软件有限公司"_qs} << false
            << u"杭州云栖软件有限公司"_qs;
        QTest::newRow("another's, read twice otherwise")
            << u"青禾小店"_qs << QStringList{u"杭州云栖软件有限公司"_qs, u"杭州云西软件有限公司"_qs} << false
            << QString();
        QTest::newRow("a character recognition was unsure of")
            << u"青禾小店"_qs << QStringList{doubtful} << false << QString();
        // Ours misread beyond telling, in a block that did not match: shown as read, it would be
        // a wrong name for our own.
        QTest::newRow("a name that may be ours misread")
            << u"台州椒江青禾文具有限公司"_qs << QStringList{u"台州要江青秒汉具有限公司"_qs} << false
            << QString();
        QTest::newRow("nothing read") << u"青禾小店"_qs << QStringList{} << false << QString();
    }
    void shownNames() {
        QFETCH(QString, entity);
        QFETCH(QStringList, read);
        QFETCH(bool, ours);
        QFETCH(QString, shown);
        // An empty result means no name is shown. It covers readings that disagree, a doubtful
        // character, a possible misreading of ours and nothing read at all.
        QCOMPARE(document_reading::shownName(entity, read, ours), shown);
    }

    // A date: under its own label, printed whole, checked, and on a tax document not before the end
    // of the period it pays.
    void dates_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("ownLabel");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("periodEnd");
        QTest::addColumn<bool>("shown");
        QTest::newRow("under its label, checked") << u"2026-10-20"_qs << true << true << QString() << true;
        // A good date that was checked is still refused, as it did not stand under the label of
        // the date asked for.
        QTest::newRow("a remark's day") << u"2026-10-11"_qs << false << true << QString() << false;
        QTest::newRow("nothing printed checks it") << u"2026-10-20"_qs << true << false << QString() << false;
        // One day past the fixed clock's 14 December, so this pins the limit from its far side.
        QTest::newRow("after today") << u"2026-12-15"_qs << true << true << QString() << false;
        QTest::newRow("after the period it pays")
            << u"2026-10-20"_qs << true << true << u"2026-09-30"_qs << true;
        // The limit includes the last day itself: only a date earlier than the period's end is
        // refused.
        QTest::newRow("on the period's last day")
            << u"2026-09-30"_qs << true << true << u"2026-09-30"_qs << true;
        QTest::newRow("before the end of the period it pays")
            << u"2026-09-02"_qs << true << true << u"2026-09-15"_qs << false;
    }
    // Today is 14 December 2026.
    void dates() {
        // The rule asks the clock for today, so the override must be in place before dateShown
        // runs. Without it the answers would change with the day the test is run. The clock is
        // declared first and so outlives the override that refers to it.
        FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        ScopedOverride<Clock> useClock(clock);
        QFETCH(QString, date);
        QFETCH(bool, ownLabel);
        QFETCH(bool, checked);
        QFETCH(QString, periodEnd);
        QFETCH(bool, shown);
        // Empty optionals say that nothing checked the date or that it pays no period. An empty
        // string wrapped as a period's end would be taken for a date to compare with.
        const document_reading::DateEvidence evidence{
            date, ownLabel, checked ? std::optional(document_reading::Printed::printedDay) : std::nullopt,
            periodEnd.isEmpty() ? std::nullopt : std::optional(periodEnd)};
        QCOMPARE(document_reading::dateShown(evidence), shown);
    }

    void daysPrintedWhole_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("whole");
        QTest::newRow("both of two figures") << u"09"_qs << u"25"_qs << true;
        QTest::newRow("both of one figure") << u"9"_qs << u"5"_qs << true;
        // A month without a leading zero shows a print that does not pad, and a day of two figures
        // has none missing.
        QTest::newRow("a month of one figure, a day of two") << u"9"_qs << u"25"_qs << true;
        // 09 shows that this print pads its numbers, so a day of 2 should read 02. The lone figure
        // may be what is left of a day such as 25.
        QTest::newRow("a month of two figures, a day of one") << u"09"_qs << u"2"_qs << false;
        // November has two figures padded or not, so the month cannot tell which style was used
        // and a lone 2 stays in doubt.
        QTest::newRow("November, a day of one figure") << u"11"_qs << u"2"_qs << false;
    }
    void daysPrintedWhole() {
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(bool, whole);
        QCOMPARE(document_reading::dayPrintedWhole(month, day), whole);
    }

    // A period: the document's own.
    void periods_data() {
        QTest::addColumn<QString>("labelled");  // "from..to", or empty
        QTest::addColumn<QStringList>("rows");  // each "from..to", or "?" for a row not read whole
        QTest::addColumn<bool>("tight");        // the rows stand line by line, header to totals
        QTest::addColumn<qint64>("rowsSum");    // -1: a row's figure unread
        QTest::addColumn<qint64>("total");      // the printed total; -1: unread
        QTest::addColumn<QString>("paid");      // the day of payment; empty: unread
        QTest::addColumn<QString>("period");    // empty: none
        // Shared by the cases below; `months[0]` starts the period, so rows that are accepted give
        // 2026-07.
        const QStringList months{u"2026-07-01..2026-07-31"_qs, u"2026-08-01..2026-08-31"_qs,
                                 u"2026-09-01..2026-09-30"_qs};
        // The label is enough by itself: rows, sums and payment day are all absent. The period is
        // named by the month it starts in, even when it runs for a year.
        QTest::newRow("under its label") << u"2026-01-01..2026-12-31"_qs << QStringList{} << false
                                         << qint64(-1) << qint64(-1) << QString() << u"2026-01"_qs;
        QTest::newRow("under its label, paid after it")
            << u"2026-09-01..2026-09-30"_qs << QStringList{} << false << qint64(-1) << qint64(-1)
            << u"2026-10-15"_qs << u"2026-09"_qs;
        // A payment on 2 September cannot be for a period that ends on the 15th, so one of the two
        // was misread and neither is trusted for the period.
        QTest::newRow("under its label, paid before it ends")
            << u"2026-09-15..2026-09-15"_qs << QStringList{} << false << qint64(-1) << qint64(-1)
            << u"2026-09-02"_qs << QString();
        // Without a label the rows need proof that none is missing: their sum, 380932, equals the
        // printed total.
        QTest::newRow("three months' rows that make the total")
            << QString() << months << false << qint64(380932) << qint64(380932) << u"2026-10-20"_qs
            << u"2026-07"_qs;
        // The sums match and the table is tight, but the unread row is the one the period starts
        // with. Falling back on the second row would give 2026-08.
        QTest::newRow("the first row's 至 misread")
            << QString() << QStringList{u"?"_qs, months[1], months[2]} << true << qint64(380932)
            << qint64(380932) << u"2026-10-20"_qs << QString();
        // 256402 against 380932 shows that a row is missing. Tight lines do not make up for a
        // total that was read and differs.
        QTest::newRow("rows that do not make the total: a row lost")
            << QString() << QStringList{months[1], months[2]} << true << qint64(256402) << qint64(380932)
            << u"2026-10-20"_qs << QString();
        // With no total to compare, rows that follow each other without a gap are the proof that
        // none was lost. The next case drops that too and shows nothing.
        QTest::newRow("the total unread, the rows tight under the header")
            << QString() << months << true << qint64(380932) << qint64(-1) << u"2026-10-20"_qs
            << u"2026-07"_qs;
        QTest::newRow("the total unread, a line between the rows")
            << QString() << months << false << qint64(380932) << qint64(-1) << u"2026-10-20"_qs << QString();
        QTest::newRow("rows that end after the day of payment")
            << QString() << months << false << qint64(380932) << qint64(380932) << u"2026-09-14"_qs
            << QString();
        // The label starts in August, the rows in July. Each would do alone, but together they
        // contradict each other and neither wins.
        QTest::newRow("the label and the rows disagree")
            << u"2026-08-01..2026-09-30"_qs << months << false << qint64(380932) << qint64(380932)
            << u"2026-10-20"_qs << QString();
    }
    void periods() {
        QFETCH(QString, labelled);
        QFETCH(QStringList, rows);
        QFETCH(bool, tight);
        QFETCH(qint64, rowsSum);
        QFETCH(qint64, total);
        QFETCH(QString, paid);
        QFETCH(QString, period);
        // Text without ".." gives no range, which covers both an empty label and the "?" of a row
        // not read whole.
        const auto range = [](const QString& text) -> std::optional<document_reading::PeriodRange> {
            if (!text.contains(u".."_qs)) return std::nullopt;
            return document_reading::PeriodRange{text.section(u".."_qs, 0, 0), text.section(u".."_qs, 1, 1)};
        };
        document_reading::PeriodEvidence evidence;
        evidence.labelled = range(labelled);
        // An unread row is pushed as an empty entry and not skipped, so the rule can see that the
        // table had a row there.
        for (const QString& row : rows) evidence.rows.push_back(range(row));
        // The same in every case, so the rows differ only in tightness, sums and dates.
        evidence.tableWhole = true;
        evidence.tableTight = tight;
        evidence.rowsSum = givenCents(rowsSum);
        evidence.total.figure = givenCents(total);
        if (!paid.isEmpty()) evidence.paymentDate = paid;
        const auto shown = document_reading::periodShown(evidence);
        // Only the first part of the answer, the starting month, is compared.
        QCOMPARE(shown ? shown->first : QString(), period);
    }
};

// The class is declared in a .cpp file, so moc's output for it is included below, once the class
// is complete.
MOSS_TEST(TestDocumentEvidence, unit)
#include "test_document_evidence.moc"
