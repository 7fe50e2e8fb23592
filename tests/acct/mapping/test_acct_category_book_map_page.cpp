/*
 * Drives the category register page in a test window against scripted replies. open() scripts the
 * read and the save, hands a new page to the bed and waits for loading to end; a test then reads
 * the list model, works the combos and buttons found by object name, and checks toasts and
 * recorded requests. The page and its bed last for one test function, so no choice or script
 * carries over to the next.
 */
#include "core/acct/mapping/acct_category_book_map_wire.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/mapping/acct_category_book_map_page.h"
#include "ui/kit/app_toast.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctCategoryBookMapPagePhone = u"13800138000"_s;
const QString kRead = u"/mosstally/api/acct/category-book-map"_s;
const QString kAcctCategoryBookMapPageSave = u"/mosstally/api/acct/category-book-map/save"_s;

// Wraps rows in the envelope the page takes as success, code 1000; the failure tests use other
// codes with null data.
FakeReply acctCategoryBookMapPageListReply(const char* list) {
    return FakeReply::envelope(1000, {{"list", Json::parse(list)}});
}

// Expense rows only: a preset with a register, an absent direction, a doubled row, a blank-padded
// register, and the tax-device register.
const char* kAcctCategoryBookMapPageRows = R"([
    {"category":"进货","is_expense":1,"is_system":true,"book":"进货销货登记簿"},
    {"category":"房租","is_system":true,"book":""},
    {"category":"打印","is_expense":"1","is_system":false,"book":"收支凭证粘贴簿"},
    {"category":"打印","is_expense":true,"is_system":false,"book":" 进货销货登记簿 "},
    {"category":"开票","is_expense":1,"is_system":false,"book":"税控装置记录"},
    {"category":"未知","is_expense":1,"is_system":false,"book":"别的账册"}
])";

}  // namespace

// The register page against a scripted service: reading the rows, the choices, the save with its
// toasts, and the failures.
class TestAcctCategoryBookMapPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Raw pointer, valid only from opening until cleanup().
    AcctCategoryBookMapPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // The replies are scripted before the page opens because it reads its rows on opening. Returns
    // false if the bed cannot open the page or loading lasts beyond 5 seconds, so callers wrap it
    // in QVERIFY. The save script may still be replaced afterwards, since it is first used when a
    // save is sent.
    bool open(const char* rows = kAcctCategoryBookMapPageRows) {
        service().on("GET", kRead, acctCategoryBookMapPageListReply(rows));
        service().on("POST", kAcctCategoryBookMapPageSave, FakeReply::envelope(1000, {{"count", 6}}));
        page_ = new AcctCategoryBookMapPage(kAcctCategoryBookMapPagePhone, 42);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->map().isLoading(); }, 5000);
    }
    QString dataOf(int row, int role) const {
        auto* model = page_->listView()->model();
        return model->data(model->index(row, 0), role).toString();
    }
    QPushButton* saveButton() const { return bed_->find<QPushButton>(u"category_book_map_save"_s); }

private slots:
    void init() { bed_.emplace(); }
    void cleanup() {
        // Cleared before the bed is destroyed, so no stale pointer is left between tests.
        page_ = nullptr;
        bed_.reset();
    }

    void rowsChoicesAndHeader() {
        QVERIFY(open());
        // The fixture has no income rows, so the income section has no header and its row is -1.
        QCOMPARE(page_->headerRow(false), -1);
        // The doubled 打印 counts twice: 进货 and 房租 are presets, 打印, 打印, 开票 and 未知 are custom. The
        // two without a register are 房租, which is blank, and 未知, whose book is not one the page
        // accepts.
        QCOMPARE(dataOf(page_->headerRow(true), Qt::DisplayRole),
                 u"支出类别（共 6 个：系统预置 2 · 自定义 4 · 未配置账册 2）"_s);
        // The doubled row shares one choice: the last read, trimmed.
        QCOMPARE(page_->map().choices().value(u"打印#1"_s), u"进货销货登记簿"_s);
        // Keys are the category plus #1 for expense or #0 for income. 房租 came without a direction
        // and is still found under #1.
        QCOMPARE(dataOf(page_->rowOfKey(u"房租#1"_s), AcctCategoryBookMapPage::kSubtitleRole),
                 u"系统预置类别 · 未配置：该类别暂不登记账册"_s);
        QCOMPARE(dataOf(page_->rowOfKey(u"开票#1"_s), AcctCategoryBookMapPage::kSubtitleRole),
                 u"自定义类别 · 登记到：税控装置记录"_s);
        auto* device = bed_->find<QComboBox>(u"category_book_map_开票#1"_s);
        QVERIFY(device);
        // The tax-device register is not among the two entries offered, so the combo shows no
        // selection while the subtitle still names the register.
        QCOMPARE(device->currentIndex(), -1);
        QCOMPARE(device->count(), 2);
        QCOMPARE(bed_->find<QComboBox>(u"category_book_map_进货#1"_s)->currentText(), u"进货销货登记簿"_s);
    }

    void missingIncomeSectionToast() {
        QVERIFY(open());
        // There is no income section to go to, so the button answers with a toast.
        QTest::mouseClick(bed_->find<QPushButton>(u"category_book_map_nav_收入区"_s), Qt::LeftButton);
        QCOMPARE(bed_->toastText(), u"本账本暂无可配置的收入类别"_s);
    }

    // Every row sent back, in order, with the direction as received (1 when absent) and its choice.
    void saveSendsEveryRowOnce() {
        QVERIFY(open());
        auto* combo = bed_->find<QComboBox>(u"category_book_map_房租#1"_s);
        // Entry 0 is 收支凭证粘贴簿, as the saved body below shows. Choosing it takes the unset count in
        // the header from 2 to 1 before anything is saved.
        QVERIFY(chooseComboEntry(combo, 0));
        QCOMPARE(dataOf(page_->headerRow(true), Qt::DisplayRole),
                 u"支出类别（共 6 个：系统预置 2 · 自定义 4 · 未配置账册 1）"_s);
        // Replaces the reply scripted by open() with a held one, which keeps the save in flight
        // while the busy button is checked.
        service().on("POST", kAcctCategoryBookMapPageSave,
                     FakeReply::envelope(1000, {{"count", 6}}).held(u"save"_s));
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_COMPARE(service().heldCount(u"save"_s), 1);
        QCOMPARE(saveButton()->text(), u"保存中…"_s);
        QVERIFY(!saveButton()->isEnabled());
        // The button is disabled by now, so the direct call shows that the map itself refuses a
        // second save.
        page_->map().save();  // a press while saving sends nothing
        QCOMPARE(service().countOf("POST", kAcctCategoryBookMapPageSave), 1);
        const Json body = service().requestsTo(kAcctCategoryBookMapPageSave).first().json();
        // Both 打印 rows carry the shared choice, though the first was read with another book. The
        // directions "1" and true keep their JSON types, and the unaccepted book of 未知 goes out as
        // an empty text.
        QCOMPARE(body, Json::parse(R"({"phone":"13800138000","ledger_id":42,"rows":[
            {"category":"进货","is_expense":1,"book":"进货销货登记簿"},
            {"category":"房租","is_expense":1,"book":"收支凭证粘贴簿"},
            {"category":"打印","is_expense":"1","book":"进货销货登记簿"},
            {"category":"打印","is_expense":true,"book":"进货销货登记簿"},
            {"category":"开票","is_expense":1,"book":"税控装置记录"},
            {"category":"未知","is_expense":1,"book":""}]})"));
        // Counted before the reply is released, because a successful save makes the page read the
        // rows again.
        const int reads = service().countOf("GET", kRead);
        service().release(u"save"_s);
        // 未知 is the one category still unset. This warning stays for 5 seconds, against 3 for the
        // plain success toast.
        QTRY_COMPARE(bed_->toastText(), u"映射已保存；有 1 个类别未选账册，记这类流水时不会登记账册"_s);
        QCOMPARE(bed_->toast()->bar().duration, std::chrono::milliseconds(5000));
        QTRY_VERIFY(service().countOf("GET", kRead) > reads);
    }

    void incomeTextZeroAndAllSetToast() {
        // The text "0" must count as income. The income row comes first in the reply, yet its
        // section is shown below the expense one.
        QVERIFY(open(R"([{"category":"销售","is_expense":"0","is_system":true,"book":"进货销货登记簿"},
                         {"category":"房租","is_expense":1,"is_system":true,"book":"收支凭证粘贴簿"}])"));
        QVERIFY(page_->headerRow(false) > page_->headerRow(true));
        QCOMPARE(page_->map().choices().value(u"销售#0"_s), u"进货销货登记簿"_s);
        // The reply scripted by open() says count 6 while the toast says 2, so the toast counts
        // the page's own rows.
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"映射已保存（共 2 个类别）"_s);
        QCOMPARE(bed_->toast()->bar().duration, std::chrono::milliseconds(3000));
    }

    void failedReadAndRetry() {
        // The first read fails and the second, sent by the retry button, succeeds. open() is not
        // used because it would script a success from the start.
        service().onSequence("GET", kRead,
                             {FakeReply::envelope(3816, nullptr, u"该账本尚未启用合规记账，请先完成建账"_s),
                              acctCategoryBookMapPageListReply(kAcctCategoryBookMapPageRows)});
        page_ = new AcctCategoryBookMapPage(kAcctCategoryBookMapPagePhone, 42);
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(bed_->find<QLabel>(u"category_book_map_error"_s)->text(),
                     u"映射获取失败：该账本尚未启用合规记账，请先完成建账"_s);
        QVERIFY(!saveButton()->isVisible());
        QTest::mouseClick(bed_->find<QPushButton>(u"category_book_map_retry"_s), Qt::LeftButton);
        // Loading also ends after a failure, so the rows are checked too.
        QTRY_VERIFY(!page_->map().isLoading() && !page_->map().wire().rows.empty());
        QVERIFY(saveButton()->isVisible());
    }

    void failedSaveKeepsTheChoices() {
        QVERIFY(open());
        // Replaces the success reply from open() before the click.
        service().on("POST", kAcctCategoryBookMapPageSave,
                     FakeReply::envelope(2003, nullptr, u"未知的账册：x"_s));
        auto* combo = bed_->find<QComboBox>(u"category_book_map_房租#1"_s);
        QVERIFY(chooseComboEntry(combo, 1));
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"保存失败：未知的账册：x"_s);
        // The failed save leaves the choice made from entry 1 in place and the button enabled, so
        // the user can press again without choosing anew.
        QCOMPARE(page_->map().choices().value(u"房租#1"_s), u"进货销货登记簿"_s);
        QVERIFY(saveButton()->isEnabled());
    }
};

MOSS_GUI_TEST(TestAcctCategoryBookMapPage, ui)
#include "test_acct_category_book_map_page.moc"
