/*
 * Opens the year-end, bank statement, backup, close card and reminder screens over scripted
 * service replies and saves pictures of them. init builds a fresh PageTestBed, installs a fixed
 * clock and scripts the archive list; a test then adds its own replies, opens its page through the
 * bed, waits for the loading to end where there is any, and grabs the window. A reply has to be
 * scripted before the request it answers, so the scripting stands ahead of open. Page pictures
 * follow a check for cut-off labels; the destruction and handover pictures are taken without it.
 */
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_backup_page.h"
#include "ui/acct/close/acct_bank_reconciliation_page.h"
#include "ui/acct/close/acct_close_card.h"
#include "ui/acct/archives/acct_reminders_page.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/page_scaffold.h"
#include "ui/shell/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The year-end screens as a user sees them: the bank statement, both year-end tabs, the
// destruction dialog, the close card open and locked, and the reminders.
class TestAcctYearEndScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // The day is fixed so that date-dependent content does not change from run to run. Measured
    // against 2026-12-14, the archive record kept until 2025-12-31 has run out, while the other
    // three have not.
    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    // Holds what setInstance returned in init; cleanup installs it again, so test classes that run
    // later do not inherit the fake clock.
    Clock* realClock_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // The macro returns from this helper and not from the calling test, so the picture that
    // follows is still saved when a label is cut. The failure message lists the clipped texts.
    void noClipping() {
        const QStringList clipped = clippedLabelTexts(bed_->window());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u" | "_s)));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        realClock_ = Clock::setInstance(&clock_);
        // Scripted for the whole class because both year-end tests need it. handoverDialogs relies
        // on the ids being 1 to 4 when it looks up the pick boxes.
        service().on("GET", u"/mosstally/api/acct/archive/records"_s,
                     FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"id":1,"title":"2025 年度会计凭证","kind":"VOUCHER","keep_until":"2055-12-31","created_at":"2026-01-05 10:00:00","status":"KEPT","attachment_count":126,"missing_attachments":2},
            {"id":2,"title":"2025 年 12 月财务报表","kind":"REPORT_MONTH","keep_until":"2035-12-31","created_at":"2026-01-05 10:00:00","status":"KEPT"},
            {"id":3,"title":"2015 年度涉税资料","kind":"TAX","keep_until":"2025-12-31","created_at":"2016-01-08 09:00:00","status":"KEPT"},
            {"id":4,"title":"2025 年度财务报表","kind":"REPORT_YEAR","keep_until":"9999-12-31","created_at":"2026-01-05 10:00:00","status":"KEPT"}])")}}));
    }
    void cleanup() {
        // The bed goes first, so its pages are torn down while the fake clock is still installed.
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void bankStatement() {
        service().on("GET", u"/mosstally/api/acct/period"_s,
                     FakeReply::envelope(1000, {{"list", Json::array()}}));
        // The figures do not reconcile, which gives the picture a difference to show: the books
        // come to 10000 - 450 = 9550 and the bank to 9800 - 300 = 9500, 50 apart.
        service().on(
            "GET", u"/mosstally/api/acct/bank-reconciliation"_s,
            FakeReply::envelope(1000, Json::parse(R"({"book_balance":10000,"bank_balance":9800,"items":[
                         {"type":"企业已付银行未付","amount":"300"},{"type":"银行已付企业未付","amount":"450"}],"saved":true})")));
        auto* page = new AcctBankReconciliationPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page));
        // Turns true once the reply with "saved":true has been read, so the picture is not taken
        // of a page still waiting for its figures.
        QTRY_VERIFY(page->statement().isSaved());
        noClipping();
        grabAndSave(bed_->window(), u"acct_bank_reconciliation.png"_s);
    }

    void yearEndTabs() {
        auto* page = new AcctYearEndPage(u"13800138000"_s, 42, true, 2025);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->yearEnd().isLoading());
        noClipping();
        grabAndSave(bed_->window(), u"acct_year_end_carry.png"_s);
        page->selectTab(1);
        noClipping();
        grabAndSave(bed_->window(), u"acct_year_end_archive.png"_s);
        // The dialog is opened for its picture and never submitted, so no reply for a destruction
        // is scripted.
        QTest::mouseClick(bed_->find<QPushButton>(u"archive_destroy_request"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"archive_destroy_submit"_s));
        grabAndSave(bed_->window(), u"acct_archive_destroy_dialog.png"_s);
    }

    void handoverDialogs() {
        service().on("GET", u"/mosstally/api/acct/archive/handovers"_s,
                     FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"id":7,"receipt_no":"YJ20261201-001","handover_date":"2026-12-01","handover_person":"张三","receiver":"李四",
             "supervisor":"王五","handover_unit":"青禾小店","receiver_unit":"某代账公司","remark":"按年度移交","archive_count":2,
             "keep_until":"2056-12-31"}])")}}));
        auto* page = new AcctYearEndPage(u"13800138000"_s, 42, false, 2025);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->yearEnd().isLoading());
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_create"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"handover_submit"_s));
        bed_->find<QLineEdit>(u"handover_person"_s)->setText(u"张三"_s);
        // Submitted with the person as the one field the test fills in. The form is expected to
        // stay open, since the steps below photograph, scroll and cancel it.
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_submit"_s), Qt::LeftButton);
        grabAndSave(bed_->window(), u"acct_handover_form.png"_s);
        auto* form = bed_->find<DialogScrollArea>(u"dialogScrollArea"_s);
        // The archive rows sit low in the form; scrolling to the end brings them into the second
        // picture.
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
        for (int id = 1; id <= 4; ++id) {
            QWidget* row = bed_->find<QCheckBox>(u"handover_pick_%1"_s.arg(id))->parentWidget();
            // A label lower than the height its wrapped text needs at its present width would lose
            // lines. The check names the text that does not fit.
            for (const QLabel* line : row->findChildren<QLabel*>())
                QVERIFY2(line->height() >= line->heightForWidth(line->width()), qPrintable(line->text()));
        }
        grabAndSave(bed_->window(), u"acct_handover_form_archives.png"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"dialogCancel"_s), Qt::LeftButton);
        // The form has to be gone before the next click, or that click could land while the dialog
        // still covers the page.
        QTRY_VERIFY(!bed_->find<QPushButton>(u"handover_submit"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_records"_s), Qt::LeftButton);
        // The 7 is the id of the scripted handover, so the button appears once that record has
        // been listed.
        QTRY_VERIFY(bed_->find<QPushButton>(u"handover_regenerate_7"_s));
        grabAndSave(bed_->window(), u"acct_handover_records.png"_s);
    }

    void backupPage() {
        service().on("GET", u"/mosstally/api/acct/backup"_s,
                     FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"id":19,"title":"恢复前自动快照 2026-12-14 09:31:00","created_at":"2026-12-14 09:31:00","size":"48.2 KB","download_url":"/x"},
            {"id":18,"title":"账套备份 2026-12-01 18:05","created_at":"2026-12-01 18:05:12","size":"47.9 KB","download_url":"/y"}])")}}));
        auto* page = new AcctBackupPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->backups().isLoading());
        noClipping();
        grabAndSave(bed_->window(), u"acct_backup.png"_s);
    }

    void closeCard() {
        // The close card is a plain widget and not a page, so a bare host carries two of them, one
        // open and one locked, in a single picture. The stretch keeps both at the top.
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* open = new AcctCloseCard(u"13800138000"_s, 42);
        open->setPeriod(2025, 11, false);
        auto* locked = new AcctCloseCard(u"13800138000"_s, 42);
        locked->setPeriod(2025, 10, true);
        layout->addWidget(open);
        layout->addWidget(locked);
        layout->addStretch(1);
        QVERIFY(bed_->open(page));
        noClipping();
        grabAndSave(bed_->window(), u"acct_close_card.png"_s);
    }

    void reminders() {
        // The three rows differ in what they must display: done with a completion time, to do with
        // a date, and to do with a dash in place of a date.
        service().on("GET", u"/mosstally/api/acct/reminders"_s,
                     FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"code":"SETUP_BOOKS","title":"设置账簿并办理账务","detail":"自领取营业执照或发生纳税义务之日起 15 日内设置账簿，根据合法、有效凭证记账核算。","due":"2026-03-16","basis":"《个体工商户建账管理暂行办法》（17号令）第八条","status":"DONE","done_at":"2026-03-10 14:20:00"},
            {"code":"IT_PREPAY","title":"经营所得个人所得税预缴申报","detail":"按月或按季终了后 15 日内办理经营所得预缴纳税申报。","due":"2027-01-15","basis":"《个人所得税法》第十二条","status":"TODO"},
            {"code":"ARCHIVE_KEEP","title":"会计资料按年限保管","detail":"会计凭证、账簿、报表和其他会计资料按年限妥善保管，保管期满须经鉴定后方可销毁。","due":"—","basis":"《会计档案管理办法》","status":"TODO"}])")}}));
        auto* page = new AcctRemindersPage(u"13800138000"_s, 42, u"FULL"_s);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->reminders().isLoading());
        noClipping();
        grabAndSave(bed_->window(), u"acct_reminders.png"_s);
    }
};

// The class declares Q_OBJECT in a .cpp file, so the moc output is included after it; without that
// the meta-object would be undefined at link time.
MOSS_GUI_TEST(TestAcctYearEndScreenshot, x11)
#include "test_acct_year_end_screenshot.moc"
