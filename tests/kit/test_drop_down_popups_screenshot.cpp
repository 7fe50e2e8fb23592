#include "base/spawn.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/profile/export_dialog.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// How many of the popup's pixels, its corners included, are near black: what a window shows
// where nothing painted it on a desktop without a compositor.
int dropDownPopupBlackPixels(const QImage& shot) {
    int black = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) black += qGray(shot.pixel(x, y)) < 24;
    return black;
}

bool dropDownPopupHasColour(const QImage& shot, const QColor& colour) {
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12 &&
                qAbs(c.blue() - colour.blue()) < 12)
                return true;
        }
    return false;
}

}  // namespace

// The drop-down lists of the kit's dialogs as a plain X desktop shows them, with a window manager
// and no compositor: a list's popup is a window of its own, and what it leaves unpainted shows as
// black there.
class TestDropDownPopupsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // Opens the drop-down with a click, as the user does, and checks its popup as the screen shows
    // it: the list's background around its rows, its text on them, nothing black.
    void checkOpenedList(QComboBox* box, const QString& name) {
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible() && popup != box->window());
        checkShownPopup(popup, box->view(), name);
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
    }

    // The popup window as the screen shows it, saved, then checked: nothing black, the list's
    // background and its text colour present.
    void checkShownPopup(QWidget* popup, QWidget* list, const QString& name) {
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        settleWindow(popup);
        const QRect area = popup->frameGeometry();
        const QImage shot =
            popup->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        shot.save(QDir(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath())).filePath(name));
        grabAndSave(bed_->window(), u"under_"_s + name);
        QVERIFY2(shot.width() > 10 && shot.height() > 10, qPrintable(name));
        QCOMPARE(dropDownPopupBlackPixels(shot), 0);
        const QPalette palette = list->palette();
        QVERIFY(dropDownPopupHasColour(shot, palette.color(QPalette::Base)));
        QVERIFY(dropDownPopupHasColour(shot, palette.color(QPalette::Text)));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void entrySheetLedgers() {
        spawn(showRecordEntrySheet(bed_->window(), {.category = u"餐饮"_s,
                                                    .ledgerNames = {u"私人"_s, u"旅行"_s, u"家庭"_s},
                                                    .chosenLedger = u"私人"_s}),
              bed_->window(), [](const std::optional<RecordEntryInput>&) {});
        RecordEntrySheet* sheet = nullptr;
        QTRY_VERIFY((sheet = bed_->find<RecordEntrySheet>()));
        checkOpenedList(sheet->ledgerBox(), u"drop_down_entry_sheet_ledgers.png"_s);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    }

    void exportDialogLedgers() {
        QList<LedgerScopeOption> options{{.key = u"all"_s, .name = u"全部"_s},
                                         {.key = u"local:1"_s, .name = u"私人"_s, .id = 1},
                                         {.key = u"local:2"_s, .name = u"旅行"_s, .id = 2}};
        auto* dialog = new ExportDialog(
            bed_->window(), u"13800138000"_s, options, QDate(2026, 12, 15), QDate(2024, 3, 5),
            [](ExportRequest, std::function<bool()>) -> QCoro::Task<> { co_return; });
        spawn(openDialog(dialog), bed_->window(), [](int) {});
        checkOpenedList(dialog->ledgerField(), u"drop_down_export_ledgers.png"_s);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    }

    void confirmTableCategories() {
        auto records = std::make_shared<QList<RecognizedInfo>>();
        RecognizedInfo record;
        record.category = u"餐饮"_s;
        record.amount = 12;
        *records << record;
        auto* dialog = new RecognizeConfirmDialog(bed_->window(), records, {.ledger = u"私人"_s});
        spawn(openDialog(dialog), bed_->window(), [](int) {});
        QTRY_VERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->cell(0, 1)->viewport(), Qt::LeftButton);
        QListWidget* list = nullptr;
        QTRY_VERIFY((list = dialog->findChild<QListWidget*>(u"categoryPopupList"_s)) && list->isVisible());
        checkShownPopup(list->window(), list, u"drop_down_confirm_categories.png"_s);
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->findChild<QListWidget*>(u"categoryPopupList"_s));
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
};

MOSS_GUI_TEST(TestDropDownPopupsScreenshot, x11wm)
#include "test_drop_down_popups_screenshot.moc"
