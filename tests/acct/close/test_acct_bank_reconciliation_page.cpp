/*
 * Drives the bank reconciliation page through its own widgets against scripted replies and a clock
 * fixed in May 2026. The setup before each test creates the bed, installs the clock and sets
 * default replies; a test replaces what it needs and then calls open(), which builds the page and
 * waits for its first statement read. After that the tests type, choose and click, and compare
 * fields, labels and toast texts with the requests the service recorded. Replies and clock that
 * matter for the opening have to be in place before open(), since the page reads them while it
 * opens.
 */
#include "support/choice_clicks.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/close/acct_bank_reconciliation_page.h"
#include "ui/kit/app_toast.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBankReconciliationPagePeriods = u"/mosstally/api/acct/period"_s;
// Statements are read with GET and saved with POST at this one path. Counts therefore name the
// verb, while requestsTo gives both kinds and the tests take its last entry.
const QString kAcctBankReconciliationPageStatement = u"/mosstally/api/acct/bank-reconciliation"_s;

FakeReply periods(const char* list) {
    return FakeReply::envelope(1000, {{"list", Json::parse(list)}});
}

// The answer for a period without a stored statement: zero balances, no items and saved set to
// false. The page shows such a period as 尚未编制.
FakeReply none() {
    return FakeReply::envelope(
        1000, Json::parse(R"({"book_balance":0,"bank_balance":0,"items":[],"saved":false})"));
}

}  // namespace

// The bank reconciliation screen against a scripted service: the period it opens on, a statement
// loaded into the fields, the verdict and the tolerance of a save, what a save sends, stale reads
// and failed reads.
class TestAcctBankReconciliationPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set in open() and cleared in cleanup(), so a test may use it only after open() has returned
    // true.
    AcctBankReconciliationPage* page_ = nullptr;
    // On 10 May 2026 the latest month that has ended is April, which is why most tests expect
    // month 4.
    FakeClock clock_{QDateTime(QDate(2026, 5, 10), QTime(9, 0))};
    // Holds the clock that was in place before init() so that cleanup() can put it back.
    Clock* realClock_ = nullptr;

    FakeService& service() { return bed_->service(); }
    bool open() {
        page_ = new AcctBankReconciliationPage(u"13800138000"_s, 42);
        if (!bed_->open(page_)) return false;
        // Both conditions are needed: the page can also be idle before its first statement request
        // goes out, and a counted request alone does not mean that its answer has been taken in.
        // On a timeout the result is false, which callers turn into a failure with QVERIFY.
        return QTest::qWaitFor(
            [this] {
                return !page_->statement().isLoading() &&
                       service().countOf("GET", kAcctBankReconciliationPageStatement) > 0;
            },
            5000);
    }
    QString text(const QString& name) { return bed_->find<QLabel>(name)->text(); }
    QLineEdit* field(const QString& name) { return bed_->find<QLineEdit>(name); }
    void type(QLineEdit* edit, const QString& text) { retypeText(edit, text); }
    void save() { QTest::mouseClick(bed_->find<QPushButton>(u"bank_save"_s), Qt::LeftButton); }
    // Looks up bank_item_0, bank_item_1 and so on until a name is not found, so it relies on
    // numbering without gaps. The list is a snapshot; after a row is added or removed it has to be
    // fetched again.
    QList<QWidget*> itemRows() {
        QList<QWidget*> rows;
        for (int i = 0;; ++i) {
            QWidget* row = bed_->find<QWidget>(u"bank_item_%1"_s.arg(i));
            if (!row) return rows;
            rows << row;
        }
    }

private slots:
    void init() {
        // The bed comes first because service() reaches through it.
        bed_.emplace();
        // Qt Test runs all tests on one object, so a date moved by an earlier test has to be set
        // back here.
        clock_.set(QDateTime(QDate(2026, 5, 10), QTime(9, 0)));
        realClock_ = Clock::setInstance(&clock_);
        service().on("GET", kAcctBankReconciliationPagePeriods, periods("[]"));
        service().on("GET", kAcctBankReconciliationPageStatement, none());
        service().on("POST", kAcctBankReconciliationPageStatement, FakeReply::envelope(1000, Json::object()));
    }
    void cleanup() {
        // The page pointer is dropped first, then the bed goes while the fake clock is still
        // installed, and only then does the real clock return.
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    // Today is in May: the latest ended month of the year that is not closed, else April.
    void openingPeriod_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("month");
        // May is open but has not ended, and February to April are closed, which leaves January.
        // The status " closed " shows that case and outer blanks do not matter.
        QTest::newRow("january open, february to april closed")
            << QByteArray(
                   R"([{"month":1,"status":"OPEN"},{"month":2,"status":"CLOSED"},{"month":3,"status":" closed "},)"
                   R"({"month":4,"status":"CLOSED"},{"month":5,"status":"OPEN"}])")
            << 1;
        // With no open month among those that have ended, the page falls back to the month before
        // today, April. An empty list ends the same way.
        QTest::newRow("all closed") << QByteArray(
                                           R"([{"month":1,"status":"CLOSED"},{"month":2,"status":"CLOSED"},)"
                                           R"({"month":3,"status":"CLOSED"},{"month":4,"status":"CLOSED"}])")
                                    << 4;
        QTest::newRow("no rows") << QByteArray("[]") << 4;
        // A row without a status counts as not closed. May is still running, so March is chosen
        // although May is the later row.
        QTest::newRow("may never chosen") << QByteArray(R"([{"month":5},{"month":3}])") << 3;
    }
    void openingPeriod() {
        QFETCH(QByteArray, rows);
        QFETCH(int, month);
        service().on("GET", kAcctBankReconciliationPagePeriods, periods(rows.constData()));
        QVERIFY(open());
        QCOMPARE(page_->statement().month(), month);
        // The request is checked as well as the page state, so a month that is only displayed but
        // not asked for would fail.
        QCOMPARE(service().requestsTo(kAcctBankReconciliationPageStatement).last().queryValue(u"month"_s),
                 QString::number(month));
        QCOMPARE(service().requestsTo(kAcctBankReconciliationPageStatement).last().queryValue(u"year"_s),
                 u"2026"_s);
        QCOMPARE(bed_->find<QComboBox>(u"bank_month"_s)->currentText(), u"%1 月"_s.arg(month));
        // The current month is offered, later ones are not.
        QCOMPARE(bed_->find<QComboBox>(u"bank_month"_s)->count(), 5);
    }

    void januaryOpensOnDecember() {
        // In January the month before today lies in the previous year, so both year and month have
        // to step back.
        clock_.set(QDateTime(QDate(2027, 1, 20), QTime(9, 0)));
        QVERIFY(open());
        QCOMPARE(page_->statement().year(), 2026);
        QCOMPARE(page_->statement().month(), 12);
        auto* years = bed_->find<QComboBox>(u"bank_year"_s);
        // The running year stays on offer above the year that was opened. That year, 2026, is
        // over, so all twelve of its months can be chosen.
        QCOMPARE(years->count(), 2);
        QCOMPARE(years->itemText(0), u"2027 年"_s);
        QCOMPARE(years->itemText(1), u"2026 年"_s);
        QCOMPARE(years->currentText(), u"2026 年"_s);
        QCOMPARE(bed_->find<QComboBox>(u"bank_month"_s)->count(), 12);
        QCOMPARE(text(u"bank_status"_s), u"尚未编制"_s);
        QCOMPARE(text(u"bank_period_hint"_s),
                 u"2026-12 尚未编制：月末结账前应完成核对；年度终了（12 月）必须编制"_s);
    }

    void savedStatementFillsTheFields() {
        // The reply mixes forms on purpose: a balance of 0.003 leaves its field empty, an amount
        // given as text keeps its form, an amount given as a number is turned into text, the
        // element that is no object is skipped, and an item without a type falls back to 银行已收企业未收.
        service().on("GET", kAcctBankReconciliationPageStatement,
                     FakeReply::envelope(1000, Json::parse(R"({"book_balance":1200,"bank_balance":0.003,
                         "items":[{"type":"企业已收银行未收","amount":"12.5"},"junk",{"amount":12.34}],"saved":true})")));
        QVERIFY(open());
        QCOMPARE(field(u"bank_book_balance"_s)->text(), u"1200"_s);
        QCOMPARE(field(u"bank_statement_balance"_s)->text(), QString());
        const QList<QWidget*> rows = itemRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->findChild<QComboBox*>()->currentText(), u"企业已收银行未收"_s);
        QCOMPARE(rows[0]->findChild<QLineEdit*>()->text(), u"12.5"_s);
        QCOMPARE(rows[1]->findChild<QComboBox*>()->currentText(), u"银行已收企业未收"_s);
        QCOMPARE(rows[1]->findChild<QLineEdit*>()->text(), u"12.34"_s);
        QCOMPARE(text(u"bank_status"_s), u"已编制"_s);
        QCOMPARE(text(u"bank_period_hint"_s), u"已载入 2026-04 已保存的调节表，修改后保存会覆盖该期间"_s);
    }

    // 10000 / 9800 with 企业已付银行未付 300 and 银行已付企业未付 500 agree at 9500.
    void workedExampleSaves() {
        QVERIFY(open());
        type(field(u"bank_book_balance"_s), u"10000"_s);
        type(field(u"bank_statement_balance"_s), u"9800"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"bank_item_add"_s), Qt::LeftButton);
        QTest::mouseClick(bed_->find<QPushButton>(u"bank_item_add"_s), Qt::LeftButton);
        QList<QWidget*> rows = itemRows();
        QCOMPARE(rows.size(), 2);
        auto* firstType = rows[0]->findChild<QComboBox*>();
        // A row laid out into the shown page shows once the events are handled.
        QTRY_VERIFY(firstType->isVisible() && rows[1]->isVisible());
        // Entry 3 of the list is 企业已付银行未付 and entry 1, chosen for the second row, is 银行已付企业未付, as
        // the saved request below confirms.
        QVERIFY(chooseComboEntry(firstType, 3));
        type(rows[0]->findChild<QLineEdit*>(), u"300"_s);
        auto* secondType = rows[1]->findChild<QComboBox*>();
        QVERIFY(chooseComboEntry(secondType, 1));
        type(rows[1]->findChild<QLineEdit*>(), u" 500"_s);
        // What the bank has paid and the books have not lowers the book side: 10000 - 500 = 9500.
        // What the books have paid and the bank has not lowers the bank side: 9800 - 300 = 9500.
        QCOMPARE(text(u"bank_adjusted_book"_s), u"调节后企业账面余额：¥9500.00"_s);
        QCOMPARE(text(u"bank_adjusted_bank"_s), u"调节后银行对账单余额：¥9500.00"_s);
        QCOMPARE(text(u"bank_verdict"_s), u"✓ 两边相等，差额已查明"_s);
        save();
        QTRY_COMPARE(bed_->toastText(), u"已保存调节表"_s);
        // Balances are sent as numbers but item amounts as the text that was typed, so the blank
        // in " 500" is still there although the calculation read it as 500.
        QCOMPARE(
            service().requestsTo(kAcctBankReconciliationPageStatement).last().json(),
            Json::parse(R"({"phone":"13800138000","ledger_id":42,"year":2026,"month":4,"book_balance":10000,
                     "bank_balance":9800,"items":[{"type":"企业已付银行未付","amount":"300"},
                     {"type":"银行已付企业未付","amount":" 500"}]})"));
        QCOMPARE(text(u"bank_status"_s), u"已编制"_s);
    }

    void toleranceOfASave_data() {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<bool>("sent");
        // The verdict and the save use different limits. A difference of 0.01 already shows as a
        // difference but is still saved, while 0.009 counts as equal, so the verdict does not
        // round it up to 0.01 first.
        QTest::newRow("0.01 saves with the red verdict") << u"0.01"_s << u"✗ 仍有差额 ¥0.01"_s << true;
        QTest::newRow("0.02 refused") << u"0.02"_s << u"✗ 仍有差额 ¥0.02"_s << false;
        QTest::newRow("0.009 equal") << u"0.009"_s << u"✓ 两边相等，差额已查明"_s << true;
    }
    void toleranceOfASave() {
        QFETCH(QString, book);
        QFETCH(QString, verdict);
        QFETCH(bool, sent);
        QVERIFY(open());
        // The bank balance stays empty and counts as 0, so the typed book balance is itself the
        // difference.
        type(field(u"bank_book_balance"_s), book);
        QCOMPARE(text(u"bank_verdict"_s), verdict);
        save();
        // A successful save has to wait for the service's answer before its toast appears. A
        // refusal is decided on the page, so its toast is compared at once.
        if (sent) {
            QTRY_COMPARE(bed_->toastText(), u"已保存调节表"_s);
        } else {
            QCOMPARE(bed_->toastText(), u"调节后余额不相等，请检查未达账项（差额需查明原因）"_s);
        }
        QCOMPARE(service().countOf("POST", kAcctBankReconciliationPageStatement), sent ? 1 : 0);
    }

    // Text that reads as no number is refused before sending, naming the field.
    void unreadableAmountNamed() {
        QVERIFY(open());
        QTest::mouseClick(bed_->find<QPushButton>(u"bank_item_add"_s), Qt::LeftButton);
        QTest::mouseClick(bed_->find<QPushButton>(u"bank_item_add"_s), Qt::LeftButton);
        type(itemRows()[1]->findChild<QLineEdit*>(), u"1,200"_s);
        // The live verdict takes the unreadable amount as 0 and still reports equality; only the
        // save objects. The message counts rows from 1 and passes over the empty first row.
        QCOMPARE(text(u"bank_verdict"_s), u"✓ 两边相等，差额已查明"_s);
        save();
        QCOMPARE(bed_->toastText(), u"第 2 条未达账项的金额请填写数字"_s);
        // With 1200 on one side only the two sides no longer agree, yet the toast names the
        // unreadable balance, so amounts are checked for readability before the sides are
        // compared.
        type(itemRows()[1]->findChild<QLineEdit*>(), u"1200"_s);
        type(field(u"bank_statement_balance"_s), u"abc"_s);
        save();
        QCOMPARE(bed_->toastText(), u"「银行对账单余额（元）」请填写数字"_s);
        QCOMPARE(service().countOf("POST", kAcctBankReconciliationPageStatement), 0);
    }

    void removingARowKeepsTheOthers() {
        QVERIFY(open());
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(bed_->find<QPushButton>(u"bank_item_add"_s), Qt::LeftButton);
        type(itemRows()[0]->findChild<QLineEdit*>(), u"1"_s);
        type(itemRows()[2]->findChild<QLineEdit*>(), u"3"_s);
        QTest::mouseClick(itemRows()[1]->findChild<QToolButton*>(u"bank_item_remove"_s), Qt::LeftButton);
        // The count can only reach 2 if the last row has taken over the name bank_item_1, because
        // itemRows() stops at the first gap.
        QTRY_COMPARE(itemRows().size(), 2);
        QCOMPARE(itemRows()[0]->findChild<QLineEdit*>()->text(), u"1"_s);
        QCOMPARE(itemRows()[1]->findChild<QLineEdit*>()->text(), u"3"_s);
        // Typing after the removal checks that the remaining row now writes to item 1 and not to
        // its old place 2.
        type(itemRows()[1]->findChild<QLineEdit*>(), u"4"_s);
        QCOMPARE(page_->statement().items()[1].amount, u"4"_s);
    }

    // The month changes while its read is out: only the answer of the month now selected counts.
    void staleReadDropped() {
        QVERIFY(open());
        // Replies are handed out in the order the requests arrive, so March must be requested
        // first and February second. Both are held so that the test can decide which answer comes
        // in first.
        service().onSequence(
            "GET", kAcctBankReconciliationPageStatement,
            {FakeReply::envelope(
                 1000, Json::parse(R"({"book_balance":111,"bank_balance":111,"items":[],"saved":true})"))
                 .held(u"march"_s),
             FakeReply::envelope(
                 1000, Json::parse(R"({"book_balance":222,"bank_balance":222,"items":[],"saved":true})"))
                 .held(u"february"_s)});
        auto* months = bed_->find<QComboBox>(u"bank_month"_s);
        QVERIFY(chooseComboEntry(months, 2));
        // Waiting until the March request is held makes sure it has taken the first reply before
        // the month changes again.
        QTRY_COMPARE(service().heldCount(u"march"_s), 1);
        QVERIFY(chooseComboEntry(months, 1));
        QTRY_COMPARE(service().heldCount(u"february"_s), 1);
        service().release(u"february"_s);
        QTRY_COMPARE(field(u"bank_book_balance"_s)->text(), u"222"_s);
        service().release(u"march"_s);
        // Three answers are the opening read, February and the late March one. Only when the third
        // has arrived does the next comparison show that March's 111 did not replace 222.
        QTRY_COMPARE(service().receivedCount(kAcctBankReconciliationPageStatement), 3);
        QCOMPARE(field(u"bank_book_balance"_s)->text(), u"222"_s);
        QCOMPARE(page_->statement().month(), 2);
    }

    // A failed read empties the screen and a save waits for a read that succeeded: it would
    // overwrite the stored statement with what the failure left.
    void failedReadBlocksTheSave() {
        service().on(
            "GET", kAcctBankReconciliationPageStatement,
            FakeReply::envelope(
                1000, Json::parse(R"({"book_balance":5,"bank_balance":5,"items":[],"saved":true})")));
        QVERIFY(open());
        QCOMPARE(field(u"bank_book_balance"_s)->text(), u"5"_s);
        // The failing reply is set after the page has opened, so the first read succeeds and only
        // the read started by the change of month fails.
        service().on("GET", kAcctBankReconciliationPageStatement, FakeReply::json({{"code", 5000}}, 500));
        QVERIFY(chooseComboEntry(bed_->find<QComboBox>(u"bank_month"_s), 2));
        QTRY_COMPARE(text(u"bank_status"_s), u"尚未编制"_s);
        QCOMPARE(field(u"bank_book_balance"_s)->text(), QString());
        save();
        QCOMPARE(bed_->toastText(), u"该期间的调节表没有读取成功，请重新选择期间后再保存"_s);
        QCOMPARE(service().countOf("POST", kAcctBankReconciliationPageStatement), 0);
    }

    void failedSaveShowsTheMessage() {
        service().on("POST", kAcctBankReconciliationPageStatement,
                     FakeReply::envelope(3812, nullptr, u"2026-04 期间已结账"_s));
        QVERIFY(open());
        // With both balances empty the two sides are equal at 0, so the save passes the page's own
        // checks and reaches the service. The service's message is then shown word for word and
        // the status stays as it was.
        save();
        QTRY_COMPARE(bed_->toastText(), u"2026-04 期间已结账"_s);
        QCOMPARE(text(u"bank_status"_s), u"尚未编制"_s);
    }
};

MOSS_GUI_TEST(TestAcctBankReconciliationPage, ui)
#include "test_acct_bank_reconciliation_page.moc"
