/*
 * Shows one business day in the records page's data view from canned replies, walks through its
 * menus with mouse and key events, and saves a picture at each stage. The routes are all set
 * before the page opens; it then loads six records and two vouchers, which belong together through
 * source_record_id. Each picture is taken after a wait has seen the state it should show, so that
 * it isn't caught half loaded. The delete question is left with Escape, so the rows stay as they
 * were for the last step, which opens a voucher from its marker.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/record_data_rows.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_page.h"
#include "ui/ledger/record_page_views.h"
#include "ui/shell/main_window.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

const QString kRecordEntryRowsScreenshotPhone = QStringLiteral("13800138000");
const QDate kRecordEntryRowsScreenshotToday(2026, 12, 14);

// amount is parsed as JSON so that the reply carries a number and not a text: "326.8" becomes
// 326.8. Date and ledger are fixed to the clock's day and the ledger the test switches to, since a
// row of another day or ledger would not belong in the view.
Json recordEntryRowsScreenshotRow(qint64 id, const char* category, const char* amount, bool isExpense,
                                  const char* time, const char* description = "", bool isPosted = true,
                                  bool hasAttachment = false) {
    Json r = Json::object();
    r["id"] = id;
    r["category"] = category;
    r["amount"] = Json::parse(amount);
    r["description"] = description;
    r["is_expense"] = isExpense;
    r["is_posted"] = isPosted;
    r["has_attachment"] = hasAttachment;
    r["ledger"] = "个体户";
    r["record_date"] = "2026-12-14";
    r["record_time"] = time;
    return r;
}

}  // namespace

// A business day in the data view: rows with the posted chip, voucher markers and paper-clips,
// then the action sheet of a row without voucher and of one with a voucher, and the delete
// question; the pictures are saved for a person to look at.
class TestRecordEntryRowsScreenshot : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kRecordEntryRowsScreenshotToday, QTime(21, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    QList<RecordEntry> entries_;
    QPointer<RecordPage> page_;

    // Sends the context menu event that stands for a long press. It searches the expense half, so
    // income categories can't be used, and the category should be one that occurs once; 食材采购 has
    // two rows. A failing QVERIFY leaves just this helper, and the caller runs on until its own
    // wait for the sheet fails.
    void longPress(const QString& category) {
        auto* half = page_->findChild<RecordDataSection*>(QStringLiteral("recordDataExpenseSection"));
        const QRect rect = half->partRect(recordDataRowOfCategory(half, category),
                                          RecordDataSection::RowPart::row);
        QVERIFY(!rect.isEmpty());
        const QPoint at = rect.topLeft() + QPoint(60, 20);
        // The event needs the same point twice: in the viewport's coordinates and on the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, half->list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(half->list()->viewport(), &event);
    }

private slots:
    // The bed is not built here because the test gives it a window size of its own.
    void init() { useClock_.emplace(clock_); }
    void cleanup() {
        // The bed goes first, so that the page is torn down while the clock override still holds.
        bed_.reset();
        useClock_.reset();
    }

    void rowsAndTheirActionSheet() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(480, 820)});
        bed_->signIn(kRecordEntryRowsScreenshotPhone, TestSession::tokenOnly());
        // Awaited before the page is built, so that it starts on 个体户. The name has to match the
        // business entry in the ledger list below.
        awaitTask(bed_->loginManager().updateCurrentLedger(QStringLiteral("个体户"), {.markDirty = false}));
        FakeService& service = bed_->service();
        service.on(
            "GET", QStringLiteral("/mosstally/ledger/list/13800138000"),
            FakeReply::envelope(1000, Json::parse(R"([{"id": 1, "name": "私人", "ledger_type": "personal"},
                                                      {"id": 2, "name": "个体户", "ledger_type": "business"}])")));
        service.on("GET", QStringLiteral("/mosstally/category/list/13800138000"),
                   FakeReply::envelope(1000, Json::array()));
        // The voucher that the marker click at the end opens. Its two entries balance, 4500 debit
        // against 4500 credit, and they are the two rows awaited in the editor.
        service.on("GET", QStringLiteral("/mosstally/api/acct/voucher"),
                   FakeReply::envelope(1000, Json::parse(R"({"id": 502, "voucher_no": "记-0012",
                       "voucher_date": "2026-12-14", "status": "POSTED", "summary": "十二月店面租金",
                       "entries": [{"summary": "十二月店面租金", "subject_code": "5602", "debit": 4500, "credit": 0},
                                   {"summary": "十二月店面租金", "subject_code": "1002", "debit": 0, "credit": 4500}]})")));
        service.on("GET", QStringLiteral("/mosstally/api/acct/subjects"),
                   FakeReply::envelope(1000, Json::parse(R"({"list": [{"code": "1002", "name": "银行存款"},
                                                                      {"code": "5602", "name": "管理费用"}]})")));
        // source_record_id ties a voucher to its record: the draft 501 to 食材采购 (11) and the posted
        // 502 to 房租 (12). The other four records have none.
        service.on("GET", QStringLiteral("/mosstally/api/acct/vouchers"),
                   FakeReply::envelope(1000, Json::parse(R"({"list": [
                       {"id": 501, "status": "DRAFT", "source_record_id": 11},
                       {"id": 502, "status": "POSTED", "source_record_id": 12}]})")));
        // The rows cover the mixes: 11 and 12 have vouchers, 12 and 13 attachments, 13 and 16 are
        // not posted, 14 has a long description, and 15 and 16 are income.
        service.on(
            "GET", QStringLiteral("/mosstally/record/list/13800138000"),
            FakeReply::envelope(
                1000,
                Json::array(
                    {recordEntryRowsScreenshotRow(11, "食材采购", "326.8", true, "07:40", "早市蔬菜和肉"),
                     recordEntryRowsScreenshotRow(12, "房租", "4500", true, "10:00", "十二月店面租金", true,
                                                  true),
                     recordEntryRowsScreenshotRow(13, "食材采购", "88", true, "15:20", "", false, true),
                     recordEntryRowsScreenshotRow(14, "包装耗材", "45.5", true, "16:05",
                                                  "外卖打包盒两箱，送货上门另收费用"),
                     recordEntryRowsScreenshotRow(15, "餐饮收入", "1288", false, "21:30", "当日堂食"),
                     recordEntryRowsScreenshotRow(16, "平台奖励", "30", false, "22:00", "", false)})));

        page_ = new RecordPage(kRecordEntryRowsScreenshotPhone, bed_->loginManager(),
                               {entries_, 0, 0, StatsFilter::all, StatsFilter::all},
                               {.entriesChanged = [this](QList<RecordEntry> list) {
                                   entries_ = std::move(list);
                                   // page_ is still null if the callback comes while the
                                   // constructor runs, because it is assigned afterwards.
                                   if (page_)
                                       page_->setInputs({entries_, 0, 0, StatsFilter::all, StatsFilter::all});
                               }});
        QVERIFY(bed_->open(page_));
        page_->setShowDataView(true);
        QTRY_COMPARE(page_->day().dayEntries.size(), 6);
        // Vouchers come in a reply of their own. With the wait for the six records alone, the
        // picture could miss the voucher markers.
        QTRY_COMPARE(page_->voucherStatusByRecord().size(), 2);
        grabAndSave(bed_->window(), QStringLiteral("record_rows_day.png"));

        // Record 14 is the source of neither voucher, so its sheet is the one for a row without a
        // voucher.
        longPress(QStringLiteral("包装耗材"));
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("recordActionSheet")));
        grabAndSave(bed_->window(), QStringLiteral("record_rows_menu.png"));
        QTest::keyClick(bed_->find<QWidget>(QStringLiteral("recordActionSheet")), Qt::Key_Escape);
        // The old sheet has to be gone, or the next search for recordActionSheet could find it
        // instead of the new one.
        QTRY_VERIFY(!bed_->find<QWidget>(QStringLiteral("recordActionSheet")));

        longPress(QStringLiteral("房租"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = bed_->find<QWidget>(QStringLiteral("recordActionSheet"))));
        grabAndSave(bed_->window(), QStringLiteral("record_rows_menu_with_voucher.png"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("recordActionDelete")),
                          Qt::LeftButton);
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(QStringLiteral("recordDeleteConfirm"))));
        grabAndSave(bed_->window(), QStringLiteral("record_rows_delete_question.png"));
        // Escape declines the question, so 房租 is still listed when its marker is clicked below.
        QTest::keyClick(confirm, Qt::Key_Escape);
        QTRY_VERIFY(!bed_->find<QPushButton>(QStringLiteral("recordDeleteConfirm")));

        // The voucher marker of the rent opens its voucher.
        auto* half = page_->findChild<RecordDataSection*>(QStringLiteral("recordDataExpenseSection"));
        const QRect marker =
            half->partRect(recordDataRowOfCategory(half, QStringLiteral("房租")),
                           RecordDataSection::RowPart::voucher);
        // An empty rectangle would mean that the row has no marker to click.
        QVERIFY(!marker.isEmpty());
        QTest::mouseClick(half->list()->viewport(), Qt::LeftButton, {}, marker.center());
        AcctVoucherEditPage* voucher = nullptr;
        QTRY_VERIFY((voucher = bed_->top<AcctVoucherEditPage>()));
        // The editor can be on top before its voucher has arrived, so the picture waits for the
        // end of loading and for both entries.
        QTRY_VERIFY(!voucher->isLoading() && voucher->rows().size() == 2);
        grabAndSave(bed_->window(), QStringLiteral("record_rows_voucher.png"));
    }
};

MOSS_GUI_TEST(TestRecordEntryRowsScreenshot, x11)
#include "test_record_entry_rows_screenshot.moc"
