/*
 * Saves pictures of the bill import page and its dialogs in a narrow window and checks that
 * nothing is cut off. init() opens the page with a failed ledger list, so the retry text is part
 * of what is drawn. Each test brings the page into a state and passes the window or a dialog to
 * checkDrawn(), which grabs the window and measures the part. The clock and the file picker are
 * fakes, so the elapsed time and the chosen file are the same in each run.
 */
#include "base/seam.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/ledger/bill_import_page.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shown labels and buttons narrower than their one-line text (unless they wrap).
QStringList clipped(const QWidget* root) {
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
        // One pixel is forgiven: with a hint of 80, a width of 79 passes and 78 is reported.
        if (label->width() < label->sizeHint().width() - 1) out << label->text();
    }
    for (const QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->isVisible() && !button->text().isEmpty() &&
            button->width() < button->sizeHint().width() - 1)
            out << button->text();
    }
    return out;
}

}  // namespace

// The bill import page, its progress dialog and its result dialog as drawn on a real X server.
class TestBillImportScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeClock> clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;

    // The picture is saved before the checks, so it is there to look at when one of them fails.
    // The part must lie wholly inside the window, which for the window itself is true by
    // definition.
    void checkDrawn(const QString& name, QWidget* part) {
        const QImage image = grabAndSave(bed_->window(), name);
        QVERIFY(!image.isNull());
        QVERIFY(bed_->window()->rect().contains(QRect(part->mapTo(bed_->window(), QPoint()), part->size())));
        const QStringList cut = clipped(part);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u" | ")));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        clock_.emplace();
        useClock_.emplace(*clock_);
        usePicker_.emplace(picker_);
        bed_->service().on("GET", u"/mosstally/ledger/list/13800138000"_s, FakeReply::dropped());
        QVERIFY(bed_->open(new BillImportPage(u"13800138000"_s, bed_->loginManager())));
        QTRY_VERIFY(bed_->find<QPushButton>(u"bill_import_ledger_retry"_s)->isVisible());
    }
    void cleanup() {
        // The overrides end before the clock they refer to, and the clock outlives the bed with
        // its page.
        usePicker_.reset();
        useClock_.reset();
        bed_.reset();
        clock_.reset();
    }

    void pageBeforeAndAfterAPick() {
        checkDrawn(u"bill_import_page.png"_s, bed_->window());
        // A long name, to show that the file label copes with it at a window width of 420.
        const QString path = QDir(bed_->home().path()).filePath(u"2024年3月微信支付账单明细（已导出）.txt"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"交易时间,金额\n2024-03-05,12\n"_s.toUtf8());
        // Closing flushes the buffered bytes to disk; the page would otherwise find an empty file
        // and refuse it.
        file.close();
        picker_.picked = path;
        QTest::mouseClick(bed_->find<QPushButton>(u"bill_import_file"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->find<QLabel>(u"billFileFormat"_s)->text(), u"TXT"_s);
        checkDrawn(u"bill_import_page_file.png"_s, bed_->window());
    }

    void progressAndResult() {
        const QString path = QDir(bed_->home().path()).filePath(u"bill.txt"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"交易时间,金额\n2024-03-05,12\n"_s.toUtf8());
        file.close();
        picker_.picked = path;
        QTest::mouseClick(bed_->find<QPushButton>(u"bill_import_file"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->find<QLabel>(u"billFileName"_s)->text(), u"bill.txt"_s);

        Json failures = Json::array();
        const char* reasons[] = {"无法识别金额",     "重复记录，已跳过", "不计收支，已跳过",
                                 "无法识别交易时间", "无法识别收支方向", "重复记录，已跳过",
                                 "重复记录，已跳过"};
        // Gives rows 4, 7, 10 and so on up to 22. Seven failures are more than the five the dialog
        // lists, so its closing line with the total is drawn as well.
        for (int i = 0; i < 7; ++i) failures.push_back({{"row", i * 3 + 4}, {"reason", reasons[i]}});
        bed_->service().on("POST", u"/mosstally/bill/import"_s,
                           FakeReply::envelope(1000, {{"total", 128},
                                                      {"success_count", 121},
                                                      {"fail_count", 7},
                                                      {"failures", failures},
                                                      {"records", Json::array()},
                                                      {"is_ai", true}}));
        QTest::mouseClick(bed_->find<QPushButton>(u"bill_import_submit"_s), Qt::LeftButton);
        AppDialog* progress = bed_->find<AppDialog>(u"billImportProgressDialog"_s);
        QVERIFY(progress);
        // The picture is taken at 01:05, before the waits below let the reply close this dialog.
        clock_->advance(65'000);
        bed_->tickers().fireAll();
        checkDrawn(u"bill_import_progress.png"_s, progress);

        QTRY_VERIFY(bed_->find<AppDialog>(u"billImportResultDialog"_s));
        AppDialog* result = bed_->find<AppDialog>(u"billImportResultDialog"_s);
        // clipped() passes over hidden labels, so measuring a dialog not yet shown would find
        // nothing and prove nothing.
        QTRY_VERIFY(result->isVisible());
        checkDrawn(u"bill_import_result.png"_s, result);
    }
};

MOSS_GUI_TEST(TestBillImportScreenshot, x11)
#include "test_bill_import_screenshot.moc"
