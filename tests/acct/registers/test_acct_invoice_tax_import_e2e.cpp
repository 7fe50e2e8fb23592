#include "core/acct/acct_service.h"
#include "core/acct/registers/acct_invoice_ocr.h"
#include "core/acct/registers/acct_invoice_ocr_wire.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/manual_ticker.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/acct/registers/acct_invoice_tax_page.h"
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctInvoiceTaxImportE2ePhone = u"13600000085"_s;
// The pictures are read in the service's recognition turns, bounded by their own work, and the
// client's requests have no time limit here (the test holds the limits): every reply comes. The
// waits only keep a hang from lasting past the test function's own limit, on a machine however busy.
constexpr int kAcctInvoiceTaxImportE2eWaitMs = 1'000'000;

}  // namespace

// Two printed invoices read by the local service (Tesseract), checked in the import dialog, saved
// with their pictures bound and listed in the register.
class TestAcctInvoiceTaxImportE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;
    QTemporaryDir dir_;
    std::optional<ManualRequestLimits> limits_;

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctInvoiceTaxImportE2ePhone);
        QVERIFY(!token_.isEmpty());
        ledger_ = service_.ledgerIdOf(kAcctInvoiceTaxImportE2ePhone, u"个体户"_s);
        const ServiceReply info =
            awaitTask(service_.post(u"/mosstally/ledger/business-info"_s,
                                    Json{{"phone", kAcctInvoiceTaxImportE2ePhone.toStdString()},
                                         {"ledger_id", ledger_},
                                         {"entity_name", "青禾小店"},
                                         {"address", "某某路 1 号"},
                                         {"open_year", 2020}},
                                    token_));
        QVERIFY2(info.code() == 1000, qPrintable(info.message()));
        const QString failure = service_.enableBooks(kAcctInvoiceTaxImportE2ePhone, ledger_, token_,
                                                     {.registeredCapital = 1000.0, .monthlySales = 100.0});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() { limits_.emplace(); }
    void cleanup() {
        bed_.reset();
        limits_.reset();
        acctInvoicePickFromGallery = pickAcctInvoiceImagesFromGallery;
    }

    void twoPrintedInvoices() {
        // Dated today, so that the current year's register lists them.
        const QDate today = QDate::currentDate();
        const QString printed = u"开票日期："_s + today.toString(u"yyyy年MM月dd日"_s);
        // Printed this year, as the code says: the day has its year to be checked by. Print of the
        // size recognition reads the total row's figures and the names whole at, once the form is
        // scaled to its reading size; two item rows, so that the total row confirms the total.
        constexpr int kPrintSize = 44;
        const QString code = u"发票代码：03300"_s + today.toString(u"yy"_s) + u"00111"_s;
        const QString issued = dir_.filePath(u"issued.png"_s);
        const QString received = dir_.filePath(u"received.png"_s);
        QVERIFY(writePrintedTextPng(
            issued,
            {code, u"发票号码：12345678"_s, printed, u"购买方"_s, u"名称：杭州科技有限公司"_s, u"销售方"_s,
             u"名称：青禾小店"_s, u"项目名称 金额 税率 税额"_s, u"*餐饮服务*餐费 60.00 13% 7.80"_s,
             u"*餐饮服务*茶歇 40.00 13% 5.20"_s, u"合计 ¥100.00 ¥13.00"_s, u"价税合计(小写) ¥113.00"_s},
            kPrintSize));
        QVERIFY(writePrintedTextPng(
            received,
            {code, u"发票号码：87654321"_s, printed, u"购买方"_s, u"名称：青禾小店"_s, u"销售方"_s,
             u"名称：杭州科技有限公司"_s, u"项目名称 金额 税率 税额"_s,
             u"*办公用品*打印纸 120.00 13% 15.60"_s, u"*办公用品*文件夹 80.00 13% 10.40"_s,
             u"合计 ¥200.00 ¥26.00"_s, u"价税合计(小写) ¥226.00"_s},
            kPrintSize));
        acctInvoicePickFromGallery = [issued, received]() -> QCoro::Task<QStringList> {
            const QStringList paths{issued, received};
            co_return paths;
        };
        bed_.emplace();
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        bed_->signIn(kAcctInvoiceTaxImportE2ePhone);
        auto* page = new AcctInvoiceTaxPage(kAcctInvoiceTaxImportE2ePhone, ledger_);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller().isLoading(), kAcctInvoiceTaxImportE2eWaitMs);

        page->startImport();
        QTRY_VERIFY_WITH_TIMEOUT(bed_->find<AppDialog>(u"voucher_import_dialog"_s), kAcctInvoiceTaxImportE2eWaitMs);
        const auto text = [this](const QString& name) { return bed_->find<QLineEdit>(name)->text(); };
        QCOMPARE(text(u"voucher_import_no_0"_s), u"12345678"_s);
        QCOMPARE(text(u"voucher_import_date_0"_s), today.toString(u"yyyy-MM-dd"_s));
        QCOMPARE(text(u"voucher_import_amount_0"_s), u"113.00"_s);
        QCOMPARE(bed_->find<QComboBox>(u"voucher_import_direction_0"_s)->currentData().toString(), u"开票"_s);
        QCOMPARE(text(u"voucher_import_partner_0"_s), u"杭州科技有限公司"_s);
        QCOMPARE(text(u"voucher_import_no_1"_s), u"87654321"_s);
        QCOMPARE(text(u"voucher_import_amount_1"_s), u"226.00"_s);
        QCOMPARE(bed_->find<QComboBox>(u"voucher_import_direction_1"_s)->currentData().toString(), u"收票"_s);

        bed_->find<QPushButton>(u"voucher_import_save"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), u"已保存 2 条发票记录"_s, kAcctInvoiceTaxImportE2eWaitMs);

        // Listed for the whole year, each with its own picture bound.
        page->monthBox()->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller().isLoading() && page->controller().shown()->rowCount() == 2,
                                 kAcctInvoiceTaxImportE2eWaitMs);
        QSet<qint64> attachments;
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = page->controller().shown()->index(row);
            attachments.insert(index.data(AcctLedgerEntryModel::kAttachmentRole).toLongLong());
        }
        QCOMPARE(attachments.size(), 2);
        QVERIFY(!attachments.contains(0));
        QCOMPARE(page->controller().totalText(), u"合计 开票 ¥113.00\n收票 ¥226.00"_s);
    }
};

MOSS_GUI_TEST(TestAcctInvoiceTaxImportE2e, e2e)

#include "test_acct_invoice_tax_import_e2e.moc"
