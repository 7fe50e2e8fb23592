/*
 * Drives the invoice and tax registers through their controller against a running local service,
 * from the first saved entry to the audit log. Setup starts the service, signs in with a set of
 * books and installs the access token; the single long test then works on that ledger. Its steps
 * build on each other: entries saved first are filtered, voided and bound to a file later, and the
 * closing audit check counts what the earlier steps did. Steps therefore cannot be reordered or
 * removed without revisiting the expectations after them.
 */
#include "base/result_codes.h"
#include "core/acct/registers/acct_invoice_tax.h"
#include "core/acct/registers/acct_invoice_tax_wire.h"
#include "core/acct/acct_service.h"
#include "core/attachment/acct_attachment_pick.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sign-in, controller, direct save and audit query share this number, so they address the same
// account and its ledger.
const QString kAcctInvoiceTaxE2ePhone = u"13600000084"_s;

// Amount and tax stay text, as typed in the form, so that parsing and checking happen in the code
// under test. fromUtf8 is needed because the literals contain Chinese.
AcctLedgerForm invoiceForm(const char* no, const QString& date, const char* amount, const char* tax,
                           const char* direction, const char* partner) {
    AcctLedgerForm form;
    form.no = QString::fromUtf8(no);
    form.date = date;
    form.amount = QString::fromUtf8(amount);
    form.tax = QString::fromUtf8(tax);
    form.direction = QString::fromUtf8(direction);
    form.partner = QString::fromUtf8(partner);
    return form;
}

}  // namespace

// The registers through the screen's controller against the real local service: entries added,
// listed with each filter, one voided (the total drops it), a library file attached and kept by
// the library, and the refusals a direct save meets; the audit rows they leave.
class TestAcctInvoiceTaxE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Held as optionals so that they are created and destroyed at set points of setup and cleanup,
    // not with the test object.
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;

    // Returns invoice numbers, not database ids, because the numbers are known in advance.
    QStringList ids(const AcctInvoiceTaxController& c) {
        QStringList out;
        for (const AcctLedgerEntry& row : c.shown()->entries()) out << row.no;
        return out;
    }

private slots:
    // The service must be up before signing in, and the ledger id has to be known before the
    // controller is built. The token provider reads token_ at call time, through the captured
    // this.
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books = service_.signInWithBooks(
            kAcctInvoiceTaxE2ePhone, {.registeredCapital = 1000.0, .monthlySales = 100.0});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        // Undone in reverse order of creation: the settings were built from the service, so they
        // go before it stops.
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void registersEndToEnd() {
        const QDate today = QDate::currentDate();
        const QString day = today.toString(u"yyyy-MM-dd"_s);
        AcctInvoiceTaxController c(kAcctInvoiceTaxE2ePhone, ledger_);
        awaitTask(c.setMonth(std::nullopt));
        QVERIFY(c.error().isEmpty());
        QVERIFY(awaitTask(c.save(invoiceForm("INV-1", day, "1200", "100", "开票", "甲公司"))).ok);
        // Left without tax and partner, so the filter for a blank partner below has a row to find.
        QVERIFY(awaitTask(c.save(invoiceForm("INV-2", day, "88.5", "", "收票", ""))).ok);
        QCOMPARE(c.shown()->rowCount(), 2);
        QCOMPARE(c.totalText(), u"合计 开票 ¥1200.00\n收票 ¥88.50"_s);
        // A known number maps to date and amount joined by a bar, the amount without padding:
        // 1200, not 1200.00.
        QCOMPARE(c.knownInvoiceNos().value(u"INV-1"_s), day + u"|1200"_s);

        struct Case {
            AcctLedgerFilterField field;
            QString value;
            QStringList expected;
        };
        const QList<Case> cases{
            {AcctLedgerFilterField::direction, u"收票"_s, {u"INV-2"_s}},
            {AcctLedgerFilterField::partner, u"（未填写）"_s, {u"INV-2"_s}},
            {AcctLedgerFilterField::partner, u"甲公司"_s, {u"INV-1"_s}},
            {AcctLedgerFilterField::voidState, u"voided"_s, {}},
        };
        for (const Case& test : cases) {
            // Filters add up across fields. Without this reset, 收票 from the first case would still
            // apply when 甲公司 is chosen, and INV-1, which is 开票, would not be found.
            awaitTask(c.resetFilters());
            awaitTask(c.applyFilter(test.field, test.value));
            QVERIFY2(c.error().isEmpty(), qPrintable(c.error()));
            QCOMPARE(ids(c), test.expected);
        }
        // The last case leaves the voided filter on, which shows no rows; the id lookup below
        // needs both entries back.
        awaitTask(c.resetFilters());

        // Void INV-2: the total drops it, the void-date option names today.
        qint64 second = 0;
        qint64 first = 0;
        // The conditional picks which variable to assign: INV-2 goes to second and whatever else
        // to first. That is enough because exactly two entries exist at this point.
        for (const AcctLedgerEntry& row : c.shown()->entries())
            (row.no == u"INV-2" ? second : first) = *row.id;
        const std::optional<AcctLedgerChange> voided = awaitTask(c.voidEntry(second, u"重复登记"_s));
        QVERIFY(voided && voided->ok);
        awaitTask(c.load());
        QCOMPARE(c.totalText(), u"合计 开票 ¥1200.00\n收票 ¥0.00\n（已排除已废弃 1 条）"_s);
        QCOMPARE(c.options(AcctLedgerFilterField::voidDate), QStringList{day});
        awaitTask(c.applyFilter(AcctLedgerFilterField::voidDate, day));
        QCOMPARE(ids(c), QStringList{u"INV-2"_s});
        // Passing nullopt clears this one filter, so INV-1 is in the list again for the binding
        // steps.
        awaitTask(c.applyFilter(AcctLedgerFilterField::voidDate, std::nullopt));
        const std::optional<AcctLedgerChange> again = awaitTask(c.voidEntry(second, u"再次"_s));
        QCOMPARE(again->message, u"该记录已标记为已废弃"_s);

        // A library file bound to INV-1; a second binding and a deletion of the file are refused.
        QTemporaryDir dir;
        const QString picture = dir.filePath(u"发票.png"_s);
        // The upload gets a real image file; Qt picks the format from the .png suffix. The
        // directory is deleted with dir at the end of the test, after the upload has finished.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(picture));
        const AcctAttachmentUpload upload =
            awaitTask(uploadAcctAttachmentToLibrary(u"发票INV-1.png"_s, picture));
        QVERIFY2(upload.pick, qPrintable(upload.failureText));
        const qint64 attachment = upload.pick->attachmentId;
        QVERIFY(awaitTask(c.bindAttachment(first, attachment))->ok);
        // Binding the same file again is refused too: the entry may hold one attachment, whichever
        // it is.
        QCOMPARE(awaitTask(c.bindAttachment(first, attachment))->message, u"该记录已挂原始凭证"_s);
        awaitTask(c.load());
        // Finds INV-1 by number, since the order of two entries with the same date is not
        // something to rely on.
        QCOMPARE(
            c.shown()->entries()[c.shown()->entries()[0].no == u"INV-1" ? 0 : 1].attachmentId,
            std::optional(attachment));
        const ServiceReply deleted =
            awaitTask(service_.post(u"/mosstally/attachment/delete"_s, {{"id", attachment}}, token_));
        // The file is still in use by INV-1, so the library keeps it and answers with its own code
        // for that case.
        QCOMPARE(deleted.code(), codes::kAttachmentReferencedByVouchers);

        // What the form refuses, the service refuses too.
        const AcctLedgerForm late =
            invoiceForm("INV-3", today.addDays(2).toString(u"yyyy-MM-dd"_s), "5", "", "开票", "");
        // Posts the body directly, past the controller's form checks, so this refusal comes from
        // the service. The same form then goes through the controller, which gives the readable
        // message.
        const AcctResult refused = awaitTask(AcctService::rawPost(
            acctInvoiceKindSavePath(AcctInvoiceKind::invoice),
            acctLedgerSaveBody(late, true, ledger_, kAcctInvoiceTaxE2ePhone)));
        QCOMPARE(refused.code(), qint64(codes::kInvalidInput));
        const AcctLedgerChange future = awaitTask(c.save(late));
        QVERIFY(!future.ok);
        QCOMPARE(future.message, u"开票日期不能晚于今天"_s);
        // The tax exceeds the amount by one cent, just over the limit.
        const AcctLedgerChange heavyTax = awaitTask(c.save(invoiceForm("INV-4", day, "5", "5.01", "开票", "")));
        QVERIFY(!heavyTax.ok);
        QCOMPARE(heavyTax.message, u"税额不能大于含税金额"_s);

        // A tax payment on the other tab.
        awaitTask(c.setTab(1));
        AcctLedgerForm tax;
        tax.date = day;
        tax.amount = u"300"_s;
        tax.taxType = u"增值税"_s;
        // Only year and month are used, so the day being cut does no harm: a month before 31 March
        // is 28 or 29 February, still 02.
        tax.period = today.addMonths(-1).toString(u"yyyy-MM"_s);
        QVERIFY(awaitTask(c.save(tax)).ok);
        QCOMPARE(c.shown()->rowCount(), 1);
        awaitTask(c.applyFilter(AcctLedgerFilterField::taxType, u"增值税"_s));
        QCOMPARE(c.shown()->rowCount(), 1);
        // The tax type filter is still on, but the blank period alone rules out the payment, which
        // has a period.
        awaitTask(c.applyFilter(AcctLedgerFilterField::period, u"（未填写）"_s));
        QCOMPARE(c.shown()->rowCount(), 0);

        const AcctResult audit = awaitTask(AcctService::auditLogs(kAcctInvoiceTaxE2ePhone, ledger_, 1, 50));
        QStringList actions;
        for (const Json& row : audit.list()) actions << json::text(row, "action");
        for (const char* action :
             {"INVOICE_CREATE", "TAX_PAYMENT_CREATE", "DOCUMENT_VOID", "DOCUMENT_ATTACHMENT_BIND"})
            QVERIFY2(actions.contains(QString::fromLatin1(action)), action);
        // INV-1 and INV-2 account for the two; the refused INV-3 and INV-4 must leave no creation
        // row.
        QCOMPARE(actions.count(u"INVOICE_CREATE"_s), 2);
    }
};

// Registered under e2e, apart from the unit tests, because it needs the service process.
MOSS_TEST(TestAcctInvoiceTaxE2e, e2e)

#include "test_acct_invoice_tax_e2e.moc"
