/*
 * Saves pictures of the ledger picker, the accounting home in three states and the integrity
 * dialog, on scripted data and a fixed clock. A test scripts its replies, opens the page, waits
 * until the awaited content is there and calls shoot, which grabs the window and then fails on
 * cut-off labels. The clock is put in place before the bed and removed after it, so pages live
 * wholly within the fixed time.
 */
#include "ui/acct/acct_tap_row.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/home/acct_home_page.h"
#include "ui/acct/setup/acct_ledger_picker_page.h"
#include "ui/shell/main_window.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctHomeScreenshotPhone = u"13800138000"_s;

// Needs well-formed JSON, since the parse result is unwrapped unchecked.
Json acctHomeScreenshotParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

}  // namespace

// The picker and the accounting home as a user sees them (FULL, BASIC, not yet set up) and the
// integrity dialog; the pictures are saved for a person to look at.
class TestAcctHomeScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    // Holds the clock override for the length of one test: emplaced in init, reset in cleanup.
    std::optional<ScopedOverride<Clock>> useClock_;

    FakeService& service() { return bed_->service(); }
    void openHome(const char* profile) {
        service().on("GET", u"/mosstally/api/acct/profile"_s,
                     FakeReply::envelope(1000, acctHomeScreenshotParsed(profile)));
        QVERIFY(bed_->open(new AcctHomePage(kAcctHomeScreenshotPhone, 2, u"个体户"_s)));
        QTRY_VERIFY(bed_->top<AcctHomePage>() && !bed_->top<AcctHomePage>()->isLoading());
    }
    // The picture is saved before the check, so it is there to look at when the check fails; the
    // comparison with an empty list prints the clipped texts.
    void shoot(const QString& name) {
        grabAndSave(bed_->window(), name);
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
    }

private slots:
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 860)});
        bed_->signIn(kAcctHomeScreenshotPhone);
    }
    void cleanup() {
        // Reverse order of init, so the pages are gone before the fixed clock is withdrawn.
        bed_.reset();
        useClock_.reset();
    }

    void picker() {
        service().on("GET", u"/mosstally/ledger/list/13800138000"_s,
                     FakeReply::envelope(1000, acctHomeScreenshotParsed(R"([
            {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
            {"id":2,"name":"个体户","ledger_type":"business","is_system":true,"is_default":true},
            {"id":7,"name":"城南店","ledger_type":"business"},
            {"id":12,"name":"合伙店","ledger_type":"business","is_shared":true,"owner_phone_masked":"139****1234",
             "owner_remark":"王老板","share_permission":"write"}])")));
        // Covers the three status wordings at once: ledger 2 enabled, ledger 7 not enabled, and
        // ledger 12 without a row, hence unknown.
        service().on("GET", u"/mosstally/api/acct/ledger/status"_s,
                     FakeReply::envelope(1000, acctHomeScreenshotParsed(R"({"list":[
            {"ledger_id":2,"enabled":true},{"ledger_id":7,"enabled":false}]})")));
        QVERIFY(bed_->open(new AcctLedgerPickerPage(kAcctHomeScreenshotPhone)));
        // Statuses come after the list, so waiting for the list alone could picture the querying
        // text. Index 0 is ledger 2, because the personal ledger is not listed.
        QTRY_VERIFY(bed_->top<AcctLedgerPickerPage>() &&
                    bed_->top<AcctLedgerPickerPage>()->statusLine(0).text == u"合规账本：已启用"_s);
        shoot(u"acct_ledger_picker.png"_s);
    }

    void homeFull() {
        openHome(R"({"registered":true,"enabled":true,"book_type":"FULL","start_year":2026})");
        shoot(u"acct_home_full.png"_s);
    }

    void homeBasic() {
        openHome(R"({"registered":true,"enabled":true,"book_type":"BASIC","start_year":2026})");
        shoot(u"acct_home_basic.png"_s);
    }

    void homeNotSetUp() {
        openHome(R"({"registered":false,"enabled":false,"book_type":""})");
        shoot(u"acct_home_unregistered.png"_s);
    }

    void integrityDialog() {
        // Six vouchers that give the dialog varied findings: 202612 runs 1, 2, 4, 5, so 3 is
        // missing; 0002 is posted without an attachment; one draft has no number and is known by
        // its date.
        service().on("GET", u"/mosstally/api/acct/vouchers"_s,
                     FakeReply::envelope(1000, acctHomeScreenshotParsed(R"({"total":6,"list":[
            {"voucher_no":"记-202612-0001","status":"POSTED","attachments_count":1,"summary":"销售收入"},
            {"voucher_no":"记-202612-0002","status":"POSTED","attachments_count":0,"summary":"采购办公用品"},
            {"voucher_no":"记-202612-0004","status":"DRAFT","summary":""},
            {"voucher_no":"记-202612-0005","status":"AUDITED","summary":"支付房租"},
            {"voucher_no":"记-202611-0002","status":"POSTED","summary":"水电费"},
            {"voucher_no":"","voucher_date":"2026-12-10","status":"DRAFT","summary":"快递费"}]})")));
        openHome(R"({"registered":true,"enabled":true,"book_type":"FULL","start_year":2026})");
        // Finds the entry by title and not by index, so the order of the home's entries can change
        // without harm.
        for (AcctTapRow* entry : bed_->window()->findChildren<AcctTapRow*>()) {
            if (entry->property("entryTitle").toString() == u"账目完整性检查"_s) entry->click();
        }
        QTRY_VERIFY(bed_->find<QWidget>(u"acct_integrity_dialog"_s));
        shoot(u"acct_integrity_dialog.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctHomeScreenshot, x11)
#include "test_acct_home_screenshot.moc"
