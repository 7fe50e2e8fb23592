/*
 * Opens the voucher edit page on scripted replies and saves pictures of its attachment card in
 * four situations. Each test builds a voucher detail as JSON and hands it to open(), which
 * registers the replies, pushes the page and waits for its loads to end; then the window is
 * grabbed into a PNG. The bed and the page pointer are shared by the tests and renewed around each
 * one. Only the draft test compares something on the finished screen, its clipped labels; the look
 * is left to whoever opens the pictures.
 */
#include "base/spawn.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/shell/main_window.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The entries balance, 3000 debit on 504 against 3000 credit on 101, and stay the same in every
// test; status, source and attachments vary. posted_at is filled whatever the status, so a DRAFT
// built here carries a posting time too.
Json voucherDetail(const char* status, const char* source, Json attachments) {
    Json data = Json::parse(R"({"id": 31, "voucher_no": "记-202403-0002", "voucher_date": "2024-03-15",
        "posted_at": "2024-03-16 10:00:00", "remark": "",
        "entries": [{"summary": "3 月房租", "subject_code": "504", "debit": 3000.0, "credit": 0},
                    {"summary": "3 月房租", "subject_code": "101", "debit": 0, "credit": 3000}]})");
    data["status"] = status;
    data["source"] = source;
    data["attachments"] = std::move(attachments);
    return data;
}

// The url is derived from the id, so the two cannot disagree: id 12 gives a url ending in 12.
Json bound(qint64 id, const char* name, const char* source, const char* mime, const char* boundAt) {
    return Json{{"attachment_id", id}, {"name", name},
                {"source", source},    {"mime", mime},
                {"bound_at", boundAt}, {"url", "/mosstally/attachment/file/" + std::to_string(id)}};
}

}  // namespace

// The card of a voucher's original documents as a user sees it: a draft with two, a posted voucher
// with a supplement, a reversed one, and the pick sheet; the pictures are saved for a person to
// look at.
class TestAcctVoucherAttachmentsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Refers to the page opened in the current bed; cleanup() clears it before the bed goes, so it
    // is not left pointing at a page of the test before.
    AcctVoucherEditPage* page_ = nullptr;

    // The replies are registered before the page exists, because its loads start on their own.
    // False means the bed could not open the page or the loads had not ended after 5 seconds; the
    // callers wrap it in QVERIFY, so no picture is taken of a half-loaded page.
    bool open(Json data) {
        bed_->service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                           FakeReply::envelope(1000, {{"list", Json::array()}}));
        bed_->service().on("GET", u"/mosstally/api/acct/subjects"_s,
                           FakeReply::envelope(1000, {{"list", Json::parse(R"([
                {"code":"101","name":"现金","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true},
                {"code":"504","name":"营业费用","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true}])")}}));
        bed_->service().on("GET", u"/mosstally/api/acct/voucher"_s,
                           FakeReply::envelope(1000, std::move(data)));
        page_ = new AcctVoucherEditPage(u"13800138000"_s, 42, AcctVoucherOpening{.id = 31}, 2024, 3);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->isLoading() && page_->subjectsLoaded(); }, 5000);
    }
    // The card at the top of the screen's scrolling list.
    void scrollToCard() {
        // Positions are read below, so the layout has to be settled first.
        settleWindow(bed_->window());
        QWidget* card = page_->findChild<QWidget*>(u"voucherAttachmentCard"_s);
        for (QScrollArea* area : page_->findChildren<QScrollArea*>()) {
            if (!area->widget() || !area->widget()->isAncestorOf(card)) continue;
            // A card at y 500 scrolls to 380, which leaves 120 pixels above it. One at y 100 would
            // give -20, which the scroll bar clamps to its minimum.
            area->verticalScrollBar()->setValue(card->mapTo(area->widget(), QPoint(0, 0)).y() - 120);
        }
    }

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)}); }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void draftWithTwo() {
        QVERIFY(open(voucherDetail(
            "DRAFT", "manual",
            Json::array({bound(12, "3月房租发票.pdf", "record", "application/pdf", "2024-03-15 09:00:00"),
                         bound(13, "转账回单.png", "voucher", "image/png", "2024-03-15 09:30:00")}))));
        scrollToCard();
        // Expected to be empty: at a width of 420 no label may be reported as cut off.
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
        grabAndSave(bed_->window(), u"acct_voucher_attachments_draft.png"_s);
    }

    void postedWithASupplement() {
        // The fixed posted_at is 16 March. The first paper was bound on the 15th and the second on
        // the 20th, and that order makes the second a supplement.
        QVERIFY(open(voucherDetail(
            "POSTED", "manual",
            Json::array(
                {bound(12, "3月房租发票.pdf", "voucher", "application/pdf", "2024-03-15 09:00:00"),
                 bound(14, "租赁合同补充说明.pdf", "voucher", "application/pdf", "2024-03-20 14:00:00")}))));
        scrollToCard();
        grabAndSave(bed_->window(), u"acct_voucher_attachments_posted.png"_s);
    }

    void reversed() {
        QVERIFY(open(voucherDetail("REVERSED", "manual",
                                   Json::array({bound(12, "3月房租发票.pdf", "voucher", "application/pdf",
                                                      "2024-03-15 09:00:00")}))));
        scrollToCard();
        grabAndSave(bed_->window(), u"acct_voucher_attachments_reversed.png"_s);
    }

    void pickSheet() {
        QVERIFY(open(voucherDetail("DRAFT", "manual",
                                   Json::array({bound(12, "3月房租发票.pdf", "voucher", "application/pdf",
                                                      "2024-03-15 09:00:00")}))));
        // The rows differ in their counts: 12 is already bound to the open voucher, 15 is used by
        // two vouchers, 16 by nothing, and 17 has only a register count.
        bed_->service().on("GET", u"/mosstally/attachment/all"_s, FakeReply::envelope(1000, Json::parse(R"([
                {"id": 12, "name": "3月房租发票.pdf", "ref_count": 1, "voucher_ref_count": 1, "created_at": "2024-03-15 09:00:00"},
                {"id": 15, "name": "办公用品小票.jpg", "ref_count": 0, "voucher_ref_count": 2, "created_at": "2024-03-18 10:00:00"},
                {"id": 16, "name": "水电费缴费通知.pdf", "ref_count": 0, "voucher_ref_count": 0, "created_at": "2024-03-19 10:00:00"},
                {"id": 17, "name": "发票_04432119.png", "ref_count": 0, "voucher_ref_count": 0, "register_ref_count": 1, "created_at": "2024-03-20 10:00:00"}])")));
        // Started without waiting for its end, because the sheet must still be open when the
        // picture is taken.
        spawn(page_->pickExistingAttachment(), u"test"_s);
        QTRY_VERIFY(bed_->find<QWidget>(u"voucherPickSheet"_s) &&
                    bed_->find<QWidget>(u"voucherPickSheet"_s)->isVisible());
        settleWindow(bed_->window());
        grabAndSave(bed_->window(), u"acct_voucher_attachments_pick.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctVoucherAttachmentsScreenshot, x11)
#include "test_acct_voucher_attachments_screenshot.moc"
