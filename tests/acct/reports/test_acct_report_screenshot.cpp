/*
 * Draws the accounting report screens against a scripted service and saves a picture of each state
 * through grabAndSave. Each test registers its replies on the bed's fake service, opens a page,
 * waits until the replies have reached the widgets, and then grabs the window. The replies must be
 * registered before the page opens, because it starts asking for its data on its own. The bed and
 * the fake clock are set up afresh around each test, so no reply or window carries over. The fixed
 * JSON bodies at the top agree with one another, so the pictures show books that add up.
 */
#include "base/spawn.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/reports/acct_loss_compensation_guide_dialog.h"
#include "ui/acct/reports/acct_report_page.h"
#include "ui/acct/reports/acct_tax_adjust_guide_dialog.h"
#include "ui/acct/reports/acct_tax_deductibility_guide_dialog.h"
#include "ui/acct/reports/acct_tax_export_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The amounts form one running sum: 30000 − 12000 − 0 − 3100 gives the operating profit of 14900,
// plus 100 gives 15000, less 4000 of earlier losses gives 11000. Change one amount and the later
// totals must follow, since the fake service sends them as written and computes nothing. The
// unclassified entry names OPERATING_EXPENSE as the item its 100 falls back to.
const char* kIncome = R"({"list":[
  {"item":"OPERATING_INCOME","title":"营业收入","amount":30000,"blank":false},
  {"item":"OPERATING_COST","title":"减：营业成本","amount":12000,"blank":false},
  {"item":"OPERATING_TAX","title":"营业税金","amount":0,"blank":false},
  {"item":"OPERATING_EXPENSE","title":"营业费用","amount":3100,"blank":false},
  {"item":"OPERATING_PROFIT","title":"营业利润","amount":14900,"blank":false},
  {"item":"NON_OPERATING_NET","title":"加：营业外收支净额","amount":100,"blank":false},
  {"item":"ANNUAL_PROFIT","title":"本年经营所得","amount":15000,"blank":false},
  {"item":"LOSS_COMPENSATION","title":"减：应弥补的以前年度亏损","amount":4000,"blank":false},
  {"item":"TAXABLE_INCOME","title":"本年应税所得","amount":11000,"blank":false}],
  "from_snapshot":false,
  "unclassified":[{"code":"601","name":"杂项支出","amount":100,"fallback_item":"OPERATING_EXPENSE","fallback_item_title":"营业费用"}]})";

// Both sides must come to 64500: −3000 + 67500 on the left, 50000 + 15000 − 500 on the right. The
// negative cash and retained profit put minus signs in the picture, and EQUITY_LOSS_OFFSET is
// marked blank, unlike the plain zeros around it. This is the one body of the three with
// from_snapshot set to true.
const char* kSheet = R"({"list":[
  {"item":"CASH","title":"现金","amount":-3000,"side":"LEFT"},{"item":"BANK_DEPOSIT","title":"银行存款","amount":67500,"side":"LEFT"},
  {"item":"OTHER_MONETARY_FUNDS","title":"其他货币资金","amount":0,"side":"LEFT"},{"item":"RECEIVABLES","title":"应收款项","amount":0,"side":"LEFT"},
  {"item":"INVENTORY","title":"存货","amount":0,"side":"LEFT"},{"item":"PREPAID_EXPENSES","title":"待摊费用","amount":0,"side":"LEFT"},
  {"item":"PENDING_PROPERTY_LOSS","title":"待处理财产损失","amount":0,"side":"LEFT"},{"item":"FIXED_ORIGINAL","title":"固定资产原值","amount":0,"side":"LEFT"},
  {"item":"ACCUMULATED_DEPRECIATION","title":"减：累计折旧","amount":0,"side":"LEFT"},{"item":"FIXED_NET","title":"固定资产净值","amount":0,"side":"LEFT"},
  {"item":"FIXED_CLEARING","title":"固定资产清理","amount":0,"side":"LEFT"},{"item":"CONSTRUCTION_IN_PROGRESS","title":"在建工程","amount":0,"side":"LEFT"},
  {"item":"INTANGIBLE_ASSETS","title":"无形资产","amount":0,"side":"LEFT"},{"item":"ASSET_OTHER","title":"其他资产","amount":0,"side":"LEFT"},
  {"item":"ASSET_TOTAL","title":"资产合计","amount":64500,"side":"LEFT"},
  {"item":"BORROWINGS","title":"借入款项","amount":0,"side":"RIGHT"},{"item":"PAYABLES","title":"应付款项","amount":0,"side":"RIGHT"},
  {"item":"WAGES_PAYABLE","title":"应付工资","amount":0,"side":"RIGHT"},{"item":"TAXES_PAYABLE","title":"应交税金","amount":0,"side":"RIGHT"},
  {"item":"LIABILITY_OTHER","title":"其他负债","amount":0,"side":"RIGHT"},{"item":"LIABILITY_TOTAL","title":"负债合计","amount":0,"side":"RIGHT"},
  {"item":"OWNER_INVESTMENT","title":"业主投资","amount":50000,"side":"RIGHT"},
  {"item":"EQUITY_TAXABLE_INCOME","title":"本年应税所得","amount":15000,"side":"RIGHT"},
  {"item":"EQUITY_LOSS_OFFSET","title":"减：本年亏损","amount":0,"blank":true,"side":"RIGHT"},
  {"item":"RETAINED_PROFIT","title":"留存利润","amount":-500,"side":"RIGHT"},{"item":"EQUITY_OTHER","title":"其他权益","amount":0,"side":"RIGHT"},
  {"item":"LIAB_EQUITY_TOTAL","title":"负债及业主权益合计","amount":64500,"side":"RIGHT"}],"from_snapshot":true})";

// The closing figure is 15000 − 500 − 100 + 0 = 14400. The 15000 is the annual profit of kIncome,
// and the 100 is the overdue_loss that answer() sends with the inputs.
const char* kRetained = R"({"list":[
  {"item":"ANNUAL_PROFIT","title":"本年经营所得","amount":15000},{"item":"RET_AFTER_TAX_EXPENSE","title":"减：税后列支费用","amount":500},
  {"item":"RET_OVERDUE_LOSS","title":"减：转入逾期亏损","amount":100},{"item":"RET_OPENING","title":"加：年初留存利润","amount":0},
  {"item":"RET_CLOSING","title":"年末留存利润","amount":14400}],"from_snapshot":false})";

}  // namespace

// The report screen's tabs, its inputs card open and locked, the four guides and the filing-basis
// page with its item sheet, as a user sees them; the pictures are saved for a person to look at.
class TestAcctReportScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_;
    // Holds what Clock::setInstance returned in init, so that cleanup can put it back. The test
    // does not own it.
    Clock* realClock_ = nullptr;

    // Scripts the three reads the report page depends on: the reports, the periods and the inputs.
    // closedYear goes out as year_closing_done, which decides whether the inputs card is shown
    // open (false, as in reportTabs) or locked (true, as in lockedInputs).
    void answer(bool closedYear) {
        // One path serves all the reports, so the body is picked by the report_type query value. A
        // type other than BALANCE_SHEET or RETAINED gets the income body, TAXABLE_INCOME among
        // them. The lambda needs no capture because the bodies live at namespace scope.
        bed_->service().on("GET", u"/mosstally/api/acct/report"_s, [](const FakeRequest& r) {
            const QString type = r.queryValue(u"report_type"_s);
            const char* body = type == u"BALANCE_SHEET" ? kSheet : type == u"RETAINED" ? kRetained : kIncome;
            return FakeReply::envelope(1000, Json::parse(body));
        });
        // The open month 3 matches the date in March 2026 that init gives the clock; move one and
        // the other should move too.
        bed_->service().on("GET", u"/mosstally/api/acct/period"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::parse(R"([{"month":3,"status":"OPEN"}])")}}));
        // The 4000 and 100 repeat the LOSS_COMPENSATION line of kIncome and the RET_OVERDUE_LOSS
        // line of kRetained, so the inputs card and the tables agree.
        bed_->service().on("GET", u"/mosstally/api/acct/report/inputs"_s,
                           FakeReply::envelope(1000, Json{{"loss_compensation", 4000}, {"overdue_loss", 100},
                                                          {"year_closing_done", closedYear}}));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(440, 900)});
        // A fixed date keeps whatever the pages derive from today the same on each run. It is set
        // before the clock is installed and before a test creates its page.
        clock_.set(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
        realClock_ = Clock::setInstance(&clock_);
    }
    // The bed goes first, so its windows are torn down while the fake clock is still installed.
    // After that the former clock is put back.
    void cleanup() {
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void reportTabs() {
        answer(false);
        auto* page = new AcctReportPage(u"13800138000"_s, 42, u"FULL"_s);
        QVERIFY(bed_->open(page));
        // The retained report is waited for before its tab is opened, so the later tab switches
        // show loaded tables and not a loading state.
        QTRY_VERIFY(page->reports().stored(u"RETAINED"_s).has_value());
        // The inputs come in a request of their own, so a stored report does not prove they have
        // arrived. An enabled save button does, for a year still open.
        QTRY_VERIFY(page->findChild<QPushButton*>(u"acct_report_inputs_save"_s)->isEnabled());
        grabAndSave(bed_->window(), u"acct_report_taxable_income.png"_s);
        // Tabs are chosen by position: 0 is taxable income, 1 the balance sheet, 2 the retained
        // profit. Reordering the tabs would save pictures under the wrong names.
        page->tabBar()->setCurrentIndex(1);
        grabAndSave(bed_->window(), u"acct_report_balance_sheet.png"_s);
        // The sheet's last lines with both totals, scrolled into view.
        auto* sheet = qobject_cast<QScrollArea*>(page->tabWidget(u"BALANCE_SHEET"_s));
        // The cast gives null if the tab's widget is no scroll area. QVERIFY leaves the test at
        // that point, before the pointer is used.
        QVERIFY(sheet);
        sheet->ensureWidgetVisible(page->reportTable(u"BALANCE_SHEET"_s), 0, 0);
        // Bringing a table taller than the view into sight need not show its end, so the bar is
        // then moved to its maximum, where the totals are.
        sheet->verticalScrollBar()->setValue(sheet->verticalScrollBar()->maximum());
        grabAndSave(bed_->window(), u"acct_report_balance_sheet_total.png"_s);
        page->tabBar()->setCurrentIndex(2);
        grabAndSave(bed_->window(), u"acct_report_retained.png"_s);
    }

    void lockedInputs() {
        answer(true);
        auto* page = new AcctReportPage(u"13800138000"_s, 42, u"BASIC"_s);
        QVERIFY(bed_->open(page));
        // The locked widget appears once the inputs reply with year_closing_done has been handled,
        // so this wait takes the place of the save button wait in reportTabs.
        QTRY_VERIFY(page->findChild<QWidget*>(u"acct_report_inputs_locked"_s)->isVisible());
        QTRY_VERIFY(page->reports().stored(u"TAXABLE_INCOME"_s).has_value());
        grabAndSave(bed_->window(), u"acct_report_inputs_locked.png"_s);
        // The close card of third-tier books, scrolled into view.
        auto* card = page->findChild<QWidget*>(u"acctCloseCard"_s);
        QVERIFY(card);
        // The card may sit inside nested scroll areas, and scrolling the inner one alone could
        // leave it outside the outer one. The walk therefore goes through all the ancestors up to
        // the window and scrolls each area it meets.
        for (QWidget* up = card->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(card);
        grabAndSave(bed_->window(), u"acct_report_basic_close_card.png"_s);
    }

    // A loss year: the taxable income kept blank, with the note that says why under its title.
    void blankRowNote() {
        answer(false);
        // Registered after answer(), and the test needs this later reply to win for the report
        // path. It ignores report_type, so whichever report is asked for gets this body. Income of
        // 3000 with a profit of −1200 leaves a taxable amount of 0 marked blank.
        bed_->service().on("GET", u"/mosstally/api/acct/report"_s, FakeReply::envelope(1000, Json::parse(R"({"list":[
            {"item":"OPERATING_INCOME","title":"营业收入","amount":3000,"blank":false},
            {"item":"ANNUAL_PROFIT","title":"本年经营所得","amount":-1200,"blank":false},
            {"item":"TAXABLE_INCOME","title":"本年应税所得","amount":0,"blank":true}],"from_snapshot":false})")));
        auto* page = new AcctReportPage(u"13800138000"_s, 42, u"SIMPLE"_s);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(page->reports().stored(u"TAXABLE_INCOME"_s).has_value());
        QTRY_VERIFY(page->findChild<QPushButton*>(u"acct_report_inputs_save"_s)->isEnabled());
        grabAndSave(bed_->window(), u"acct_report_blank_note.png"_s);
    }

    void guides() {
        // No page is needed here: the guides are opened straight on the bed's top widget.
        QVERIFY(bed_->open(nullptr));
        QWidget* top = bed_->top<QWidget>();
        // Runs one guide from opening to closing. The dialog is looked up by type alone, so the
        // previous one must be finished before the next call; waiting for done, set when the task
        // ends after the OK click, sees to that.
        const auto shoot = [&](QCoro::Task<> task, const QString& name) {
            bool done = false;
            spawn(std::move(task), top, [&done] { done = true; });
            QTRY_VERIFY(bed_->find<AppDialog>());
            grabAndSave(bed_->window(), name);
            bed_->find<AppDialog>()->findChild<QPushButton*>(u"acctGuideOk"_s)->click();
            QTRY_VERIFY(done);
        };
        shoot(showAcctLossCompensationGuideDialog(top), u"acct_guide_loss_compensation.png"_s);
        shoot(showAcctTaxDeductibilityGuideDialog(top), u"acct_guide_deductibility.png"_s);
        shoot(showAcctTaxAdjustProfitGuideDialog(top), u"acct_guide_profit.png"_s);
        shoot(showAcctTaxAdjustWhenToFileGuideDialog(top), u"acct_guide_when_to_file.png"_s);
    }

    void filingBasisAndSheet() {
        // The tax-inclusive 30900.00 is the 30000.00 income plus 900.00 output tax. Amounts are
        // texts here, unlike the numbers in the report bodies, and some rows leave out the note,
        // so both row shapes are drawn.
        bed_->service().on("GET", u"/mosstally/api/acct/tax/summary"_s, FakeReply::envelope(1000, Json{{"list", Json::parse(R"([
            {"item":"VAT_SALES","title":"开票金额（含税）","note":"发票台账 1—3 月累计，已作废的不计","amount":"30900.00"},
            {"item":"VAT_OUTPUT_TAX","title":"销项税额","amount":"900.00"},
            {"item":"IT_INCOME","title":"收入总额","note":"账上 2026 年 1—3 月累计已记账数，不含年末结转凭证","amount":"30000.00"},
            {"item":"IT_COST","title":"成本","amount":"12000.00"},
            {"item":"IT_OPERATING","title":"经营所得","note":"收入总额 − 成本 − 税金 − 费用 ＋ 营业外收支净额","amount":"15000.00"},
            {"item":"IT_ADJUST","title":"纳税调整合计","amount":"800.00"}])")}}));
        // The sizes cover several scales: 3145728 bytes is 3 MiB, 65536 is 64 KiB, and 900 stays
        // below 1 KiB.
        bed_->service().on("POST", u"/mosstally/api/acct/archive/export"_s, FakeReply::envelope(1000, Json{{"items", Json::parse(R"([
            {"key":"PACKAGE","title":"会计档案归档包","file_name":"会计档案_2026.zip","download_url":"/d/1","file_size":3145728},
            {"key":"REPORT_PDF","title":"年度会计报表","file_name":"会计报表_2026_12.pdf","download_url":"/d/2","file_size":65536},
            {"key":"LEDGER_XLSX","title":"账簿与科目","file_name":"账簿_2026.xlsx","download_url":"/d/3","file_size":20480},
            {"key":"MANIFEST_TXT","title":"归档清单","file_name":"归档清单_2026.txt","download_url":"/d/4","file_size":900},
            {"key":"OTHER_DOCS","title":"其他会计资料","file_name":"银行余额调节表_2026.pdf","download_url":"/d/5","file_size":4096}])")}}));
        auto* page = new AcctTaxExportPage(u"13800138000"_s, 42, false);
        QVERIFY(bed_->open(page));
        // IT_ADJUST is the last item of the scripted list, so its row stands for a filled page.
        QTRY_VERIFY(page->findChild<QWidget*>(u"tax_export_row_IT_ADJUST"_s));
        grabAndSave(bed_->window(), u"acct_tax_export.png"_s);
        page->exportButton()->click();
        QTRY_VERIFY(bed_->find<AppDialog>(u"archive_sheet"_s));
        grabAndSave(bed_->window(), u"acct_archive_sheet.png"_s);
    }
};

// The class is declared in a .cpp file, so its moc output is included here, after the full
// definition it needs.
MOSS_GUI_TEST(TestAcctReportScreenshot, x11)
#include "test_acct_report_screenshot.moc"
