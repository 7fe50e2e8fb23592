#include "base/error_code.h"
#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/record_data_rows.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/kit/navigator.h"
#include "ui/ports/attachment_pages.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_entry_actions.h"
#include "ui/ledger/record_page.h"
#include "ui/ledger/record_page_views.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {

// The same number ends the three list paths below as literal text, so a change here has to be made
// there too or their routes no longer match.
const QString kRecordEntryRowsPhone = QStringLiteral("13800138000");
const QString kRecordEntryRowsRecordPath = QStringLiteral("/mosstally/record/list/13800138000");
const QString kRecordEntryRowsLedgerPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kRecordEntryRowsCategoryPath = QStringLiteral("/mosstally/category/list/13800138000");
const QString kRecordEntryRowsVoucherPath = QStringLiteral("/mosstally/api/acct/vouchers");
// One voucher is read from the singular path, the list from the plural one above, and a draft is
// posted to the path with /save. They are three separate routes, so a test that opens a voucher or
// saves a draft has to register its own reply.
const QString kVoucherDetailPath = QStringLiteral("/mosstally/api/acct/voucher");
const QString kPeriodPath = QStringLiteral("/mosstally/api/acct/period");
const QString kDraftSavePath = QStringLiteral("/mosstally/api/acct/voucher/save");
const QString kCategoryMapPath = QStringLiteral("/mosstally/api/acct/category-map");
const QString kRecordEntryRowsProfilePath = QStringLiteral("/mosstally/api/acct/profile");
const QString kRecordEntryRowsUpdatePath = QStringLiteral("/mosstally/record/update");
const QString kRecordEntryRowsDeletePath = QStringLiteral("/mosstally/record/delete");
// Expected in two situations: when the page refuses a write before sending it, and when the
// service answers an update with code 2310 and status 403. In the second case it replaces the
// service's own message.
const QString kReadOnlyText = QStringLiteral(
    "该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。");
// "Today" of every test: Monday 14 December 2026, 09:30.
const QDate kRecordEntryRowsToday(2026, 12, 14);

// Builds a record dated the fixed today at 12:05, which is why expected bodies carry 2026-12-14
// and 12:05. The posted flag is left at its default, and the edit bodies below expect that default
// to be true. Amounts are whole yuan; a test that needs a fraction sets the amount afterwards.
RecordEntry recordEntryRowsRecord(std::optional<qint64> id, const QString& category, int yuan,
                                  const QString& ledger = QStringLiteral("私人"), bool isExpense = true) {
    RecordEntry entry;
    entry.id = id;
    entry.category = category;
    entry.amount = Money::fromYuan(yuan);
    entry.date = QDateTime(kRecordEntryRowsToday, QTime(12, 5));
    entry.isExpense = isExpense;
    entry.ledger = ledger;
    return entry;
}

// The wire form of a record as the day read returns it. The single QDateTime travels as two
// fields, record_date and record_time, each written by the program's own text function so that the
// page can read it back.
Json recordEntryRowsRowOf(const RecordEntry& entry) {
    Json r = Json::object();
    r["id"] = *entry.id;
    r["category"] = json::str(entry.category);
    r["amount"] = entry.amount.toJson();
    r["description"] = json::str(entry.description);
    r["is_expense"] = entry.isExpense;
    r["is_posted"] = entry.isPosted;
    r["has_attachment"] = entry.hasAttachment;
    r["ledger"] = json::str(entry.ledger);
    r["record_date"] = json::str(recordDateText(entry.date.date()));
    r["record_time"] = json::str(recordTimeText(entry.date.time()));
    return r;
}

Json recordEntryRowsRowsOf(const QList<RecordEntry>& entries) {
    Json rows = Json::array();
    for (const RecordEntry& entry : entries) rows.push_back(recordEntryRowsRowOf(entry));
    return rows;
}

// Three ledgers with different roles: 私人 is personal, 个体户 is the business ledger whose id 2 the
// voucher requests must carry, and 家庭 is shared read-only. Changing an id or the share permission
// breaks the conversion, voucher or refusal tests.
Json recordEntryRowsLedgerList() {
    return Json::parse(R"([
        {"id": 1, "name": "私人", "ledger_type": "personal"},
        {"id": 2, "name": "个体户", "ledger_type": "business"},
        {"id": 4, "name": "家庭", "is_shared": true, "share_permission": "read"}
    ])");
}

// Vouchers of records 5 (a draft, voucher 900) and 6 (posted, voucher 901).
Json voucherList() {
    return Json::parse(R"({"list": [
        {"id": 900, "status": "DRAFT", "source_record_id": 5},
        {"id": 901, "status": "POSTED", "source_record_id": 6}], "total": 2})");
}

// Keeps list order, so one comparison checks both which records are present and where they stand.
// This works because the tests that use it give each record its own category.
QStringList recordEntryRowsCategoriesOf(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category);
    return out;
}

// The first record row of the half whose category is `category`.
void recordEntryRowsRightClick(QWidget* viewport, QPoint at) {
    // sendEvent delivers at once and takes no ownership, so the event may live on the stack and
    // the handler has run when this returns. The global position is mapped from the same point to
    // keep the two consistent.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
}

// A page that stands in for another area's page.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

}  // namespace

// The home screen's part, as the home screen plays it: it owns the record list, takes the tab's
// changes and hands everything back to the tab.
struct RowsHome {
    // The list the home screen owns. It seeds the page when it is made, receives the page's
    // changes, and is what the tests compare after an edit, a delete or a reload.
    QList<RecordEntry> entries;
    // Counts reports from the page, not differences between lists. openTab takes the first one as
    // the sign that the day has been read, and the deletes that are never sent require the count
    // to stand still.
    int changes = 0;
    // A QPointer turns null by itself when the page is deleted, so the callback below can test it.
    QPointer<RecordPage> page;

    // Hands the page the current entries and a callback that captures this. The home must
    // therefore stay at its address while the page lives; the tests reassign home_ only in init,
    // before a page is made.
    RecordPage* make(LoginManager& manager) {
        page = new RecordPage(kRecordEntryRowsPhone, manager,
                              {entries, 0, 0, StatsFilter::all, StatsFilter::all},
                              {.entriesChanged = [this](QList<RecordEntry> list) {
                                  ++changes;
                                  entries = std::move(list);
                                  // Null while the constructor is still running, because the
                                  // pointer is assigned only after it returns, and null again
                                  // after the page is gone. A list reported at such a time is
                                  // stored but not handed back.
                                  if (page)
                                      page->setInputs({entries, 0, 0, StatsFilter::all, StatsFilter::all});
                              }});
        return page;
    }
};

// The rows of the records tab's data view against the fake service: their gestures and marks, the
// action sheet, deletion with its question, conversion to a voucher draft, the voucher of a record,
// the attachment flag, and what a refused or failed write does to the list.
class TestRecordEntryRows : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kRecordEntryRowsToday, QTime(9, 30))};
    // Optional so that the clock override can start in init and end in cleanup, around the bed's
    // whole life.
    std::optional<ScopedOverride<Clock>> useClock_;
    RowsHome home_;
    // Built anew for each test. The accessors below dereference it unchecked, so they may be
    // called only between init and cleanup.
    std::optional<PageTestBed> bed_;

    FakeService& service() { return bed_->service(); }
    RecordPage* page() const { return home_.page; }
    LoginManager& manager() { return bed_->loginManager(); }
    // Looked up by object name on each call and not kept, so it follows whichever page home_ holds
    // now.
    RecordDataSection* half(bool isExpense) const {
        return childOf<RecordDataSection>(page(), isExpense ? QStringLiteral("recordDataExpenseSection")
                                                            : QStringLiteral("recordDataIncomeSection"));
    }

    // The ledgers above, no custom categories, and the day as the home screen holds it.
    void routeDefaults() {
        // These are defaults: a test that wants another answer registers the same path again
        // afterwards, as the conversion tests do with the voucher list.
        service().on("GET", kRecordEntryRowsLedgerPath,
                     FakeReply::envelope(1000, recordEntryRowsLedgerList()));
        service().on("GET", kRecordEntryRowsCategoryPath, FakeReply::envelope(1000, Json::array()));
        // The reply is built here from the entries of this moment and does not follow later
        // changes to them. That gives the failure tests their reload: an edit from 12 to 99
        // changes the home's list, but the next day read still serves 12.
        service().on("GET", kRecordEntryRowsRecordPath,
                     FakeReply::envelope(1000, recordEntryRowsRowsOf(home_.entries)));
        service().on("GET", kRecordEntryRowsVoucherPath, FakeReply::envelope(1000, voucherList()));
    }
    // Opens the tab on its data view once the first day read has come back and the ledger names
    // are known.
    bool openTab() {
        // Gives false when the window does not open or when one of the waits runs out, so callers
        // wrap it in QVERIFY and stop before making gestures on a page that is not ready.
        if (!bed_->open(home_.make(manager()))) return false;
        page()->setShowDataView(true);
        // Two replies have to be in. A change report shows that the day has been read, and the
        // name 家庭, which comes with the served ledger list, shows that the ledgers are known.
        // Without the second, a read-only refusal or a ledger id lookup could run before its data
        // is there.
        return QTest::qWaitFor([this] {
                   return home_.changes >= 1 && page()->ledgerNames().contains(QStringLiteral("家庭"));
               }) &&
               QTest::qWaitFor([this] { return half(true)->list()->isVisible(); });
    }
    // Tests compare this with a value taken after openTab and not with a fixed number, so the
    // reads made while opening do not matter.
    int dayReads() { return int(service().requestsTo(kRecordEntryRowsRecordPath).size()); }
    int received(const QString& path) { return service().receivedCount(path); }
    // The rectangle is in viewport coordinates and is worked out afresh on each call, since rows
    // move when the list changes. It is empty when the row does not have that mark, which tests
    // use to see whether a marker is shown.
    QRect partOf(const QString& category, RecordDataSection::RowPart part, bool isExpense = true) {
        RecordDataSection* section = half(isExpense);
        return section->partRect(recordDataRowOfCategory(section, category), part);
    }
    // Waits for nothing: the row and its mark must already be on screen. For a voucher marker the
    // caller first waits until partOf is no longer empty.
    void click(const QString& category, RecordDataSection::RowPart part, bool isExpense = true) {
        const QRect rect = partOf(category, part, isExpense);
        // A failing QVERIFY2 returns from this helper only. The test is marked as failed, with the
        // category as its message, but the caller goes on to its next line.
        QVERIFY2(!rect.isEmpty(), qPrintable(category));
        QTest::mouseClick(half(isExpense)->list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Uses the right click, which the section treats like a hold, so no ticker has to be fired.
    // The point lies 40 pixels inside the row's left edge, the spot gesturesReachTheirActions
    // shows to belong to the row and not to a mark.
    void longPress(const QString& category) {
        const QRect rect = partOf(category, RecordDataSection::RowPart::row);
        QVERIFY(!rect.isEmpty());
        recordEntryRowsRightClick(half(true)->list()->viewport(),
                                  QPoint(rect.left() + 40, rect.center().y()));
    }
    // The action sheet the long press opened.
    QWidget* sheet() const { return bed_->find<QWidget>(QStringLiteral("recordActionSheet")); }
    // Waits for the sheet but not for the button: the buttons are expected to be there as soon as
    // the sheet is. Names in use are recordActionDraft and recordActionDelete.
    void choose(const QString& objectName) {
        QTRY_VERIFY(sheet());
        auto* button = childOf<QPushButton>(sheet(), objectName);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void confirmDelete() {
        // The assignment stands inside the macro so that each retry looks again, and the pointer
        // then holds the button found by the last one. The second pair of parentheses marks it as
        // an assignment on purpose. The same form is used wherever a test waits for a widget.
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(QStringLiteral("recordDeleteConfirm"))));
        QTest::mouseClick(confirm, Qt::LeftButton);
    }

private slots:
    // The clock goes in before the bed, so anything built with the bed already sees 14 December
    // 2026, 09:30.
    void init() {
        useClock_.emplace(clock_);
        // Brings the change count back to 0. A count left over from the previous test would
        // satisfy openTab's wait before the new page has read its day.
        home_ = RowsHome();
        bed_.emplace();
    }
    // Takes things down in the reverse order of init, so the fixed clock is still in place while
    // the bed is destroyed.
    void cleanup() {
        // The factory is static and outlives a test, while the lambdas put into it capture the
        // test's local variables by reference. It is cleared first so that nothing can call one
        // after those locals are gone.
        AttachmentPages::attachmentPage = nullptr;
        bed_.reset();
        useClock_.reset();
    }

    // ---- texts ----

    void statusWordsAndHeaders_data() {
        // Header and tooltip share one word per status and differ only in the text around it: for
        // DRAFT the word 草稿凭证 follows 该笔流水已有 in the header, and follows 已有 in the tooltip, which
        // then ends in 点击查看.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("draft") << "DRAFT"
                               << "该笔流水已有草稿凭证"
                               << "已有草稿凭证，点击查看";
        QTest::newRow("audited") << "AUDITED"
                                 << "该笔流水已有审核中的凭证"
                                 << "已有审核中的凭证，点击查看";
        QTest::newRow("posted") << "POSTED"
                                << "该笔流水已有记账凭证"
                                << "已有记账凭证，点击查看";
        QTest::newRow("reversed") << "REVERSED"
                                  << "该笔流水已有已红冲凭证"
                                  << "已有已红冲凭证，点击查看";
        // A status outside the four known ones falls back to the word 已有凭证. It is put after the
        // same prefixes as the others, so 已有 stands twice in both expected texts.
        QTest::newRow("another") << "VOID"
                                 << "该笔流水已有已有凭证"
                                 << "已有已有凭证，点击查看";
    }
    void statusWordsAndHeaders() {
        QFETCH(QString, status);
        QFETCH(QString, header);
        QFETCH(QString, tooltip);
        // With a status the header speaks only of the voucher; the record's category and amount
        // appear only when there is none, as the next test shows.
        QCOMPARE(recordActionHeader(recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12), status), header);
        QCOMPARE(recordVoucherTooltip(status), tooltip);
    }

    void headerAndDeleteQuestionOfARecordWithoutVoucher() {
        RecordEntry entry = recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12);
        // Parsed from text because the record helper takes whole yuan only. The expected ¥12.50
        // shows that amounts are written with two decimals even when one was typed.
        entry.amount = *Money::parse(QStringLiteral("12.5"));
        QCOMPARE(recordActionHeader(entry, std::nullopt), QStringLiteral("餐饮 ¥12.50"));
        QCOMPARE(recordDeleteQuestion(entry),
                 QStringLiteral("确定要删除这条支出记录吗？\n\n分类：餐饮\n金额：¥12.50"));
        entry.isExpense = false;
        // The remark line is there only when the description has text: the expense question above
        // ends with the amount, this one has a third line. The word for the kind of record follows
        // isExpense.
        entry.description = QStringLiteral("午饭 AA");
        QCOMPARE(recordDeleteQuestion(entry),
                 QStringLiteral("确定要删除这条收入记录吗？\n\n分类：餐饮\n金额：¥12.50\n备注：午饭 AA"));
    }

    void draftToasts_data() {
        // The outcome holds a status, the voucher's id and the service's message. Rows without a
        // message use empty braces for it.
        QTest::addColumn<std::optional<AcctRecordDraftOutcome>>("outcome");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("toast");
        using S = AcctRecordDraftStatus;
        const QString made = QStringLiteral("已生成草稿凭证（原附件已一并绑定为凭证附件）");
        const QString failed = QStringLiteral("转为草稿凭证失败，请稍后重试");
        // Wrapped in std::optional explicitly because QTest checks a streamed value against the
        // exact column type and does not convert it. A plain outcome would not match the column.
        QTest::newRow("created") << std::optional(AcctRecordDraftOutcome{S::created, 7, {}}) << true << made;
        QTest::newRow("refreshed") << std::optional(AcctRecordDraftOutcome{S::refreshed, 7, {}}) << true
                                   << made;
        // periodClosed leads to two kinds of toast. The short message 已结账 gives a sentence built
        // round the month passed in, here 2026-03, while the longer message of the next row, about
        // the book's start date, is shown unchanged.
        QTest::newRow("closed") << std::optional(AcctRecordDraftOutcome{S::periodClosed, {}, "已结账"})
                                << true << "2026-03 期间已结账，不能把该笔流水转为草稿凭证";
        QTest::newRow("before the start")
            << std::optional(AcctRecordDraftOutcome{
                   S::periodClosed, {}, "账套自 2026 年 6 月启用，此前日期的凭证不能录入"})
            << true << "账套自 2026 年 6 月启用，此前日期的凭证不能录入";
        // The sentence names the category and the direction, so this row passes false for
        // isExpense and expects 收入方向.
        QTest::newRow("no mapping of income")
            << std::optional(AcctRecordDraftOutcome{S::noMapping, {}, {}}) << false
            << "该类别「餐饮」还没有配「类别 → "
               "科目映射」（收入方向），请先到「类别与科目映射」页配置后再转草稿";
        QTest::newRow("not enabled") << std::optional(AcctRecordDraftOutcome{S::notEnabled, {}, {}}) << true
                                     << "这个账本还没有启用合规记账（或查不到科目映射），无法生成凭证";
        // A message, when there is one, is shown as it is. The next two rows, one without a
        // message and one without an outcome at all, end in the same general failure text.
        QTest::newRow("another with message")
            << std::optional(AcctRecordDraftOutcome{S::failed, {}, "科目已停用"}) << true << "科目已停用";
        QTest::newRow("another without message")
            << std::optional(AcctRecordDraftOutcome{S::noBookMapping, {}, {}}) << true << failed;
        QTest::newRow("no outcome") << std::optional<AcctRecordDraftOutcome>() << true << failed;
    }
    void draftToasts() {
        QFETCH(std::optional<AcctRecordDraftOutcome>, outcome);
        QFETCH(bool, isExpense);
        QFETCH(QString, toast);
        QCOMPARE(recordDraftToast(outcome, QStringLiteral("2026-03"), QStringLiteral("餐饮"), isExpense),
                 toast);
    }

    // ---- gestures and marks ----

    // A tap on a mark is the mark's; elsewhere on the row it is the row's; a hold or a right click is
    // the long press. Queued records (no id) show no paper-clip; personal rows no voucher marker.
    void gesturesReachTheirActions() {
        // Declared before the section, which gets only a raw pointer to it. Locals are destroyed
        // in reverse order, so the section goes first and never holds a dangling model.
        auto model = std::make_unique<RecordDayModel>();
        RecordEntry clipped = recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12);
        clipped.hasAttachment = true;
        RecordEntry queued = recordEntryRowsRecord(std::nullopt, QStringLiteral("交通"), 8);
        queued.hasAttachment = true;
        model->setEntries({clipped, queued});
        // Statuses are keyed by record id. Record 5 gets one and with it a voucher marker; the
        // queued record has no id under which a status could be listed.
        model->setVoucherStatuses({{5, QStringLiteral("POSTED")}});
        RecordDataSection section(true, model.get());
        section.setFilter(StatsFilter::all);
        section.resize(420, 400);
        section.show();
        // The rectangles asked for below depend on the laid-out rows, so the window has to be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&section));

        QStringList seen;
        // Each handler adds its own word in front of the category. One list then shows which
        // handler ran, for which record and in what order, and also that no other one ran in
        // between.
        section.onRecordTapped = [&](RecordEntry e) { seen << QStringLiteral("tap ") + e.category; };
        section.onRecordLongPressed = [&](RecordEntry e) { seen << QStringLiteral("long ") + e.category; };
        section.onVoucherTapped = [&](RecordEntry e) { seen << QStringLiteral("voucher ") + e.category; };
        section.onAttachmentTapped = [&](RecordEntry e) { seen << QStringLiteral("clip ") + e.category; };
        QWidget* viewport = section.list()->viewport();
        const QModelIndex saved = recordDataRowOfCategory(&section, QStringLiteral("餐饮"));
        const QModelIndex unsaved = recordDataRowOfCategory(&section, QStringLiteral("交通"));
        using Part = RecordDataSection::RowPart;
        QVERIFY(section.partRect(unsaved, Part::attachment).isEmpty());
        QVERIFY(section.partRect(unsaved, Part::voucher).isEmpty());
        const QRect voucher = section.partRect(saved, Part::voucher);
        const QRect clip = section.partRect(saved, Part::attachment);
        QVERIFY(!voucher.isEmpty() && !clip.isEmpty());
        QVERIFY(!voucher.intersects(clip));
        // Taken at the same height as the voucher marker, so only the horizontal position decides
        // between a tap on the row and a tap on the mark.
        const QPoint onRow(section.partRect(saved, Part::row).left() + 40, voucher.center().y());

        QTest::mouseClick(viewport, Qt::LeftButton, {}, onRow);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, voucher.center());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, clip.center());
        recordEntryRowsRightClick(viewport, onRow);
        // Held for the long-press delay: a long press and no tap.
        QTest::mousePress(viewport, Qt::LeftButton, {}, onRow);
        // Pressing starts exactly one ticker with the long-press delay. fireAll runs it out at
        // once, so the test does not wait in real time, and the release that follows must not
        // count as a tap as well.
        QCOMPARE(bed_->tickers().active().size(), 1);
        QCOMPARE(bed_->tickers().active().first()->period(), RecordDataSection::kLongPressDelay);
        bed_->tickers().fireAll();
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, onRow);
        // Pressed on the row, released on the voucher marker: neither.
        QTest::mousePress(viewport, Qt::LeftButton, {}, onRow);
        // Made by hand to show the button as held: a move event has NoButton as its cause and
        // LeftButton among the pressed ones. Without the latter the section could not tell a drag
        // from plain hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(voucher.center()),
                         viewport->mapToGlobal(QPointF(voucher.center())), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, voucher.center());
        // The unsaved row's tap is a tap (its paper-clip is not there).
        const QRect unsavedRow = section.partRect(unsaved, Part::row);
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          QPoint(unsavedRow.right() - 60, unsavedRow.top() + 20));

        // The two long entries come from the right click and from the fired hold. The release
        // after the hold and the press that was dragged away add nothing, so eight gestures' worth
        // of events leave these six entries.
        QCOMPARE(seen, (QStringList{"tap 餐饮", "voucher 餐饮", "clip 餐饮", "long 餐饮", "long 餐饮",
                                    "tap 交通"}));
        // Leaving the row and ending a click must both stop the ticker. One left running would
        // later report a long press for a finger that is already up.
        QVERIFY(bed_->tickers().active().isEmpty());

        // The voucher marker's tooltip names the status; the rest of the row has none.
        QHelpEvent onMark(QEvent::ToolTip, voucher.center(), viewport->mapToGlobal(voucher.center()));
        // The text is polled after this event, and so is the hiding after the next one, because Qt
        // may hide a tooltip after a short delay and not at once.
        QApplication::sendEvent(viewport, &onMark);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("已有记账凭证，点击查看"));
        QHelpEvent elsewhere(QEvent::ToolTip, onRow, viewport->mapToGlobal(onRow));
        QApplication::sendEvent(viewport, &elsewhere);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // 500 records of one day stay rows of one list view: nothing is made per record.
    void aLongDayIsRowsOfOneView() {
        auto model = std::make_unique<RecordDayModel>();
        QList<RecordEntry> many;
        // i % 7 gives the seven categories 类别0 to 类别6, so the records are spread over seven
        // groups, with ids and amounts running from 1 to 500.
        for (int i = 0; i < 500; ++i)
            many.append(recordEntryRowsRecord(i + 1, QStringLiteral("类别%1").arg(i % 7), i + 1));
        model->setEntries(many);
        RecordDataSection section(true, model.get());
        section.setFilter(StatsFilter::all);
        section.resize(420, 400);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        // 500 records plus one further row for each of the 7 categories make 507.
        QCOMPARE(section.list()->model()->rowCount(), 507);
        // Counts child widgets at all depths. The limit of 40 leaves room for the section's own
        // parts without fixing their number, yet one widget per record would pass it more than ten
        // times over.
        const qsizetype widgets = section.findChildren<QWidget*>().size();
        QVERIFY2(widgets < 40, qPrintable(QString::number(widgets)));
    }

    // ---- edit ----

    // A tap opens the edit dialog; "保存修改" sends exactly the changed record and the list shows
    // the change at once.
    void editSendsTheChangedRecord_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<Json>("body");
        // The body is the whole record and not just the changed fields: category, date, time and
        // flags go along untouched. A field added to the update request has to be added to both
        // rows.
        QTest::newRow("amount and description")
            << "私人" << Json::parse(R"({"id": 5, "category": "餐饮", "amount": 30.5, "description": "晚饭",
                              "is_expense": true, "is_posted": true, "record_date": "2026-12-14",
                              "record_time": "12:05", "ledger": "私人"})");
        // Moving to another ledger is the same update with the same id 5; only the ledger name in
        // the body differs. There is no delete and no new record.
        QTest::newRow("moved to another ledger")
            << "个体户" << Json::parse(R"({"id": 5, "category": "餐饮", "amount": 30.5, "description": "晚饭",
                              "is_expense": true, "is_posted": true, "record_date": "2026-12-14",
                              "record_time": "12:05", "ledger": "个体户"})");
    }
    void editSendsTheChangedRecord() {
        QFETCH(QString, ledger);
        QFETCH(Json, body);
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("私人"));
        home_.entries = {recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12),
                         recordEntryRowsRecord(7, QStringLiteral("交通"), 8)};
        routeDefaults();
        service().on("POST", kRecordEntryRowsUpdatePath,
                     FakeReply::envelope(1000, Json::parse(R"({"id": 5})")));
        QVERIFY(openTab());
        click(QStringLiteral("餐饮"), RecordDataSection::RowPart::row);
        QLineEdit* amount = nullptr;
        QTRY_VERIFY((amount = bed_->find<QLineEdit>(QStringLiteral("recordEditAmount"))));
        amount->setText(QStringLiteral("30.5"));
        bed_->find<QLineEdit>(QStringLiteral("recordEditDescription"))->setText(QStringLiteral("晚饭"));
        bed_->find<QComboBox>(QStringLiteral("recordEditLedger"))->setCurrentText(ledger);
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("recordEditSave")), Qt::LeftButton);

        QTRY_COMPARE(service().requestsTo(kRecordEntryRowsUpdatePath).size(), 1);
        // Compared as written-out text, so a missing field, an extra one or an amount sent as a
        // string fails the test, and the message shows both bodies.
        QCOMPARE(service().requestsTo(kRecordEntryRowsUpdatePath).first().json().dump(), body.dump());
        QTRY_COMPARE(home_.entries.first().amount, *Money::parse(QStringLiteral("30.5")));
        QCOMPARE(home_.entries.first().description, QStringLiteral("晚饭"));
        QCOMPARE(home_.entries.first().ledger, ledger);
        QCOMPARE(home_.entries.first().id, std::optional<qint64>(5));
        // The edited record keeps its place in front of 交通, also in the row that moves it to 个体户:
        // it stays in the home's list although the user signed in with 私人.
        QCOMPARE(recordEntryRowsCategoriesOf(home_.entries), (QStringList{"餐饮", "交通"}));
    }

    // A record that is posted after the edit gets its draft: one that was posted before keeps the
    // mapping notice silent, one that becomes posted may show it; an unposted one asks nothing.
    void anEditDraftsAPostedBusinessRecord_data() {
        QTest::addColumn<bool>("postedBefore");
        QTest::addColumn<bool>("postedAfter");
        // The number of category map reads tells whether a draft was tried at all, which the toast
        // cannot: rows one and three both expect an empty toast, but only the first one reads the
        // map.
        QTest::addColumn<int>("mapReads");
        QTest::addColumn<QString>("toast");
        const QString hint = QStringLiteral(
            "这条流水还没有科目映射：先到「类别 → "
            "科目映射」配置，再在记账页的「数据」里长按这条流水，选「转为草稿凭证」生成凭证草稿");
        QTest::newRow("posted, stays posted") << true << true << 1 << "";
        QTest::newRow("unposted, now posted") << false << true << 1 << hint;
        QTest::newRow("stays unposted") << false << false << 0 << "";
    }
    void anEditDraftsAPostedBusinessRecord() {
        QFETCH(bool, postedBefore);
        QFETCH(bool, postedAfter);
        QFETCH(int, mapReads);
        QFETCH(QString, toast);
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("个体户"));
        RecordEntry entry = recordEntryRowsRecord(7, QStringLiteral("交通"), 8, QStringLiteral("个体户"));
        entry.isPosted = postedBefore;
        home_.entries = {entry};
        routeDefaults();
        service().on("GET", kRecordEntryRowsVoucherPath,
                     FakeReply::envelope(1000, Json::parse(R"({"list": [], "total": 0})")));
        service().on("POST", kRecordEntryRowsUpdatePath,
                     FakeReply::envelope(1000, Json::parse(R"({"id": 7})")));
        // Registered and enabled, so that the draft attempt gets as far as the category map.
        service().on("GET", kRecordEntryRowsProfilePath,
                     FakeReply::envelope(
                         1000, Json::parse(R"({"registered": true, "enabled": true, "book_type": "FULL"})")));
        // With an empty map the attempt ends at the missing mapping. That is the case the hint is
        // about, and it is why no reply for saving a draft is registered here.
        service().on("GET", kCategoryMapPath, FakeReply::envelope(1000, Json::parse(R"({"list": []})")));
        QVERIFY(openTab());
        click(QStringLiteral("交通"), RecordDataSection::RowPart::row);
        QPushButton* posted = nullptr;
        QTRY_VERIFY((posted = bed_->find<QPushButton>(QStringLiteral("recordEditPosted"))));
        // The button toggles, so it is clicked only when the row wants the flag changed; a click
        // in the other rows would turn it the wrong way.
        if (postedAfter != postedBefore) QTest::mouseClick(posted, Qt::LeftButton);
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("recordEditSave")), Qt::LeftButton);
        QTRY_COMPARE(received(kRecordEntryRowsUpdatePath), 1);
        QCOMPARE(service().requestsTo(kRecordEntryRowsUpdatePath).first().json()["is_posted"],
                 Json(postedAfter));
        // There is something to wait for only when a read is expected. In the row with 0 the
        // pending events are processed first and the count is checked after that, so a read that
        // was started would show up.
        if (mapReads) QTRY_COMPARE(received(kCategoryMapPath), mapReads);
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(kCategoryMapPath), mapReads);
        QTRY_COMPARE(bed_->toastText(), toast);
    }

    // The edit dialog's paper-clip opens the record's attachments instead of saving; a change there
    // re-reads the flag.
    void theEditDialogOpensTheAttachments() {
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("私人"));
        home_.entries = {recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12)};
        routeDefaults();
        const QString listPath = QStringLiteral("/mosstally/attachment/list/5");
        // The record starts without the flag and this list holds one attachment, so the flag can
        // turn true only through the re-read after the page closes.
        service().on("GET", listPath, FakeReply::envelope(1000, Json::parse(R"([{"id": 3}])")));
        QVERIFY(openTab());
        qint64 openedId = 0;
        // Set after openTab, because opening the window installs the real pages and would
        // overwrite it. It captures openedId by reference and is cleared in cleanup.
        AttachmentPages::attachmentPage = [&](const QString&, qint64 recordId) -> QWidget* {
            openedId = recordId;
            return new StandInPage();
        };
        click(QStringLiteral("餐饮"), RecordDataSection::RowPart::row);
        QToolButton* clip = nullptr;
        QTRY_VERIFY((clip = bed_->find<QToolButton>(QStringLiteral("recordEditAttachments"))));
        QTest::mouseClick(clip, Qt::LeftButton);
        StandInPage* attachments = nullptr;
        QTRY_VERIFY((attachments = bed_->top<StandInPage>()));
        QCOMPARE(openedId, qint64(5));
        // The result true says that something was changed there, and this is what makes the tab
        // read the list again.
        Navigator::of(attachments)->pop(true);
        QTRY_VERIFY(home_.entries.first().hasAttachment);
        // The paper-clip leaves the dialog without saving, so the edit must not reach the service.
        QCOMPARE(bed_->sentCount(kRecordEntryRowsUpdatePath), 0);
    }

    // A change to a ledger shared read-only is refused before sending, with its notice; the list
    // stays as it is.
    void anEditOfAReadOnlyLedgerIsNeverSent() {
        // 全部 is chosen so that the record of the shared ledger 家庭 is among the rows and can be
        // tapped.
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("全部"));
        home_.entries = {recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12, QStringLiteral("家庭"))};
        routeDefaults();
        QVERIFY(openTab());
        // Copied after openTab, so it holds the list as the first day read left it. Taken earlier,
        // it could differ from the later one for reasons that have nothing to do with the edit.
        const QList<RecordEntry> before = home_.entries;
        click(QStringLiteral("餐饮"), RecordDataSection::RowPart::row);
        QLineEdit* amount = nullptr;
        QTRY_VERIFY((amount = bed_->find<QLineEdit>(QStringLiteral("recordEditAmount"))));
        amount->setText(QStringLiteral("99"));
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("recordEditSave")), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), kReadOnlyText);
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(kRecordEntryRowsUpdatePath), 0);
        QCOMPARE(home_.entries, before);
    }

    // A refused or failed update says why, puts the unedited record back and reads the day again.
    void aFailedUpdateRestoresAndReloads_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        // Each row fails in its own way. A refusal with a message shows that message, code 2310
        // shows the read-only notice in place of the service's 只读, and a body that is not JSON
        // gives the general failure text.
        QTest::newRow("refused") << FakeReply::envelope(4001, nullptr, QStringLiteral("记录不存在"))
                                 << "记录不存在";
        QTest::newRow("read-only answer")
            << FakeReply::envelope(2310, nullptr, QStringLiteral("只读")).withStatus(403) << kReadOnlyText;
        QTest::newRow("unreadable") << FakeReply::raw("<html>", "text/html") << "操作失败，请稍后重试";
    }
    void aFailedUpdateRestoresAndReloads() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("私人"));
        home_.entries = {recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12)};
        routeDefaults();
        service().on("POST", kRecordEntryRowsUpdatePath, reply);
        QVERIFY(openTab());
        const int readsBefore = dayReads();
        click(QStringLiteral("餐饮"), RecordDataSection::RowPart::row);
        QLineEdit* amount = nullptr;
        QTRY_VERIFY((amount = bed_->find<QLineEdit>(QStringLiteral("recordEditAmount"))));
        amount->setText(QStringLiteral("99"));
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("recordEditSave")), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), toast);
        // Compared without a retry: by the time the toast is up the old amount must already be
        // back, without waiting for the reload. The last lines then check that the reload, which
        // serves 12 as well, leaves one record and not two.
        QCOMPARE(home_.entries.first().amount, Money::fromYuan(12));
        QTRY_COMPARE(dayReads(), readsBefore + 1);
        QCOMPARE(home_.entries.size(), 1);
        QCOMPARE(home_.entries.first().amount, Money::fromYuan(12));
    }

    // ---- the action sheet ----

    void theSheetOffersConversionOnlyWithoutVoucher_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("offersDraft");
        QTest::newRow("with a draft voucher") << "餐饮"
                                              << "该笔流水已有草稿凭证" << false;
        QTest::newRow("without voucher") << "交通"
                                         << "交通 ¥8.00" << true;
    }
    void theSheetOffersConversionOnlyWithoutVoucher() {
        QFETCH(QString, category);
        QFETCH(QString, header);
        QFETCH(bool, offersDraft);
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("个体户"));
        home_.entries = {recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12, QStringLiteral("个体户")),
                         recordEntryRowsRecord(7, QStringLiteral("交通"), 8, QStringLiteral("个体户"))};
        routeDefaults();
        QVERIFY(openTab());
        // The 2 counts the vouchers in the reply, for records 5 and 6, although record 6 is not in
        // this day's list. The wait is needed because the sheet is built from these statuses;
        // opened too early, it would offer conversion for record 5 as well.
        QTRY_COMPARE(page()->voucherStatusByRecord().size(), 2);
        longPress(category);
        QTRY_VERIFY(sheet());
        QCOMPARE(childOf<QLabel>(sheet(), QStringLiteral("sheetTitle"))->text(), header);
        // Asks whether the button exists and not whether it is enabled: for a record that already
        // has a voucher the conversion entry is left out of the sheet.
        QCOMPARE(sheet()->findChild<QPushButton*>(QStringLiteral("recordActionDraft")) != nullptr,
                 offersDraft);
        QVERIFY(childOf<QPushButton>(sheet(), QStringLiteral("recordActionDelete")));
        // Dismissing it does nothing.
        QTest::keyClick(sheet(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet());
        QCOMPARE(bed_->sentCount(kRecordEntryRowsDeletePath), 0);
        // Conversion begins with reading the period, so no such request means that closing the
        // sheet did not start one.
        QCOMPARE(bed_->sentCount(kPeriodPath), 0);
    }

    // ---- delete ----

    void deleteSendsTheIdAndTakesTheRecordOff() {
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("私人"));
        RecordEntry lunch = recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12);
        lunch.description = QStringLiteral("午饭");
        home_.entries = {lunch, recordEntryRowsRecord(7, QStringLiteral("交通"), 8)};
        routeDefaults();
        service().on("POST", kRecordEntryRowsDeletePath, FakeReply::envelope(1000));
        QVERIFY(openTab());
        const int readsBefore = dayReads();
        longPress(QStringLiteral("餐饮"));
        choose(QStringLiteral("recordActionDelete"));
        QTRY_VERIFY(bed_->find<QLabel>(QStringLiteral("dialogMessage")));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要删除这条支出记录吗？\n\n分类：餐饮\n金额：¥12.00\n备注：午饭"));
        confirmDelete();
        QTRY_COMPARE(service().requestsTo(kRecordEntryRowsDeletePath).size(), 1);
        // Only the id goes out, unlike an update, which carries the whole record.
        QCOMPARE(service().requestsTo(kRecordEntryRowsDeletePath).first().json(),
                 Json::parse(R"({"id": 5})"));
        // Compared without a retry: once the request is seen, the record is already off the list.
        // Deletion does not wait for the service's agreement, which is why a failed one has to put
        // the record back.
        QCOMPARE(recordEntryRowsCategoriesOf(home_.entries), QStringList{"交通"});
        // The reply changes nothing more.
        QTRY_COMPARE(received(kRecordEntryRowsDeletePath), 1);
        QCoreApplication::processEvents();
        QCOMPARE(recordEntryRowsCategoriesOf(home_.entries), QStringList{"交通"});
        // A successful delete is quiet: no further day read and no toast. Only the failures in the
        // next test cause either.
        QCOMPARE(dayReads(), readsBefore);
        QCOMPARE(bed_->toastText(), QString());
    }

    // A refused or failed delete says why, puts the record back and reads the day again.
    void aFailedDeleteRestoresAndReloads_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused with a message")
            << FakeReply::envelope(4001, nullptr, QStringLiteral("记录不存在")) << "记录不存在";
        // With no message in the reply the text comes from the program's own table for that code,
        // so the expectation asks the same table and stays right when its wording changes.
        QTest::newRow("refused without one: the table text")
            << FakeReply::envelope(4001) << ErrorCode::getMessage(4001);
        QTest::newRow("no connection") << FakeReply::dropped() << "网络连接失败，请检查网络后重试";
    }
    void aFailedDeleteRestoresAndReloads() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("私人"));
        home_.entries = {recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12),
                         recordEntryRowsRecord(7, QStringLiteral("交通"), 8)};
        routeDefaults();
        service().on("POST", kRecordEntryRowsDeletePath, reply);
        QVERIFY(openTab());
        const int readsBefore = dayReads();
        // Called on the page directly, past the sheet and its question, which the test above
        // already covers. It is spawned and not awaited, so the test can watch the list while the
        // deletion is under way.
        spawn(page()->deleteRecord(recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12)),
              QStringLiteral("test"));
        QTRY_COMPARE(bed_->toastText(), toast);
        // After the toast only the record's presence is asked for. The exact order, 餐饮 before 交通,
        // is checked after the day has been read again and the served list has settled it.
        QVERIFY(recordEntryRowsCategoriesOf(home_.entries).contains(QStringLiteral("餐饮")));
        QTRY_COMPARE(dayReads(), readsBefore + 1);
        QTRY_COMPARE(recordEntryRowsCategoriesOf(home_.entries), (QStringList{"餐饮", "交通"}));
    }

    // Nothing is sent for a record without an id or of a ledger shared read-only.
    void deletesThatAreNeverSent_data() {
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("toast");
        QTest::newRow("queued offline") << false << "私人"
                                        << "";
        QTest::newRow("read-only shared ledger") << true << "家庭" << kReadOnlyText;
    }
    void deletesThatAreNeverSent() {
        QFETCH(bool, hasId);
        QFETCH(QString, ledger);
        QFETCH(QString, toast);
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("全部"));
        RecordEntry entry = recordEntryRowsRecord(hasId ? std::optional<qint64>(5) : std::nullopt,
                                                  QStringLiteral("餐饮"), 12, ledger);
        if (!hasId) entry.clientRequestId = QStringLiteral("r1");
        home_.entries = {entry};
        routeDefaults();
        QVERIFY(openTab());
        const int changes = home_.changes;
        // Awaited to its end, so the checks below need no retries: whatever this call was going to
        // send or change has happened.
        awaitTask(page()->deleteRecord(entry));
        QCOMPARE(bed_->toastText(), toast);
        QCOMPARE(bed_->sentCount(kRecordEntryRowsDeletePath), 0);
        // Stricter than comparing lists. Taking the record off and putting it back would leave
        // equal entries but raise the count by two.
        QCOMPARE(home_.changes, changes);
    }

    // ---- conversion to a voucher draft ----

    void convertingInAClosedMonthDraftsNothing() {
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("个体户"));
        home_.entries = {recordEntryRowsRecord(7, QStringLiteral("交通"), 8, QStringLiteral("个体户"))};
        routeDefaults();
        // December's status comes as " closed " with spaces and in small letters and must still
        // count as closed; compared literally it would pass for an open month. The record is dated
        // 14 December, so month 12 is the one that matters.
        service().on("GET", kPeriodPath,
                     FakeReply::envelope(1000, Json::parse(R"({"list": [{"month": 11, "status": "CLOSED"},
                                                                        {"month": 12, "status": " closed "}]})")));
        QVERIFY(openTab());
        longPress(QStringLiteral("交通"));
        choose(QStringLiteral("recordActionDraft"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("2026-12 期间已结账，不能把该笔流水转为草稿凭证"));
        // The period is asked for by the ledger's id, 2 for 个体户, and by the year of the record's
        // date.
        const FakeRequest periods = service().requestsTo(kPeriodPath).first();
        QCOMPARE(periods.queryValue(QStringLiteral("ledger_id")), QStringLiteral("2"));
        QCOMPARE(periods.queryValue(QStringLiteral("year")), QStringLiteral("2026"));
        // The closed month stops the conversion before the category map is read, so neither the
        // map nor the save route is needed here.
        QCOMPARE(bed_->sentCount(kDraftSavePath), 0);
        QCOMPARE(bed_->sentCount(kCategoryMapPath), 0);
    }

    void convertingDraftsTheRecordAndShowsItsMarker() {
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("个体户"));
        home_.entries = {recordEntryRowsRecord(7, QStringLiteral("交通"), 8, QStringLiteral("个体户"))};
        routeDefaults();
        // Replaces the default list, so that at first no voucher is known and the sheet offers the
        // conversion.
        service().on("GET", kRecordEntryRowsVoucherPath,
                     FakeReply::envelope(1000, Json::parse(R"({"list": [], "total": 0})")));
        service().on(
            "GET", kPeriodPath,
            FakeReply::envelope(1000, Json::parse(R"({"list": [{"month": 12, "status": "OPEN"}]})")));
        service().on("GET", kRecordEntryRowsProfilePath,
                     FakeReply::envelope(
                         1000, Json::parse(R"({"registered": true, "enabled": true, "book_type": "FULL"})")));
        // The mapping has to match both category and direction: is_expense 1 belongs to the
        // expense record 交通. Without such an entry the attempt would end with the missing-mapping
        // toast.
        service().on("GET", kCategoryMapPath, FakeReply::envelope(1000, Json::parse(R"({"list": [
            {"category": "交通", "is_expense": 1, "subject_code": "5602", "counter_subject_code": "1001"}]})")));
        service().on("POST", kDraftSavePath,
                     FakeReply::envelope(1000, Json::parse(R"({"voucher_id": 950, "created": true})")));
        // Record 7 has no attachments, yet the expected toast speaks of them: its text is the same
        // for each created draft.
        service().on("GET", QStringLiteral("/mosstally/attachment/list/7"),
                     FakeReply::envelope(1000, Json::array()));
        QVERIFY(openTab());
        // The first read of the states must have gone out before the route is replaced below.
        // Otherwise it could already fetch voucher 950, and the marker at the end would say
        // nothing about the read that follows the draft.
        QTRY_COMPARE(bed_->sentCount(kRecordEntryRowsVoucherPath), 1);
        longPress(QStringLiteral("交通"));
        // The states read after the draft list it.
        service().on("GET", kRecordEntryRowsVoucherPath, FakeReply::envelope(1000, Json::parse(R"({"list": [
            {"id": 950, "status": "DRAFT", "source_record_id": 7}], "total": 1})")));
        choose(QStringLiteral("recordActionDraft"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已生成草稿凭证（原附件已一并绑定为凭证附件）"));
        const Json draft = service().requestsTo(kDraftSavePath).first().json();
        // The draft carries the chosen ledger's id, the record it came from and the record's own
        // date as the voucher date.
        QCOMPARE(draft["ledger_id"], Json(2));
        QCOMPARE(draft["source_record_id"], Json(7));
        QCOMPARE(draft["voucher_date"], Json("2026-12-14"));
        // The id reaches the page through the second read of the voucher list. The marker in the
        // row follows from the same states, so both are waited for.
        QTRY_COMPARE(page()->voucherIdByRecord().value(7), qint64(950));
        QTRY_VERIFY(!partOf(QStringLiteral("交通"), RecordDataSection::RowPart::voucher).isEmpty());
    }

    // The chosen ledger decides and not the record's own one: the record belongs to 私人, which has
    // id 1 in the served list, but under 全部 there is no single ledger and the conversion stops
    // before the period is read.
    void convertingUnderAllLedgersHasNoLedgerId() {
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("全部"));
        home_.entries = {recordEntryRowsRecord(7, QStringLiteral("交通"), 8)};
        routeDefaults();
        QVERIFY(openTab());
        longPress(QStringLiteral("交通"));
        choose(QStringLiteral("recordActionDraft"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("取不到当前账本的 ledger_id，请回首页重进后再试"));
        QCOMPARE(bed_->sentCount(kPeriodPath), 0);
    }

    // ---- the voucher of a record ----

    void theVoucherMarkerOpensTheVoucherAndReloadsTheStates() {
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("个体户"));
        home_.entries = {recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12, QStringLiteral("个体户"))};
        routeDefaults();
        service().on("GET", kVoucherDetailPath, FakeReply::envelope(1000, Json::parse(R"({
            "id": 900, "voucher_no": "记-0003", "voucher_date": "2026-12-14", "status": "DRAFT",
            "entries": [{"summary": "午饭", "subject_code": "5602", "debit": 12, "credit": 0},
                        {"summary": "午饭", "subject_code": "1001", "debit": 0, "credit": 12}]})")));
        service().on("GET", QStringLiteral("/mosstally/api/acct/subjects"),
                     FakeReply::envelope(1000, Json::parse(R"({"list": [
            {"code": "1001", "name": "库存现金"}, {"code": "5602", "name": "管理费用"}]})")));
        QVERIFY(openTab());
        // The marker appears only after the voucher list has come back, and a click before that
        // would find an empty rectangle.
        QTRY_VERIFY(!partOf(QStringLiteral("餐饮"), RecordDataSection::RowPart::voucher).isEmpty());
        // Taken before the voucher is opened, so that the single read after closing it can be told
        // from the earlier ones.
        const int voucherReads = bed_->sentCount(kRecordEntryRowsVoucherPath);
        click(QStringLiteral("餐饮"), RecordDataSection::RowPart::voucher);

        AcctVoucherEditPage* voucher = nullptr;
        QTRY_VERIFY((voucher = bed_->top<AcctVoucherEditPage>()));
        // The page gets from record 5 to voucher 900 through source_record_id in the voucher list,
        // and the ledger id 2 comes from the chosen ledger 个体户.
        QCOMPARE(voucher->voucherId(), std::optional<qint64>(900));
        QCOMPARE(voucher->ledgerId(), qint64(2));
        QCOMPARE(voucher->pageYear(), 2026);
        QCOMPARE(voucher->pageMonth(), std::optional<int>(12));
        // The page is on top before its reply is in, so loading must have ended and both lines of
        // the reply must be there before the rows are read by index.
        QTRY_VERIFY(!voucher->isLoading() && voucher->rows().size() >= 2);
        QCOMPARE(voucher->rows()[1].subjectCode, QStringLiteral("1001"));
        QCOMPARE(bed_->find<AppBar>()->title(), QStringLiteral("凭证 记-0003"));
        QCOMPARE(voucher->rows()[0].debitText, QStringLiteral("12"));
        // The side a line does not use comes back as 0 and shows empty.
        QCOMPARE(voucher->rows()[0].creditText, QString());
        QCOMPARE(childOf<QLabel>(voucher, QStringLiteral("voucher_debit_total"))->text(),
                 QStringLiteral("借方合计 12.00"));
        const FakeRequest detail = service().requestsTo(kVoucherDetailPath).first();
        QCOMPARE(detail.queryValue(QStringLiteral("voucher_id")), QStringLiteral("900"));
        QCOMPARE(detail.queryValue(QStringLiteral("ledger_id")), QStringLiteral("2"));

        // Closed without a result, and the states are still read once more, unlike the attachments
        // page, where only a result of true causes a read.
        bed_->navigator()->pop();
        QTRY_COMPARE(bed_->sentCount(kRecordEntryRowsVoucherPath), voucherReads + 1);
    }

    // ---- the attachment flag ----

    void theAttachmentsPageChangeRereadsTheFlag_data() {
        QTest::addColumn<FakeReply>("list");
        // changedThere is the result the attachments page is closed with, and flag is what the
        // record must show at the end. The record starts with the flag set, so false can come only
        // from a list that was read and found empty.
        QTest::addColumn<bool>("changedThere");
        QTest::addColumn<bool>("flag");
        QTest::newRow("all removed") << FakeReply::envelope(1000, Json::array()) << true << false;
        QTest::newRow("no data counts as none") << FakeReply::envelope(1000) << true << false;
        QTest::newRow("the code is not asked")
            << FakeReply::envelope(2003, Json::parse(R"([{"id": 1}])")) << true << true;
        QTest::newRow("unchanged: not read") << FakeReply::envelope(1000, Json::array()) << false << true;
        QTest::newRow("a failure keeps the flag") << FakeReply::dropped() << true << true;
    }
    void theAttachmentsPageChangeRereadsTheFlag() {
        QFETCH(FakeReply, list);
        QFETCH(bool, changedThere);
        QFETCH(bool, flag);
        bed_->signIn(kRecordEntryRowsPhone, QStringLiteral("私人"));
        RecordEntry clipped = recordEntryRowsRecord(5, QStringLiteral("餐饮"), 12);
        // Without the flag the row has no paper-clip, and there would be nothing to click.
        clipped.hasAttachment = true;
        home_.entries = {clipped};
        routeDefaults();
        const QString listPath = QStringLiteral("/mosstally/attachment/list/5");
        service().on("GET", listPath, list);
        QString openedPhone;
        qint64 openedId = 0;
        QVERIFY(openTab());
        // After the window has installed the real pages.
        AttachmentPages::attachmentPage = [&](const QString& phone, qint64 recordId) -> QWidget* {
            openedPhone = phone;
            openedId = recordId;
            return new StandInPage();
        };
        click(QStringLiteral("餐饮"), RecordDataSection::RowPart::attachment);
        StandInPage* attachments = nullptr;
        QTRY_VERIFY((attachments = bed_->top<StandInPage>()));
        QCOMPARE(openedPhone, kRecordEntryRowsPhone);
        QCOMPARE(openedId, qint64(5));
        Navigator::of(attachments)->pop(changedThere);
        if (changedThere) {
            QTRY_COMPARE(bed_->sentCount(listPath), 1);
            QTRY_COMPARE(home_.entries.first().hasAttachment, flag);
        }
        // Where the expected flag is true it equals the starting value, so the check above passes
        // before the reply has been handled. This waits for a sign that the read is over: either
        // the service got the request, or the log has the line about an ignored optional failure,
        // as with a dropped connection.
        if (changedThere)
            QTRY_VERIFY(
                received(listPath) == 1 ||
                !bed_->log().linesContaining(QStringLiteral("记账页可选操作失败（已忽略）：")).isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(home_.entries.first().hasAttachment, flag);
        // Here the registered list is empty, so a read made in spite of the unchanged result would
        // also have cleared the flag.
        if (!changedThere) QCOMPARE(bed_->sentCount(listPath), 0);
    }
};

// Registered under ui, where the test against the real service uses e2e. The moc include has to
// stay after it, because StandInPage and the test class declare Q_OBJECT in this source file and
// not in a header.
MOSS_GUI_TEST(TestRecordEntryRows, ui)
#include "test_record_entry_rows.moc"
