#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/shell/main_window.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

// The window as a window manager frames it: with its title bar and borders it stays inside the
// screen's free area, so the tab bar at its bottom is never below the screen's edge.
class TestMainWindowFitsScreen : public QObject {
    Q_OBJECT

private slots:
    // Run on a screen shorter than the window's default with its frame (ctest gives this test a
    // scale factor that makes the virtual screen's free area 720 px high).
    void aWindowAsTallAsTheScreenShowsWholeWithItsFrame() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect room = screen->availableGeometry();
        PageTestBed bed;
        QVERIFY(bed.open());
        MainWindow* window = bed.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(!window->windowHandle()->frameMargins().isNull());
        QVERIFY2(window->frameGeometry().height() > 600, "the default height, bounded by the screen");
        QTRY_VERIFY2(room.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5x%6")
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())
                                    .arg(room.width())
                                    .arg(room.height())));

        // Afterwards the size is the user's: a taller window is not shrunk again.
        const int fitted = window->height();
        window->resize(window->width(), fitted + 40);
        QTRY_COMPARE(window->height(), fitted + 40);
    }
};

MOSS_GUI_TEST(TestMainWindowFitsScreen, x11wm)
#include "test_main_window_fits_screen.moc"
