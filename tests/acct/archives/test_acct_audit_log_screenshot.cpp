/*
 * Shows the audit-log page in a narrow window with scripted rows, checks what the filters leave
 * visible and saves pictures of it. The service replies are fixed, so the narrowing seen here is
 * the page's own work on the loaded rows. Each test waits for loading to end before it counts rows
 * or takes a picture, since an earlier picture could show a half-filled page.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_audit_log_page.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QListView>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The audit log with a filter set, as a user sees it; the picture is saved for a person to look at.
class TestAcctAuditLogScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_;
    // Kept from init so that cleanup can put the earlier clock back once the window is gone.
    Clock* realClock_ = nullptr;

private slots:
    void init() {
        // A tall window only 420 pixels wide leaves little room for the labels, which gives the
        // check for clipped texts something to find.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void filtered() {
        bed_->service().on("GET", u"/mosstally/api/acct/audit-logs/subjects"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"keeps_subjects":true,
            "list":[{"code":"102","name":"银行存款"},{"code":"152","name":"累计折旧"},{"code":"504","name":"营业费用"}]})")));
        bed_->service().on("GET", u"/mosstally/api/acct/audit-logs"_s,
                           FakeReply::envelope(1000, Json::parse(R"({
            "list":[
              {"id":9,"action":"FIXED_ASSET_DEPRECIATE","target_type":"voucher","target_id":"31",
               "detail":"period=2026-12;amount=1095.00;voucher_no=记-202612-0004;subjects=504,152","created_at":"2026-12-14 10:02:11",
               "actor_phone_masked":"138****8000"},
              {"id":8,"action":"VOUCHER_POST","target_type":"voucher","target_id":"30",
               "detail":"voucher_no=记-202612-0003;status_from=AUDITED;subjects=504,102","created_at":"2026-12-13 16:40:02",
               "actor_phone_masked":"138****8000"},
              {"id":7,"action":"VOUCHER_CREATE","target_type":"voucher","target_id":"30",
               "detail":"voucher_no=记-202612-0003;entries=2;subjects=504,102","created_at":"2026-12-13 16:38:45",
               "actor_phone_masked":"138****8000"},
              {"id":6,"action":"FIXED_ASSET_CREATE","target_type":"fixed_asset","target_id":"2",
               "detail":"name=货架;original_value=6000.00;start_date=2026-11-20;useful_life=5;residual_rate=0.05",
               "created_at":"2026-12-01 09:12:00","actor_phone_masked":"138****8000"}],
            "total":4})")));
        auto* page = new AcctAuditLogPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->log().isLoading());
        QTest::keyClicks(bed_->find<QLineEdit>(u"audit_log_keyword"_s), u"202612"_s);
        // Typing has started the pause before a reload. Stopping the timer keeps the page on its
        // local filter, so no load can begin while the picture is taken.
        page->keywordTimer()->stop();
        // Rows 9, 8 and 7 match through voucher numbers such as 记-202612-0004. Row 6 has no
        // voucher number, and its dates are written 2026-12-01 and 2026-11-20, which do not
        // contain "202612".
        QCOMPARE(page->visibleCount(), 3);
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_audit_log_filtered.png"_s);

        // The subject filter offers the codes the book's rows carry.
        QTest::mouseClick(bed_->find<QToolButton>(u"audit_log_keyword_clear"_s), Qt::LeftButton);
        QTRY_VERIFY(!page->log().isLoading());
        auto* subject = bed_->find<QComboBox>(u"audit_log_subject"_s);
        // "全部" and the three scripted subjects. They come from the subjects reply, which the
        // keyword does not touch.
        QCOMPARE(subject->count(), 4);
        subject->setFocus();
        // The closed combo box moves from "全部" to its next entry, 102. The reload that follows
        // returns the same four rows, of which rows 8 and 7 name 102 while row 9 names 504 and
        // 152.
        QTest::keyClick(subject, Qt::Key_Down);
        QCOMPARE(subject->currentText(), u"102 银行存款"_s);
        QTRY_VERIFY(!page->log().isLoading());
        // The voucher's creation and its posting both carry its subjects.
        QCOMPARE(page->visibleCount(), 2);
        grabAndSave(bed_->window(), u"acct_audit_log_subject.png"_s);
    }

    // Third-tier books: the search hint names their registers; a recompute of the close reports
    // shows under the reports' sign with its title.
    void basicBooks() {
        bed_->service().on("GET", u"/mosstally/api/acct/audit-logs/subjects"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"keeps_subjects":false,"list":[]})")));
        bed_->service().on("GET", u"/mosstally/api/acct/audit-logs"_s,
                           FakeReply::envelope(1000, Json::parse(R"({
            "list":[
              {"id":3,"action":"REPORT_SNAPSHOT_RECOMPUTE","target_type":"period","target_id":"2026-11",
               "detail":"report_types=BALANCE_SHEET,INCOME","created_at":"2026-12-14 10:02:11",
               "actor_phone_masked":"138****8000"},
              {"id":2,"action":"SIMPLE_BOOK_CREATE","target_type":"simple_book","target_id":"5",
               "detail":"amount=120.00","created_at":"2026-12-13 16:40:02","actor_phone_masked":"138****8000"}],
            "total":2})")));
        // The third argument makes these third-tier books; the test above leaves it out and gets
        // the page's default.
        auto* page = new AcctAuditLogPage(u"13800138000"_s, 42, u"BASIC"_s);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->log().isLoading());
        QCOMPARE(bed_->find<QLineEdit>(u"audit_log_keyword"_s)->placeholderText(), u"搜索日志（账册、金额、做什么…）"_s);
        // Row 0 is the recompute row, the first in the reply. Its group decides the sign, and the
        // model gives the group out under a role of its own.
        QCOMPARE(page->listView()->model()->index(0, 0).data(AcctAuditLogPage::kGroupRole).toString(), u"report"_s);
        grabAndSave(bed_->window(), u"acct_audit_log_basic.png"_s);
    }
};

// Registered under x11, unlike the page's behaviour tests, which are registered under ui.
MOSS_GUI_TEST(TestAcctAuditLogScreenshot, x11)

#include "test_acct_audit_log_screenshot.moc"
