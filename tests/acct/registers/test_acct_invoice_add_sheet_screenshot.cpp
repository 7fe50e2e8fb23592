#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/registers/acct_invoice_tax_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

// The "+" sheet of both registers at the window's default width, opened by a click on the add
// row, under a real window manager: both choices and the grey line under the import one read
// whole. The pictures are saved for a person to look at.
class TestAcctInvoiceAddSheetScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctInvoiceTaxPage* page_ = nullptr;
    FakeClock clock_;
    Clock* realClock_ = nullptr;

    bool loaded() {
        return QTest::qWaitFor([this] { return !page_->controller().isLoading(); }, 5000);
    }

    // Each label of the entry lies inside the entry and is as tall as its wrapped text needs, and
    // each entry inside the sheet.
    static QStringList cutTexts(const AppDialog* sheet) {
        QStringList cut;
        for (const QString& name : {u"acct_invoice_add_manual"_s, u"acct_invoice_add_import"_s}) {
            const auto* entry = sheet->findChild<QPushButton*>(name);
            if (!entry) {
                cut << name;
                continue;
            }
            if (!sheet->rect().contains(QRect(entry->mapTo(sheet, QPoint(0, 0)), entry->size()))) cut << name;
            for (const QLabel* label : entry->findChildren<QLabel*>()) {
                if (label->text().isEmpty()) continue;
                const QRect inEntry(label->mapTo(entry, QPoint(0, 0)), label->size());
                if (!entry->rect().contains(inEntry) ||
                    label->height() < label->heightForWidth(label->width()))
                    cut << label->text();
            }
        }
        return cut;
    }

private slots:
    void init() {
        // The main window's own size.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void bothChoicesReadWhole() {
        bed_->service().on("GET", u"/mosstally/api/acct/invoices"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", u"/mosstally/api/acct/tax-payments"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", u"/mosstally/api/acct/period"_s,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        page_ = new AcctInvoiceTaxPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page_));
        QVERIFY(loaded());
        for (const int tab : {0, 1}) {
            page_->tabBar()->setCurrentIndex(tab);
            QVERIFY(loaded());
            QTest::mouseClick(page_->addButton(), Qt::LeftButton);
            AppDialog* sheet = nullptr;
            QTRY_VERIFY((sheet = bed_->find<AppDialog>(u"acct_invoice_add_sheet"_s)) && sheet->isVisible());
            settleWindow(bed_->window());
            QCOMPARE(cutTexts(sheet), QStringList());
            QCOMPARE(clippedLabelTexts(sheet), QStringList());
            grabAndSave(bed_->window(),
                        tab == 0 ? u"acct_invoice_add_sheet.png"_s : u"acct_tax_payment_add_sheet.png"_s);
            QTest::keyClick(sheet, Qt::Key_Escape);
            QTRY_VERIFY(!bed_->find<AppDialog>(u"acct_invoice_add_sheet"_s));
        }
    }
};

MOSS_GUI_TEST(TestAcctInvoiceAddSheetScreenshot, x11wm)

#include "test_acct_invoice_add_sheet_screenshot.moc"
