/*
 * Checks a recognised invoice or tax payment before it is saved: the JSON body built from it, the
 * message that holds it back, and the partner options and picture name it offers. Invoice drafts
 * mostly come from invoice(), which fixes the date, id and picture so that a test sets only the
 * fields it is about; tax payments use the constructor directly. Whole bodies are compared as
 * dumped text, so the order of the keys counts as well as their values.
 */
#include "base/seam.h"
#include "core/acct/registers/acct_invoice_draft_wire.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Fields left out of the braces keep their defaults, which the tests below use to stand for values
// that were not read.
AcctInvoiceDraft invoice(AcctInvoiceDraft::Fields fields, bool keepsImage = true) {
    return AcctInvoiceDraft("2025-03-01", keepsImage, AcctInvoiceKind::invoice, "i1", 1, "/tmp/a.png",
                            std::move(fields));
}

}  // namespace

// The recognised document waiting to be saved: its bodies per kind, its check and its options.
class TestAcctInvoiceDraft : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2025, 3, 15), QTime(9, 0))};
    // Declared after clock_, so it is destroyed before the clock it was given.
    std::unique_ptr<ScopedOverride<Clock>> clockOverride_;

private slots:
    void init() { clockOverride_ = std::make_unique<ScopedOverride<Clock>>(clock_); }
    void cleanup() { clockOverride_.reset(); }

    void kinds() {
        QCOMPARE(acctInvoiceKindWire(AcctInvoiceKind::invoice), QStringLiteral("invoice"));
        QCOMPARE(acctInvoiceKindWire(AcctInvoiceKind::taxPayment), QStringLiteral("tax_payment"));
        QCOMPARE(acctInvoiceKindLabel(AcctInvoiceKind::taxPayment), QStringLiteral("完税凭证"));
        QCOMPARE(acctInvoiceKindSavePath(AcctInvoiceKind::taxPayment),
                 QStringLiteral("/mosstally/api/acct/tax-payments"));
    }

    void invoiceBody() {
        // The values carry blanks on purpose: the body trims the texts and turns the amounts into
        // numbers, " 113.00 " into 113.0. The blank direction goes out as 开票, but
        // validationError() refuses a draft without a direction, so the check has to run before
        // the body is used.
        const AcctInvoiceDraft draft = invoice(
            {.no = " 123 ", .amount = " 113.00 ", .tax = "13", .direction = "  ", .partner = " 甲公司 "});
        const Json body = acctInvoiceSaveBody(draft, 55, 9, "13800138000");
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(
                     R"({"phone":"13800138000","ledger_id":9,"date":"2025-03-01","no":"123","amount":113.0,)"
                     R"("attachment_id":55,"tax":13.0,"direction":"开票","partner":"甲公司"})"));
        // An amount that does not read goes as 0 (the form check stops it before saving).
        const Json grouped = acctInvoiceSaveBody(
            invoice({.no = "1", .amount = "1,000", .tax = "x", .direction = "收票"}), std::nullopt, 9, "p");
        QCOMPARE(grouped["amount"], Json(0.0));
        QCOMPARE(grouped["tax"], Json(0.0));
        QCOMPARE(grouped["direction"], Json("收票"));
        // An empty partner is left out of the body and not sent as an empty string.
        QVERIFY(!grouped.contains("partner"));
        QVERIFY(!grouped.contains("attachment_id"));
        // The number, the readable amount and the direction are all missing here; the message
        // about the number comes first.
        QCOMPARE(invoice({.amount = "1,000"}).validationError(), std::optional<QString>("请填写发票号码"));
        // An invoice is saved only with its direction, read or chosen: with a fallback, a received
        // invoice would be filed as issued.
        QCOMPARE(invoice({.no = "1", .amount = "10"}).validationError(),
                 std::optional<QString>("请选择发票方向（开票 / 收票）"));
        QCOMPARE(invoice({.no = "1", .amount = "10", .direction = "收票"}).validationError(), std::nullopt);
    }

    // A red invoice is left unsaved with a reason that says what to do instead, whatever its
    // fields say: deleting its minus would file it as an issued blue invoice.
    void redInvoiceIsLeftUnsaved() {
        const AcctInvoiceDraft red = invoice({.no = "26337000000698132450",
                                              .amount = "5300.00",
                                              .direction = "开票",
                                              .red = true,
                                              .blueNo = "26337000000611472283"});
        // A red invoice passes the form check, so validationError() alone does not hold it back;
        // unsavedReason() has to be asked too.
        QCOMPARE(red.validationError(), std::nullopt);
        QCOMPARE(red.unsavedReason(),
                 std::optional<QString>(
                     "这是红字（负数）发票，不会保存：发票台账只登记蓝字发票。请在台账里找到它冲销的蓝字发票"
                     "（号码 26337000000611472283），用「更多 → "
                     "标记为已废弃…」写明原因，例如「已开红字发票冲销」。"));
        // Without a blue number the text drops the whole bracket. The red flag alone decides, even
        // with no number and no direction read.
        QCOMPARE(
            invoice({.amount = "-5300.00", .red = true}).unsavedReason(),
            std::optional<QString>(
                "这是红字（负数）发票，不会保存：发票台账只登记蓝字发票。请在台账里找到它冲销的蓝字发票，"
                "用「更多 → 标记为已废弃…」写明原因，例如「已开红字发票冲销」。"));
        QCOMPARE(invoice({.no = "1", .amount = "10", .direction = "收票"}).unsavedReason(), std::nullopt);
        // A tax payment is never red.
        const AcctInvoiceDraft certificate("2025-03-01", true, AcctInvoiceKind::taxPayment, "i1", 1,
                                           "/tmp/a.png", {.amount = "10", .taxType = "增值税", .red = true});
        QCOMPARE(certificate.unsavedReason(), std::nullopt);
    }

    void attachmentIdOnlyWhenKept() {
        // The id goes out only if the draft keeps its picture and the id is above zero: 55 is
        // dropped for a draft that keeps none, 0 is dropped, 1 is sent.
        QVERIFY(!acctInvoiceSaveBody(invoice({}, false), 55, 9, "p").contains("attachment_id"));
        QVERIFY(!acctInvoiceSaveBody(invoice({}), 0, 9, "p").contains("attachment_id"));
        QCOMPARE(acctInvoiceSaveBody(invoice({}), 1, 9, "p")["attachment_id"], Json(1));
    }

    void taxPaymentBody() {
        // The tax amount "9" has no place in a tax payment's body and the blank period is left
        // out, but tax_type is sent even when empty.
        const AcctInvoiceDraft draft("2025-01-10", true, AcctInvoiceKind::taxPayment, "i2", 2, "b.png",
                                     {.no = "N1", .amount = "5.5", .tax = "9", .taxType = "", .period = " "});
        const Json body = acctInvoiceSaveBody(draft, 3, 9, "p");
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(R"({"phone":"p","ledger_id":9,"date":"2025-01-10","no":"N1","amount":5.5,)"
                                R"("attachment_id":3,"tax_type":""})"));
        const AcctInvoiceDraft full("2025-01-10", false, AcctInvoiceKind::taxPayment, "i2", 2, "",
                                    {.amount = "5", .taxType = " 印花税 ", .period = "2024-12"});
        QCOMPARE(acctInvoiceSaveBody(full, 3, 9, "p")["period"], Json("2024-12"));
        QCOMPARE(acctInvoiceSaveBody(full, 3, 9, "p")["tax_type"], Json("印花税"));
        QCOMPARE(full.validationError(), std::nullopt);
        // The empty tax type that the body lets through is caught here by the form check.
        QCOMPARE(draft.validationError(), std::optional<QString>("请填写税种"));
    }

    void partnerOptionsAndNames() {
        // The seller equals the partner once trimmed, so three names give two options, the partner
        // first.
        const AcctInvoiceDraft draft = invoice({.partner = "甲", .sellerName = " 甲 ", .buyerName = "乙"});
        QCOMPARE(draft.partnerOptions(), QStringList({"甲", "乙"}));
        QCOMPARE(invoice({}).partnerOptions(), QStringList());
        // The path is cut at backslashes as well as slashes, and only its outer blanks are
        // trimmed: the one inside "发票 1.jpg" belongs to the name.
        const AcctInvoiceDraft windows("2025-03-01", true, AcctInvoiceKind::invoice, "i1", 1,
                                       " C:\\Users\\me\\发票 1.jpg ");
        QCOMPARE(windows.attachmentName(), QStringLiteral("发票 1.jpg"));
        // No direction stands in for one that was not read.
        QCOMPARE(windows.direction(), QString());
        // The order was not set, so this is its default: the first entry of its picture.
        QCOMPARE(windows.orderInSource(), 1);
        QCOMPARE(AcctInvoiceDraft("d", false, AcctInvoiceKind::invoice, "", 0, "  ").attachmentName(),
                 QString());
        // A name of its own wins over the one taken from the path, which would be a.png.
        QCOMPARE(invoice({.attachmentName = "自定"}).attachmentName(), QStringLiteral("自定"));
    }
};

MOSS_TEST(TestAcctInvoiceDraft, unit)
#include "test_acct_invoice_draft.moc"
