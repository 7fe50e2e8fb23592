/*
 * Opens the mapping page with one fixed set of data, walks through its states and saves a picture
 * of each. open() scripts the service and waits until the page is loaded as a business ledger; the
 * two tests then scroll, open dialogs and take pictures. Each state is waited for before it is
 * grabbed, and a dialog is closed before the next view is shown, because a picture holds whatever
 * the window shows at that moment. On three of these states the tests also assert that no label is
 * cut off, while the look itself is left to the eye.
 */
#include "base/ledger_categories.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/mapping/acct_category_map_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctCategoryMapScreenshotPhone = u"13800138000"_s;

}  // namespace

// The mapping page as a user sees it: both sections, a tile with the AI badge, the AI detail and
// the deductibility guide; the pictures are saved for a person to look at.
class TestAcctCategoryMapScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctCategoryMapPage* page_ = nullptr;

    // The replies are set before the page is created, as its first load starts from them. Returns
    // false if the page does not open or settle within 5 seconds.
    bool open() {
        FakeService& service = bed_->service();
        service.on("GET", u"/mosstally/api/acct/subjects"_s,
                   FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"code":"101","name":"现金"},{"code":"102","name":"银行存款"},{"code":"121","name":"存货"},
            {"code":"501","name":"营业收入"},{"code":"504","name":"营业费用"},{"code":"521","name":"税后列支费用"},
            {"code":"153","name":"固定资产清理","is_active":false}])")}}));
        // Takes preset names by index, so there must be at least three business expense presets
        // and one business income preset.
        const QString e0 = businessExpenseCategories[0].name.toString();
        const QString e1 = businessExpenseCategories[1].name.toString();
        const QString e2 = businessExpenseCategories[2].name.toString();
        const QString i0 = businessIncomeCategories[0].name.toString();
        // Each row gives a different picture: a manual "limited" mark, the inactive subject 153,
        // the after-tax subject 521, an AI row with two long bases, and an income row. The four
        // names go in through one arg() call, so a name that itself held a % marker would not be
        // replaced again.
        const QString rows = QString(R"([
            {"category":"%1","is_expense":1,"subject_code":"504","counter_subject_code":"101","tax_deductibility":"limited"},
            {"category":"%2","is_expense":1,"subject_code":"153","counter_subject_code":"101"},
            {"category":"%3","is_expense":1,"subject_code":"521","counter_subject_code":"101"},
            {"category":"打印复印","is_expense":1,"subject_code":"504","counter_subject_code":"101","is_ai":1,
             "ai_source":"ai","ai_reason":"门店日常打印复印属于经营费用，可以在税前扣除","ai_confidence":0.856,
             "ai_basis":["《个体工商户个人所得税计税办法》（国家税务总局令第35号）第十四条","《个体工商户会计制度》（财会字〔1997〕19号）"]},
            {"category":"%4","is_expense":0,"subject_code":"102","counter_subject_code":"501"}])")
                                 .arg(e0, e1, e2, i0);
        service.on("GET", u"/mosstally/api/acct/category-map"_s,
                   FakeReply::envelope(1000, {{"list", Json::parse(rows.toStdString())}}));
        // 场地转租 has no mapping row, which is what makes it appear as a choice in the sheet for new
        // mappings.
        service.on("GET", u"/mosstally/category/list/13800138000"_s,
                   FakeReply::envelope(1000, Json::parse(R"([
            {"name":"打印复印","type":"expense"},{"name":"场地转租","type":"income"}])")));
        service.on(
            "GET", u"/mosstally/ledger/list/13800138000"_s,
            FakeReply::envelope(1000, Json::parse(R"([{"id":7,"name":"个体户","ledger_type":"business"}])")));
        page_ = new AcctCategoryMapPage(kAcctCategoryMapScreenshotPhone, 42, u"个体户"_s);
        if (!bed_->open(page_)) return false;
        // Waits for the business kind too, since the mapped names are business presets and would
        // be missing from a personal page.
        return QTest::qWaitFor([this] { return !page_->map().isLoading() && page_->map().isBusiness(); },
                               5000);
    }

private slots:
    void init() {
        // A narrow, tall window makes long labels wrap or clip, which the checks for clipped text
        // depend on.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        bed_->signIn(kAcctCategoryMapScreenshotPhone);
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void sectionsBadgeAndDialogs() {
        QVERIFY(open());
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_category_map_top.png"_s);
        const int ai = page_->tileRow(u"打印复印"_s, true);
        // Centred so that the whole tile is in the picture, not just its edge.
        page_->listView()->scrollTo(page_->listView()->model()->index(ai, 0),
                                    QAbstractItemView::PositionAtCenter);
        grabAndSave(bed_->window(), u"acct_category_map_ai_tile.png"_s);
        // Opens the detail by row and not by a click on the badge, so the picture does not depend
        // on hitting a position.
        page_->openAiDetail(ai);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctAiDetailDialog"_s));
        QVERIFY(clippedLabelTexts(bed_->find<AppDialog>(u"acctAiDetailDialog"_s)).isEmpty());
        grabAndSave(bed_->window(), u"acct_category_map_ai_detail.png"_s);
        bed_->find<AppDialog>(u"acctAiDetailDialog"_s)->reject();
        // The dialog must be gone first, or it would cover the income section in the next picture.
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acctAiDetailDialog"_s));
        // Puts the income header at the top edge, so the picture starts with that section as far
        // as the list can scroll.
        page_->listView()->scrollTo(page_->listView()->model()->index(page_->headerRow(false), 0),
                                    QAbstractItemView::PositionAtTop);
        grabAndSave(bed_->window(), u"acct_category_map_income.png"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"acctCategoryMapGuide"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s));
        grabAndSave(bed_->window(), u"acct_category_map_guide.png"_s);
        bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s)->reject();
    }

    void editorNewMappingAndRemoval() {
        QVERIFY(open());
        // The AI row is a custom category with a mapping, so its editor has the remove button
        // needed next.
        page_->openTile(page_->tileRow(u"打印复印"_s, true));
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctMapEditor"_s));
        QVERIFY(clippedLabelTexts(bed_->find<AppDialog>(u"acctMapEditor"_s)).isEmpty());
        grabAndSave(bed_->window(), u"acct_category_map_editor.png"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"acctMapRemove"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"acctMapRemoveConfirm"_s));
        grabAndSave(bed_->window(), u"acct_category_map_remove_confirm.png"_s);
        // Turns the removal down, so no save follows. The wait then asks for no dialog of any
        // name, so the editor must be gone as well before the sheet opens.
        bed_->find<AppDialog>()->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>());
        page_->openAddRow();
        QTRY_VERIFY(bed_->find<AppDialog>());
        grabAndSave(bed_->window(), u"acct_category_map_new_sheet.png"_s);
        QPushButton* choice = nullptr;
        // Looks the choice up by its text; if it is not offered, the check below ends the test
        // before the click.
        for (auto* button : bed_->find<AppDialog>()->findChildren<QPushButton*>())
            if (button->text() == u"场地转租"_s) choice = button;
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctMapNew"_s));
        grabAndSave(bed_->window(), u"acct_category_map_new_dialog.png"_s);
        // Closed without saving: the tests here script no save route.
        bed_->find<AppDialog>(u"acctMapNew"_s)->reject();
    }
};

MOSS_GUI_TEST(TestAcctCategoryMapScreenshot, x11)
#include "test_acct_category_map_screenshot.moc"
