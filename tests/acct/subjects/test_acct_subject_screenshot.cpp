/*
 * Drives the real subjects page against canned service replies and saves a picture of the window
 * at each state. Every slot gets a fresh bed from init(), then calls open(), which registers the
 * replies, creates the page and waits until its data is in. After that the slot presses buttons
 * found by object name and grabs the window. The pictures are not compared with anything here: a
 * slot fails when an expected widget does not appear, a wait runs out or a label is clipped.
 */
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/subjects/acct_subject_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctSubjectScreenshotSubjects = u"/mosstally/api/acct/subjects"_s;

// The rows cover what the page must draw differently: three levels deep under 191 (191, 19101,
// 1910101), an inactive leaf, built-in and own subjects, entry counts, opening balances and
// fallback report lines. The slots look up 191 and 1910101 by code, the pairing dialog needs 101
// and 211, and the category map in open() names 504 and 101, so these codes must stay in the list.
Json fullChart() {
    return Json::parse(R"([
        {"code":"101","name":"现金","category":"ASSET","direction":"DEBIT","is_system":true,"entry_count":12,
         "report_item_title":"货币资金","description":"核算个体户的库存现金。"},
        {"code":"102","name":"银行存款","category":"ASSET","direction":"DEBIT","is_system":true,"is_leaf":false,
         "report_item_title":"货币资金","has_opening_balance":true},
        {"code":"10201","name":"工商银行基本户","parent_code":"102","level":2,"category":"ASSET","direction":"DEBIT",
         "report_item_title":"货币资金","has_opening_balance":true},
        {"code":"103","name":"其他货币资金","category":"ASSET","direction":"DEBIT","is_system":true,"is_leaf":false,
         "report_item_title":"其他货币资金"},
        {"code":"10301","name":"微信商户","parent_code":"103","level":2,"category":"ASSET","direction":"DEBIT",
         "is_system":true,"report_item_title":"其他货币资金"},
        {"code":"191","name":"押金","category":"ASSET","direction":"DEBIT","is_leaf":false,
         "report_item_title":"其他资产（兜底行）","is_fallback_report_line":true,"description":"租房押出的押金。"},
        {"code":"19101","name":"房东押金","parent_code":"191","level":2,"category":"ASSET","direction":"DEBIT",
         "report_item_title":"其他资产（兜底行）","is_fallback_report_line":true},
        {"code":"1910101","name":"一号店铺","parent_code":"19101","level":3,"category":"ASSET","direction":"DEBIT",
         "report_item_title":"其他资产（兜底行）","is_fallback_report_line":true,"is_active":false},
        {"code":"211","name":"应付款项","category":"LIABILITY","direction":"CREDIT","is_system":true},
        {"code":"301","name":"业主投资","category":"EQUITY","direction":"CREDIT","is_system":true},
        {"code":"501","name":"营业收入","category":"PL","sub_category":"PL_INCOME","direction":"CREDIT","is_system":true},
        {"code":"504","name":"营业费用","category":"PL","sub_category":"PL_COST","direction":"DEBIT","is_system":true}
    ])");
}

// Codes here are two digits at the top and four for a child, such as 07 and 0701. Subject 41 is
// the one row not marked is_system.
Json simpleChart() {
    return Json::parse(R"([
        {"code":"01","name":"现金及存款","category":"ASSET","direction":"DEBIT","is_system":true},
        {"code":"07","name":"其他货币资金","category":"ASSET","direction":"DEBIT","is_system":true,"is_leaf":false},
        {"code":"0701","name":"微信商户","parent_code":"07","category":"ASSET","direction":"DEBIT","is_system":true},
        {"code":"0702","name":"支付宝商户","parent_code":"07","category":"ASSET","direction":"DEBIT","is_system":true},
        {"code":"10","name":"应付款项","category":"LIABILITY","direction":"CREDIT","is_system":true},
        {"code":"21","name":"业主资金","category":"EQUITY","direction":"CREDIT","is_system":true},
        {"code":"31","name":"营业收入","category":"PL","direction":"CREDIT","is_system":true},
        {"code":"32","name":"营业费用","category":"PL","direction":"DEBIT","is_system":true,"entry_count":4},
        {"code":"41","name":"代收款","category":"ASSET","direction":"DEBIT","description":"代客户收取的款项。"}
    ])");
}

}  // namespace

// The chart of subjects as a user sees it: a full and a simple chart, a row menu, the delete
// confirmation and the three editors; the pictures are saved for a person to look at.
class TestAcctSubjectScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // This class never deletes the page. cleanup() clears the pointer before the bed is destroyed,
    // so no slot can reach the page of an earlier test.
    AcctSubjectPage* page_ = nullptr;

    // The replies are registered before the page is opened, so its requests find them. Returns
    // false when the bed cannot open the page or the data does not arrive in five seconds; callers
    // wrap the call in QVERIFY to stop there.
    bool open(const Json& chart) {
        bed_->service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                           FakeReply::envelope(1000, {{"list", Json::array()}}));
        bed_->service().on("GET", kAcctSubjectScreenshotSubjects,
                           FakeReply::envelope(1000, {{"list", chart}}));
        // The map must hold at least one entry, because the wait below ends only when
        // mappedCodes() is no longer empty.
        bed_->service().on(
            "GET", u"/mosstally/api/acct/category-map"_s,
            FakeReply::envelope(
                1000, {{"list", Json::parse(R"([{"subject_code":"504","counter_subject_code":"101"}])")}}));
        page_ = new AcctSubjectPage(u"13800138000"_s, 42);
        if (!bed_->open(page_)) return false;
        // Waiting for the mapped codes, not just for rows, keeps a picture from being taken before
        // the category map has been applied.
        return QTest::qWaitFor([this] { return !page_->chart().mappedCodes().isEmpty(); }, 5000);
    }
    // Goes through subjectIndexOfRow() because a list row number is not taken to be an index into
    // the chart's subjects. Returns -1 when no row shows the code.
    int rowOf(const QString& code) const {
        for (int row = 0; row < page_->subjectRowCount(); ++row)
            if (page_->chart().subjects()[page_->subjectIndexOfRow(row)].code == code) return row;
        return -1;
    }

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)}); }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void fullChartMenuAndConfirmation() {
        QVERIFY(open(fullChart()));
        // Any label whose text does not fit at this window width fails the test before a picture
        // is saved.
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_subjects_full.png"_s);
        // 1910101 is the deepest row and the inactive one, so the second picture shows both the
        // indentation and the disabled look.
        page_->listView()->scrollTo(page_->listView()->model()->index(rowOf(u"1910101"_s), 0));
        grabAndSave(bed_->window(), u"acct_subjects_full_scrolled.png"_s);

        page_->listView()->scrollToTop();
        page_->openRowMenu(rowOf(u"191"_s));
        // The macro polls while events are processed, so the click below runs only once the button
        // exists.
        QTRY_VERIFY(bed_->find<QPushButton>(u"acctSubjectMenu_delete"_s));
        grabAndSave(bed_->window(), u"acct_subjects_row_menu.png"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"acctSubjectMenu_delete"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"dialogConfirm"_s));
        grabAndSave(bed_->window(), u"acct_subjects_delete_confirm.png"_s);
        // The question is dismissed, not confirmed: open() registers GET replies only, so there is
        // none for a delete.
        bed_->find<AppDialog>()->reject();
    }

    // Three dialogs are opened in turn on one page. The first two are rejected and waited out
    // before the next one opens, so a lookup cannot find the old dialog.
    void editors() {
        QVERIFY(open(fullChart()));
        page_->openAddSubject();
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctNewSubjectDialog"_s));
        auto* dialog = bed_->find<AppDialog>(u"acctNewSubjectDialog"_s);
        dialog->findChild<QLineEdit*>(u"acctSubjectName"_s)->setText(u"租金收入"_s);
        auto* category = dialog->findChild<QComboBox*>(u"acctSubjectCategory"_s);
        // The category is picked by its data value, which does not depend on the label or the
        // order of the entries.
        category->setCurrentIndex(category->findData(u"PL_INCOME"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"acctSubjectTemplate"_s), Qt::LeftButton);
        QVERIFY(clippedLabelTexts(dialog).isEmpty());
        grabAndSave(bed_->window(), u"acct_subject_new_dialog.png"_s);
        dialog->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acctNewSubjectDialog"_s));

        page_->openRowMenu(rowOf(u"191"_s));
        QTRY_VERIFY(bed_->find<QPushButton>(u"acctSubjectMenu_child"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"acctSubjectMenu_child"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctChildSubjectDialog"_s));
        bed_->find<AppDialog>(u"acctChildSubjectDialog"_s)
            ->findChild<QLineEdit*>(u"acctSubjectName"_s)
            ->setText(u"二号店铺"_s);
        grabAndSave(bed_->window(), u"acct_subject_child_dialog.png"_s);
        bed_->find<AppDialog>(u"acctChildSubjectDialog"_s)->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acctChildSubjectDialog"_s));

        page_->openRowMenu(rowOf(u"191"_s));
        QTRY_VERIFY(bed_->find<QPushButton>(u"acctSubjectMenu_pairing"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"acctSubjectMenu_pairing"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctPairingDialog"_s));
        auto* pairing = bed_->find<AppDialog>(u"acctPairingDialog"_s);
        // click() triggers the button without a mouse position, so it works even if the partner is
        // scrolled out of view. The object name carries the side and the code: 101 as debit
        // partner, 211 as credit partner.
        pairing->findChild<QPushButton*>(u"acctPairingDebit_101"_s)->click();
        pairing->findChild<QPushButton*>(u"acctPairingCredit_211"_s)->click();
        grabAndSave(bed_->window(), u"acct_subject_pairing_dialog.png"_s);
        pairing->reject();
    }

    void simpleChart() {
        // The leading :: is needed because this slot has the same name as the fixture function and
        // would hide it.
        QVERIFY(open(::simpleChart()));
        grabAndSave(bed_->window(), u"acct_subjects_simple.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctSubjectScreenshot, x11)
#include "test_acct_subject_screenshot.moc"
