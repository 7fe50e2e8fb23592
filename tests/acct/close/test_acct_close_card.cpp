/*
 * Runs one close card in a page test bed, with scripted service replies and a fixed clock, and
 * checks what a press of its button leads to. The setup before each test scripts replies that let
 * a close succeed; a test then overrides the reply it cares about, opens the card with a period,
 * book type and year state, and presses. The outcome is read from the toast, the dialog, the page
 * on top, the count of closed signals and the requests the service received. Replies must be
 * scripted before the press, since the press starts the reads.
 */
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/close/acct_bank_reconciliation_page.h"
#include "ui/acct/close/acct_close_card.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kClose = u"/mosstally/api/acct/period/close"_s;
const QString kAcctCloseCardStatement = u"/mosstally/api/acct/bank-reconciliation"_s;
const QString kAcctCloseCardInputs = u"/mosstally/api/acct/report/inputs"_s;

// Only the saved flag differs between tests; balances and items stay zero and empty, so the flag
// alone decides whether the card sees a statement.
FakeReply statement(bool saved) {
    return FakeReply::envelope(
        1000, Json{{"book_balance", 0}, {"bank_balance", 0}, {"items", Json::array()}, {"saved", saved}});
}

}  // namespace

// The close card against a scripted service, the rules row by row: a month not yet ended, the
// December carry forward (inputs loaded, not loaded, failed), the bank statement (December,
// other months, unreadable), BASIC books, and the answers of a close.
class TestAcctCloseCard : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Borrowed: the layout in open() gives the card to its page as a Qt child, so this pointer
    // must not be deleted here and is cleared before the bed goes.
    AcctCloseCard* card_ = nullptr;
    // Today is 2026-12-14.
    FakeClock clock_;
    // The clock that was installed before the test, kept so that cleanup() can put it back.
    Clock* realClock_ = nullptr;
    // The same test object runs all the slots, so init() has to zero this or one test's closes
    // would count in the next.
    int closedSignals_ = 0;

    FakeService& service() { return bed_->service(); }
    // A non-empty bookType wins over the basic flag, which only chooses between BASIC and FULL
    // when no type is given. With the defaults the card is for FULL books whose year-end inputs
    // are loaded and carried forward, so even a December gets past the carry forward check.
    bool open(int year, int month, bool basic = false, bool inputsLoaded = true, bool yearClosed = true,
              const QString& bookType = {}) {
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        card_ = new AcctCloseCard(u"13800138000"_s, 42);
        layout->addWidget(card_);
        layout->addStretch(1);
        card_->setPeriod(year, month, false);
        card_->setBookType(!bookType.isEmpty() ? bookType : basic ? u"BASIC"_s : u"FULL"_s);
        card_->setYearState(inputsLoaded, yearClosed);
        // Passing this as context ties the connection to both objects; the count lets a test tell
        // a finished close from one that only showed a toast.
        connect(card_, &AcctCloseCard::closed, this, [this] { ++closedSignals_; });
        return bed_->open(page);
    }
    void press() { QTest::mouseClick(card_->button(), Qt::LeftButton); }
    // Dialogs can appear after a service reply, so this polls for up to five seconds. On timeout
    // it returns null, which is why the wait's own result is dropped and callers verify the
    // pointer before clicking.
    QPushButton* dialogButton(const QString& key) {
        QPushButton* button = nullptr;
        (void)QTest::qWaitFor([&] { return (button = bed_->find<QPushButton>(key)) != nullptr; }, 5000);
        return button;
    }
    // Reads at once without waiting, so call it after dialogButton() has found a button of the
    // same dialog; with no dialog it gives an empty string.
    QString dialogTitle() {
        QLabel* title = bed_->find<QLabel>(u"dialogTitle"_s);
        return title ? title->text() : QString();
    }

private slots:
    // The checklist names the checks the close of the book type runs: third-tier books have no
    // vouchers, trial balance or bank book.
    void checklistFollowsTheBookType_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("double entry") << u"FULL"_s
                                      << QStringList{u"试算平衡"_s, u"银行存款日记账"_s, u"报表快照"_s}
                                      << QStringList{};
        // SIMPLE books keep the trial balance and the year-end carry forward but drop the balance
        // sheet equation and everything about the bank.
        QTest::newRow("simple") << u"SIMPLE"_s
                                << QStringList{u"凭证全部已记账"_s, u"试算平衡"_s, u"年末结转"_s,
                                               u"应税所得表快照"_s}
                                << QStringList{u"资产=负债"_s, u"银行"_s};
        QTest::newRow("third tier") << u"BASIC"_s << QStringList{u"之前的月份都已结账"_s, u"应税所得表快照"_s}
                                    << QStringList{u"凭证"_s, u"试算平衡"_s, u"资产=负债"_s, u"银行"_s};
    }
    void checklistFollowsTheBookType() {
        QFETCH(QString, bookType);
        QFETCH(QStringList, named);
        QFETCH(QStringList, absent);
        // The period is March, so the year-end item expected for SIMPLE books is listed in months
        // other than December too. The text is read without a press because it depends on the book
        // type alone here.
        QVERIFY(open(2026, 3, false, true, true, bookType));
        const QString text = bed_->find<QLabel>(u"close_card_checklist"_s)->text();
        for (const QString& part : named) QVERIFY2(text.contains(part), qPrintable(part));
        for (const QString& part : absent) QVERIFY2(!text.contains(part), qPrintable(part));
    }

    void init() {
        bed_.emplace();
        // setInstance() hands back the clock it replaces. This has to come before open(), so that
        // the card sees the fake date from the start.
        realClock_ = Clock::setInstance(&clock_);
        closedSignals_ = 0;
        // These defaults describe the smooth path: statement saved, close accepted, year carried
        // forward. A test wanting another answer scripts the same method and path again.
        service().on("GET", kAcctCloseCardStatement, statement(true));
        service().on("POST", kClose, FakeReply::envelope(1000, Json::object()));
        service().on("GET", kAcctCloseCardInputs,
                     FakeReply::envelope(1000, Json{{"year_closing_done", true}}));
    }
    void cleanup() {
        card_ = nullptr;
        // The bed goes while the fake clock is still installed, so anything the teardown runs
        // reads the same date as the test did.
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void titleAndLockedState() {
        QVERIFY(open(2024, 3));
        QCOMPARE(bed_->find<QLabel>(u"close_card_title"_s)->text(), u"月末结账（2024-03）"_s);
        QCOMPARE(card_->button()->text(), u"执行月末结账"_s);
        // The same card is given its period again, now as closed: the button has to change its
        // text and turn itself off without the card being rebuilt.
        card_->setPeriod(2024, 3, true);
        QCOMPARE(card_->button()->text(), u"本期已结账（已锁定）"_s);
        QVERIFY(!card_->button()->isEnabled());
    }

    // December 2026 is still running on the fake date of 14 December, so the card must refuse by
    // itself. The toast is read straight after the click, with no wait, because no reply is
    // involved.
    void currentMonthRefusedLocally() {
        QVERIFY(open(2026, 12));
        press();
        QVERIFY(bed_->toastText().startsWith(u"2026-12 还没有结束（今天是 2026-12-14）"_s));
        QCOMPARE(bed_->toast()->bar().duration, std::chrono::milliseconds(6000));
        // Counts requests to every path, so a refusal that first read the statement or the inputs
        // would fail here as well.
        QCOMPARE(bed_->sentCount(), 0);
    }

    void decemberNotCarriedLeadsToTheYearEnd() {
        QVERIFY(open(2025, 12, false, true, false));
        press();
        QPushButton* go = dialogButton(u"close_go_year_end"_s);
        QVERIFY(go);
        QCOMPARE(dialogTitle(), u"请先完成 2025 年度年末结转"_s);
        // The carry forward check comes before the bank statement check: while the year is not
        // carried forward, the statement is not even read.
        QCOMPARE(service().countOf("GET", kAcctCloseCardStatement), 0);
        QTest::mouseClick(go, Qt::LeftButton);
        QTRY_VERIFY(bed_->top<AcctYearEndPage>());
        QCOMPARE(bed_->top<AcctYearEndPage>()->yearEnd().year(), 2025);
        QVERIFY(bed_->top<AcctYearEndPage>()->showsCarryForward());
        // Coming back from the year-end page must not resume the close; the user has to press
        // again.
        bed_->navigator()->pop();
        QTRY_VERIFY(!bed_->top<AcctYearEndPage>());
        QCOMPARE(service().countOf("POST", kClose), 0);
    }

    // The inputs were not loaded: they are read for December; a failed read refuses.
    void decemberInputsRead_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("carried");
        QTest::addColumn<bool>("needed");
        QTest::addColumn<bool>("closes");
        // The year blocks the close only when it is not carried and a carry forward is needed:
        // false with true opens the dialog, false with false closes. In the unreadable row the
        // reply is an error, so carried and needed play no part.
        QTest::newRow("carried") << true << true << false << true;
        QTest::newRow("not carried") << true << false << true << false;
        QTest::newRow("nothing to carry") << true << false << false << true;
        QTest::newRow("unreadable") << false << false << true << false;
    }
    void decemberInputsRead() {
        QFETCH(bool, readable);
        QFETCH(bool, carried);
        QFETCH(bool, needed);
        QFETCH(bool, closes);
        service().on("GET", kAcctCloseCardInputs,
                     readable ? FakeReply::envelope(1000, Json{{"year_closing_done", carried},
                                                               {"carry_forward_needed", needed}})
                              : FakeReply::json({{"code", 5000}}, 500));
        // Both year flags are false, but the first one says the inputs were not loaded, so the
        // second is no answer yet and the card has to ask the service.
        QVERIFY(open(2025, 12, false, false, false));
        press();
        if (closes) {
            QTRY_COMPARE(service().countOf("POST", kClose), 1);
        } else if (readable) {
            QVERIFY(dialogButton(u"close_go_year_end"_s));
        } else {
            QTRY_COMPARE(bed_->toastText(), u"读取年末结转状态失败，本次不能结账，请稍后重试"_s);
        }
        // In the refused cases the dialog or toast has already been seen, so the card has made its
        // decision and a count of zero means something.
        QCOMPARE(service().countOf("POST", kClose), closes ? 1 : 0);
    }

    void basicDecemberClosesAtOnce() {
        // Inputs not loaded and year not carried would hold up FULL books in December; BASIC books
        // must get through with neither read made.
        QVERIFY(open(2025, 12, true, false, false));
        press();
        QTRY_COMPARE(bed_->toastText(), u"本期已结账"_s);
        QCOMPARE(service().countOf("GET", kAcctCloseCardStatement), 0);
        QCOMPARE(service().countOf("GET", kAcctCloseCardInputs), 0);
        // The whole body is compared, so an added or missing field fails too. Phone and ledger
        // come from the card's constructor, year and month from setPeriod().
        QCOMPARE(service().requestsTo(kClose).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"year":2025,"month":12})"));
        QCOMPARE(closedSignals_, 1);
    }

    void novemberWithoutStatement_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("仍然结账") << u"close_anyway"_s << true;
        QTest::newRow("返回") << u"dialogCancel"_s << false;
    }
    // An unsaved statement outside December is only a warning. The answer column holds the key of
    // the button to click, and the two rows take the two ways out of the same dialog.
    void novemberWithoutStatement() {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        service().on("GET", kAcctCloseCardStatement, statement(false));
        QVERIFY(open(2025, 11));
        press();
        QPushButton* button = dialogButton(answer);
        QVERIFY(button);
        QCOMPARE(dialogTitle(), u"本月还没有银行存款余额调节表"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        if (closes) {
            QTRY_COMPARE(bed_->toastText(), u"本期已结账"_s);
        } else {
            // Cancelling shows no toast, so the vanished button is the sign that the dialog has
            // finished before the POST count is checked.
            QTRY_VERIFY(!bed_->find<QPushButton>(answer));
        }
        QCOMPARE(service().countOf("POST", kClose), closes ? 1 : 0);
        // The statement asked for must be that of the month being closed.
        QCOMPARE(service().requestsTo(kAcctCloseCardStatement).first().queryValue(u"month"_s), u"11"_s);
    }

    // Only double-entry books keep a bank book: with no statement saved, FULL books are stopped in
    // December and warned in other months; SIMPLE and BASIC books close without being asked for one.
    void bankStatementOnlyForDoubleEntryBooks_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("dialogKey");
        // An empty dialogKey means the close goes through with no question. The year is passed as
        // carried forward, so December rows reach the bank check and its dialog is the only one
        // that can show.
        QTest::newRow("FULL, november") << u"FULL"_s << 11 << u"close_anyway"_s;
        QTest::newRow("FULL, december") << u"FULL"_s << 12 << u"close_go_bank"_s;
        QTest::newRow("SIMPLE, november") << u"SIMPLE"_s << 11 << QString();
        QTest::newRow("SIMPLE, december") << u"SIMPLE"_s << 12 << QString();
        QTest::newRow("BASIC, november") << u"BASIC"_s << 11 << QString();
        QTest::newRow("BASIC, december") << u"BASIC"_s << 12 << QString();
    }
    void bankStatementOnlyForDoubleEntryBooks() {
        QFETCH(QString, bookType);
        QFETCH(int, month);
        QFETCH(QString, dialogKey);
        service().on("GET", kAcctCloseCardStatement, statement(false));
        QVERIFY(open(2025, month, false, true, true, bookType));
        press();
        if (!dialogKey.isEmpty()) {
            QVERIFY(dialogButton(dialogKey));
            QVERIFY(dialogTitle().contains(u"银行存款余额调节表"_s));
            QCOMPARE(service().countOf("POST", kClose), 0);
            return;
        }
        QTRY_COMPARE(bed_->toastText(), u"本期已结账"_s);
        QCOMPARE(closedSignals_, 1);
        // Zero reads shows that SIMPLE and BASIC books skip the check altogether, rather than
        // reading the statement and ignoring the answer.
        QCOMPARE(service().countOf("GET", kAcctCloseCardStatement), 0);
        QVERIFY(!bed_->find<QPushButton>(u"close_anyway"_s));
        QVERIFY(!bed_->find<QPushButton>(u"close_go_bank"_s));
    }

    // December of SIMPLE books still waits for the year's carry forward; BASIC books carry nothing.
    void decemberCarryForwardByBookType_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<bool>("asked");
        QTest::newRow("FULL") << u"FULL"_s << true;
        QTest::newRow("SIMPLE") << u"SIMPLE"_s << true;
        QTest::newRow("BASIC") << u"BASIC"_s << false;
    }
    void decemberCarryForwardByBookType() {
        QFETCH(QString, bookType);
        QFETCH(bool, asked);
        // The statement stays saved from init(), so a dialog here can only come from the carry
        // forward.
        QVERIFY(open(2025, 12, false, true, false, bookType));
        press();
        if (asked) {
            QVERIFY(dialogButton(u"close_go_year_end"_s));
            QCOMPARE(service().countOf("POST", kClose), 0);
        } else {
            QTRY_COMPARE(bed_->toastText(), u"本期已结账"_s);
        }
    }

    void decemberWithoutStatementLeadsToTheStatement() {
        service().on("GET", kAcctCloseCardStatement, statement(false));
        // This reply names no first_open month, so the order check lets December through to the
        // bank check.
        service().on("GET", u"/mosstally/api/acct/period"_s,
                     FakeReply::envelope(1000, {{"list", Json::array()}}));
        QVERIFY(open(2025, 12));
        press();
        QPushButton* go = dialogButton(u"close_go_bank"_s);
        QVERIFY(go);
        QCOMPARE(dialogTitle(), u"请先编制 12 月银行存款余额调节表"_s);
        QTest::mouseClick(go, Qt::LeftButton);
        QTRY_VERIFY(bed_->top<AcctBankReconciliationPage>());
        QCOMPARE(service().countOf("POST", kClose), 0);
    }

    // Months close in order: a user starting late hears that before any warning to confirm.
    void outOfOrderIsSaidFirst_data() {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("firstOpen");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("dialogKey");
        // A first open month before the one being closed stops it, even across the year: 2024-12
        // blocks 2025-12. When it equals the month being closed, 2025-11 for November, the card
        // goes on to the bank warning.
        QTest::newRow("november, january open")
            << 11 << u"2025-01"_s << u"请先对 2025-01 结账：结账须按月份顺序进行"_s << QString();
        QTest::newRow("december, last year open")
            << 12 << u"2024-12"_s << u"请先对 2024-12 结账：结账须按月份顺序进行"_s << QString();
        QTest::newRow("november is the first open") << 11 << u"2025-11"_s << QString() << u"close_anyway"_s;
        QTest::newRow("all closed before") << 11 << QString() << QString() << u"close_anyway"_s;
    }
    void outOfOrderIsSaidFirst() {
        QFETCH(int, month);
        QFETCH(QString, firstOpen);
        QFETCH(QString, toast);
        QFETCH(QString, dialogKey);
        service().on("GET", kAcctCloseCardStatement, statement(false));
        service().on(
            "GET", u"/mosstally/api/acct/period"_s,
            FakeReply::envelope(1000, {{"list", Json::array()}, {"first_open", json::str(firstOpen)}}));
        // The year is not carried and the statement is not saved, so the later checks would have
        // something to say as well; only the order of checks makes the toast come first. The
        // November rows also show that an uncarried year holds up December alone.
        QVERIFY(open(2025, month, false, true, false));
        press();
        if (!toast.isEmpty()) {
            QTRY_COMPARE(bed_->toastText(), toast);
            QVERIFY(!bed_->find<QPushButton>(u"close_anyway"_s));
            QVERIFY(!bed_->find<QPushButton>(u"close_go_year_end"_s));
            QCOMPARE(service().countOf("GET", kAcctCloseCardStatement), 0);
        } else {
            QVERIFY(dialogButton(dialogKey));
        }
        // The period list is asked for the year being closed, even where the answer points to a
        // month of the year before.
        QCOMPARE(service().requestsTo(u"/mosstally/api/acct/period"_s).first().queryValue(u"year"_s),
                 u"2025"_s);
        QCOMPARE(service().countOf("POST", kClose), 0);
    }

    // A failed statement read lets the close go on and leaves a log line, unlike a failed read of
    // the year-end inputs, which refuses.
    void unreadableStatementDoesNotBlock() {
        service().on("GET", kAcctCloseCardStatement, FakeReply::json({{"code", 5000}}, 500));
        QVERIFY(open(2025, 11));
        press();
        QTRY_COMPARE(service().countOf("POST", kClose), 1);
        QVERIFY(
            !bed_->log().linesContaining(u"结账前读取银行存款余额调节表失败，本次不做本地拦截"_s).isEmpty());
    }

    void answersOfAClose_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("closedCount");
        // The reply leaves out next_year, so the 2026 in the toast has to be worked out as 2025
        // plus one.
        QTest::newRow("carried without next_year")
            << QByteArray(R"({"code":1000,"data":{"next_year_opening_carried":true}})")
            << u"本期已结账；已把 2025 年期末余额结转为 2026 年期初余额，可到「建账设置与期初余额」选择 2026 年核对"_s
            << 1;
        // The unclassified list in the data adds the advice to check subject categories; without
        // it, as in the next row, the toast is just the service's message after the prefix.
        QTest::newRow("refused with unclassified subjects")
            << QByteArray(
                   R"({"code":2003,"message":"资产负债表不平衡","data":{"unclassified":[{"code":"199"}]}})")
            << u"结账失败：资产负债表不平衡；请到「会计科目」检查这些科目的类别"_s << 0;
        QTest::newRow("refused") << QByteArray(R"({"code":3812,"message":"该月已结账"})")
                                 << u"结账失败：该月已结账"_s << 0;
    }
    void answersOfAClose() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, toast);
        QFETCH(int, closedCount);
        service().on("POST", kClose, FakeReply::json(Json::parse(reply)));
        QVERIFY(open(2025, 12));
        press();
        QTRY_COMPARE(bed_->toastText(), toast);
        // Compared without a wait, so the signal has to be out by the time the toast shows; a
        // refused close must not emit it.
        QCOMPARE(closedSignals_, closedCount);
    }
};

MOSS_GUI_TEST(TestAcctCloseCard, ui)
#include "test_acct_close_card.moc"
