/*
 * Opens the entry sheet over a records page at 480 by 780 and saves pictures of it after a refused
 * amount, in a business ledger, with attachments and for income. Each test calls open(), which
 * signs in, switches the ledger, puts a RecordPage into the test bed and waits for the sheet to
 * show. The replies the page needs are routed in init(), so a new request from the page needs a
 * route there or in the test before open(). The tests check a few widgets, save the window and
 * leave through the cancel button.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The same number is written into the service paths in init(), so both have to change together.
const QString kRecordEntrySheetScreenshotPhone = QStringLiteral("13800138000");
// A fixed day and time keep the dates in the pictures the same on every run.
const QDate kRecordEntrySheetScreenshotToday(2026, 12, 14);

}  // namespace

// The entry sheet of an expense in a personal ledger with its amount error, and of a business
// ledger's expense with its fund row; the pictures are saved for a person to look at.
class TestRecordEntrySheetScreenshot : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kRecordEntrySheetScreenshotToday, QTime(21, 30))};
    // Refers to clock_, which is declared first and therefore outlives it.
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    QList<RecordEntry> entries_;
    QPointer<RecordPage> page_;

    // Returns null when a wait runs out, so each test checks the result with QVERIFY before
    // touching the sheet. The ledger is set after signing in and before the page is built, so the
    // page starts in the ledger asked for.
    RecordEntrySheet* open(const QString& ledger, const QString& category, bool isExpense) {
        bed_->signIn(kRecordEntrySheetScreenshotPhone, TestSession::tokenOnly());
        awaitTask(bed_->loginManager().updateCurrentLedger(ledger, {.markDirty = false}));
        // entries_ stays empty and no callbacks are passed: these tests look at the sheet, not at
        // the list behind it.
        page_ = new RecordPage(kRecordEntrySheetScreenshotPhone, bed_->loginManager(),
                               {entries_, 0, 0, StatsFilter::posted, StatsFilter::posted});
        if (!bed_->open(page_)) return nullptr;
        // Four is the number of rows in the ledger list of init(). A ledger added there must be
        // counted here too, or open() gives up.
        if (!QTest::qWaitFor([this] { return page_->ledgerNames().size() == 4; })) return nullptr;
        // The ledger's kind may become known later than the names. Opening the sheet earlier could
        // show it as for a personal ledger, without the fund row.
        if (ledger == QStringLiteral("个体户") &&
            !QTest::qWaitFor([this] { return page_->isBusinessLedger(); }))
            return nullptr;
        // Spawned and not awaited, because open() has to go on and look for the sheet while the
        // call is under way. The category is put together by hand, with no id.
        spawn(page_->showAmountInput({QStringLiteral("restaurant"), category, true, std::nullopt}, isExpense),
              QStringLiteral("test"));
        RecordEntrySheet* sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = bed_->find<RecordEntrySheet>()) && sheet->isVisible(); }))
            return nullptr;
        return sheet;
    }

private slots:
    // The clock is replaced before the bed is built, so that nothing in the bed sees the real
    // time.
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(480, 780)});
        FakeService& service = bed_->service();
        service.on("GET", QStringLiteral("/mosstally/ledger/list/13800138000"),
                   FakeReply::envelope(1000, Json::parse(R"([
                       {"id": 1, "name": "私人", "ledger_type": "personal"},
                       {"id": 2, "name": "个体户", "ledger_type": "business"},
                       {"id": 3, "name": "旅行", "ledger_type": "personal"},
                       {"id": 4, "name": "家庭", "is_shared": true, "share_permission": "read"}])")));
        service.on("GET", QStringLiteral("/mosstally/category/list/13800138000"),
                   FakeReply::envelope(1000, Json::array()));
        service.on("GET", QStringLiteral("/mosstally/record/list/13800138000"),
                   FakeReply::envelope(1000, Json::array()));
        service.on("GET", QStringLiteral("/mosstally/api/acct/vouchers"),
                   FakeReply::envelope(1000, Json::parse(R"({"list": [], "total": 0})")));
        service.on("GET", QStringLiteral("/mosstally/api/acct/subjects"),
                   FakeReply::envelope(1000, Json::parse(R"({"list": [
                       {"code": "1001", "name": "库存现金", "parent_code": "101", "is_leaf": true},
                       {"code": "1002", "name": "银行存款-工行基本户", "parent_code": "102", "is_leaf": true},
                       {"code": "1003", "name": "微信零钱", "parent_code": "102", "is_leaf": true}]})")));
        // Ties the category 进货 to the fund 1002, which is 银行存款-工行基本户 in the subject list above;
        // businessExpenseWithItsFund uses this category.
        service.on("GET", QStringLiteral("/mosstally/api/acct/category-map"),
                   FakeReply::envelope(1000, Json::parse(R"({"list": [
                       {"category": "进货", "is_expense": 1, "subject_code": "1405",
                        "counter_subject_code": "1002"}]})")));
    }
    // Takes down in the reverse order of init(): the bed and its page go while the fake clock is
    // still in place.
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void personalExpenseWithAnError() {
        RecordEntrySheet* sheet = open(QStringLiteral("私人"), QStringLiteral("餐饮"), true);
        QVERIFY(sheet);
        // A number in exponent form, which a plain conversion to double would read as 1000; the
        // sheet has to show its amount error instead.
        sheet->amountEdit()->setText(QStringLiteral("1e3"));
        sheet->descriptionEdit()->setPlainText(QStringLiteral("和同事的午饭"));
        sheet->saveButton()->click();
        QVERIFY(sheet->amountError()->isVisible());
        grabAndSave(bed_->window(), QStringLiteral("record_entry_sheet_error.png"));
        sheet->cancelButton()->click();
    }

    void businessExpenseWithItsFund() {
        RecordEntrySheet* sheet = open(QStringLiteral("个体户"), QStringLiteral("进货"), true);
        QVERIFY(sheet);
        // Without a fund box the picture would miss its subject, so the test stops here.
        QVERIFY(sheet->fundBox());
        sheet->amountEdit()->setText(QStringLiteral("1280.50"));
        sheet->postedChip()->click();
        grabAndSave(bed_->window(), QStringLiteral("record_entry_sheet_business.png"));
        sheet->cancelButton()->click();
    }

    void expenseWithAttachmentsAndTheirSources() {
        FakeFilePicker picker;
        ScopedOverride<FilePicker> usePicker(picker);
        // Routed only here and before open(), as the other tests attach nothing.
        bed_->service().on("GET", QStringLiteral("/mosstally/attachment/all"),
                           FakeReply::envelope(1000, Json::array()));
        RecordEntrySheet* sheet = open(QStringLiteral("私人"), QStringLiteral("餐饮"), true);
        QVERIFY(sheet);
        QVERIFY(sheet->attachBadge()->isHidden());
        sheet->amountEdit()->setText(QStringLiteral("66"));
        for (const QString& name :
             {QStringLiteral("小票.pdf"), QStringLiteral("发票.pdf"), QStringLiteral("行程单.pdf")}) {
            // The picker only hands out paths, so real files are written to the bed's home
            // directory, each with a short PDF header as its content.
            QFile file(bed_->home().path() + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
            picker.pickedMany << file.fileName();
        }
        sheet->attachButton()->click();
        QToolButton* fileSource = nullptr;
        // The button appears some time after the click, so the lookup is repeated until it is
        // found and visible; fileSource then holds it for the click below.
        QTRY_VERIFY((fileSource = bed_->find<QToolButton>(QStringLiteral("record_attachment_source_file"))) &&
                    fileSource->isVisible());
        grabAndSave(bed_->window(), QStringLiteral("record_entry_attachment_sources.png"));
        fileSource->click();
        // One for each of the three files given to the picker.
        QTRY_COMPARE(sheet->attachBadge()->text(), QStringLiteral("3"));
        QVERIFY(sheet->attachBadge()->isVisible());
        grabAndSave(bed_->window(), QStringLiteral("record_entry_sheet_attachments.png"));
        sheet->cancelButton()->click();
    }

    // The false passed to open() is what makes this an income sheet; the category name alone does
    // not decide it.
    void incomeSheet() {
        RecordEntrySheet* sheet = open(QStringLiteral("私人"), QStringLiteral("工资"), false);
        QVERIFY(sheet);
        sheet->amountEdit()->setText(QStringLiteral("8600"));
        grabAndSave(bed_->window(), QStringLiteral("record_entry_sheet_income.png"));
        sheet->cancelButton()->click();
    }
};

MOSS_GUI_TEST(TestRecordEntrySheetScreenshot, x11)
#include "test_record_entry_sheet_screenshot.moc"
