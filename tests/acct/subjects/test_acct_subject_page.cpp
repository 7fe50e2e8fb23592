/*
 * Drives the chart of subjects page with clicks and keys while a fake service answers its
 * requests. A slot scripts the replies, opens the page, acts on a row, menu or dialog, and then
 * compares list lines, toasts and the JSON bodies that were sent. The replies to the loading
 * requests have to be scripted before the page opens. Replies and popups arrive through the event
 * loop, so the QTRY macros wait for them, while a plain QCOMPARE states what has to hold at that
 * moment. Request counts tell a reload from a local refusal, which works because each slot starts
 * with a fresh test bed.
 */
#include "core/acct/subjects/acct_subject_pairing.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/subjects/acct_subject_editors.h"
#include "ui/acct/subjects/acct_subject_page.h"
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctSubjectPagePhone = u"13800138000"_s;
const QString kAcctSubjectPageSubjects = u"/mosstally/api/acct/subjects"_s;
const QString kAcctSubjectPagePairings = u"/mosstally/api/acct/subject/pairing"_s;
const QString kAcctSubjectPageMap = u"/mosstally/api/acct/category-map"_s;
const QString kAcctSubjectPageSave = u"/mosstally/api/acct/subject/save"_s;
const QString kAcctSubjectPageDelete = u"/mosstally/api/acct/subject/delete"_s;
const QString kPairingSave = u"/mosstally/api/acct/subject/pairing/save"_s;

// Code 1000 stands for success throughout these tests; the scripted refusals use other codes, such
// as 3818, and carry a message for the toast.
FakeReply acctSubjectPageListReply(const char* list) {
    return FakeReply::envelope(1000, {{"list", Json::parse(list)}});
}

// A full chart in part: statutory 101 and 102 (102 disabled), built-in 103, user 191 with five
// sub-subjects (19101 with a grandchild), 291 used by entries and the map, 192 mapped only.
const char* kAcctSubjectPageChart = R"([
    {"code":"101","name":"现金","level":1,"category":"ASSET","direction":"DEBIT","is_system":true,
     "report_item_title":"货币资金","description":"库存现金"},
    {"code":"102","name":"银行存款","category":"ASSET","direction":"DEBIT","is_system":true,"is_active":false},
    {"code":"103","name":"其他货币资金","category":"ASSET","direction":"DEBIT","is_leaf":false},
    {"code":"191","name":"押金","category":"ASSET","direction":"DEBIT","is_leaf":false,
     "report_item_title":"其他资产（兜底行）","is_fallback_report_line":true},
    {"code":"19104","name":"丁","parent_code":"191","category":"ASSET","direction":"DEBIT"},
    {"code":"19101","name":"甲","parent_code":"191","category":"ASSET","direction":"DEBIT","is_leaf":false},
    {"code":"1910101","name":"甲一","parent_code":"19101","category":"ASSET","direction":"DEBIT"},
    {"code":"19102","name":"乙","parent_code":"191","category":"ASSET","direction":"DEBIT"},
    {"code":"19103","name":"丙","parent_code":"191","category":"ASSET","direction":"DEBIT"},
    {"code":"291","name":"其他应付","category":"LIABILITY","direction":"CREDIT","entry_count":3},
    {"code":"192","name":"保证金","category":"ASSET","direction":"DEBIT","description":"押出的保证金"},
    {"code":"591","name":"杂项收入","category":"PL","sub_category":"PL_INCOME","direction":"CREDIT"}
])";

// Both the subject and the counter subject of a mapping count as used. Codes are trimmed and a
// null counter subject adds nothing, so these two rows give the set 291, 101 and 192.
const char* kMapRows = R"([{"category":"房租","subject_code":" 291 ","counter_subject_code":"101"},
                          {"category":"押金","subject_code":"192","counter_subject_code":null}])";

}  // namespace

// The chart of subjects page against a scripted service: rows, the row menu, disabling, enabling
// and the deletion chain.
class TestAcctSubjectPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by the slot that opens a page and usable only while that slot's test bed lives. cleanup
    // clears it before the bed is reset, so no stale page is left behind.
    AcctSubjectPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    QAbstractItemModel* model() const { return page_->listView()->model(); }
    // The row of a code in the list.
    int rowOf(const QString& code) const {
        // A row number is no index into subjects(), because the list shows the tree in its own
        // order: 19104 is sent before 19101 but shown after 19103. subjectIndexOfRow translates
        // between the two.
        for (int row = 0; row < page_->subjectRowCount(); ++row)
            if (page_->chart().subjects()[page_->subjectIndexOfRow(row)].code == code) return row;
        // Callers pass the -1 on unchecked, so a slot should ask just for codes that its chart
        // contains.
        return -1;
    }
    QString titleAt(int row) const { return model()->data(model()->index(row, 0)).toString(); }
    // Reads the lines from the model and not from the painted view, so a row does not have to be
    // scrolled into sight.
    QStringList linesOf(const QString& code) const {
        return model()->data(model()->index(rowOf(code), 0), AcctSubjectPage::kLinesRole).toStringList();
    }
    // The page starts loading by itself, so the three replies are scripted before it is made. The
    // result is false when the bed cannot open the page or loading takes longer than five seconds;
    // callers wrap the call in QVERIFY so that a slot stops there.
    bool open(const char* chart = kAcctSubjectPageChart, const char* map = kMapRows) {
        service().on("GET", kAcctSubjectPagePairings, acctSubjectPageListReply("[]"));
        service().on("GET", kAcctSubjectPageSubjects, acctSubjectPageListReply(chart));
        service().on("GET", kAcctSubjectPageMap, acctSubjectPageListReply(map));
        page_ = new AcctSubjectPage(kAcctSubjectPagePhone, 42);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor(
            [this] {
                // The chart and the category map load separately, so both are waited for. A sent
                // map request does not prove that its reply has been applied, which is why slots
                // that depend on mapped codes also wait for mappedCodes().
                return !page_->chart().isLoading() && service().countOf("GET", kAcctSubjectPageMap) >= 1 &&
                       bed_->sentCount(kAcctSubjectPageMap) >= 1;
            },
            5000);
    }
    // Null while no menu with this item is open. The slots use that both to wait for a menu and to
    // show that an entry is not offered.
    QPushButton* menuItem(const QString& value) const {
        return bed_->find<QPushButton>(u"acctSubjectMenu_"_s + value);
    }

    // Searches below the named dialog only, because child names such as dialogConfirm and
    // acctSubjectName occur in more than one dialog. Null when the dialog or the child is missing.
    template <class W>
    W* inDialog(const QString& dialog, const QString& name) const {
        auto* d = bed_->find<AppDialog>(dialog);
        return d ? d->findChild<W*>(name) : nullptr;
    }
    // The dialog has to be open already: a missing button would pass a null widget to mouseClick.
    void clickSave(const QString& dialog) {
        QTest::mouseClick(inDialog<QPushButton>(dialog, u"dialogConfirm"_s), Qt::LeftButton);
    }
    // Gives the keys in the order the object yields them. The list expected from it is not
    // alphabetical, so comparing it pins the order in which a request writes its fields.
    QStringList keysOf(const Json& body) const {
        QStringList keys;
        for (const auto& [key, value] : body.items()) keys.append(QString::fromStdString(key));
        return keys;
    }

private slots:
    // Qt Test calls init before and cleanup after every slot, and for a data-driven slot around
    // each data row. Request counts therefore start at zero each time.
    void init() { bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info}); }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void rowsShowTheTreeWithTheirWords() {
        QVERIFY(open());
        // The map can arrive after the chart, hence the wait. 101 is in the set just as a counter
        // subject.
        QTRY_COMPARE(page_->chart().mappedCodes(), QSet<QString>({"291", "101", "192"}));
        // Children follow their parent sorted by code, so 19101 and its own child 1910101 come
        // before 19102. Top-level subjects keep the order of the reply, which is why 291 stands
        // before 192.
        QStringList titles;
        for (int row = 0; row < page_->subjectRowCount(); ++row) titles.append(titleAt(row));
        QCOMPARE(titles, QStringList({"101 现金", "102 银行存款", "103 其他货币资金", "191 押金", "19101 甲",
                                      "1910101 甲一", "19102 乙", "19103 丙", "19104 丁", "291 其他应付",
                                      "192 保证金", "591 杂项收入"}));
        // The add row at the end.
        QCOMPARE(model()->rowCount(), page_->subjectRowCount() + 1);
        // The add row has no subject behind it. It is recognised by kAddRole, and its wording is
        // read from the tooltip role.
        QVERIFY(
            model()->data(model()->index(page_->subjectRowCount(), 0), AcctSubjectPage::kAddRole).toBool());
        QCOMPARE(model()->data(model()->index(page_->subjectRowCount(), 0), Qt::ToolTipRole).toString(),
                 u"新增会计科目"_s);
        QCOMPARE(linesOf(u"101"_s), QStringList({"一级科目 · 资产类 · 借方余额", "科目来源：法规定义",
                                                 "计入报表：货币资金", "核算内容：库存现金"}));
        // 103 has no "is_system" in the reply and is still shown as preset, so the flag is not the
        // sole sign of a system subject. A system row leaves out an empty content line, while the
        // user's 1910101 below keeps one that says nothing was filled in.
        QCOMPARE(linesOf(u"103"_s),
                 QStringList({"一级科目 · 资产类 · 借方余额", "科目来源：系统预置（内置扩展）"}));
        QCOMPARE(linesOf(u"1910101"_s),
                 QStringList({"三级科目 · 资产类 · 借方余额", "科目来源：用户自定义",
                              "核算内容：未填写（新增科目时可填写）", "未绑定凭证与期初，可删除"}));
        // The fallback flag changes the wording: the line says that the subject belongs to no
        // statutory report line and names the catch-all it goes to.
        QCOMPARE(linesOf(u"191"_s).at(2), u"未归属法定报表行，将计入其他资产（兜底行）"_s);
        // The five include the grandchild 1910101 besides 19101 to 19104.
        QCOMPARE(linesOf(u"191"_s).last(), u"未绑定凭证与期初，可删除（连同下级 5 个科目一并删除）"_s);
        QCOMPARE(linesOf(u"291"_s).first(), u"一级科目 · 负债类 · 贷方余额"_s);
        // 291 is also used by the map, but this line gives the entries as the reason.
        QCOMPARE(linesOf(u"291"_s).last(), u"已绑定 3 条凭证分录，不能删除（可停用）"_s);
        QCOMPARE(linesOf(u"591"_s).first(), u"一级科目 · 损益类 · 贷方余额"_s);
        // The reply states no level for 19101, so the 2 has to be worked out from the rest of the
        // row.
        QCOMPARE(model()->data(model()->index(rowOf(u"19101"_s), 0), AcctSubjectPage::kLevelRole).toInt(), 2);
        QCOMPARE(AcctSubjectPage::indentOf(2), 36);
        QVERIFY(!model()->data(model()->index(rowOf(u"102"_s), 0), AcctSubjectPage::kActiveRole).toBool());
    }

    void systemRowsOfferOnlyWhatHolds() {
        QVERIFY(open());
        service().on("POST", kAcctSubjectPageSave, FakeReply::envelope(1000, {{"code", "102"}}));
        // An active statutory subject offers only its sub-subject.
        page_->openRowMenu(rowOf(u"101"_s));
        QTRY_VERIFY(menuItem(u"child"_s));
        // The menu text already holds the planned code. 101 has no children here, so the first
        // suffix 01 gives 10101.
        QCOMPARE(menuItem(u"child"_s)->text(), u"新增下级科目（自动编码 10101）"_s);
        QVERIFY(!menuItem(u"delete"_s));
        QVERIFY(!menuItem(u"pairing"_s));
        QVERIFY(!menuItem(u"enable"_s));
        // The old menu has to be gone before the next one opens, or menuItem could find a button
        // that belongs to the previous row.
        QTest::keyClick(bed_->find<QWidget>(u"popupMenuLayer"_s), Qt::Key_Escape);
        QTRY_VERIFY(!menuItem(u"child"_s));
        page_->openRowMenu(rowOf(u"102"_s));
        QTRY_VERIFY(menuItem(u"enable"_s));
        QVERIFY(!menuItem(u"delete"_s));
        QVERIFY(!menuItem(u"pairing"_s));
        QTest::mouseClick(menuItem(u"enable"_s), Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kAcctSubjectPageSave), 1);
        // Enabling is an ordinary save that repeats code, name, category and direction and sets
        // is_active to true. Level and description are not part of it.
        QCOMPARE(service().requestsTo(kAcctSubjectPageSave).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"code":"102","name":"银行存款",
                                 "category":"ASSET","direction":"DEBIT","is_active":true})"));
        QTRY_COMPARE(bed_->toastText(), u"已保存"_s);
        // Opening the page made the first GET; the second shows that an accepted save reads the
        // chart again.
        QTRY_COMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 2);
    }

    void disablingAUsedSubjectIsRefusedWithItsReasons() {
        QVERIFY(open());
        // The refusal rests on the mapped codes. Before they arrive 192 would look unused, as it
        // has no entries, and the page would have no reason to refuse.
        QTRY_VERIFY(page_->chart().mappedCodes().contains(u"192"_s));
        page_->disableRow(rowOf(u"291"_s));
        // 291 has entries and a mapping, so one toast joins both reasons; 192 below has the
        // mapping alone. The toast is there as soon as disableRow returns, so nothing is waited
        // for.
        QCOMPARE(bed_->toastText(),
                 u"「291 其他应付」已被 3 条凭证分录引用，已被「类别 → 科目映射」使用，不能停用；"
                 u"如不再使用，请先解除凭证与类别映射对它的引用"_s);
        page_->disableRow(rowOf(u"192"_s));
        QCOMPARE(bed_->toastText(),
                 u"「192 保证金」已被「类别 → 科目映射」使用，不能停用；"
                 u"如不再使用，请先解除凭证与类别映射对它的引用"_s);
        // Both refusals were decided on the page, without asking the service.
        QCOMPARE(service().countOf("POST", kAcctSubjectPageSave), 0);
    }

    void disablingSendsAtOnceAndReloads() {
        QVERIFY(open());
        service().on("POST", kAcctSubjectPageSave, FakeReply::envelope(1000, {{"code", "19102"}}));
        // Through the row's own button.
        const QRect row = page_->listView()->visualRect(model()->index(rowOf(u"19102"_s), 0));
        // The click goes to the viewport at a computed spot: 8 + 28 + 4 + 24 = 64 pixels left of
        // the row's right edge, at mid height. A change to the row's layout has to be followed
        // here, and the row has to be in view because nothing scrolls to it.
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {},
                          QPoint(row.right() - 8 - 28 - 4 - 24, row.center().y()));
        QTRY_COMPARE(service().countOf("POST", kAcctSubjectPageSave), 1);
        QCOMPARE(service().requestsTo(kAcctSubjectPageSave).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"code":"19102","name":"乙",
                                 "category":"ASSET","direction":"DEBIT","is_active":false})"));
        QTRY_COMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 2);
        QCOMPARE(bed_->toastText(), u"已保存"_s);
        // rowOf reads the chart, so the reload has to be over before the next row is looked up.
        QTRY_VERIFY(!page_->chart().isLoading());

        // A refusal shows the service's message and reads nothing again.
        service().on("POST", kAcctSubjectPageSave,
                     FakeReply::envelope(3818, nullptr, u"「19103 丙」已被 1 条凭证分录引用，不能停用"_s));
        page_->disableRow(rowOf(u"19103"_s));
        QTRY_COMPARE(bed_->toastText(), u"「19103 丙」已被 1 条凭证分录引用，不能停用"_s);
        QCOMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 2);
    }

    void deletionAsksThenSendsEveryRequestInTurn() {
        QVERIFY(open());
        // held() keeps each reply back under a tag until release() lets it go, so the test can
        // stop the chain after every request and look at it.
        service().on("POST", kAcctSubjectPageDelete, FakeReply::envelope(1000).held(u"delete"_s));
        page_->openRowMenu(rowOf(u"191"_s));
        QTRY_VERIFY(menuItem(u"delete"_s));
        QTest::mouseClick(menuItem(u"delete"_s), Qt::LeftButton);
        QPushButton* confirm = nullptr;
        // The condition runs again until the button exists, and the assignment inside it keeps the
        // pointer for the steps below.
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(u"dialogConfirm"_s)));
        QCOMPARE(confirm->text(), u"确认删除"_s);
        QVERIFY(bed_->find<QLabel>() != nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);

        QStringList sent;
        // Six rounds: the five sub-subjects and 191 itself.
        for (int n = 1; n <= 6; ++n) {
            // Each request waits for the reply to the one before.
            QTRY_COMPARE(service().heldCount(u"delete"_s), 1);
            // A page that sent ahead without waiting would show more requests than rounds here.
            QCOMPARE(service().countOf("POST", kAcctSubjectPageDelete), n);
            sent.append(json::text(service().requestsTo(kAcctSubjectPageDelete).last().json(), "code"));
            service().release(u"delete"_s);
        }
        // Sub-subjects in the service's order, reversed: every one before its own parent, 191 last.
        QCOMPARE(sent, QStringList({"19103", "19102", "1910101", "19101", "19104", "191"}));
        QTRY_COMPARE(bed_->toastText(), u"已删除科目「191 押金」及其下 5 个下级科目"_s);
        QTRY_COMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 2);
        // Counted again after the reload, so that a late extra request would be noticed.
        QCOMPARE(service().countOf("POST", kAcctSubjectPageDelete), 6);
    }

    void aRefusedDeletionStopsTheChainAndReloads() {
        QVERIFY(open());
        // The replies are used up in turn: two deletions are accepted and the third is refused.
        // Three of the six planned requests are then never sent. The accepted ones stand, so the
        // chart has to be read again although the chain failed.
        service().onSequence(
            "POST", kAcctSubjectPageDelete,
            {FakeReply::envelope(1000), FakeReply::envelope(1000),
             FakeReply::envelope(3818, nullptr, u"「19102 乙」已被 1 条凭证分录引用，不能删除"_s)});
        page_->openRowMenu(rowOf(u"191"_s));
        QTRY_VERIFY(menuItem(u"delete"_s));
        QTest::mouseClick(menuItem(u"delete"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"dialogConfirm"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"dialogConfirm"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"「19102 乙」已被 1 条凭证分录引用，不能删除"_s);
        QTRY_COMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 2);
        QCOMPARE(service().countOf("POST", kAcctSubjectPageDelete), 3);
    }

    void aBlockedDeletionAsksNothing() {
        // The opening balance is on the child 19301, yet it blocks 193 as well, because deleting a
        // subject takes its sub-subjects along.
        QVERIFY(open(R"([{"code":"193","name":"杂"},{"code":"19301","name":"甲","parent_code":"193",
                         "has_opening_balance":true}])",
                     "[]"));
        QCOMPARE(linesOf(u"193"_s).last(),
                 u"下级科目「19301 甲」已录入期初余额，不能删除；请先清空该科目的期初余额"_s);
        page_->openRowMenu(rowOf(u"193"_s));
        QTRY_VERIFY(menuItem(u"delete"_s));
        // The delete entry is offered even though it cannot succeed; choosing it gives the same
        // reason that the row already shows.
        QTest::mouseClick(menuItem(u"delete"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(),
                     u"下级科目「19301 甲」已录入期初余额，不能删除；请先清空该科目的期初余额"_s);
        // The toast is up by now, so a missing confirm button means that no dialog was opened, not
        // that it is still to come.
        QVERIFY(!bed_->find<QPushButton>(u"dialogConfirm"_s));
        QCOMPARE(service().countOf("POST", kAcctSubjectPageDelete), 0);
    }

    // Takes a single dialog from opening to sending. A refused save leaves it open with its
    // contents, so every step starts from what the previous one left and their order matters.
    void theNewSubjectDialogChecksThenSends() {
        QVERIFY(open());
        service().on("POST", kAcctSubjectPageSave, FakeReply::envelope(1000, {{"code", "592"}}));
        const QString dialog = u"acctNewSubjectDialog"_s;
        // Through the add row.
        const QRect addRow = page_->listView()->visualRect(model()->index(page_->subjectRowCount(), 0));
        // The add row is the last one and may lie below the visible part. visualRect gives
        // viewport coordinates, which move when the list scrolls, so the rectangle for the click
        // is taken after scrolling.
        page_->listView()->scrollTo(model()->index(page_->subjectRowCount(), 0));
        QTest::mouseClick(
            page_->listView()->viewport(), Qt::LeftButton, {},
            page_->listView()->visualRect(model()->index(page_->subjectRowCount(), 0)).center());
        Q_UNUSED(addRow);
        QTRY_VERIFY(bed_->find<AppDialog>(dialog));
        auto* code = inDialog<QLineEdit>(dialog, u"acctSubjectCode"_s);
        // The suggestion skips the codes in use: 191 and 192 are taken, so the dialog starts with
        // 193.
        QCOMPARE(code->text(), u"193"_s);
        QVERIFY(
            inDialog<QLabel>(dialog, u"acctSubjectCodeGuide"_s)
                ->text()
                .startsWith(
                    u"科目编码怎么填（复式账）：一级科目用 3 位数字。法规定义已占用：101 现金、102 银行存款、103 其他货币资金；"_s));

        code->setText(u" "_s);
        // The checks run within the click, so the toast can be compared without waiting.
        clickSave(dialog);
        QCOMPARE(bed_->toastText(), u"请填写科目编码"_s);
        // A code only a disabled subject holds is taken.
        code->setText(u"102"_s);
        clickSave(dialog);
        QCOMPARE(bed_->toastText(),
                 u"科目编码「102」已被「银行存款」占用（法规定义科目），请换一个未占用的编码"_s);
        code->setText(u"192"_s);
        clickSave(dialog);
        QCOMPARE(bed_->toastText(), u"科目编码「192」已被「保证金」占用（已有科目），请换一个未占用的编码"_s);

        // The category rewrites the code, the side and the report line.
        auto* category = inDialog<QComboBox>(dialog, u"acctSubjectCategory"_s);
        // findData looks for the option's key, so neither its position nor its label matters. The
        // change overwrites the typed 192 with 592, since 591 is already in the chart.
        category->setCurrentIndex(category->findData(u"PL_INCOME"_s));
        QCOMPARE(code->text(), u"592"_s);
        QCOMPARE(inDialog<QLabel>(dialog, u"acctSubjectDirection"_s)->text(),
                 u"余额方向：贷方（由科目类别自动确定，不可修改）"_s);
        QCOMPARE(inDialog<QLabel>(dialog, u"acctSubjectReportLine"_s)->text(),
                 u"计入报表：本年应税所得（按损益发生额）（默认归属，保存后可在科目行查看实际归属）"_s);
        // The new code passes, so the missing name is reported now. The earlier clicks also had no
        // name but complained about the code, which shows that the code is checked first.
        clickSave(dialog);
        QCOMPARE(bed_->toastText(), u"请填写科目名称"_s);
        QVERIFY(bed_->find<AppDialog>(dialog));
        // Covers the four refused clicks above: blank code, 102, 192 and missing name. None of
        // them reached the service.
        QCOMPARE(service().countOf("POST", kAcctSubjectPageSave), 0);

        QTest::mouseClick(inDialog<QPushButton>(dialog, u"acctSubjectTemplate"_s), Qt::LeftButton);
        QCOMPARE(inDialog<QPlainTextEdit>(dialog, u"acctSubjectContent"_s)->toPlainText(),
                 u"本科目核算个体户〈科目名称〉的增减变动及结存情况。"_s);
        inDialog<QLineEdit>(dialog, u"acctSubjectName"_s)->setText(u"租金收入"_s);
        // The second press replaces the whole text. The description compared below holds the typed
        // name and nothing of the placeholder from the first press.
        QTest::mouseClick(inDialog<QPushButton>(dialog, u"acctSubjectTemplate"_s), Qt::LeftButton);
        clickSave(dialog);
        QTRY_COMPARE(service().countOf("POST", kAcctSubjectPageSave), 1);
        const Json body = service().requestsTo(kAcctSubjectPageSave).first().json();
        // sub_category is present because a P&L option was chosen, and it has its place between
        // direction and level.
        QCOMPARE(keysOf(body), QStringList({"phone", "ledger_id", "code", "name", "category", "direction",
                                            "sub_category", "level", "is_active", "description"}));
        QCOMPARE(body["code"], Json("592"));
        QCOMPARE(body["sub_category"], Json("PL_INCOME"));
        QCOMPARE(body["direction"], Json("CREDIT"));
        QCOMPARE(body["level"], Json(1));
        QCOMPARE(body["description"], Json("本科目核算个体户租金收入的增减变动及结存情况。"));
        QTRY_COMPARE(bed_->toastText(), u"已保存"_s);
        QTRY_COMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 2);
        // The page keeps what was typed until the next dialog clears it.
        QCOMPARE(page_->texts().name, u"租金收入"_s);
    }

    void theSubDialogMakesTheCode() {
        QVERIFY(open());
        service().on("POST", kAcctSubjectPageSave, FakeReply::envelope(1000, {{"code", "19105"}}));
        // The map has to be in before 192 is tried, as the mapping is the reason for the refusal.
        QTRY_VERIFY(page_->chart().mappedCodes().contains(u"192"_s));
        // A parent that only the map uses is refused before any dialog.
        page_->openRowMenu(rowOf(u"192"_s));
        QTRY_VERIFY(menuItem(u"child"_s));
        QTest::mouseClick(menuItem(u"child"_s), Qt::LeftButton);
        // The menu still offers the entry for 192; the mapping is checked when it is chosen.
        QTRY_COMPARE(
            bed_->toastText(),
            u"「192 保证金」已被「类别 → 科目映射」使用，不能增加下级科目；如确需细分，请先调整引用它的凭证与类别映射"_s);
        QVERIFY(!bed_->find<AppDialog>(u"acctChildSubjectDialog"_s));
        // A level-3 subject offers no sub-subject at all.
        page_->openRowMenu(rowOf(u"1910101"_s));
        // Waiting for the delete entry proves that the menu is open, so the absent child entry
        // below is a real absence and not a menu that is still on its way.
        QTRY_VERIFY(menuItem(u"delete"_s));
        QVERIFY(!menuItem(u"child"_s));
        QTest::keyClick(bed_->find<QWidget>(u"popupMenuLayer"_s), Qt::Key_Escape);
        QTRY_VERIFY(!menuItem(u"delete"_s));

        page_->openRowMenu(rowOf(u"191"_s));
        QTRY_VERIFY(menuItem(u"child"_s));
        // 19101 to 19104 are taken, which makes 19105 the next code. The grandchild 1910101
        // belongs to 19101 and does not affect the count.
        QCOMPARE(menuItem(u"child"_s)->text(), u"新增下级科目（自动编码 19105）"_s);
        QTest::mouseClick(menuItem(u"child"_s), Qt::LeftButton);
        const QString dialog = u"acctChildSubjectDialog"_s;
        QTRY_VERIFY(bed_->find<AppDialog>(dialog));
        QCOMPARE(inDialog<QLabel>(dialog, u"dialogTitle"_s)->text(), u"新增下级科目：191 押金"_s);
        QCOMPARE(
            inDialog<QLabel>(dialog, u"acctChildSubjectInfo"_s)->text(),
            u"上级科目：191 押金（第 1 级）\n新科目编码：19105（自动生成，第 2 级；最多三级，不需要手工填写）"_s);
        // Category and side are shown as a label, because a sub-subject takes both from its
        // parent.
        QCOMPARE(inDialog<QLabel>(dialog, u"acctChildSubjectCategory"_s)->text(),
                 u"科目类别：资产类　余额方向：借方（继承上级科目，不可修改）"_s);
        clickSave(dialog);
        QCOMPARE(bed_->toastText(), u"请填写下级科目名称"_s);
        // The name is typed with spaces around it and has to arrive trimmed. Level 2 in the body
        // is the parent's level plus one.
        inDialog<QLineEdit>(dialog, u"acctSubjectName"_s)->setText(u" 戊 "_s);
        clickSave(dialog);
        QTRY_COMPARE(service().countOf("POST", kAcctSubjectPageSave), 1);
        QCOMPARE(service().requestsTo(kAcctSubjectPageSave).first().json(),
                 Json::parse(
                     R"({"phone":"13800138000","ledger_id":42,"code":"19105","name":"戊","category":"ASSET",
                                 "direction":"DEBIT","parent_code":"191","level":2,"is_active":true})"));
        QTRY_COMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 2);
    }

    // AcctPairingStore is reached through static calls and not through the page, so saved lists
    // outlast the dialog that made them. The pairing GET answers with an empty list, so the first
    // dialog cannot have its chips from the service.
    void thePairingChipsStartFromTheStoreAndSaveTwoLists() {
        QVERIFY(open(R"([{"code":"101","name":"现金","direction":"DEBIT","is_system":true},
                         {"code":"102","name":"银行存款","direction":"DEBIT","is_system":true},
                         {"code":"121","name":"存货","direction":"DEBIT","is_active":false},
                         {"code":"211","name":"应付款项","direction":"CREDIT"},
                         {"code":"291","name":"其他应付","direction":"CREDIT"}])",
                     "[]"));
        const QString dialog = u"acctPairingDialog"_s;
        // 211 without "is_system": its chips start from the built-in table (101, 102, 10301–10304, 121).
        page_->openRowMenu(rowOf(u"211"_s));
        QTRY_VERIFY(menuItem(u"pairing"_s));
        QTest::mouseClick(menuItem(u"pairing"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(dialog));
        QCOMPARE(inDialog<QLabel>(dialog, u"dialogTitle"_s)->text(), u"「211 应付款项」的可搭配科目"_s);
        QVERIFY(inDialog<QPushButton>(dialog, u"acctPairingDebit_101"_s)->isChecked());
        // 291 is active and gets a chip, but it is not among the debit partners that 211 starts
        // with, so the chip is off.
        QVERIFY(!inDialog<QPushButton>(dialog, u"acctPairingDebit_291"_s)->isChecked());
        // Disabled subjects and the subject itself are no chips.
        QVERIFY(!inDialog<QPushButton>(dialog, u"acctPairingDebit_121"_s));
        QVERIFY(!inDialog<QPushButton>(dialog, u"acctPairingDebit_211"_s));
        service().on("POST", kPairingSave, FakeReply::envelope(1000, {{"code", "211"}}));
        inDialog<QPushButton>(dialog, u"acctPairingDebit_101"_s)->click();
        inDialog<QPushButton>(dialog, u"acctPairingDebit_101"_s)->click();
        // 291 is not among the credit partners yet, so this one click appends it: it is the last
        // code both in the request and in the store.
        inDialog<QPushButton>(dialog, u"acctPairingCredit_291"_s)->click();
        clickSave(dialog);
        QTRY_COMPARE(service().countOf("POST", kPairingSave), 1);
        // Codes that are no candidates (121, the payment accounts) are sent again; 101 switched off and on
        // goes to the end.
        QCOMPARE(service().requestsTo(kPairingSave).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"code":"211",
                                 "debit_partners":["102","10301","10302","10303","10304","121","101"],
                                 "credit_partners":["121","131","151","154","161","401","502","503","504","521","291"]})"));
        QTRY_COMPARE(bed_->toastText(), u"已保存「211 应付款项」的可搭配科目"_s);
        // An accepted save writes the lists to the store directly. The chart itself has not
        // changed, so the GET count below stays at 1.
        QCOMPARE(AcctPairingStore::lookup(u"211"_s)->creditPartners.last(), u"291"_s);
        QCOMPARE(service().countOf("GET", kAcctSubjectPageSubjects), 1);
        QTRY_VERIFY(!bed_->find<AppDialog>(dialog));

        // The next dialog starts from the store.
        page_->openRowMenu(rowOf(u"211"_s));
        QTRY_VERIFY(menuItem(u"pairing"_s));
        QTest::mouseClick(menuItem(u"pairing"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(dialog));
        QVERIFY(inDialog<QPushButton>(dialog, u"acctPairingCredit_291"_s)->isChecked());
        // reject() closes the dialog without saving. It has to be gone before the next one opens,
        // because both are found by the same name.
        bed_->find<AppDialog>(dialog)->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>(dialog));

        // A subject without any pairing saved with both sets empty: two empty lists. A refusal leaves
        // the store as it was.
        service().on("POST", kPairingSave, FakeReply::envelope(3816, nullptr, u"本账套尚未启用合规记账"_s));
        page_->openRowMenu(rowOf(u"291"_s));
        QTRY_VERIFY(menuItem(u"pairing"_s));
        QTest::mouseClick(menuItem(u"pairing"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(dialog));
        QVERIFY(!inDialog<QPushButton>(dialog, u"acctPairingDebit_101"_s)->isChecked());
        clickSave(dialog);
        QTRY_COMPARE(service().countOf("POST", kPairingSave), 2);
        QCOMPARE(service().requestsTo(kPairingSave).last().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"code":"291","debit_partners":[],
                                 "credit_partners":[]})"));
        QTRY_COMPARE(bed_->toastText(), u"本账套尚未启用合规记账"_s);
        // The lookup still finds nothing for 291, so the store is not written ahead of the
        // service's answer.
        QVERIFY(!AcctPairingStore::lookup(u"291"_s));
    }

    // Qt Test runs the slot of the same name once for each row added here. For "failed" the text
    // is also the message scripted into the reply; for "empty" it is the page's own wording.
    void anEmptyOrFailedChartShowsOneText_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << false << u"暂无科目数据"_s;
        QTest::newRow("failed") << true << u"本账套尚未启用合规记账"_s;
    }
    void anEmptyOrFailedChartShowsOneText() {
        QFETCH(bool, fails);
        QFETCH(QString, text);
        // Scripts its replies itself because open() always answers the chart request with a list,
        // and one of the cases needs a refusal.
        service().on("GET", kAcctSubjectPagePairings, acctSubjectPageListReply("[]"));
        service().on("GET", kAcctSubjectPageMap, acctSubjectPageListReply("[]"));
        service().on("GET", kAcctSubjectPageSubjects,
                     fails ? FakeReply::envelope(3816, nullptr, text) : acctSubjectPageListReply("[]"));
        page_ = new AcctSubjectPage(kAcctSubjectPagePhone, 42);
        QVERIFY(bed_->open(page_));
        // The label is looked up once, right after opening, so it has to exist before the reply
        // arrives; what is waited for is its visibility.
        auto* empty = bed_->find<QLabel>(u"acctSubjectEmpty"_s);
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->text(), text);
        // Not even the add row is left when there are no subjects to show.
        QCOMPARE(model()->rowCount(), 0);
    }
};

// Widgets need a QApplication before the first one is made, so this class uses the GUI macro,
// unlike the plain function checks of the editors.
MOSS_GUI_TEST(TestAcctSubjectPage, ui)
#include "test_acct_subject_page.moc"
