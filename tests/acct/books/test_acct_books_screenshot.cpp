/*
 * Renders the books page for both book types from scripted replies and saves pictures of the page
 * and of its two row dialogs. The replies are set before open(), which returns only once the
 * register has been read, so no picture shows a page still loading. Apart from the pictures, the
 * tests fail if a label on the page is cut off. A fixed clock keeps dates the same from run to
 * run.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_books_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The books page of both book types and its row dialogs as a user sees them; the pictures are
// saved for a person to look at.
class TestAcctBooksScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctBooksPage* page_ = nullptr;
    FakeClock clock_;
    Clock* realClock_ = nullptr;

    // Returns false both when the page does not open and when the register is still loading after
    // 5 seconds.
    bool open(const QString& bookType) {
        page_ = new AcctBooksPage(u"13800138000"_s, 42, bookType);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->books().isLoading(); }, 5000);
    }

private slots:
    void init() {
        // A narrow, tall window of fixed size. The check for cut-off labels depends on this width,
        // so changing it changes what that check proves.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        page_ = nullptr;
        // Removes the bed before the former clock returns, so the page never sees the real time.
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void basicRegisterAndDialogs() {
        // Row 12 corrects row 7, and the totals fit that: the hand part is 1250 without the
        // superseded 1200, and 860.5 + 1250 = 2110.5.
        bed_->service().on("GET", u"/mosstally/api/acct/simple-ledger"_s,
                           FakeReply::envelope(1000, Json::parse(R"({
            "list":[
              {"id":12,"date":"2026-03-06","summary":"三月房租（含物业费）","amount":1250,"direction":"EXPENSE","source":"manual",
               "correct_of":7,"attachment_id":15},
              {"id":9,"date":"2026-03-05","summary":"销售收入 微信收款","amount":860.5,"direction":"INCOME","source":"record",
               "record_id":301,"change_count":1},
              {"id":7,"date":"2026-03-05","summary":"三月房租","amount":1200,"direction":"EXPENSE","source":"manual",
               "corrected":true,"corrected_at":"2026-03-06 08:12:40","change_count":1}],
            "totals":{"all":2110.5,"voucher":860.5,"manual":1250,"income":860.5,"expense":1250}})")));
        QVERIFY(open(u"BASIC"_s));
        // Checked before the picture is taken, so a cut-off label fails the test here.
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_books_basic.png"_s);

        page_->openAdd();
        QTRY_VERIFY(bed_->find<AppDialog>(u"account_book_add_dialog"_s));
        auto* add = bed_->find<AppDialog>(u"account_book_add_dialog"_s);
        // A date with slashes is refused on saving, which keeps the dialog open; the picture then
        // shows the form with its error.
        add->findChild<QLineEdit*>(u"account_book_date"_s)->setText(u"2026/03/07"_s);
        add->findChild<QPushButton*>(u"account_book_save"_s)->click();
        grabAndSave(bed_->window(), u"acct_books_new_row.png"_s);
        add->reject();
        // Waits until the first dialog is gone, so that it is not in the picture of the next one.
        QTRY_VERIFY(!bed_->find<AppDialog>(u"account_book_add_dialog"_s));

        // The id in the button's name has to match the entry in row 0, which is 12 in the reply
        // above.
        page_->pressRowButton(0, u"account_book_correct_12"_s);
        QTRY_VERIFY(bed_->find<AppDialog>(u"account_book_correct_dialog"_s));
        grabAndSave(bed_->window(), u"acct_books_correction.png"_s);
        bed_->find<AppDialog>(u"account_book_correct_dialog"_s)->reject();
    }

    void simpleBook() {
        // One row of each origin. The imported 3200 counts with the vouchers, 18600 + 3200 =
        // 21800, and the hand row brings the total to 22300.
        bed_->service().on("GET", u"/mosstally/api/acct/simple-books"_s,
                           FakeReply::envelope(1000, Json::parse(R"({
            "list":[
              {"id":21,"date":"2026-03-31","summary":"3 月凭证汇总：经营收入","amount":18600,"origin":"voucher"},
              {"id":20,"date":"2026-03-15","summary":"发票 04432118 销售","amount":3200,"source":"import"},
              {"id":19,"date":"2026-03-01","summary":"期初补记收入","amount":500,"source":"manual","change_count":1}],
            "totals":{"all":22300,"voucher":21800,"manual":500}})")));
        QVERIFY(open(u"SIMPLE"_s));
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_books_simple.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctBooksScreenshot, x11)
#include "test_acct_books_screenshot.moc"
