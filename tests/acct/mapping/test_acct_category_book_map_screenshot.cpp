/*
 * Opens the register page in a narrow, tall window with scripted rows, waits for loading to end
 * and saves a picture of the window. Only the opening and the end of loading are checked; the
 * picture is not compared with anything here.
 */
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/mapping/acct_category_book_map_page.h"
#include "ui/shell/main_window.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The register page of third-tier books as a user sees it.
class TestAcctCategoryBookMapScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)}); }
    void cleanup() { bed_.reset(); }

    void registerPage() {
        // The rows cover both directions, presets and custom names, an empty register (水电费) and
        // the tax-device register (开票), so one picture holds these row states together.
        bed_->service().on("GET", u"/mosstally/api/acct/category-book-map"_s,
                           FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"category":"商品进货","is_expense":1,"is_system":true,"book":"进货销货登记簿"},
            {"category":"房租","is_expense":1,"is_system":true,"book":"收支凭证粘贴簿"},
            {"category":"水电费","is_expense":1,"is_system":true,"book":""},
            {"category":"打印复印","is_expense":1,"is_system":false,"book":"收支凭证粘贴簿"},
            {"category":"开票","is_expense":1,"is_system":false,"book":"税控装置记录"},
            {"category":"零售收入","is_expense":0,"is_system":true,"book":"进货销货登记簿"},
            {"category":"场地转租","is_expense":0,"is_system":false,"book":"收支凭证粘贴簿"}])")}}));
        auto* page = new AcctCategoryBookMapPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page));
        // The picture is taken only after this, or it could show the page still loading.
        QTRY_VERIFY(!page->map().isLoading());
        grabAndSave(bed_->window(), u"acct_category_book_map.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctCategoryBookMapScreenshot, x11)
#include "test_acct_category_book_map_screenshot.moc"
