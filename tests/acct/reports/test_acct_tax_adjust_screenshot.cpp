/*
 * Opens the tax adjustment page in a phone-shaped window on one scripted GET reply, waits until
 * the fields built from that reply exist, checks that no label is clipped, and saves one picture
 * of the top and one after scrolling to the end. The clock is swapped for a fake one around the
 * test and put back afterwards.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/reports/acct_tax_adjust_page.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

// The tax adjustment screen of a year with its items, as a user sees it; the pictures are saved for
// a person to look at.
class TestAcctTaxAdjustScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_;
    Clock* realClock_ = nullptr;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 900)});
        // setInstance hands back the clock it replaces; it is kept so that cleanup() can restore
        // it for the tests that run later.
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        // The bed goes first, so the page is torn down while the fake clock is still in place.
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void year() {
        // Scripted before the page opens, because the page asks for the year's items by itself.
        // The four entries cover a positive amount, two zeros and a negative one, with notes long
        // enough to wrap.
        bed_->service().on("GET", u"/mosstally/api/acct/tax/adjust"_s,
                           FakeReply::envelope(1000, Json::parse(R"({
            "profit":86420.5,"taxable_income":98120.5,"list":[
              {"code":"OWNER_SALARY","title":"业主工资薪金支出","amount":12000,
               "note":"业主本人的工资薪金不得在税前扣除；账上列作费用的，按列支金额调增。依据：《个体工商户个人所得税计税办法》（国家税务总局令第35号）第十三条"},
              {"code":"ENTERTAINMENT_EXCESS","title":"业务招待费超限额部分","amount":0,
               "note":"业务招待费按发生额的 60% 扣除，且最高不超过当年销售（营业）收入的 5‰，超出部分调增。依据：《个体工商户个人所得税计税办法》（国家税务总局令第35号）关于业务招待费的规定"},
              {"code":"AFTER_TAX_521","title":"税后列支费用","amount":0,"note":"已在账面利润中不扣除，通常填 0。依据：《个体工商户个人所得税计税办法》（国家税务总局令第35号）第十四条"},
              {"code":"OTHER_DEDUCT","title":"其他纳税调减","amount":-300,
               "note":"按税法规定可以调减的金额，按负数填写。依据：《中华人民共和国个人所得税法》第四条；《个体工商户个人所得税计税办法》（国家税务总局令第35号）第七条、第十七条"}]})")));
        auto* page = new AcctTaxAdjustPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page));
        // The amount field of the last list entry exists only once the reply has been turned into
        // rows, so waiting for it keeps the pictures from showing a page that is still loading.
        QTRY_VERIFY(page->amountField(u"OTHER_DEDUCT"_s));
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_tax_adjust.png"_s);
        auto* scroll = bed_->find<QScrollArea>(u"tax_adjust_scroll"_s);
        // The maximum is read after the rows are in place; read earlier, it would not reach the
        // real end of the list.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        grabAndSave(bed_->window(), u"acct_tax_adjust_bottom.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctTaxAdjustScreenshot, x11)

#include "test_acct_tax_adjust_screenshot.moc"
