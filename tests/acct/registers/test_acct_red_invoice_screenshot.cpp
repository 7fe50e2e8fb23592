#include "core/acct/registers/acct_invoice_ocr.h"
#include "core/acct/registers/acct_invoice_ocr_wire.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/acct/registers/acct_invoice_tax_page.h"
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The import dialog with a red invoice beside a blue one, as a user meets it under a real window
// manager: the red card marked as red, its figures as read, and the reason that says what to do
// instead, whole; the blue card saved alone. The pictures are saved for a person to look at.
class TestAcctRedInvoiceScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_;
    Clock* realClock_ = nullptr;

private slots:
    void init() {
        // The main window's own size.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        bed_.reset();
        Clock::setInstance(realClock_);
        acctInvoicePickFromGallery = pickAcctInvoiceImagesFromGallery;
    }

    void redCardBesideABlueOne() {
        QTemporaryDir dir;
        const QString red = dir.filePath(u"red.png"_s);
        const QString blue = dir.filePath(u"blue.png"_s);
        QVERIFY(writePrintedTextPng(red, {u"电子发票（增值税专用发票）"_s, u"（负数）"_s, u"-¥5300.00"_s}));
        QVERIFY(writePrintedTextPng(blue, {u"浙江增值税普通发票"_s, u"No 19375264"_s}));
        acctInvoicePickFromGallery = [red, blue]() -> QCoro::Task<QStringList> {
            const QStringList paths{red, blue};
            co_return paths;
        };
        bed_->signIn(u"13800138000"_s);
        bed_->service().on(
            "GET", u"/mosstally/ledger/list/13800138000"_s,
            FakeReply::envelope(
                1000, Json::parse(R"([{"id":42,"name":"个体户","entity_name":"嘉兴青禾茶舍有限公司"}])")));
        bed_->service().on("GET", u"/mosstally/api/acct/invoices"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", u"/mosstally/api/acct/period"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("POST", u"/mosstally/api/acct/document/recognize"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"vouchers":[
                {"source_id":"i1","no":"26337000000698132450","date":"2026-11-12","amount":"-5300.00",
                 "seller_name":"嘉兴青禾茶舍有限公司","attachment_name":"发票_26337000000698132450","red":true,
                 "blue_no":"26337000000611472283"},
                {"source_id":"i2","no":"19375264","date":"2026-09-22","amount":"6634.40","tax":"562.54",
                 "direction":"开票","partner":"嘉兴经开区星空影城有限公司","attachment_name":"发票_19375264"}]})")));
        auto* page = new AcctInvoiceTaxPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->controller().isLoading());
        page->startImport();
        QTRY_VERIFY(bed_->find<AppDialog>(u"voucher_import_dialog"_s));
        auto* dialog = bed_->find<AppDialog>(u"voucher_import_dialog"_s);
        settleWindow(dialog);
        auto* reason = bed_->find<QLabel>(u"voucher_import_red_0"_s);
        auto* chip = bed_->find<QLabel>(u"voucher_import_red_chip_0"_s);
        QVERIFY(reason && reason->isVisible() && chip && chip->isVisible());
        // The reason wraps and shows whole inside its card; the chip shows its whole word.
        auto* card = bed_->find<QWidget>(u"voucher_import_card_0"_s);
        QVERIFY(card->rect().contains(QRect(reason->mapTo(card, QPoint()), reason->size())));
        QVERIFY(reason->height() >= reason->heightForWidth(reason->width()));
        QVERIFY(card->rect().contains(QRect(chip->mapTo(card, QPoint()), chip->size())));
        QCOMPARE(clippedLabelTexts(dialog), QStringList());
        // The red card's unread fields (direction, tax, partner) carry the mark a blue card gives.
        for (const QString& key : {u"voucher_import_tax_0"_s, u"voucher_import_partner_0"_s}) {
            auto* edit = bed_->find<QLineEdit>(key);
            QVERIFY(edit->text().isEmpty() && edit->property("toCheck").toBool());
            QCOMPARE(edit->placeholderText(), u"未识别"_s);
        }
        auto* direction = bed_->find<QComboBox>(u"voucher_import_direction_0"_s);
        QVERIFY(direction->property("toCheck").toBool());
        QCOMPARE(direction->placeholderText(), u"未识别"_s);
        QVERIFY(!bed_->find<QLineEdit>(u"voucher_import_amount_0"_s)->property("toCheck").toBool());
        grabAndSave(bed_->window(), u"acct_voucher_import_red.png"_s);
        // Scrolled to the red card's reason and the blue card under it.
        auto* cards = bed_->find<QScrollArea>(u"voucher_import_cards"_s);
        cards->ensureWidgetVisible(reason);
        grabAndSave(bed_->window(), u"acct_voucher_import_red_reason.png"_s);
        QVERIFY(bed_->find<QPushButton>(u"voucher_import_save"_s)->isEnabled());
        dialog->reject();
    }
};

MOSS_GUI_TEST(TestAcctRedInvoiceScreenshot, x11wm)

#include "test_acct_red_invoice_screenshot.moc"
