/*
 * Opens the voucher editor over faked replies in a narrow window and saves pictures of it in
 * different states. Each test first registers the replies it needs, then calls open, which adds
 * the subject replies, builds the page and waits until everything is read. After that field and
 * pick fill in entry rows by their number. Few things are asserted, as the pictures are the main
 * result.
 */
#include "core/acct/vouchers/acct_voucher_editor.h"
#include "core/acct/vouchers/acct_voucher_editor_wire.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// 102 is a parent and not a leaf, with 10201 below it. The entries in these tests use leaf
// subjects only, so a new case should pick from those or extend the chart.
const char* kAcctVoucherScreenshotChart = R"([
  {"code":"101","name":"现金","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"102","name":"银行存款","parent_code":"","direction":"DEBIT","is_leaf":false,"is_active":true},
  {"code":"10201","name":"工商银行基本户","parent_code":"102","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"211","name":"应付款项","parent_code":"","direction":"CREDIT","is_leaf":true,"is_active":true},
  {"code":"504","name":"营业费用","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"521","name":"税后列支费用","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true}
])";

}  // namespace

// The voucher editor as a user sees it: a new voucher, an unbalanced one with the error hint, and
// a posted one; the pictures are saved for a person to look at.
class TestAcctVoucherScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by open and used by the helpers, which must not be called before it; cleanup clears it
    // before the bed goes.
    AcctVoucherEditPage* page_ = nullptr;

    // With no voucher the page starts a new one for March 2024. Otherwise the JSON only has to
    // name the voucher, and the caller must have registered the reply for its content beforehand.
    // Returns false when the page does not open or is not read within five seconds.
    bool open(std::optional<Json> voucher) {
        bed_->service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                           FakeReply::envelope(1000, {{"list", Json::array()}}));
        bed_->service().on("GET", u"/mosstally/api/acct/subjects"_s,
                           FakeReply::envelope(1000, {{"list", Json::parse(kAcctVoucherScreenshotChart)}}));
        page_ = new AcctVoucherEditPage(
            u"13800138000"_s, 42, voucher ? std::optional(acctVoucherOpeningOf(*voucher)) : std::nullopt,
            2024, 3);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->isLoading() && page_->subjectsLoaded(); }, 5000);
    }
    // Counts line edits in child order: 0 is the summary, 1 the debit, 2 the credit. An index past
    // the last one gives null.
    QLineEdit* field(int row, int which) const {
        return page_->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row))
            ->findChildren<QLineEdit*>()
            .value(which);
    }
    void pick(int row, const QString& code) {
        auto* combo = page_->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row))->findChild<QComboBox*>();
        // A failing QVERIFY returns from this helper only; the failure is recorded, but the
        // calling test goes on.
        QVERIFY(chooseComboEntry(combo, combo->findData(code)));
    }

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)}); }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void newVoucher() {
        QVERIFY(open(std::nullopt));
        grabAndSave(bed_->window(), u"acct_voucher_new.png"_s);
    }

    void unbalancedWithTheErrorHint() {
        QVERIFY(open(std::nullopt));
        field(0, 0)->setText(u"9 月房租"_s);
        pick(0, u"211"_s);
        QTest::keyClicks(field(0, 1), u"100"_s);
        pick(1, u"10201"_s);
        // Half a hundredth less than the debit of 100, so the two sides differ by just 0.005, and
        // typed with three decimals.
        QTest::keyClicks(field(1, 2), u"99.995"_s);
        // Typing left the focus in row 1. The click moves it back to the debit of row 0, which the
        // two checks below then expect as the active cell.
        QTest::mouseClick(field(0, 1), Qt::LeftButton);
        QCOMPARE(page_->activeRow(), 0);
        QCOMPARE(page_->activeColumn(), u"debit"_s);
        grabAndSave(bed_->window(), u"acct_voucher_unbalanced.png"_s);
    }

    void postedIsReadOnly() {
        bed_->service().on("GET", u"/mosstally/api/acct/voucher"_s, FakeReply::envelope(1000, Json::parse(R"({
            "id": 31, "voucher_no": "记-202403-0002", "voucher_date": "2024-03-15", "status": "POSTED",
            "source": "manual", "posted_at": "2024-03-20 10:00:00", "remark": "", "attachments": [],
            "entries": [{"summary": "房租", "subject_code": "521", "debit": 3000.0, "credit": 0},
                        {"summary": "房租", "subject_code": "10201", "debit": 0, "credit": 3000}]})")));
        // Only the id is passed; status, entries and the rest come from the reply registered
        // above.
        QVERIFY(open(Json{{"id", 31}}));
        grabAndSave(bed_->window(), u"acct_voucher_posted.png"_s);
        page_->findChild<QPushButton*>(u"voucher_reverse"_s)->click();
        QTRY_VERIFY(bed_->find<QLineEdit>(u"voucher_reverse_reason"_s));
        // Confirmed with the reason left blank. The picture is taken right after the click,
        // without waiting for a reply.
        bed_->find<QPushButton>(u"voucher_reverse_confirm"_s)->click();
        grabAndSave(bed_->window(), u"acct_voucher_reverse_dialog.png"_s);
    }

    // The posted state has its own test above, so it is not among these rows.
    void actionAreaByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::newRow("draft") << u"DRAFT"_s;
        QTest::newRow("audited") << u"AUDITED"_s;
        QTest::newRow("reversed") << u"REVERSED"_s;
    }
    void actionAreaByStatus() {
        QFETCH(QString, status);
        {
            Json data =
                Json::parse(R"({"id": 31, "voucher_no": "记-202403-0002", "voucher_date": "2024-03-15",
                "source": "manual", "attachments": [],
                "entries": [{"summary": "房租", "subject_code": "504", "debit": 3000, "credit": 0},
                            {"summary": "房租", "subject_code": "101", "debit": 0, "credit": 3000}]})");
            // The voucher is the same for each row apart from this member, so differences between
            // the pictures come from the status alone.
            data["status"] = json::str(status);
            bed_->service().on("GET", u"/mosstally/api/acct/voucher"_s, FakeReply::envelope(1000, data));
            QVERIFY(open(Json{{"id", 31}}));
            // Scrolled to the very end, because the action area could otherwise lie below the
            // visible part of the window.
            page_->findChild<QScrollArea*>()->verticalScrollBar()->setValue(
                page_->findChild<QScrollArea*>()->verticalScrollBar()->maximum());
            // The status is part of the name, as in acct_voucher_actions_draft.png, so the rows do
            // not overwrite each other's picture.
            grabAndSave(bed_->window(), u"acct_voucher_actions_%1.png"_s.arg(status.toLower()));
        }
    }
};

MOSS_GUI_TEST(TestAcctVoucherScreenshot, x11)
#include "test_acct_voucher_screenshot.moc"
