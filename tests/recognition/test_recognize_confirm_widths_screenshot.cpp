/*
 * Lays out the confirm dialog with long values and measures the text itself, then saves pictures
 * of the window. Replies come from the bed's fake service, so no real service is started. The
 * dialog runs in a coroutine held by the fixture while the test inspects it, and the window must
 * have settled before anything is measured, since the geometry depends on its final size. A second
 * test opens the ledger list and checks which shared ledgers it offers.
 */
#include "core/recognition/recognized_info.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// The longest values a row shows: the amount, a date, the last minute of a day, a six-character
// note.
RecognizedInfo confirmWidthsLongestRecord() {
    RecognizedInfo r;
    r.category = u"餐饮"_s;
    r.amount = 99999.99;
    r.date = u"2026-12-28"_s;
    r.time = u"23:59"_s;
    r.description = u"老王面馆午餐"_s;
    return r;
}

}  // namespace

// The confirm table of the screenshots and of the assistant's batches, as narrow as the window
// lets it be and as wide as it grows: every figure of a row shows whole, on one line, inside the
// table's visible width.
class TestRecognizeConfirmWidthsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QCoro::Task<> running_;

private slots:
    void cleanup() {
        bed_.reset();
        running_ = QCoro::Task<>();
    }

    // Qt Test runs the test once per row, with cleanup() in between, so each width gets a new
    // window.
    void everyFigureShowsWhole_data() {
        QTest::addColumn<int>("windowWidth");
        // The screenshot's table has a picture; the assistant's batch opens it without one.
        QTest::addColumn<bool>("fromScreenshot");
        QTest::newRow("screenshot at 420") << 420 << true;
        QTest::newRow("assistant's batch at 420") << 420 << false;
        QTest::newRow("screenshot at 720") << 720 << true;
    }
    void everyFigureShowsWhole() {
        QFETCH(int, windowWidth);
        QFETCH(bool, fromScreenshot);
        // The optional is spelled out because a plain QString and nullopt have no common type for
        // the conditional operator.
        const std::optional<QString> filePath =
            fromScreenshot ? std::optional<QString>(u"/tmp/capture.png"_s) : std::nullopt;
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(windowWidth, 800)});
        QVERIFY(bed_->open());
        // The second row turns the long record into an income with a short amount, 8.5, so both
        // kinds of row are measured.
        auto records = std::make_shared<QList<RecognizedInfo>>();
        *records << confirmWidthsLongestRecord() << confirmWidthsLongestRecord();
        (*records)[1].isExpense = false;
        (*records)[1].amount = 8.5;
        // Values come in as parameters, not captures, because the closure is gone after this
        // statement while the coroutine is still suspended.
        running_ = [](PageTestBed* bed, RecognizedList r, std::optional<QString> path) -> QCoro::Task<> {
            co_await showRecognizeConfirmDialog(bed->window(), r, QString(), u"私人"_s, std::nullopt, false,
                                                path);
        }(&*bed_, records, filePath);
        auto* dialog = bed_->find<RecognizeConfirmDialog>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        settleWindow(bed_->window());
        auto* scroll = dialog->findChild<QScrollArea*>(u"confirmTableScroll"_s);
        QVERIFY(scroll);
        // The viewport's rectangle in its own coordinates; cells are mapped into the same system
        // below, so the edges can be compared directly.
        const QRect visible = scroll->viewport()->rect();
        for (int row = 0; row < dialog->rowCount(); ++row) {
            // Amount, date, time and note.
            for (const int column : {2, 3, 4, 5}) {
                RecordCellInput* cell = dialog->cell(row, column);
                // Failure message that names the cell and its text, since the checks run in a loop
                // over many cells.
                const QString where = u"row %1 column %2: %3"_s.arg(row).arg(column).arg(cell->text());
                // More than one line in the layout means the value was wrapped.
                const QTextLayout* layout = cell->document()->firstBlock().layout();
                QVERIFY2(layout && layout->lineCount() == 1, qPrintable(where));
                // QRect's right edge is left plus width minus one. In a viewport 400 wide it is
                // 399, so a cell at 350 with width 50 ends at 399 and passes, while width 51 ends
                // at 400 and fails.
                const QRect shown(cell->mapTo(scroll->viewport(), QPoint(0, 0)), cell->size());
                QVERIFY2(shown.left() >= visible.left() && shown.right() <= visible.right(),
                         qPrintable(where));
                // One line can still be cut off: text that needs 62 pixels in a cell 60 wide
                // passes the line count and fails here.
                QVERIFY2(layout->lineAt(0).naturalTextWidth() <= cell->viewport()->width(),
                         qPrintable(where));
            }
        }
        // The name carries width and origin: 720 with a picture gives
        // recognize_confirm_widths_720.png, 420 without one gives
        // recognize_confirm_widths_420_ai.png.
        grabAndSave(bed_->window(),
                    u"recognize_confirm_widths_%1%2.png"_s.arg(windowWidth).arg(filePath ? "" : "_ai"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    }

    // The ledger list open over the table: the user's own ledgers and the one shared for writing,
    // not the read-only one.
    void theLedgerListOffersTheWritableShare() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(720, 800)});
        const QString phone = u"13800000001"_s;
        // The reply is registered before the window opens, so it is ready for the first request,
        // and its path ends in the phone the dialog is given. Of the four ledgers, 21 is shared
        // with write permission and stays, 22 is shared with read and drops out, which leaves
        // three in the order of the reply.
        bed_->service().on("GET", u"/mosstally/ledger/list/"_s + phone,
                           FakeReply::envelope(1000, *json::parse(QByteArray(R"([
            {"id":1,"name":"私人","ledger_type":"personal"},{"id":2,"name":"个体户","ledger_type":"business"},
            {"id":21,"name":"共享账","is_shared":true,"share_permission":"write"},
            {"id":22,"name":"只读账","is_shared":true,"share_permission":"read"}])"))));
        QVERIFY(bed_->open());
        auto records = std::make_shared<QList<RecognizedInfo>>();
        *records << confirmWidthsLongestRecord();
        running_ = [](PageTestBed* bed, RecognizedList r, QString p) -> QCoro::Task<> {
            co_await showRecognizeConfirmDialog(bed->window(), r, p, u"私人"_s, std::nullopt, false,
                                                u"/tmp/capture.png"_s);
        }(&*bed_, records, phone);
        auto* dialog = bed_->find<RecognizeConfirmDialog>();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->offeredLedgers(), (QStringList{u"私人"_s, u"个体户"_s, u"共享账"_s}));
        auto* box = dialog->findChild<QComboBox*>(u"confirmLedger"_s);
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        // A combo box shows its list in a window of its own. The check that it differs from the
        // box's window makes sure the wait is for the list, not for the dialog that is already
        // visible.
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible() && popup != box->window());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QCOMPARE(box->count(), 3);
        // Two pictures are taken because the list is a separate window from the main one.
        grabAndSave(bed_->window(), u"recognize_confirm_shared_ledgers.png"_s);
        grabAndSave(popup, u"recognize_confirm_shared_ledgers_list.png"_s);
        // The first Escape goes to the open list, the second to the dialog under it.
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
};

MOSS_GUI_TEST(TestRecognizeConfirmWidthsScreenshot, x11wm)
#include "test_recognize_confirm_widths_screenshot.moc"
