/*
 * Drives the invoice and tax-payment page through its registers, forms, void dialog and picture
 * import against canned service replies, saving pictures on the way. A fresh test bed and a fake
 * clock are set up before a test and taken down after it. Tests register their replies first, then
 * create the page, open it through the bed and wait for its controller to stop loading before they
 * touch a widget. Dialogs are waited for with QTRY macros and looked up by object name. The import
 * dialog tests swap the gallery picker for a coroutine that hands back temporary files.
 */
#include "base/seam.h"
#include "core/acct/registers/acct_invoice_ocr.h"
#include "core/acct/registers/acct_invoice_ocr_wire.h"
#include "platform/file_picker.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/acct/registers/acct_invoice_tax_page.h"
#include "ui/kit/dialog_file_picker.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Searches the application's top-level windows, because the file dialog is not reached through the
// bed. A dialog that still exists but is hidden does not count, so the same function serves to
// wait for the opening (non-null) and for the closing (null).
QFileDialog* acctInvoiceTaxScreenshotFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

}  // namespace

// Both registers with filters set, the add form and the void dialog as a user sees them; the
// pictures are saved for a person to look at.
class TestAcctInvoiceTaxScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by the test itself and not deleted here; cleanup clears it before the bed goes, so no
    // stale pointer is carried into the next test.
    AcctInvoiceTaxPage* page_ = nullptr;
    FakeClock clock_;
    // What Clock::setInstance returned when the fake went in, kept so that cleanup can put it
    // back.
    Clock* realClock_ = nullptr;

    // Keeps the event loop running until the controller is idle, for at most 5000 ms, and returns
    // false on a timeout. Callers wrap it in QVERIFY so that a stuck load ends the test there.
    // page_ must already be set.
    bool loaded() {
        return QTest::qWaitFor([this] { return !page_->controller().isLoading(); }, 5000);
    }
    // Signed in, the ledger's business named, and an empty register of this year.
    void signInWithEmptyRegisters() {
        bed_->signIn(u"13800138000"_s);
        bed_->service().on("GET", u"/mosstally/ledger/list/13800138000"_s,
                           FakeReply::envelope(
                               1000, Json::parse(R"([{"id":42,"name":"个体户","entity_name":"青禾小店"}])")));
        bed_->service().on("GET", u"/mosstally/api/acct/invoices"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", u"/mosstally/api/acct/period"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
    }
    // Picks a filter entry the way a user would. QComboBox emits activated only for a user's
    // choice, not for setCurrentIndex, so the signal is emitted by hand; without it, a slot
    // connected to activated would not run.
    void choose(AcctLedgerFilterField field, int index) {
        QComboBox* box = page_->filterBox(field);
        box->setCurrentIndex(index);
        box->activated(index);
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        // The bed is torn down while the fake clock is still installed, and the real clock returns
        // last.
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    // Walks one page through both registers in a single run, so later steps build on the state
    // left by earlier ones: the filter chosen on the first tab, the tab switches and the closed
    // forms. There are no checks on the look of the pictures, only on the dialogs appearing and
    // going away.
    void bothTabsFormAndVoid() {
        // The rows differ so that one picture covers several shapes: a 20-digit number with an
        // attachment, a short number on a received invoice, and a voided row with no partner but
        // with a reason and time. The first two carry tax inside the amount, for example 11300 -
        // 1300 = 10000 and 2260 - 260 = 2000.
        bed_->service().on("GET", u"/mosstally/api/acct/invoices"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"list":[
            {"id":31,"date":"2026-12-12","no":"24442000000012345678","amount":11300,"tax":1300,"direction":"开票",
             "partner":"广州市青禾餐饮管理有限公司","attachment_id":5,"voided":false},
            {"id":30,"date":"2026-12-08","no":"04432118","amount":2260,"tax":260,"direction":"收票","partner":"华南食材供应链",
             "voided":false},
            {"id":29,"date":"2026-12-02","no":"04432101","amount":1200,"tax":0,"direction":"开票","partner":"",
             "voided":true,"void_reason":"金额录错，已重新登记","voided_at":"2026-12-03 10:21:05"}]})")));
        // Two rows have an empty number and one has an empty period, so the picture also shows how
        // a payment with gaps is laid out.
        bed_->service().on("GET", u"/mosstally/api/acct/tax-payments"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"list":[
            {"id":8,"date":"2026-10-15","no":"344056260100012345","amount":1536.42,"tax_type":"增值税","period":"2026-09",
             "voided":false},
            {"id":7,"date":"2026-10-15","no":"","amount":184.37,"tax_type":"城市维护建设税","period":"2026-09","voided":false},
            {"id":6,"date":"2026-07-14","no":"","amount":90,"tax_type":"印花税","period":"","voided":false,"attachment_id":3}]})")));
        bed_->service().on("GET", u"/mosstally/api/acct/period"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        page_ = new AcctInvoiceTaxPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page_));
        QVERIFY(loaded());
        choose(AcctLedgerFilterField::voidState, 1);
        QVERIFY(loaded());
        grabAndSave(bed_->window(), u"acct_invoice_tab.png"_s);
        // Scrolling loads nothing in this test's terms, so there is no wait; it brings the end of
        // the list, where the voided row was served, into the second picture.
        page_->listView()->scrollToBottom();
        grabAndSave(bed_->window(), u"acct_invoice_tab_voided.png"_s);

        page_->tabBar()->setCurrentIndex(1);
        QVERIFY(loaded());
        choose(AcctLedgerFilterField::taxType, 1);
        QVERIFY(loaded());
        grabAndSave(bed_->window(), u"acct_tax_payment_tab.png"_s);

        page_->openForm();
        QTRY_VERIFY(bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s));
        bed_->find<QLineEdit>(u"acct_invoice_form_tax_type"_s)->setText(u"增值税"_s);
        // An amount in exponent form. Nothing is asserted about it; the saved picture shows how
        // the form presents it.
        bed_->find<QLineEdit>(u"acct_invoice_form_amount"_s)->setText(u"1e3"_s);
        grabAndSave(bed_->window(), u"acct_tax_payment_form.png"_s);
        bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s)->reject();
        // The next form uses the same object name, so this one must be gone first, or the later
        // lookup could find the old dialog.
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s));

        page_->tabBar()->setCurrentIndex(0);
        QVERIFY(loaded());
        page_->openForm();
        QTRY_VERIFY(bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s));
        bed_->find<QLineEdit>(u"acct_invoice_form_no"_s)->setText(u"04432119"_s);
        bed_->find<QLineEdit>(u"acct_invoice_form_amount"_s)->setText(u"500"_s);
        // A tax of 600 on an amount of 500 puts a tax larger than its invoice into the picture.
        bed_->find<QLineEdit>(u"acct_invoice_form_tax"_s)->setText(u"600"_s);
        grabAndSave(bed_->window(), u"acct_invoice_form.png"_s);
        bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s)->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s));

        page_->pressVoid(1);
        QTRY_VERIFY(bed_->find<QPlainTextEdit>(u"acct_void_reason_field"_s));
        bed_->find<QPlainTextEdit>(u"acct_void_reason_field"_s)->setPlainText(u"对方开错抬头，已作废重开"_s);
        grabAndSave(bed_->window(), u"acct_invoice_void.png"_s);
    }

    // The picture import opens the file dialog on pictures alone, several at once.
    void picturePicker() {
        QTemporaryDir dir;
        // Four empty files, two with picture extensions and two without. Only the names matter,
        // since the test looks at what the dialog offers and never accepts a choice.
        for (const QString& name : {u"发票1.png"_s, u"完税凭证.jpg"_s, u"合同.pdf"_s, u"对账单.xlsx"_s}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DialogFilePicker dialogs;
        // Declared after the picker it points to, so it is destroyed first and the override ends
        // while that picker still exists.
        const ScopedOverride<FilePicker> useDialogs(dialogs);
        bed_->service().on("GET", u"/mosstally/api/acct/invoices"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        page_ = new AcctInvoiceTaxPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page_));
        QVERIFY(loaded());
        page_->startImport();
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = acctInvoiceTaxScreenshotFileDialog()));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        // A single filter means there is no second entry, such as one for all files, through which
        // the pdf or xlsx could be chosen.
        QCOMPARE(dialog->nameFilters().size(), 1);
        // Only the start of the filter is compared, so further extensions may follow png without
        // breaking the test.
        QVERIFY2(dialog->nameFilters().first().startsWith(u"图片 (*.jpg *.jpeg *.png"_s),
                 qPrintable(dialog->nameFilters().first()));
        dialog->setDirectory(dir.path());
        // The list view inside Qt's own file dialog, found by its Qt object name. The check below
        // stops the test if that widget is not there.
        auto* view = dialog->findChild<QAbstractItemView*>(u"listView"_s);
        QVERIFY(view);
        // Reads the names the user could pick at this moment. Disabled rows are left out because
        // they cannot be chosen, the root index is fetched anew on each call because changing
        // directory moves it, and sorting makes the result independent of the view's order.
        const auto offered = [view] {
            QStringList names;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QModelIndex index = view->model()->index(row, 0, root);
                if (index.flags() & Qt::ItemIsEnabled) names << index.data().toString();
            }
            names.sort();
            return names;
        };
        // The file model fills in the background, so the lambda is run again until the names match
        // or the wait ends. Of the four files, 合同.pdf and 对账单.xlsx must be missing.
        QTRY_COMPARE(offered(), (QStringList{u"发票1.png"_s, u"完税凭证.jpg"_s}));
        grabAndSave(dialog, u"acct_register_picture_picker.png"_s);
        dialog->reject();
        // Waiting here lets the dialog close while the picker and its override are still in scope.
        QTRY_VERIFY(!acctInvoiceTaxScreenshotFileDialog());
    }

    // The busy dialog while the pictures are read, then the import dialog with three cards, one
    // of them with a name the library already holds.
    void importDialogs() {
        QTemporaryDir dir;
        const QString first = dir.filePath(u"scan1.png"_s);
        const QString second = dir.filePath(u"scan2.png"_s);
        QVERIFY(writePrintedTextPng(
            first, {u"电子发票（普通发票）"_s, u"发票号码：04432119"_s, u"价税合计 113.00"_s}));
        QVERIFY(writePrintedTextPng(second, {u"电子发票"_s, u"发票号码：24442000000012345678"_s}));
        // The captures live in the lambda object, not in the coroutine's frame, so the paths are
        // copied into a local before co_return.
        acctInvoicePickFromGallery = [first, second]() -> QCoro::Task<QStringList> {
            const QStringList paths{first, second};
            co_return paths;
        };
        signInWithEmptyRegisters();
        // This library entry shares its name, apart from the extension, with the first voucher's
        // attachment_name below, which sets up the name clash; the other two vouchers have names
        // of their own.
        bed_->service().on(
            "GET", u"/mosstally/attachment/all"_s,
            FakeReply::envelope(1000, Json::parse(R"([{"id":3,"name":"发票_04432119.png"}])")));
        // Two pictures give three vouchers: i1 appears twice and i2 once. The reply is held under
        // the key "read", so the busy dialog stays up until the test releases it; an immediate
        // reply could close it before the picture is taken.
        bed_->service().on("POST", u"/mosstally/api/acct/document/recognize"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"vouchers":[
                {"source_id":"i1","no":"04432119","date":"2026-12-08","amount":"113.00","tax":"13.00","direction":"开票",
                 "partner":"广州市青禾餐饮管理有限公司","seller_name":"青禾小店","buyer_name":"广州市青禾餐饮管理有限公司",
                 "attachment_name":"发票_04432119"},
                {"source_id":"i1","no":"04432120","date":"2026-12-08","amount":"56.50","tax":"6.50","direction":"开票",
                 "attachment_name":"发票_04432120"},
                {"source_id":"i2","no":"24442000000012345678","date":"2026-12-10","amount":"2260.00","tax":"260.00",
                 "direction":"收票","partner":"华南食材供应链","attachment_name":"发票_24442000000012345678"}]})"))
                               .held(u"read"_s));
        page_ = new AcctInvoiceTaxPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page_));
        QVERIFY(loaded());
        page_->startImport();
        // A count of 1 shows that the request has reached the service and is waiting, so the
        // release below has something to let go.
        QTRY_COMPARE(bed_->service().heldCount(u"read"_s), 1);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acct_voucher_import_busy"_s));
        grabAndSave(bed_->window(), u"acct_voucher_import_busy.png"_s);
        bed_->service().release(u"read"_s);
        QTRY_VERIFY(bed_->find<AppDialog>(u"voucher_import_dialog"_s));
        // Saving with the clashing name is what brings up the hint, and the dialog stays open for
        // the pictures that follow.
        bed_->find<QPushButton>(u"voucher_import_save"_s)->click();
        QTRY_VERIFY(!bed_->find<QLabel>(u"voucher_import_name_hint"_s)->text().isEmpty());
        grabAndSave(bed_->window(), u"acct_invoice_import_dialog.png"_s);
        auto* cards = bed_->find<QScrollArea>(u"voucher_import_cards"_s);
        cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->maximum());
        grabAndSave(bed_->window(), u"acct_voucher_import_dialog_last.png"_s);
        // The first card's menu: every entry whole, its lines as tall as they need.
        cards->verticalScrollBar()->setValue(0);
        // The click is sent to the button's position, so the cards are scrolled back to the top
        // first to have the first card's button in view.
        QTest::mouseClick(bed_->find<QToolButton>(u"voucher_import_more_0"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"voucher_import_actions"_s) &&
                    bed_->find<AppDialog>(u"voucher_import_actions"_s)->isVisible());
        auto* sheet = bed_->find<AppDialog>(u"voucher_import_actions"_s);
        // The checks below read positions and sizes, so the sheet's layout has to be at rest
        // before they start.
        settleWindow(sheet);
        const QStringList entries{u"voucher_import_image_view"_s, u"voucher_import_image_rename"_s,
                                  u"voucher_import_image_unbind"_s, u"voucher_import_remove"_s};
        for (const QString& name : entries) {
            auto* entry = sheet->findChild<QPushButton*>(name);
            QVERIFY2(entry && entry->isVisible(), qPrintable(name));
            // mapTo turns the entry's own origin into sheet coordinates, giving its rectangle
            // there. In a sheet 300 high, an entry at y 270 with height 48 would end at 318 and
            // fail.
            QVERIFY2(sheet->rect().contains(QRect(entry->mapTo(sheet, QPoint()), entry->size())),
                     qPrintable(name));
            for (const QLabel* line : entry->findChildren<QLabel*>()) {
                const QRect shown(line->mapTo(entry, QPoint()), line->size());
                // Two separate faults are caught: a line that reaches outside its button, and a
                // line that stays inside but was squeezed below the height its text asks for.
                QVERIFY2(entry->rect().contains(shown) && line->height() >= line->sizeHint().height(),
                         qPrintable(name + u": "_s + line->text()));
            }
        }
        grabAndSave(bed_->window(), u"acct_voucher_import_row_menu.png"_s);
        // Escape is sent to the menu sheet, and the import dialog beneath is then closed by its
        // own reject.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!bed_->find<AppDialog>(u"voucher_import_actions"_s));
        bed_->find<AppDialog>(u"voucher_import_dialog"_s)->reject();
        acctInvoicePickFromGallery = pickAcctInvoiceImagesFromGallery;
    }

    // An entry with its date, direction and tax unread: those fields empty, each marked, and the
    // card's message asking for what saving needs.
    void importDialogMarksUnreadFields() {
        QTemporaryDir dir;
        const QString picture = dir.filePath(u"scan.png"_s);
        QVERIFY(writePrintedTextPng(picture, {u"增值税专用发票"_s, u"No 04432119"_s}));
        acctInvoicePickFromGallery = [picture]() -> QCoro::Task<QStringList> {
            const QStringList paths{picture};
            co_return paths;
        };
        signInWithEmptyRegisters();
        // The voucher has no date, tax, direction or partner key at all, while number, amount and
        // both company names are present. The reply is not held, so the test goes straight to the
        // import dialog.
        bed_->service().on("POST", u"/mosstally/api/acct/document/recognize"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"vouchers":[
                {"source_id":"i1","no":"04432119","amount":"1000.00","seller_name":"宁波明远贸易有限公司",
                 "buyer_name":"温州嘉禾食品商行","attachment_name":"发票_04432119"}]})")));
        page_ = new AcctInvoiceTaxPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page_));
        QVERIFY(loaded());
        page_->startImport();
        QTRY_VERIFY(bed_->find<AppDialog>(u"voucher_import_dialog"_s));
        // toCheck is a dynamic property; if it was never set, property() gives an invalid QVariant
        // and toBool() is false, so a missing mark fails the test.
        QVERIFY(bed_->find<QLineEdit>(u"voucher_import_date_0"_s)->property("toCheck").toBool());
        QVERIFY(bed_->find<QComboBox>(u"voucher_import_direction_0"_s)->property("toCheck").toBool());
        grabAndSave(bed_->window(), u"acct_voucher_import_unread.png"_s);
        bed_->find<AppDialog>(u"voucher_import_dialog"_s)->reject();
        acctInvoicePickFromGallery = pickAcctInvoiceImagesFromGallery;
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
MOSS_GUI_TEST(TestAcctInvoiceTaxScreenshot, x11)

#include "test_acct_invoice_tax_screenshot.moc"
