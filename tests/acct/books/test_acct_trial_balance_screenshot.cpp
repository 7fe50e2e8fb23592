/*
 * Draws the trial balance tab from canned replies and saves three pictures for each of two data
 * sets, one balanced and one not. Before each test a new bed, a fake clock and the replies the two
 * sets share are put in place. The shared helper then adds the trial balance reply, opens the page
 * and grabs it as shown, scrolled sideways and scrolled to the bottom. Nothing here compares
 * figures; the checks only make sure the page is ready to be grabbed.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_book_query_page.h"
#include "ui/kit/sliding_stack.h"
#include "ui/acct/books/acct_trial_balance_table.h"
#include "ui/shell/main_window.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Balanced in all three pairs: openings 1000 + 25800.5 = 26800.5, movement 16380.25 on both sides,
// closings 39300.5 on both sides. The long name of 504 tests how the subject column copes with a
// wide label.
const char* kAcctTrialBalanceScreenshotRows = R"([
  {"subject_code": "101", "subject_name": "库存现金", "opening_balance": 1000, "opening_direction": "DEBIT",
   "debit_amount": 500, "credit_amount": 200, "debit_balance": 1300, "credit_balance": 0},
  {"subject_code": "102", "subject_name": "银行存款", "opening_balance": 25800.5, "opening_direction": "DEBIT",
   "debit_amount": 12000, "credit_amount": 3680.25, "debit_balance": 34120.25, "credit_balance": 0},
  {"subject_code": "301", "subject_name": "实收资本", "opening_balance": 26800.5, "opening_direction": "CREDIT",
   "debit_amount": 0, "credit_amount": 0, "debit_balance": 0, "credit_balance": 26800.5},
  {"subject_code": "501", "subject_name": "主营业务收入", "opening_balance": 0, "opening_direction": "CREDIT",
   "debit_amount": 0, "credit_amount": 12500, "debit_balance": 0, "credit_balance": 12500},
  {"subject_code": "504", "subject_name": "管理费用（办公用品与房租水电）", "opening_balance": 0, "opening_direction": "DEBIT",
   "debit_amount": 3880.25, "credit_amount": 0, "debit_balance": 3880.25, "credit_balance": 0}])";

}  // namespace

// The trial balance tab balanced and unbalanced, scrolled sideways, as a user sees it; the pictures
// are saved for a person to look at.
class TestAcctTrialBalanceScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_;
    // Holds the clock that was installed before the test, so that cleanup can put it back.
    Clock* realClock_ = nullptr;

    // A failed check returns from this helper only, not from the calling test, so both tests call
    // it as their last statement.
    void shoot(const Json& rows, const QString& name) {
        // Registered before the page opens, so the reply is ready when the tab asks for it.
        bed_->service().on("GET", u"/mosstally/api/acct/book/trial-balance"_s,
                           FakeReply::envelope(1000, Json{{"list", rows}}));
        auto* page = new AcctBookQueryPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page));
        page->tab(3)->click();
        // The book slides into view; the picture is taken once it is in place.
        QTRY_VERIFY(page->trialTable()->isVisible() && !page->bookArea()->isSliding());
        grabAndSave(bed_->window(), name + u".png"_s);
        // The sideways range must exist before the drag, or the second picture would equal the
        // first.
        QTRY_VERIFY(page->trialTable()->horizontalBar()->maximum() > 0);
        page->trialTable()->scrollTrialBodyByHorizontalDrag(-200);
        grabAndSave(bed_->window(), name + u"_scrolled.png"_s);
        // Down to the totals row: the long label in two lines, cut with an ellipsis.
        page->trialTable()->scrollTrialBodyByHorizontalDrag(200);
        // The sideways drag has been undone by now, so the last picture differs from the first
        // only in its vertical position.
        QScrollBar* down = page->trialTable()->body()->verticalScrollBar();
        down->setValue(down->maximum());
        grabAndSave(bed_->window(), name + u"_bottom.png"_s);
    }

private slots:
    // Runs before each test, so no reply or page is carried over from one data set to the other.
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        realClock_ = Clock::setInstance(&clock_);
        bed_->service().on("GET", u"/mosstally/api/acct/subjects"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", u"/mosstally/api/acct/profile"_s,
                           FakeReply::envelope(1000, Json{{"ledger_name", "青禾小店"},
                                                          {"registered", true},
                                                          {"book_type", "FULL"},
                                                          {"start_year", 2026}}));
        bed_->service().on("GET", u"/mosstally/api/acct/book/general"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
    }
    void cleanup() {
        // The bed is destroyed while the fake clock is still installed; the earlier clock returns
        // only after that.
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void balanced() { shoot(Json::parse(kAcctTrialBalanceScreenshotRows), u"acct_trial_balanced"_s); }

    void unbalanced() {
        Json rows = Json::parse(kAcctTrialBalanceScreenshotRows);
        // Debit movement becomes 16380.26 against 16380.25, a difference of a single cent.
        rows[1]["debit_amount"] = 12000.01;
        // Credit openings fall to 26000 against 26800.5 debit, 800.5 apart. The closing pair is
        // left alone and still balances, so the picture shows unequal and equal pairs together.
        rows[2]["opening_balance"] = 26000;
        shoot(rows, u"acct_trial_unbalanced"_s);
    }
};

MOSS_GUI_TEST(TestAcctTrialBalanceScreenshot, x11)
#include "test_acct_trial_balance_screenshot.moc"
