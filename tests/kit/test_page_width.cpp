/*
 * Checks how wide page content gets at different window widths, and where popups are placed. The
 * width test pushes a page with an app bar and one row into a real window and measures the row,
 * which shows the width the content was given. The placement cases are plain rectangle arithmetic
 * inside an area of 400 x 600 and need no window. The last test takes the popup area from a live
 * window instead.
 */
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/popup_placement.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A page as screens build it: the app bar, and a row across the page.
QWidget* pageWithARow(QWidget** row) {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    // Without margins the row is as wide as the content area, so the test can compare its width
    // directly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(QStringLiteral("支出阈值设置")));
    *row = new QLabel(QStringLiteral("餐饮"));
    layout->addWidget(*row);
    layout->addStretch(1);
    return page;
}

}  // namespace

Q_DECLARE_METATYPE(QRect)

// Every page keeps a readable width, centred, at any window width; popups stay inside the area
// they may take.
class TestPageWidth : public QObject {
    Q_OBJECT

private slots:
    void pagesKeepAReadableWidthCentred_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("ownWidth");
        QTest::addColumn<int>("rowWidth");
        QTest::newRow("360 px") << 360 << false << 360;
        QTest::newRow("720 px") << 720 << false << 720;
        // Whatever kPageMaxWidth is, either 1600 or 1601 leaves an odd remainder, so centring is
        // also tried with a pixel that cannot be split.
        QTest::newRow("1600 px") << 1600 << false << kPageMaxWidth;
        QTest::newRow("1601 px") << 1601 << false << kPageMaxWidth;
        QTest::newRow("1600 px, a page with its own width") << 1600 << true << 1600;
    }
    void pagesKeepAReadableWidthCentred() {
        QFETCH(int, windowWidth);
        QFETCH(bool, ownWidth);
        QFETCH(int, rowWidth);
        PageTestBed bed(PageTestBedOptions{.windowSize = QSize(windowWidth, 700)});
        QVERIFY(bed.open());
        QWidget* row = nullptr;
        QWidget* page = pageWithARow(&row);
        if (ownWidth) setPageLaysOutOwnWidth(page);
        bed.push(page);
        QTRY_VERIFY(row->isVisible());
        // The page itself always fills the window; only what is laid out inside it is narrowed.
        QTRY_COMPARE(page->width(), windowWidth);
        QTRY_COMPARE(row->width(), rowWidth);
        const QRect inPage(row->mapTo(page, QPoint(0, 0)), row->size());
        // QRect::right() is the last pixel inside, hence the extra 1. A row 800 wide at 400 in a
        // page of 1600 ends at 1199 and leaves 1600 - 1199 - 1 = 400 on the right. One pixel of
        // difference is allowed for odd remainders.
        QVERIFY2(qAbs(inPage.left() - (page->width() - inPage.right() - 1)) <= 1, "not centred");
        // The app bar goes with the content.
        QCOMPARE(page->findChild<AppBar*>()->width(), rowWidth);

        // It follows the window.
        bed.window()->resize(380, 700);
        // The 720 row shows that the limit is at least 720, so at 380 the row fills the window in
        // each case.
        QTRY_COMPARE(row->width(), 380);
    }

    void popupsGoBesideTheirAnchorInsideTheArea_data() {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("placed");
        const QRect area(0, 0, 400, 600);
        // The right edges meet at 300 + 32 = 332, so the popup starts at 332 - 120 = 212. Its top
        // is the anchor's lower edge plus a gap of 4: 100 + 32 + 4 = 136.
        QTest::newRow("below, right edges lined up")
            << QRect(300, 100, 32, 32) << QSize(120, 80) << QRect(212, 136, 120, 80);
        // Below, it would end at 576 + 80 = 656, past 600. Above, it starts at 540 - 4 - 80 = 456.
        QTest::newRow("above when there is no room below")
            << QRect(300, 540, 32, 32) << QSize(120, 80) << QRect(212, 456, 120, 80);
        // Lining up the right edges would give 32 - 120 = -88, so the left edge is held at 0.
        QTest::newRow("an anchor at the left edge: moved into the area")
            << QRect(0, 100, 32, 32) << QSize(120, 80) << QRect(0, 136, 120, 80);
        // Lined up, it would run from 302 to 422; it is pulled back to 400 - 120 = 280.
        QTest::newRow("an anchor at the right edge past the area: moved in")
            << QRect(390, 100, 32, 32) << QSize(120, 80) << QRect(280, 136, 120, 80);
        // Below starts at 584 and does not fit, above would start at 20 - 4 - 80 = -64. The upper
        // position is the one kept, moved down to 0.
        QTest::newRow("no room above either: kept inside")
            << QRect(300, 20, 32, 560) << QSize(120, 80) << QRect(212, 0, 120, 80);
        QTest::newRow("larger than the area: cut to it")
            << QRect(300, 100, 32, 32) << QSize(500, 700) << area;
    }
    void popupsGoBesideTheirAnchorInsideTheArea() {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(QRect, placed);
        QCOMPARE(placePopup(anchor, size, QRect(0, 0, 400, 600)), placed);
    }

    // A popup window opened from a page may take the page's window, on the window's screen.
    void popupAreaIsTheWindowOnItsScreen() {
        PageTestBed bed(PageTestBedOptions{.windowSize = QSize(420, 500)});
        QVERIFY(bed.open());
        auto* page = new QLabel(QStringLiteral("页"));
        bed.push(page);
        QTRY_VERIFY(page->isVisible());
        const QRect area = popupArea(page, 8);
        const QRect frame = bed.window()->frameGeometry();
        // The 8 passed to popupArea() is a margin on each side of the window frame, so the area
        // must fit in the frame shrunk by that much.
        QVERIFY(frame.adjusted(8, 8, -8, -8).contains(area));
        QVERIFY(bed.window()->screen()->availableGeometry().contains(area));
        QVERIFY(!area.isEmpty());
    }
};

MOSS_GUI_TEST(TestPageWidth, ui)
#include "test_page_width.moc"
