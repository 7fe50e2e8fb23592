/*
 * Scripts the replies of a fake service, opens a RecordPage over them in a test window and saves a
 * picture of each state it is driven into. The checks are mostly waits: they hold the test until
 * the page has reached the state the next picture needs. Helpers build the JSON rows, and the
 * tests wait for exact counts of them, so rows and expected sizes change together. Records leave
 * the page through entriesChanged, are kept in entries_ and go back in through setInputs. Sign-in
 * and the service's replies come before the page is opened, so that its first reads find them.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/ledger/daily_summary_date_picker.h"
#include "ui/ledger/record_category_grid.h"
#include "ui/ledger/record_page.h"
#include "ui/shell/main_window.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// The service paths below end in this same number, written out; a change here must be made there
// too.
const QString kRecordPageScreenshotPhone = QStringLiteral("13800138000");
// The fake clock starts on this day. The rows' record_date, the month's rows and the day picked in
// the dialog repeat the date as literals, so they have to move with it.
const QDate kRecordPageScreenshotToday(2026, 12, 14);

Json recordPageScreenshotRow(qint64 id, const char* category, const char* amount, bool isExpense,
                             const char* time, const char* description = "", bool isPosted = true) {
    Json r = Json::object();
    r["id"] = id;
    r["category"] = category;
    // The amount is passed as text and parsed, so "326.8" goes into the row as a JSON number and
    // not as a string. The text must therefore be valid JSON by itself.
    r["amount"] = Json::parse(amount);
    r["description"] = description;
    r["is_expense"] = isExpense;
    r["is_posted"] = isPosted;
    r["has_attachment"] = false;
    r["ledger"] = "私人";
    r["record_date"] = "2026-12-14";
    r["record_time"] = time;
    return r;
}

// A month of sums for the picker: most days with an expense, some with income.
Json monthRows() {
    Json rows = Json::array();
    for (int day = 1; day <= 14; ++day) {
        // The day is padded to two digits: day 3 gives "2026-12-03".
        const QString date = QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0'));
        // Days 4, 8 and 12 get no expense, and as none of them is a multiple of 5 they have no row
        // at all. That leaves blank days among the eleven with sums.
        if (day % 4 != 0) {
            Json r = Json::object();
            r["record_date"] = json::str(date);
            // The extra 0.3 is left out on multiples of 3, which mixes the decimals: day 2 gives
            // 25.3, day 3 gives 37.5.
            r["amount"] = 12.5 * day + (day % 3 ? 0.3 : 0);
            r["is_expense"] = true;
            rows.push_back(r);
        }
        // Only days 5 and 10 have income, 200 and 8600. Both also have an expense, so these two
        // days show both kinds of sum.
        if (day % 5 == 0) {
            Json r = Json::object();
            r["record_date"] = json::str(date);
            r["amount"] = day == 10 ? 8600 : 200;
            r["is_expense"] = false;
            rows.push_back(r);
        }
    }
    return rows;
}

// A business day with custom categories, unposted records, an attachment and vouchers.
Json businessDayRows() {
    Json rows = Json::array(
        {recordPageScreenshotRow(11, "食材采购", "326.8", true, "07:40", "早市蔬菜和肉"),
         recordPageScreenshotRow(12, "房租", "4500", true, "10:00", "十二月店面租金"),
         recordPageScreenshotRow(13, "食材采购", "88", true, "15:20", "", false),
         recordPageScreenshotRow(14, "包装耗材", "45.5", true, "16:05", "外卖打包盒两箱，送货上门另收费用"),
         recordPageScreenshotRow(15, "餐饮收入", "1288", false, "21:30", "当日堂食"),
         recordPageScreenshotRow(16, "平台奖励", "30", false, "22:00", "", false)});
    // The row helper writes the personal ledger into every row; here all six are moved to the
    // business ledger.
    for (Json& r : rows) r["ledger"] = "个体户";
    // Index 1 is the rent, id 12, which is also the source of the POSTED voucher in the
    // wide-window test.
    rows[1]["has_attachment"] = true;
    return rows;
}

// Three expense categories and one income category. The wide and narrow test waits for exactly
// three custom expenses, and the overlong third name shows how a tile copes with text that does
// not fit.
Json customCategories() {
    return Json::parse(R"([
        {"id": 31, "name": "宵夜补贴", "type": "expense", "is_system": 0},
        {"id": 32, "name": "停车费用", "type": "expense", "is_system": 0},
        {"id": 33, "name": "一个很长很长的分类名称", "type": "expense", "is_system": 0},
        {"id": 34, "name": "房租分成", "type": "income", "is_system": 0}
    ])");
}

}  // namespace

// The records tab with a day of records, and its date picker open on the month with each day's sums;
// the pictures are saved for a person to look at.
class TestRecordPageScreenshot : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kRecordPageScreenshotToday, QTime(21, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    QList<RecordEntry> entries_;
    // Becomes null by itself when the page is destroyed, so the entriesChanged callbacks can test
    // it before calling into the page. It is also not yet set to the new page while that page's
    // constructor runs.
    QPointer<RecordPage> page_;

private slots:
    // Runs before each test and each data row. The clock is replaced first so that the bed and
    // everything built in it already see the fixed time.
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(480, 780)});
    }
    // The reverse of init: the bed goes while the fake clock is still in place, and only then is
    // the override lifted.
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void dayOfRecordsAndThePicker() {
        bed_->signIn(kRecordPageScreenshotPhone, TestSession::tokenOnly());
        FakeService& service = bed_->service();
        service.on("GET", QStringLiteral("/mosstally/ledger/list/13800138000"),
                   FakeReply::envelope(
                       1000, Json::parse(R"([{"id": 1, "name": "私人", "ledger_type": "personal"}])")));
        service.on("GET", QStringLiteral("/mosstally/category/list/13800138000"),
                   FakeReply::envelope(1000, Json::array()));
        // One path answers two kinds of read. A request without a date gets the month's rows for
        // the picker; one with a date gets the same five records, whichever day it names.
        service.on("GET", QStringLiteral("/mosstally/record/list/13800138000"), [](const FakeRequest& r) {
            if (r.queryValue(QStringLiteral("date")).isEmpty()) return FakeReply::envelope(1000, monthRows());
            return FakeReply::envelope(
                1000, Json::array({recordPageScreenshotRow(1, "餐饮", "28.5", true, "12:10", "和同事的午饭"),
                                   recordPageScreenshotRow(2, "交通", "36", true, "18:42", "下班打车回家"),
                                   recordPageScreenshotRow(3, "购物", "199", true, "20:05", "冬季外套"),
                                   recordPageScreenshotRow(4, "工资", "8600", false, "09:00", "十二月工资"),
                                   recordPageScreenshotRow(5, "红包", "66.6", false, "21:15")}));
        });

        page_ = new RecordPage(
            kRecordPageScreenshotPhone, bed_->loginManager(),
            {entries_, 0, 0, StatsFilter::posted, StatsFilter::posted},
            {.entriesChanged = [this](QList<RecordEntry> list) {
                // Stores the list before handing it back, because setInputs passes entries_
                // itself. The filters are repeated unchanged, as each call gives the page its full
                // set of inputs.
                entries_ = std::move(list);
                if (page_) page_->setInputs({entries_, 0, 0, StatsFilter::posted, StatsFilter::posted});
            }});
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->day().dayEntries.size(), 5);
        grabAndSave(bed_->window(), QStringLiteral("record_page_day.png"));

        page_->findChild<QToolButton*>(QStringLiteral("recordDate"))->click();
        DailySummaryDatePickerDialog* picker = nullptr;
        // The assignment sits inside the polled expression, so the lookup is repeated until the
        // dialog exists and picker is set once the wait succeeds.
        QTRY_VERIFY((picker = bed_->find<DailySummaryDatePickerDialog>()));
        // Waits for the sums as well as for the end of loading, so the picture does not catch a
        // half-filled month.
        QTRY_VERIFY(picker->summaries().size() > 5 && !picker->isLoading());
        // The tenth has both an expense of 125.3 and an income of 8600. The choice is only for the
        // picture, as the dialog is cancelled afterwards.
        picker->selectDay(QDate(2026, 12, 10));
        grabAndSave(bed_->window(), QStringLiteral("record_page_date_picker.png"));
        picker->cancelButton()->click();
    }

    // Both views at a narrow and a wide window: a personal day with custom categories at 360 and
    // 420 px, a business day (68 preset tiles, voucher and attachment marks) at 1200 px; every filter on
    // "全部" so that unposted records show too.
    void bothViewsAtNarrowAndWideWindows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("ledger");
        QTest::newRow("360") << 360 << QStringLiteral("私人");
        QTest::newRow("420") << 420 << QStringLiteral("私人");
        QTest::newRow("1200") << 1200 << QStringLiteral("个体户");
    }
    void bothViewsAtNarrowAndWideWindows() {
        QFETCH(int, width);
        QFETCH(QString, ledger);
        // Replaces the bed made by init, since the window size is given at construction. Anything
        // taken from the old bed would be gone, so sign-in and replies follow this line.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(width, 800)});
        bed_->signIn(kRecordPageScreenshotPhone, TestSession::tokenOnly());
        // The ledger is switched and the task awaited before the page is created, so the page
        // starts on the ledger of this data row.
        awaitTask(bed_->loginManager().updateCurrentLedger(ledger, {.markDirty = false}));
        const bool business = ledger == u"个体户";
        FakeService& service = bed_->service();
        service.on(
            "GET", QStringLiteral("/mosstally/ledger/list/13800138000"),
            FakeReply::envelope(1000, Json::parse(R"([{"id": 1, "name": "私人", "ledger_type": "personal"},
                                                               {"id": 2, "name": "个体户", "ledger_type": "business"}])")));
        service.on("GET", QStringLiteral("/mosstally/category/list/13800138000"),
                   FakeReply::envelope(1000, customCategories()));
        // The source ids 11 and 12 are the first two business records, so those two rows carry
        // voucher marks, one for each status. The personal rows have ids 1 to 6 and match neither.
        service.on("GET", QStringLiteral("/mosstally/api/acct/vouchers"), [](const FakeRequest&) {
            Json data = Json::object();
            data["list"] = Json::parse(R"([{"id": 501, "status": "DRAFT", "source_record_id": 11},
                                           {"id": 502, "status": "POSTED", "source_record_id": 12}])");
            return FakeReply::envelope(1000, data);
        });
        service.on("GET", QStringLiteral("/mosstally/record/list/13800138000"),
                   [business](const FakeRequest&) {
                       // The date in the request is not looked at here, unlike in the first test,
                       // because the picker is never opened.
                       if (business) return FakeReply::envelope(1000, businessDayRows());
                       return FakeReply::envelope(
                           1000,
                           Json::array(
                               {recordPageScreenshotRow(1, "餐饮", "28.5", true, "12:10", "和同事的午饭"),
                                recordPageScreenshotRow(2, "交通", "36", true, "18:42", "下班打车回家",
                                                        false),
                                recordPageScreenshotRow(3, "餐饮", "12", true, "21:05", "宵夜"),
                                recordPageScreenshotRow(4, "宵夜补贴", "15", true, "23:10"),
                                recordPageScreenshotRow(5, "工资", "8600", false, "09:00", "十二月工资"),
                                recordPageScreenshotRow(6, "红包", "66.6", false, "21:15", "", false)}));
                   });

        page_ = new RecordPage(kRecordPageScreenshotPhone, bed_->loginManager(),
                               {entries_, 0, 0, StatsFilter::all, StatsFilter::all},
                               {.entriesChanged = [this](QList<RecordEntry> list) {
                                   entries_ = std::move(list);
                                   if (page_)
                                       page_->setInputs({entries_, 0, 0, StatsFilter::all, StatsFilter::all});
                               }});
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->day().dayEntries.size(), 6);
        // The categories arrive in a read of their own, so having the six records does not yet
        // mean that the custom tiles are there.
        QTRY_COMPARE(page_->customExpense().size(), 3);
        if (business) QTRY_COMPARE(page_->voucherStatusByRecord().size(), 2);
        // Ledger and width both go into the name, for example
        // "record_page_personal_360_record_view.png", so no data row overwrites the pictures of
        // another.
        const QString name =
            QStringLiteral("record_page_%1_%2").arg(business ? "business" : "personal").arg(width);
        grabAndSave(bed_->window(), name + QStringLiteral("_record_view.png"));
        // The keyboard's focus on the first expense tile, the pointer over the second.
        auto* grid = page_->findChild<RecordCategoryGrid*>(QStringLiteral("recordTileGrid"));
        grid->setFocus(Qt::TabFocusReason);
        QTest::mouseMove(grid, grid->tileRect(1).center());
        // Focus and hover reach the grid through window events, so both are awaited before the
        // picture.
        QTRY_VERIFY(grid->underMouse() && grid->hasFocus());
        grabAndSave(bed_->window(), name + QStringLiteral("_record_view_focus_hover.png"));
        // Focus and pointer are taken off the grid again so that the later pictures do not show
        // their marks.
        grid->clearFocus();
        QTest::mouseMove(bed_->window(), QPoint(1, 1));
        QTRY_VERIFY(!grid->underMouse());
        // The custom tiles after the presets, at the end of each grid.
        for (auto* scroll : page_->findChildren<QScrollArea*>(QStringLiteral("recordTileScroll")))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        grabAndSave(bed_->window(), name + QStringLiteral("_record_view_end.png"));
        // The expense filter's menu, open over the grid.
        page_->findChild<QToolButton*>(QStringLiteral("recordExpenseFilter"))->click();
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("popupMenu")));
        grabAndSave(bed_->window(), name + QStringLiteral("_filter_menu.png"));
        QTest::keyClick(bed_->find<QWidget>(QStringLiteral("popupMenuLayer")), Qt::Key_Escape);
        // The menu must be gone before the view is switched, or it could take the click or cover
        // the data view's picture.
        QTRY_VERIFY(!bed_->find<QWidget>(QStringLiteral("popupMenu")));
        page_->findChild<QToolButton*>(QStringLiteral("recordViewSwitch"))->click();
        QVERIFY(page_->showDataView());
        grabAndSave(bed_->window(), name + QStringLiteral("_data_view.png"));
    }
};

MOSS_GUI_TEST(TestRecordPageScreenshot, x11wm)
#include "test_record_page_screenshot.moc"
