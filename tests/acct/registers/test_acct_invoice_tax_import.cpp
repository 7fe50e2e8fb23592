#include "core/acct/registers/acct_invoice_ocr.h"
#include "core/acct/registers/acct_invoice_ocr_wire.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/multipart.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/registers/acct_invoice_tax_page.h"
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctInvoiceTaxImportPhone = u"13800138000"_s;
const QString kAcctInvoiceTaxImportInvoices = u"/mosstally/api/acct/invoices"_s;
const QString kAcctInvoiceTaxImportPeriods = u"/mosstally/api/acct/period"_s;
const QString kRecognize = u"/mosstally/api/acct/document/recognize"_s;
const QString kAcctInvoiceTaxImportLedgers = u"/mosstally/ledger/list/13800138000"_s;
const QString kLibrary = u"/mosstally/attachment/all"_s;

FakeReply acctInvoiceTaxImportListReply(const char* list) {
    return FakeReply::envelope(1000, Json{{"list", Json::parse(list)}});
}

FakeReply acctInvoiceTaxImportLedgers(const char* entityName) {
    Json ledger{{"id", 42}, {"name", "个体户"}, {"ledger_type", "business"}};
    if (entityName) ledger["entity_name"] = entityName;
    return FakeReply::envelope(1000, Json::array({ledger}));
}

}  // namespace

// The picture import of the register screen against a scripted service: picking and its limits,
// the business-name warning, the recognition with its busy dialog, the import dialog, and the
// batch save with its confirmations, uploads and result.
class TestAcctInvoiceTaxImport : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctInvoiceTaxPage* page_ = nullptr;
    FakeClock clock_;
    Clock* realClock_ = nullptr;
    std::optional<QTemporaryDir> dir_;
    QStringList picked_;
    QList<QPair<QString, QString>> uploads_;
    int picks_ = 0;

    QString png(const QString& name) {
        const QString path = dir_->filePath(name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.save(path, "PNG");
        return path;
    }
    QString broken(const QString& name) {
        const QString path = dir_->filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not a picture");
        return path;
    }
    bool open(const char* entityName = "青禾小店") {
        bed_->service().on("GET", kAcctInvoiceTaxImportLedgers, acctInvoiceTaxImportLedgers(entityName));
        page_ = new AcctInvoiceTaxPage(kAcctInvoiceTaxImportPhone, 42);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->controller().isLoading(); }, 5000) &&
               QTest::qWaitFor(
                   [this] { return bed_->service().countOf("GET", kAcctInvoiceTaxImportPeriods) >= 1; },
                   5000);
    }
    void recognizeAs(const char* vouchers) {
        bed_->service().on("POST", kRecognize,
                           FakeReply::envelope(1000, Json{{"vouchers", Json::parse(vouchers)}}));
    }
    AppDialog* importDialog() { return bed_->find<AppDialog>(u"voucher_import_dialog"_s); }
    int sent(const QString& path) { return bed_->service().countOf("POST", path); }
    // The bodies posted to `path`, in order.
    QList<Json> posted(const QString& path) {
        QList<Json> bodies;
        for (const FakeRequest& r : bed_->service().requestsTo(path))
            if (r.method == "POST") bodies << r.json();
        return bodies;
    }

private slots:
    void init() {
        bed_.emplace();
        realClock_ = Clock::setInstance(&clock_);
        bed_->signIn(kAcctInvoiceTaxImportPhone);
        dir_.emplace();
        picked_.clear();
        uploads_.clear();
        picks_ = 0;
        acctInvoicePickFromGallery = [this]() -> QCoro::Task<QStringList> {
            ++picks_;
            const QStringList copy = picked_;
            co_return copy;
        };
        acctInvoiceUploadImage = [this](QString path, QString name,
                                        QObject*) -> QCoro::Task<std::optional<qint64>> {
            uploads_.append({path, name});
            co_return 500 + uploads_.size();
        };
        bed_->service().on("GET", kAcctInvoiceTaxImportInvoices, acctInvoiceTaxImportListReply("[]"));
        bed_->service().on("GET", kAcctInvoiceTaxImportPeriods, acctInvoiceTaxImportListReply("[]"));
        bed_->service().on("GET", kLibrary,
                           FakeReply::envelope(1000, Json::array({Json{{"id", 1}, {"name", "旧图.png"}}})));
        bed_->service().on("POST", kAcctInvoiceTaxImportInvoices, FakeReply::envelope(1000, Json{{"id", 7}}));
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        dir_.reset();
        acctInvoicePickFromGallery = pickAcctInvoiceImagesFromGallery;
        acctInvoiceUploadImage = uploadAcctInvoiceImageToLibrary;
        Clock::setInstance(realClock_);
    }

    // Ten pictures: the first nine go, with the toast; the dialog cancelled saves nothing.
    void tenPicturesNineSent() {
        for (int i = 0; i < 10; ++i) picked_ << png(u"p%1.png"_s.arg(i));
        recognizeAs(R"([{"source_id":"i1","no":"12345678","date":"2026-03-05","amount":113}])");
        QVERIFY(open());
        page_->startImport();
        QTRY_COMPARE(bed_->toastText(), u"一次最多导入 9 张，已取前 9 张"_s);
        QTRY_VERIFY(importDialog());
        const FakeRequest request = bed_->service().requestsTo(kRecognize).value(0);
        int images = 0;
        QString entity;
        for (const MultipartPart& part : multipartParts(request.header("Content-Type"), request.body)) {
            if (part.name == u"image") ++images;
            if (part.name == u"entity_name") entity = QString::fromUtf8(part.data);
        }
        QCOMPARE(images, 9);
        QCOMPARE(entity, u"青禾小店"_s);
        // One card per picture: the recognised one and eight empty ones.
        QVERIFY(bed_->find<QLabel>(u"voucher_import_hint"_s)->text().startsWith(u"共 9 条，"_s));
        QVERIFY(!bed_->find<QPushButton>(u"voucher_import_save"_s)->isEnabled());
        importDialog()->reject();
        QTRY_VERIFY(!importDialog());
        QCOMPARE(sent(kAcctInvoiceTaxImportInvoices), 0);
        QVERIFY(uploads_.isEmpty());
    }

    void unusablePictures() {
        picked_ << broken(u"a.heic"_s) << broken(u"b.webp"_s);
        QVERIFY(open());
        page_->startImport();
        QTRY_COMPARE(bed_->toastText(), u"这些图片的格式暂时无法识别，请换 jpg / png 格式的图片后重试"_s);
        QCOMPARE(sent(kRecognize), 0);
        QVERIFY(!importDialog());
    }

    // The service cannot read a picture: its reason is the toast, and nothing opens.
    void refusedPictureShowsTheReason_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("undecodable") << u"图片无法解码"_s;
        QTest::newRow("too large") << u"图片尺寸过大，无法识别"_s;
    }
    void refusedPictureShowsTheReason() {
        QFETCH(QString, message);
        picked_ << png(u"a.png"_s);
        bed_->service().on("POST", kRecognize, FakeReply::envelope(3402, nullptr, message));
        QVERIFY(open());
        page_->startImport();
        QTRY_COMPARE(bed_->toastText(), message);
        QCOMPARE(sent(kRecognize), 1);
        QVERIFY(!importDialog());
    }

    // Without a business name the user is asked first; "先去补充" ends it before anything is sent
    // and before the busy dialog shows.
    void entityNameWarningCancelled() {
        picked_ << png(u"a.png"_s);
        QVERIFY(open(nullptr));
        page_->startImport();
        QTRY_VERIFY(bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
        QCOMPARE(bed_->find<QPushButton>(u"acct_invoice_confirm"_s)->text(), u"仍然导入"_s);
        QVERIFY(bed_->find<QLabel>(u"dialogMessage"_s)->text().startsWith(u"本账本还没有填写个体户名称"_s));
        bed_->find<QPushButton>(u"dialogCancel"_s)->click();
        QTRY_VERIFY(!bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
        QTest::qWait(0);
        QCOMPARE(sent(kRecognize), 0);
        QVERIFY(!bed_->find<AppDialog>(u"acct_voucher_import_busy"_s));
        QVERIFY(!page_->controller().isImportBusy());
    }

    // Two entries of one picture: the busy dialog while recognising, the picture uploaded once
    // under its name, both entries carrying its id; the result toast and a reload.
    void twoEntriesOfOnePictureUploadItOnce() {
        picked_ << png(u"scan.png"_s);
        bed_->service().on("POST", kRecognize,
                           FakeReply::envelope(1000, Json{{"vouchers", Json::parse(R"([
                               {"source_id":"i1","no":"11111111","date":"2026-03-05","amount":113,"tax":13,"direction":"开票","attachment_name":"发票_11111111"},
                               {"source_id":"i1","no":"22222222","date":"2026-03-06","amount":50,"direction":"收票"}])")}})
                               .held(u"recognize"_s));
        QVERIFY(open());
        page_->startImport();
        QTRY_COMPARE(bed_->service().heldCount(u"recognize"_s), 1);
        QVERIFY(bed_->find<AppDialog>(u"acct_voucher_import_busy"_s));
        QVERIFY(page_->controller().isImportBusy());
        // A second start while one runs does nothing.
        page_->startImport();
        QTest::qWait(0);
        QCOMPARE(picks_, 1);
        bed_->service().release(u"recognize"_s);
        QTRY_VERIFY(importDialog());
        QVERIFY(!page_->controller().isImportBusy());
        // Nor while its dialog is open.
        page_->startImport();
        QTest::qWait(0);
        QCOMPARE(picks_, 1);
        QCOMPARE(bed_->find<QLabel>(u"voucher_import_source_1"_s)->text(), u"来源：图片 1 第 2 张凭证"_s);
        // An edit in place travels in the saved entry.
        bed_->find<QLineEdit>(u"voucher_import_amount_1"_s)->setText(u"55"_s);
        QPushButton* save = bed_->find<QPushButton>(u"voucher_import_save"_s);
        QVERIFY(save->isEnabled());
        bed_->find<QLineEdit>(u"voucher_import_amount_1"_s)->setText(QString());
        QVERIFY(!save->isEnabled());
        QCOMPARE(bed_->find<QLabel>(u"voucher_import_error_1"_s)->text(), u"含税金额请填写数字"_s);
        bed_->find<QLineEdit>(u"voucher_import_amount_1"_s)->setText(u"55"_s);
        save->click();
        QTRY_COMPARE(bed_->toastText(), u"已保存 2 条发票记录"_s);
        QCOMPARE(uploads_.size(), 1);
        QCOMPARE(uploads_[0].second, u"发票_11111111"_s);
        const QList<Json> bodies = posted(kAcctInvoiceTaxImportInvoices);
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[0]["attachment_id"], 501);
        QCOMPARE(bodies[1]["attachment_id"], 501);
        QCOMPARE(bodies[1]["amount"], 55);
        QCOMPARE(bodies[1]["direction"], "收票");
        QCOMPARE(page_->controller().knownInvoiceNos().value(u"22222222"_s), u"2026-03-06|55"_s);
        QCOMPARE(sent(kRecognize), 1);
    }

    // A closed month or a registered number asks first; cancelling saves nothing of the batch.
    void cancelledConfirmationsSaveNothing() {
        picked_ << png(u"a.png"_s);
        recognizeAs(
            R"([{"source_id":"i1","no":"33333333","date":"2026-03-05","amount":10,"direction":"开票"}])");
        bed_->service().on(
            "GET", kAcctInvoiceTaxImportPeriods,
            FakeReply::envelope(1000,
                                Json{{"list", Json::array({Json{{"month", 3}, {"status", "CLOSED"}}})}}));
        bed_->service().on(
            "GET", kAcctInvoiceTaxImportInvoices,
            acctInvoiceTaxImportListReply(R"([{"id":1,"no":"33333333","date":"2026-01-02","amount":9}])"));
        QVERIFY(open());
        QTRY_COMPARE(page_->controller().knownInvoiceNos().size(), 1);
        // The closed month cancelled.
        page_->startImport();
        QTRY_VERIFY(importDialog());
        bed_->find<QPushButton>(u"voucher_import_save"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
        QVERIFY(bed_->find<QLabel>(u"dialogMessage"_s)->text().startsWith(u"2026-03 已经结账"_s));
        bed_->find<QPushButton>(u"dialogCancel"_s)->click();
        QTRY_VERIFY(!bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
        QCOMPARE(sent(kAcctInvoiceTaxImportInvoices), 0);
        QVERIFY(uploads_.isEmpty());
        // Confirmed, the registered number is asked next; cancelled, nothing is saved either.
        page_->startImport();
        QTRY_VERIFY(importDialog());
        bed_->find<QPushButton>(u"voucher_import_save"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
        bed_->find<QPushButton>(u"acct_invoice_confirm"_s)->click();
        QTRY_VERIFY(
            bed_->find<QLabel>(u"dialogMessage"_s) &&
            bed_->find<QLabel>(u"dialogMessage"_s)->text().startsWith(u"以下发票号已经登记过：33333333"_s));
        bed_->find<QPushButton>(u"dialogCancel"_s)->click();
        QTRY_VERIFY(!bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
        QTest::qWait(0);
        QCOMPARE(sent(kAcctInvoiceTaxImportInvoices), 0);
        QVERIFY(uploads_.isEmpty());
    }

    // A failed save is counted with its message; a failed picture upload too, its entry saved
    // without an attachment.
    void resultTexts() {
        picked_ << png(u"a.png"_s) << png(u"b.png"_s);
        recognizeAs(R"([{"source_id":"i1","no":"44444444","date":"2026-03-05","amount":10,"direction":"开票"},
                        {"source_id":"i2","no":"55555555","date":"2026-03-06","amount":20,"direction":"收票"}])");
        bed_->service().onSequence("POST", kAcctInvoiceTaxImportInvoices,
                                   {FakeReply::envelope(1000, Json{{"id", 8}}),
                                    FakeReply::envelope(2003, nullptr, u"开票日期不能晚于今天"_s)});
        acctInvoiceUploadImage = [this](QString path, QString name,
                                        QObject*) -> QCoro::Task<std::optional<qint64>> {
            uploads_.append({path, name});
            co_return uploads_.size() == 1 ? std::optional<qint64>() : std::optional<qint64>(601);
        };
        QVERIFY(open());
        page_->startImport();
        QTRY_VERIFY(importDialog());
        bed_->find<QPushButton>(u"voucher_import_save"_s)->click();
        QTRY_COMPARE(
            bed_->toastText(),
            u"已保存 1 条发票记录，另有 1 条没有保存成功：开票日期不能晚于今天（另有 1 张来源图片没有保存成功）"_s);
        const QList<Json> bodies = posted(kAcctInvoiceTaxImportInvoices);
        QVERIFY(!bodies[0].contains("attachment_id"));
        QCOMPARE(bodies[1]["attachment_id"], 601);
    }

    // A certificate whose date was not read: the date shows empty with the mark of a field to
    // check, no date of today stands in, and saving asks for it; typed, it is what is saved.
    void unreadDateIsAskedFor() {
        const QString taxPayments = u"/mosstally/api/acct/tax-payments"_s;
        bed_->service().on("GET", taxPayments, acctInvoiceTaxImportListReply("[]"));
        bed_->service().on("POST", taxPayments, FakeReply::envelope(1000, Json{{"id", 9}}));
        picked_ << png(u"certificate.png"_s);
        recognizeAs(R"([{"source_id":"i1","amount":45.6,"period":"2026-09","tax_type":"印花税"}])");
        QVERIFY(open());
        QTabBar* tabs = page_->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTRY_VERIFY(bed_->service().countOf("GET", taxPayments) >= 1 && !page_->controller().isLoading());
        page_->startImport();
        QTRY_VERIFY(importDialog());
        auto* date = bed_->find<QLineEdit>(u"voucher_import_date_0"_s);
        auto* save = bed_->find<QPushButton>(u"voucher_import_save"_s);
        QCOMPARE(date->text(), QString());
        QVERIFY(date->property("toCheck").toBool());
        QCOMPARE(date->placeholderText(), u"未识别，请对照图片填写"_s);
        QVERIFY(!save->isEnabled());
        QCOMPARE(bed_->find<QLabel>(u"voucher_import_error_0"_s)->text(), u"请填写缴款日期"_s);
        // What was read carries no mark; an optional field left unread is marked but asks nothing.
        QVERIFY(!bed_->find<QLineEdit>(u"voucher_import_amount_0"_s)->property("toCheck").toBool());
        QVERIFY(!bed_->find<QLineEdit>(u"voucher_import_tax_type_0"_s)->property("toCheck").toBool());
        QVERIFY(bed_->find<QLineEdit>(u"voucher_import_no_0"_s)->property("toCheck").toBool());

        date->setFocus();
        QTest::keyClicks(date, u"2026-10-20"_s);
        QVERIFY(!date->property("toCheck").toBool());
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存 1 条完税凭证"_s);
        const QList<Json> bodies = posted(taxPayments);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies[0]["date"], "2026-10-20");
        QCOMPARE(bodies[0]["amount"], 45.6);
    }

    // An invoice whose direction was not read shows no choice, marked, and is saved only once the
    // user has chosen one: "开票" standing in would file a received invoice as issued.
    void unreadDirectionIsChosenBeforeSaving() {
        picked_ << png(u"invoice.png"_s);
        recognizeAs(R"([{"source_id":"i1","no":"77777777","date":"2026-03-05","amount":10}])");
        QVERIFY(open());
        page_->startImport();
        QTRY_VERIFY(importDialog());
        auto* direction = bed_->find<QComboBox>(u"voucher_import_direction_0"_s);
        auto* save = bed_->find<QPushButton>(u"voucher_import_save"_s);
        QCOMPARE(direction->currentIndex(), -1);
        QCOMPARE(direction->placeholderText(), u"未识别，请选择"_s);
        QVERIFY(direction->property("toCheck").toBool());
        QVERIFY(!save->isEnabled());
        QCOMPARE(bed_->find<QLabel>(u"voucher_import_error_0"_s)->text(), u"请选择发票方向（开票 / 收票）"_s);

        direction->setFocus();
        QTest::keyClick(direction, Qt::Key_Down);
        QTest::keyClick(direction, Qt::Key_Down);
        QCOMPARE(direction->currentData().toString(), u"收票"_s);
        QVERIFY(!direction->property("toCheck").toBool());
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存 1 条发票记录"_s);
        const QList<Json> bodies = posted(kAcctInvoiceTaxImportInvoices);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies[0]["direction"], "收票");
    }

    // A red invoice among the entries: marked as red, its figures shown as read and not editable,
    // its reason saying what to do; the blue entry beside it is saved alone, and nothing of the
    // red one is ever posted (nor its picture kept).
    void redInvoiceIsMarkedAndLeftUnsaved() {
        picked_ << png(u"red.png"_s) << png(u"blue.png"_s);
        recognizeAs(R"([{"source_id":"i1","no":"26337000000698132450","date":"2026-11-12","amount":"-5300.00",
                         "tax":"-300.00","direction":"开票","red":true,"blue_no":"26337000000611472283"},
                        {"source_id":"i2","no":"19375264","date":"2026-09-22","amount":"6634.40","tax":"562.54",
                         "direction":"开票"}])");
        QVERIFY(open());
        page_->startImport();
        QTRY_VERIFY(importDialog());
        QCOMPARE(bed_->find<QLabel>(u"voucher_import_red_chip_0"_s)->text(), u"红字发票"_s);
        QVERIFY(!bed_->find<QLabel>(u"voucher_import_red_chip_1"_s));
        QVERIFY(
            bed_->find<QLabel>(u"voucher_import_red_0"_s)->text().contains(u"号码 26337000000611472283"_s));
        QVERIFY(bed_->find<QLabel>(u"voucher_import_red_0"_s)->text().contains(u"标记为已废弃"_s));
        auto* amount = bed_->find<QLineEdit>(u"voucher_import_amount_0"_s);
        QCOMPARE(amount->text(), u"-5300.00"_s);
        // Deleting the minus is not possible: the red invoice would become an issued blue one.
        amount->setFocus();
        QTest::keyClick(amount, Qt::Key_Home);
        QTest::keyClick(amount, Qt::Key_Delete);
        QCOMPARE(amount->text(), u"-5300.00"_s);
        QVERIFY(!bed_->find<QComboBox>(u"voucher_import_direction_0"_s)->isEnabled());
        // What was not read (its partner) is marked as on a blue card, without asking for a value;
        // what was read is not.
        auto* partner = bed_->find<QLineEdit>(u"voucher_import_partner_0"_s);
        QCOMPARE(partner->text(), QString());
        QCOMPARE(partner->placeholderText(), u"未识别"_s);
        QVERIFY(partner->property("toCheck").toBool());
        QVERIFY(partner->isReadOnly());
        QVERIFY(!amount->property("toCheck").toBool());
        QCOMPARE(amount->placeholderText(), QString());
        // The red row asks nothing of the user and holds nothing back.
        QVERIFY(bed_->find<QLabel>(u"voucher_import_error_0"_s)->text().isEmpty());
        auto* save = bed_->find<QPushButton>(u"voucher_import_save"_s);
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存 1 条发票记录"_s);
        const QList<Json> bodies = posted(kAcctInvoiceTaxImportInvoices);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies[0]["no"], "19375264");
        QCOMPARE(uploads_.size(), 1);
        QVERIFY(uploads_[0].first.endsWith(u"blue.png"_s));
    }

    // However a red invoice reaches the controller, it is never filed nor its picture kept: the
    // register keeps blue invoices.
    void controllerNeverFilesARedInvoice() {
        QVERIFY(open());
        const AcctInvoiceDraft red(
            u"2026-11-12"_s, true, AcctInvoiceKind::invoice, u"i1"_s, 1, png(u"red.png"_s),
            {.no = u"26337000000698132450"_s, .amount = u"5300.00"_s, .direction = u"开票"_s, .red = true});
        const AcctInvoiceDraft blue(u"2026-09-22"_s, true, AcctInvoiceKind::invoice, u"i2"_s, 2,
                                    png(u"blue.png"_s),
                                    {.no = u"19375264"_s, .amount = u"6634.40"_s, .direction = u"开票"_s});
        const AcctInvoiceImportOutcome outcome =
            awaitTask(page_->controller().saveImported({red, blue}, AcctInvoiceKind::invoice, page_));
        QCOMPARE(outcome.saved, 1);
        QCOMPARE(outcome.failed, 0);
        const QList<Json> bodies = posted(kAcctInvoiceTaxImportInvoices);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies[0]["no"], "19375264");
        QCOMPARE(uploads_.size(), 1);
        QVERIFY(uploads_[0].first.endsWith(u"blue.png"_s));
    }

    // Red invoices alone: nothing to save, the dialog only closes.
    void redInvoicesAloneSaveNothing() {
        picked_ << png(u"red.png"_s);
        recognizeAs(R"([{"source_id":"i1","no":"26337000000698132450","amount":"-5300.00","red":true}])");
        QVERIFY(open());
        page_->startImport();
        QTRY_VERIFY(importDialog());
        QVERIFY(!bed_->find<QPushButton>(u"voucher_import_save"_s)->isEnabled());
        QVERIFY(bed_->find<QLabel>(u"voucher_import_red_0"_s)->isVisible());
        bed_->find<QPushButton>(u"dialogCancel"_s)->click();
        QTRY_VERIFY(!importDialog());
        QCOMPARE(sent(kAcctInvoiceTaxImportInvoices), 0);
        QVERIFY(uploads_.isEmpty());
    }

    // A picture name the library already holds keeps the dialog open with the message on its card.
    void libraryClashKeepsTheDialogOpen() {
        picked_ << png(u"a.png"_s);
        recognizeAs(
            R"([{"source_id":"i1","no":"66666666","date":"2026-03-05","amount":10,"direction":"开票","attachment_name":"旧图"}])");
        QVERIFY(open());
        page_->startImport();
        QTRY_VERIFY(importDialog());
        bed_->find<QPushButton>(u"voucher_import_save"_s)->click();
        QTRY_COMPARE(bed_->find<QLabel>(u"voucher_import_name_error_0"_s)->text(),
                     u"附件库里已经有同名附件，请改名后再保存"_s);
        QCOMPARE(bed_->find<QLabel>(u"voucher_import_name_hint"_s)->text(),
                 u"有 1 条凭证的附件名与附件库重名或本次导入内部重名，请改名后再保存"_s);
        QVERIFY(importDialog());
        QCOMPARE(sent(kAcctInvoiceTaxImportInvoices), 0);
    }
};

MOSS_GUI_TEST(TestAcctInvoiceTaxImport, ui)

#include "test_acct_invoice_tax_import.moc"
