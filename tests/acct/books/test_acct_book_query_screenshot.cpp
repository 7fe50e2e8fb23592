/*
 * Drives AcctBookQueryPage against canned service replies inside a PageTestBed and writes one PNG
 * for each of the general, detail and journal books. The constants hold the reply rows, init()
 * registers them by method and path, and threeBooks() opens the page, then for each book waits
 * until its data has arrived before grabbing the window. The replies have to be registered before
 * the page is opened, because the page loads from them. No picture is compared with a stored one,
 * so the test fails on missing data, a failed load or clipped labels, not on a changed look.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_book_query_page.h"
#include "ui/kit/sliding_stack.h"
#include "ui/shell/main_window.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Subject 504 has the normal side DEBIT here, while its row in the general reply carries a CREDIT
// balance of 20, so the data includes a balance on the side opposite to the normal one. Keep the
// two in step when editing either.
const char* kAcctBookQueryScreenshotSubjects = R"([
  {"code": "101", "name": "库存现金", "direction": "DEBIT", "category": "ASSET"},
  {"code": "102", "name": "银行存款", "direction": "DEBIT", "category": "ASSET"},
  {"code": "10301", "name": "微信", "direction": "DEBIT", "category": "ASSET"},
  {"code": "301", "name": "实收资本", "direction": "CREDIT", "category": "EQUITY"},
  {"code": "501", "name": "主营业务收入", "direction": "CREDIT", "category": "PL"},
  {"code": "504", "name": "管理费用", "direction": "DEBIT", "category": "PL"}])";

const char* kAcctBookQueryScreenshotGeneral = R"([
  {"subject_code": "101", "subject_name": "库存现金", "debit": 500, "credit": 200, "balance": 1300, "balance_direction": "DEBIT"},
  {"subject_code": "301", "subject_name": "实收资本", "debit": 0, "credit": 0, "balance": 1000, "balance_direction": "CREDIT"},
  {"subject_code": "501", "subject_name": "主营业务收入", "debit": 0, "credit": 500, "balance": 500, "balance_direction": "CREDIT"},
  {"subject_code": "504", "subject_name": "管理费用", "debit": 200, "credit": 0, "balance": 20, "balance_direction": "CREDIT"}])";

// The last two rows belong together: voucher 3 is REVERSED and voucher 4 points back to it through
// reversal_of 3. The red row carries a debit of -80, which takes the balance from 200 to 120.
// Changing one voucher_id without the other breaks the link.
const char* kAcctBookQueryScreenshotDetail = R"([
  {"subject_code": "101", "subject_name": "库存现金", "date": "2026-12-05", "summary": "销售收入", "debit": 500, "credit": 0,
   "balance": 1500, "balance_direction": "DEBIT", "voucher_no": "记-202612-0001", "voucher_id": 1,
   "posted_at": "2026-12-05 09:07:33", "voucher_source": "manual", "voucher_status": "POSTED"},
  {"subject_code": "504", "subject_name": "管理费用", "date": "2026-12-12", "summary": "采购办公用品", "debit": 80, "credit": 0,
   "balance": 200, "balance_direction": "DEBIT", "voucher_no": "记-202612-0003", "voucher_id": 3,
   "posted_at": "2026-12-12 10:20:00", "voucher_source": "manual", "voucher_status": "REVERSED"},
  {"subject_code": "504", "subject_name": "管理费用", "date": "2026-12-14", "summary": "冲销 记-202612-0003：采购办公用品",
   "debit": -80, "credit": 0, "balance": 120, "balance_direction": "DEBIT", "voucher_no": "记-202612-0004", "voucher_id": 4,
   "posted_at": "2026-12-14 08:00:00", "voucher_source": "reverse", "voucher_status": "POSTED", "reversal_of": 3}])";

// The second row has an empty posted_at, so the journal also contains a voucher without a posting
// time. Its credit of 120 takes the running balance from 1500 to 1380.
const char* kAcctBookQueryScreenshotJournal = R"([
  {"subject_code": "101", "subject_name": "库存现金", "date": "2026-12-05", "summary": "销售收入", "debit": 500, "credit": 0,
   "balance": 1500, "balance_direction": "DEBIT", "voucher_no": "记-202612-0001", "voucher_id": 1,
   "posted_at": "2026-12-05 09:07:33", "voucher_source": "manual", "voucher_status": "POSTED"},
  {"subject_code": "101", "subject_name": "库存现金", "date": "2026-12-10", "summary": "支付房租", "debit": 0, "credit": 120,
   "balance": 1380, "balance_direction": "DEBIT", "voucher_no": "记-202612-0002", "voucher_id": 2,
   "posted_at": "", "voucher_source": "manual", "voucher_status": "POSTED"}])";

// Puts the parsed rows under the "list" key, the shape shared by the subjects reply and the three
// book replies; the profile reply is built by hand because it is a single object.
FakeReply list(const char* rows) {
    return FakeReply::envelope(1000, Json{{"list", Json::parse(rows)}});
}

}  // namespace

// The book query screen's three list tabs with data, as a user sees them; the pictures are saved
// for a person to look at.
class TestAcctBookQueryScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Created in threeBooks() and handed to bed_->open(); this class does not delete it.
    AcctBookQueryPage* page_ = nullptr;
    FakeClock clock_;
    // The clock that was active before init(), kept so that cleanup() can put it back for tests
    // that run later in the same process.
    Clock* realClock_ = nullptr;

    // Returns true once the given book has been answered without an error. A failed load is not
    // reported early: the condition stays false and the wait runs out after 5 seconds.
    bool shown(AcctBookType book) {
        return QTest::qWaitFor(
            [&] {
                const auto& p = page_->query().page(book);
                // Not loading is not enough by itself, since a book that has not been requested
                // yet may be in that state too; answered tells the two apart.
                return !p.loading && p.answered && p.error.isEmpty();
            },
            5000);
    }

private slots:
    // Qt Test runs this before each test function, so a new one would start with a fresh bed and
    // the same replies.
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        realClock_ = Clock::setInstance(&clock_);
        FakeService& service = bed_->service();
        service.on("GET", u"/mosstally/api/acct/subjects"_s, list(kAcctBookQueryScreenshotSubjects));
        service.on("GET", u"/mosstally/api/acct/profile"_s,
                   FakeReply::envelope(1000, Json{{"ledger_name", "青禾小店"},
                                                  {"registered", true},
                                                  {"book_type", "FULL"},
                                                  {"start_year", 2026},
                                                  {"start_month", 1}}));
        service.on("GET", u"/mosstally/api/acct/book/general"_s, list(kAcctBookQueryScreenshotGeneral));
        service.on("GET", u"/mosstally/api/acct/book/detail"_s, list(kAcctBookQueryScreenshotDetail));
        service.on("GET", u"/mosstally/api/acct/book/journal"_s, list(kAcctBookQueryScreenshotJournal));
    }
    // Runs even when a QVERIFY has ended the test early. The page pointer is cleared before the
    // bed goes, and the fake clock stays installed until the bed has been torn down.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void threeBooks() {
        page_ = new AcctBookQueryPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page_));
        QVERIFY(QTest::qWaitFor([&] { return page_->query().journalCode().has_value(); }, 5000));
        // The general book is waited for without a click, as it is the tab the page opens on.
        QVERIFY(shown(AcctBookType::general));
        // The clipping check is made for the general book alone; the other two are just
        // photographed.
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_book_query_general.png"_s);
        page_->tab(1)->click();
        // The book slides into view; the picture is taken once it is in place.
        QTRY_VERIFY(!page_->bookArea()->isSliding());
        // The end of the slide says nothing about the data, so the reply is awaited separately.
        QVERIFY(shown(AcctBookType::detail));
        grabAndSave(bed_->window(), u"acct_book_query_detail.png"_s);
        page_->tab(2)->click();
        // The book slides into view; the picture is taken once it is in place.
        QTRY_VERIFY(!page_->bookArea()->isSliding());
        QVERIFY(shown(AcctBookType::journal));
        grabAndSave(bed_->window(), u"acct_book_query_journal.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctBookQueryScreenshot, x11)
#include "test_acct_book_query_screenshot.moc"
