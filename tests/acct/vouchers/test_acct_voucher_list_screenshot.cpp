#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_list_page.h"
#include "ui/shell/main_window.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A month with a reversed voucher and its red voucher, a posted one, an audited one and two drafts,
// more than a page holds.
Json monthList() {
    const auto row = [](qint64 id, const char* no, const char* status, const char* source, int attachments,
                        double amount, const char* summary) {
        return Json{{"id", id},           {"voucher_no", no}, {"voucher_date", "2024-03-18"},
                    {"status", status},   {"source", source}, {"attachments_count", attachments},
                    {"summary", summary}, {"amount", amount}};
    };
    return Json::array(
        {row(1, "记-202403-0001", "REVERSED", "manual", 2, 3000, "3 月房租"),
         row(2, "记-202403-0002", "POSTED", "reverse", 0, -3000, "冲销 记-202403-0001：3 月房租"),
         row(3, "记-202403-0003", "POSTED", "manual", 1, 1280.5, "购买办公用品"),
         row(4, "记-202403-0004", "AUDITED", "manual", 1, 560, "支付水电费"),
         row(5, "记-202403-0005", "DRAFT", "record", 0, 88, ""),
         row(6, "记-202403-0006", "DRAFT", "manual", 3, 12345.67,
             "收到客户货款，开具增值税普通发票一张，款项已存入银行基本户")});
}

}  // namespace

// The voucher list as a user sees it, with a red voucher beside the one it reverses; the picture is
// saved for a person to look at.
class TestAcctVoucherListScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)}); }
    void cleanup() { bed_.reset(); }

    void listWithARedVoucher() {
        bed_->service().on("GET", u"/mosstally/api/acct/vouchers"_s,
                           FakeReply::envelope(1000, {{"list", monthList()}, {"total", 26}}));
        auto* page = new AcctVoucherListPage(u"13800138000"_s, 42, 2024, 3);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->list().isLoading());
        QTRY_COMPARE(page->list().rows().size(), 6);
        settleWindow(bed_->window());
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
        grabAndSave(bed_->window(), u"acct_voucher_list.png"_s);
    }

    void emptyMonth() {
        bed_->service().on("GET", u"/mosstally/api/acct/vouchers"_s,
                           FakeReply::envelope(1000, {{"list", Json::array()}, {"total", 0}}));
        auto* page = new AcctVoucherListPage(u"13800138000"_s, 42, 2024, std::nullopt);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->list().isLoading());
        grabAndSave(bed_->window(), u"acct_voucher_list_empty.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctVoucherListScreenshot, x11)
#include "test_acct_voucher_list_screenshot.moc"
