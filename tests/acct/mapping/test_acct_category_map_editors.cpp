/*
 * Drives the mapping editors from a tap on a tile to the JSON body of the save. open() scripts a
 * fake service whose save handler puts the posted rows into stored_ and whose map read returns
 * stored_, so a read after a save shows what was sent. Helpers find widgets by object name inside
 * the open dialog, and the tests compare what the combos show with what lastSent() carried.
 * Dialogs, toasts and requests appear through the event loop, so tests wait with the QTRY macros
 * before looking at them. A test can also hold back one save reply to check the state in between.
 */
#include "base/ledger_categories.h"
#include "base/spawn.h"
#include "core/acct/mapping/acct_category_map_wire.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/mapping/acct_category_map_page.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctCategoryMapEditorsPhone = u"13800138000"_s;
const QString kAcctCategoryMapEditorsMap = u"/mosstally/api/acct/category-map"_s;
const QString kAcctCategoryMapEditorsSave = u"/mosstally/api/acct/category-map/save"_s;

// 153 is in the chart but inactive, which the disabled-item check needs. 999 is left out on
// purpose, because one test maps a category to a code the chart does not know.
const char* kAcctCategoryMapEditorsChart = R"([{"code":"101","name":"现金"},{"code":"102","name":"银行存款"},
    {"code":"501","name":"营业收入"},{"code":"504","name":"营业费用","report_item_title":"营业费用"},
    {"code":"521","name":"税后列支费用"},{"code":"153","name":"固定资产清理","is_active":false}])";

// The first business expense preset.
QString preset(bool) {
    return businessExpenseCategories.front().name.toString();
}

}  // namespace

// The mapping editors against a service that stores what it is sent: the editor's defaults and
// codes, removal, a new mapping, the whole-map body, the one-at-a-time saves and the no-read guard.
class TestAcctCategoryMapEditors : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctCategoryMapPage* page_ = nullptr;
    // The rows the fake service holds. Each save replaces them whole, as the page sends the full
    // map and not a difference.
    Json stored_ = Json::array();
    // Tag under which the reply to the next save is held; empty means reply at once. It is used up
    // by one save.
    QString holdNextSave_;

    FakeService& service() { return bed_->service(); }
    // Scripts the five routes first and creates the page after that, so that its first reads
    // already find an answer. Returns false if the page does not open or does not settle within 5
    // seconds.
    bool open(const std::string& rows) {
        stored_ = Json::parse(rows);
        service().on(
            "GET", u"/mosstally/ledger/list/13800138000"_s,
            FakeReply::envelope(1000, Json::parse(R"([{"id":7,"name":"个体户","ledger_type":"business"}])")));
        service().on("GET", u"/mosstally/api/acct/subjects"_s,
                     FakeReply::envelope(1000, {{"list", Json::parse(kAcctCategoryMapEditorsChart)}}));
        // A handler and not a fixed reply, since stored_ has to be read at the time of each GET. A
        // fixed reply would go on returning the rows known when open() ran.
        service().on("GET", kAcctCategoryMapEditorsMap, [this](const FakeRequest&) {
            return FakeReply::envelope(1000, {{"list", stored_}});
        });
        // Stores before it answers, so even while a reply is held the service already has the new
        // rows. std::exchange empties the tag as it is used, so a second save is answered at once.
        service().on("POST", kAcctCategoryMapEditorsSave, [this](const FakeRequest& request) {
            stored_ = request.json()["rows"];
            FakeReply reply = FakeReply::envelope(1000, {{"count", stored_.size()}});
            if (!holdNextSave_.isEmpty()) reply.held(std::exchange(holdNextSave_, QString()));
            return reply;
        });
        service().on("GET", u"/mosstally/category/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::parse(R"([
            {"name":"打印","type":"expense"},{"name":"收租","type":"income"}])")));
        page_ = new AcctCategoryMapPage(kAcctCategoryMapEditorsPhone, 42, u"个体户"_s);
        if (!bed_->open(page_)) return false;
        // Both conditions are needed: the map may have finished loading before the ledger list has
        // made the page a business one, and the presets used here are business presets.
        return QTest::qWaitFor([this] { return !page_->map().isLoading() && page_->map().isBusiness(); },
                               5000);
    }
    AppDialog* editor(const QString& name = u"acctMapEditor"_s) const { return bed_->find<AppDialog>(name); }
    template <class W>
    W* in(const QString& name, const QString& dialog = u"acctMapEditor"_s) const {
        // Null when the dialog is not open or has no such widget, which lets a test assert that a
        // button is absent. Callers that dereference the result must first wait for the editor.
        return editor(dialog) ? editor(dialog)->findChild<W*>(name) : nullptr;
    }
    QString comboCode(const QString& name, const QString& dialog = u"acctMapEditor"_s) const {
        auto* combo = in<QComboBox>(name, dialog);
        // An empty string means that no entry is selected, so a test can tell it from the code of
        // a subject.
        return combo->currentIndex() < 0 ? QString() : combo->currentData(Qt::UserRole).toString();
    }
    void tap(const QString& name, bool isExpense) { page_->openTile(page_->tileRow(name, isExpense)); }
    // Selects by the entry's data and not by its text. A failing QVERIFY returns from this helper
    // only, so the calling test runs on, though it is recorded as failed.
    void pick(const QString& combo, const QString& data, const QString& dialog = u"acctMapEditor"_s) {
        auto* box = in<QComboBox>(combo, dialog);
        const int i = box->findData(data, combo == u"acctMapTax" ? Qt::UserRole : Qt::UserRole);
        QVERIFY(chooseComboEntry(box, i));
    }
    // Needs at least one save to have arrived. The tests therefore wait for the toast or the
    // request count first.
    Json lastSent() { return service().requestsTo(kAcctCategoryMapEditorsSave).last().json(); }

private slots:
    void init() {
        // Runs before each test function, so no test sees the routes or request counts of another.
        // The sign-in comes before the page is created for the same phone.
        bed_.emplace();
        bed_->signIn(kAcctCategoryMapEditorsPhone);
    }
    void cleanup() {
        // The page was handed to the bed, so this class only forgets the pointer and never deletes
        // it.
        page_ = nullptr;
        bed_.reset();
    }

    void editorOfACategoryWithoutRow() {
        // An empty map makes the editor fall back on its defaults for an expense: debit 504,
        // credit 101.
        QVERIFY(open("[]"));
        tap(preset(true), true);
        QTRY_VERIFY(editor());
        QCOMPARE(comboCode(u"acctMapDebit"_s), u"504"_s);
        QCOMPARE(comboCode(u"acctMapCredit"_s), u"101"_s);
        QCOMPARE(in<QLabel>(u"acctMapStatus"_s)->text(), u"将按借方科目自动判定：可税前扣除"_s);
        // The status line shows in its tone's colour, and follows the choice.
        const auto statusColour = [this] {
            return in<QLabel>(u"acctMapStatus"_s)->palette().color(QPalette::WindowText);
        };
        QCOMPARE(statusColour(), AppColors::kSuccess);
        // There is no row to remove yet, so the button must be missing and not merely disabled.
        QVERIFY(!in<QPushButton>(u"acctMapRemove"_s));
        // A disabled subject cannot be picked here.
        auto* debit = in<QComboBox>(u"acctMapDebit"_s);
        const auto* model = qobject_cast<QStandardItemModel*>(debit->model());
        // 153 is still listed, so findData gives a valid index, but its item lacks the enabled
        // flag.
        QVERIFY(!(model->item(debit->findData(u"153"_s, Qt::UserRole))->flags() & Qt::ItemIsEnabled));
        pick(u"acctMapTax"_s, u"limited"_s);
        QCOMPARE(in<QLabel>(u"acctMapStatus"_s)->text(), u"已手动标注：限额扣除（年度按税法限额调整）"_s);
        QCOMPARE(statusColour(), AppColors::kWarningOrange);
        pick(u"acctMapTax"_s, u"non_deductible"_s);
        QCOMPARE(statusColour(), AppColors::kError);
        // Empty data is the automatic choice. Going back to it must restore both the text and the
        // colour that the debit subject gives.
        pick(u"acctMapTax"_s, QString());
        QCOMPARE(in<QLabel>(u"acctMapStatus"_s)->text(), u"将按借方科目自动判定：可税前扣除"_s);
        QCOMPARE(statusColour(), AppColors::kSuccess);
        QTest::mouseClick(in<QPushButton>(u"acctMapSave"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存"_s);
        // Safe to read only after the toast, which shows that the save has been sent and answered.
        const Json body = lastSent();
        QCOMPARE(body["rows"], Json::parse(QString(R"([{"category":"%1","is_expense":1,"subject_code":"504",
            "counter_subject_code":"101","auto_post":0,"tax_deductibility":""}])")
                                               .arg(preset(true))
                                               .toStdString()));
        // Compared as text to pin the order of the outer members (phone, ledger_id, rows), which
        // the comparison of rows above does not cover.
        QVERIFY(QString::fromStdString(body.dump())
                    .startsWith(u"{\"phone\":\"13800138000\",\"ledger_id\":42,\"rows\":"_s));
    }

    // Older keys sent under the new ones, a debit-only row filled with the credit default, a code
    // outside the chart kept, "auto_post" kept, the AI members not sent, and every other row with it.
    void rowsAreSentWithExactlySixKeys() {
        QVERIFY(open(QString(R"([
            {"category":"%1","is_expense":1,"debit_subject":"521","credit_subject":"102","auto_post":1,
             "is_ai":1,"ai_source":"ai","ai_reason":"x"},
            {"category":"收租","is_expense":0,"subject_code":"102"},
            {"category":"打印","is_expense":1,"subject_code":"999","counter_subject_code":"101"}])")
                         .arg(preset(true))
                         .toStdString()));
        // This row has no credit subject, so the 501 shown is only the editor's default. Rejecting
        // the editor must leave the row as it was.
        tap(u"收租"_s, false);
        QTRY_VERIFY(editor());
        QCOMPARE(comboCode(u"acctMapCredit"_s), u"501"_s);
        QVERIFY(in<QPushButton>(u"acctMapRemove"_s));  // a custom category with a row
        editor()->reject();
        QTRY_VERIFY(!editor());
        tap(u"打印"_s, true);
        QTRY_VERIFY(editor());
        QCOMPARE(comboCode(u"acctMapDebit"_s), QString());  // not in the chart: held, none shown
        // Saves without touching a combo: the debit shows nothing, yet 999 must still go out.
        QTest::mouseClick(in<QPushButton>(u"acctMapSave"_s), Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kAcctCategoryMapEditorsSave), 1);
        // All three rows are compared, in their order, though only 打印 was saved. 收租 goes out with
        // a null counter subject because the default seen in the rejected editor was not taken
        // over.
        QCOMPARE(lastSent()["rows"], Json::parse(QString(R"([
            {"category":"%1","is_expense":1,"subject_code":"521","counter_subject_code":"102","auto_post":1,
             "tax_deductibility":""},
            {"category":"收租","is_expense":0,"subject_code":"102","counter_subject_code":null,"auto_post":0,
             "tax_deductibility":""},
            {"category":"打印","is_expense":1,"subject_code":"999","counter_subject_code":"101","auto_post":0,
             "tax_deductibility":""}])")
                                                     .arg(preset(true))
                                                     .toStdString()));
    }

    void removalSendsTheMapWithoutThatRow() {
        // 打印 is mapped once as expense and once as income. A row is thus identified by name and
        // is_expense together, and a removal by name alone would drop both.
        QVERIFY(open(R"([{"category":"打印","is_expense":1,"subject_code":"504","counter_subject_code":"101"},
                         {"category":"打印","is_expense":0,"subject_code":"102","counter_subject_code":"501"},
                         {"category":"收租","is_expense":0,"subject_code":"102","counter_subject_code":"501"}])"));
        tap(u"打印"_s, true);
        QTRY_VERIFY(in<QPushButton>(u"acctMapRemove"_s));
        QTest::mouseClick(in<QPushButton>(u"acctMapRemove"_s), Qt::LeftButton);
        // The first click only asks; the save goes out after the confirmation.
        QTRY_VERIFY(bed_->find<QPushButton>(u"acctMapRemoveConfirm"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"acctMapRemoveConfirm"_s), Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kAcctCategoryMapEditorsSave), 1);
        const Json rows = lastSent()["rows"];
        QCOMPARE(rows.size(), size_t(2));
        // The remaining rows keep their order, so the income row of 打印 is now first and 收租 second.
        QCOMPARE(rows[0]["is_expense"], 0);
        QCOMPARE(rows[1]["category"], "收租");
    }

    void newMappingOfAnIncomeCategory() {
        QVERIFY(open(
            R"([{"category":"打印","is_expense":1,"subject_code":"504","counter_subject_code":"101"}])"));
        page_->openAddRow();
        QTRY_VERIFY(bed_->find<AppDialog>());
        // The sheet offers 收租 alone (打印 is mapped).
        QPushButton* choice = nullptr;
        // The choices are found by their text. With no match choice stays null, and the check
        // below stops the test before the click.
        for (auto* button : bed_->find<AppDialog>()->findChildren<QPushButton*>())
            if (button->text() == u"收租"_s) choice = button;
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        QTRY_VERIFY(editor(u"acctMapNew"_s));
        QCOMPARE(in<QLabel>(u"acctMapKind"_s, u"acctMapNew"_s)->text(), u"类型：收入"_s);
        // An income category has its own defaults: the money account 102 is debited and the
        // revenue 501 credited, where an expense starts from 504 and 101.
        QCOMPARE(comboCode(u"acctMapDebit"_s, u"acctMapNew"_s), u"102"_s);
        QCOMPARE(comboCode(u"acctMapCredit"_s, u"acctMapNew"_s), u"501"_s);
        QTest::mouseClick(in<QPushButton>(u"acctMapSave"_s, u"acctMapNew"_s), Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kAcctCategoryMapEditorsSave), 1);
        // Index 1, because the new row is added behind the existing one.
        QCOMPARE(lastSent()["rows"][1], Json::parse(R"({"category":"收租","is_expense":0,"subject_code":"102",
            "counter_subject_code":"501","auto_post":0,"tax_deductibility":""})"));
        // Every custom category mapped: only the toast.
        QTRY_VERIFY(!page_->map().isLoading() && !page_->map().isSaving());
        // Comes after the wait for loading and saving, so the map already contains 收租 and no
        // category is left to offer.
        page_->openAddRow();
        QTRY_COMPARE(bed_->toastText(), u"自定义类别都已配置映射；如需新增类别请到记账页添加"_s);
    }

    // A second edit made while a save is out waits and goes out over the map the next read returns.
    void savesGoOneAtATime() {
        QVERIFY(open("[]"));
        // Must be set before the click on save, since the handler looks at it when the request
        // arrives.
        holdNextSave_ = u"first"_s;
        tap(preset(true), true);
        QTRY_VERIFY(editor());
        QTest::mouseClick(in<QPushButton>(u"acctMapSave"_s), Qt::LeftButton);
        // A held count of 1 shows that the request has reached the service and that its reply is
        // still out.
        QTRY_COMPARE(service().heldCount(u"first"_s), 1);
        QVERIFY(page_->map().isSaving());
        tap(u"打印"_s, true);
        QTRY_VERIFY(editor());
        QCOMPARE(in<QPushButton>(u"acctMapSave"_s)->text(), u"保存中…"_s);
        // The button says that a save is running but still takes the click. The editor closes, and
        // the request count below stays at 1 because the edit waits.
        QTest::mouseClick(in<QPushButton>(u"acctMapSave"_s), Qt::LeftButton);
        QTRY_VERIFY(!editor());
        QCOMPARE(service().countOf("POST", kAcctCategoryMapEditorsSave), 1);
        service().release(u"first"_s);
        QTRY_COMPARE(service().countOf("POST", kAcctCategoryMapEditorsSave), 2);
        QTRY_VERIFY(!page_->map().isSaving());
        // The second body holds both rows. If the waiting edit had been built on the empty map
        // from before the first save, it would hold 打印 alone and wipe the preset's row.
        const Json rows = lastSent()["rows"];
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0]["category"], json::str(preset(true)));
        QCOMPARE(rows[1]["category"], "打印");
        QCOMPARE(page_->map().wire().rows.size(), size_t(2));
    }

    void noEditorWithoutARead() {
        // Starts with a good read, then replaces the route and loads again, so an earlier success
        // must not keep the editors open to use.
        QVERIFY(open("[]"));
        service().on("GET", kAcctCategoryMapEditorsMap,
                     FakeReply::envelope(3816, nullptr, u"该账本尚未启用合规记账，请先完成建账"_s));
        awaitLoad();
        tap(preset(true), true);
        QCOMPARE(bed_->toastText(), u"该账本尚未启用合规记账，请先完成建账"_s);
        QVERIFY(!editor());
        page_->openAddRow();
        QVERIFY(!bed_->find<AppDialog>());
        // Without a map that was read, a whole-map save could overwrite rows the page never saw,
        // so nothing may be posted.
        QCOMPARE(service().countOf("POST", kAcctCategoryMapEditorsSave), 0);
    }

private:
    void awaitLoad() {
        // load() is started through spawn and not awaited, so the wait below lets the event loop
        // run until it ends.
        spawn(page_->map().load(), u"test"_s);
        QTRY_VERIFY(!page_->map().isLoading());
    }
};

MOSS_GUI_TEST(TestAcctCategoryMapEditors, ui)
#include "test_acct_category_map_editors.moc"
