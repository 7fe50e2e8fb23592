/*
 * Drives the real books pages through mouse clicks and key presses, checking values read back from
 * page models and toasts, and saving a picture at most stops. One service, one ledger and one
 * window serve the whole run. Qt Test runs the slots in declaration order, and rows saved by an
 * early slot feed the figures later ones expect, so the slots can't be reordered or run singly.
 * Each slot pushes its page and pops it at the end, because the helpers look pages up at the top
 * of the navigator.
 */
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_books_page.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/acct/reports/acct_report_page.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scaffold.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sign-in, window session and each page must use this same phone, since the ledger is created
// under it.
const QString kAcctSimpleWalkPhone = u"13600000091"_s;

}  // namespace

// Simple books as a new user keeps them, against the started service and under a window manager:
// the openings guide of the wizard, a hand row in 经营收入账, one in 经营费用账 and its correction,
// the 利润表 register, the taxable-income report and the year end of a year with nothing to carry.
// Each step is saved as a picture for a person to look at.
class TestAcctSimpleWalkScreenshot : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    qint64 ledger_ = 0;
    // Optional so that the window can be built after the service has started and destroyed before
    // it stops.
    std::optional<PageTestBed> bed_;

    void shoot(const QString& name) { grabAndSave(bed_->window(), name); }
    AppDialog* dialog(const QString& name) { return bed_->find<AppDialog>(name); }
    AcctBooksPage* books() { return bed_->top<AcctBooksPage>(); }
    // books() is null while another page is on top, so the poll tests the pointer before asking
    // about loading. Gives up after 10 seconds and returns false.
    bool booksLoaded() {
        return QTest::qWaitFor([this] { return books() && !books()->books().isLoading(); }, 10000);
    }
    // Clicks the centre of the tab's rectangle, as a user would. The index is awaited before the
    // load, because the previous register may already be idle and would satisfy booksLoaded() at
    // once.
    void selectTab(int index) {
        QTabBar* tabs = books()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QVERIFY(QTest::qWaitFor([this, index] { return books()->books().currentIndex() == index; }, 5000));
        QVERIFY(booksLoaded());
    }
    // A new row through the add dialog, typed as a user types it.
    void addRow(const QString& date, const QString& summary, const QString& amount, const QString& picture) {
        auto* add = bed_->find<AcctListAddRow>(u"account_book_add"_s);
        QVERIFY(add);
        QTest::mouseClick(add->button(), Qt::LeftButton);
        QTRY_VERIFY(dialog(u"account_book_add_dialog"_s));
        AppDialog* d = dialog(u"account_book_add_dialog"_s);
        // Selecting everything first makes the typed keys replace any text already in the field
        // instead of adding to it.
        const auto typeInto = [d](const QString& field, const QString& text) {
            auto* edit = d->findChild<QLineEdit*>(field);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        typeInto(u"account_book_date"_s, date);
        // Chinese arrives through an input method, as committed text.
        d->findChild<QLineEdit*>(u"account_book_summary"_s)->insert(summary);
        typeInto(u"account_book_amount"_s, amount);
        grabAndSave(d, picture);
        // Counted before the click. An earlier save can leave the same toast text on screen, so
        // the growth in rows is what ties the wait below to this save.
        const int before = int(books()->books().rows().size());
        QTest::mouseClick(d->findChild<QPushButton*>(u"account_book_save"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存"_s);
        QTRY_VERIFY(int(books()->books().rows().size()) > before && !books()->books().isLoading());
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // A non-empty failure text ends the setup here, before a token or ledger id is taken from
        // the result.
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctSimpleWalkPhone, {.bookType = u"SIMPLE"_s});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        bed_->pointAt(service_);
        QVERIFY(bed_->open());
        bed_->signIn(kAcctSimpleWalkPhone, TestSession::tokenOnly(token_));
        AppContext::instance().bind({});
    }
    void cleanupTestCase() {
        // The window goes first, so no page is left open against a stopped service.
        bed_.reset();
        awaitTask(service_.stop());
    }

    void openingsGuide() {
        bed_->push(new AcctSetupPage(kAcctSimpleWalkPhone, ledger_, u"个体户"_s));
        // A subject count above zero shows that the wizard has its data; the page being on top is
        // not enough for the picture.
        QTRY_VERIFY(bed_->top<AcctSetupPage>() && bed_->top<AcctSetupPage>()->wizard()->subjectCount() > 0);
        settleWindow(bed_->window());
        bed_->find<ScrollColumn>()->ensureWidgetVisible(bed_->find<QWidget>(u"opening_how"_s), 0, 200);
        shoot(u"walk_simple_01_openings_guide.png"_s);
        QVERIFY(bed_->find<QLabel>(u"opening_how"_s)->text().contains(u"21 业主资金"_s));
        bed_->navigator()->pop();
    }

    void handRowsAndACorrection() {
        bed_->push(new AcctBooksPage(kAcctSimpleWalkPhone, ledger_, u"SIMPLE"_s));
        QVERIFY(booksLoaded());
        shoot(u"walk_simple_02_books_empty.png"_s);
        addRow(u"2026-03-02"_s, u"三月零售"_s, u"3000"_s, u"walk_simple_03_add_dialog.png"_s);
        shoot(u"walk_simple_04_income_row.png"_s);
        QCOMPARE(books()->listView()->model()->index(0, 0).data(AcctBooksPage::kLinesRole).toStringList(),
                 QStringList{u"收支方向：收入"_s});

        // Tab 1 is the expense register; the page opened on tab 0, the income one.
        selectTab(1);
        addRow(u"2026-03-05"_s, u"三月房租"_s, u"1000"_s, u"walk_simple_05_expense_dialog.png"_s);
        // The register holds only the row just added, so index 0 is that row. A missing id becomes
        // 0 and fails the next check, since the button name below is built from it.
        const qint64 id = books()->books().rows()[0].id.value_or(0);
        QVERIFY(id > 0);
        books()->pressRowButton(0, u"account_book_correct_%1"_s.arg(id));
        QTRY_VERIFY(dialog(u"account_book_correct_dialog"_s));
        AppDialog* d = dialog(u"account_book_correct_dialog"_s);
        auto* amount = d->findChild<QLineEdit*>(u"account_book_amount"_s);
        amount->selectAll();
        QTest::keyClicks(amount, u"1200"_s);
        grabAndSave(d, u"walk_simple_06_correct_dialog.png"_s);
        QTest::mouseClick(d->findChild<QPushButton*>(u"account_book_correct_save"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已新增更正登记（原记录保留）"_s);
        // One original plus one correction: the old row stays in the list.
        QTRY_VERIFY(books()->books().rows().size() == 2 && !books()->books().isLoading());
        shoot(u"walk_simple_07_expense_corrected.png"_s);
        // The corrected row offers no second correction.
        for (int row = 0; row < 2; ++row) {
            const QStringList keys =
                books()->listView()->model()->index(row, 0).data(AcctBooksPage::kButtonsRole).toStringList();
            QCOMPARE(keys.contains(u"account_book_correct_%1"_s.arg(id)), false);
        }
        // 1200.00 rather than 2200.00: the old 1000 and the new 1200 are not both added.
        QCOMPARE(books()->totalsBar()->text(),
                 u"本账册合计：1200.00　（凭证汇总 0.00 + 手工登记 1200.00）"_s);

        // Tab 4 is the profit register. Its single row nets the two hand registers: 3000 − 1200 =
        // 1800, held without decimals, unlike the totals text.
        selectTab(4);
        shoot(u"walk_simple_08_profit_register.png"_s);
        QCOMPARE(books()->books().rows().size(), 1);
        QCOMPARE(books()->books().rows()[0].amount, u"1800"_s);
        bed_->navigator()->pop();
    }

    void taxableIncomeReport() {
        bed_->push(new AcctReportPage(kAcctSimpleWalkPhone, ledger_, u"SIMPLE"_s));
        QTRY_VERIFY(bed_->top<AcctReportPage>());
        AcctReportController& reports = bed_->top<AcctReportPage>()->reports();
        QTRY_VERIFY(!reports.tab(u"TAXABLE_INCOME"_s).loading);
        // Every month from March on holds the hand rows: 营业收入, 营业费用 and their difference.
        QStringList figures;
        // Takes only the first three rows. A shorter report gives a shorter list, which also fails
        // the comparison.
        for (const AcctReportRow& row : reports.tab(u"TAXABLE_INCOME"_s).rows)
            if (figures.size() < 3) figures << row.amountText;
        QCOMPARE(figures, QStringList({u"3000.00"_s, u"1200.00"_s, u"1800.00"_s}));
        settleWindow(bed_->window());
        shoot(u"walk_simple_09_report.png"_s);
        bed_->navigator()->pop();
    }

    void yearEndWithNothingToCarry() {
        bed_->push(new AcctYearEndPage(kAcctSimpleWalkPhone, ledger_, true, std::nullopt));
        QTRY_VERIFY(bed_->top<AcctYearEndPage>() && !bed_->top<AcctYearEndPage>()->yearEnd().isLoading());
        QCOMPARE(bed_->top<AcctYearEndPage>()->yearEnd().startYear(), 2026);
        shoot(u"walk_simple_10_year_end.png"_s);
        // The first click only brings up the confirm button; the second one sends the request.
        // Refusal is the expected outcome here, so the toast must start with the failure prefix,
        // and the reason after it is left open.
        QTest::mouseClick(bed_->find<QPushButton>(u"carry_forward_generate"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"carry_forward_confirm"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"carry_forward_confirm"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->toastText().startsWith(u"结转失败："_s));
        QVERIFY(!bed_->toastText().contains(u"已生成"_s));
        shoot(u"walk_simple_11_carry_forward_refused.png"_s);
        bed_->top<AcctYearEndPage>()->selectTab(1);
        settleWindow(bed_->window());
        shoot(u"walk_simple_12_archive.png"_s);
        bed_->navigator()->pop();
    }

    // A month whose hand rows lost more than March earned: the profit register takes the hand part
    // away, as a bookkeeper writes it.
    void aLossInTheProfitRegister() {
        // Relies on the rows saved by handRowsAndACorrection: 3000 − 1200 − 2000 = −200.
        bed_->push(new AcctBooksPage(kAcctSimpleWalkPhone, ledger_, u"SIMPLE"_s));
        QVERIFY(booksLoaded());
        selectTab(1);
        addRow(u"2026-05-06"_s, u"五月设备维修"_s, u"2000"_s, u"walk_simple_13_repair_dialog.png"_s);
        selectTab(4);
        // The loss shows as "0.00 − 200.00", not as "+ −200.00". The sign is the typographic
        // minus, not the keyboard hyphen, so retyping it would break the match.
        QCOMPARE(books()->totalsBar()->text(), u"本账册合计：−200.00　（凭证汇总 0.00 − 手工登记 200.00）"_s);
        // The save's toast would cover the totals.
        if (AppToastHost* toasts = AppToastHost::existing(bed_->window())) toasts->clear();
        settleWindow(bed_->window());
        shoot(u"walk_simple_14_profit_register_loss.png"_s);
        // Under a window manager a resize takes effect later, so the width is awaited and the
        // layout settled before each grab. The height is kept, and the width goes into the file
        // name so that no picture overwrites another.
        for (const int width : {360, 420, 760, 960}) {
            bed_->window()->resize(width, bed_->window()->height());
            QTRY_COMPARE(bed_->window()->width(), width);
            settleWindow(bed_->window());
            grabAndSaveResized(bed_->window(), u"walk_simple_14_profit_register_loss_%1.png"_s.arg(width));
        }
        bed_->navigator()->pop();
    }
};

// The moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file needs
// its generated code compiled in that same file.
MOSS_GUI_TEST(TestAcctSimpleWalkScreenshot, x11wm)
#include "test_acct_simple_walk_screenshot.moc"
