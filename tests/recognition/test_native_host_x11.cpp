/*
 * Drives the desktop capture through real X input: xdotool sends keys and mouse moves, and the
 * tests watch the overlay, the manager's state and the written PNG. init() installs the native
 * host, starts the manager and gathers its notices, so a test can also require that none were
 * given. Input and painting arrive asynchronously, so most results are polled with QTRY macros and
 * not read once.
 */
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/global_hotkey.h"
#include "platform/native_host.h"
#include "platform/region_capture.h"
#include "support/await_task.h"
#include "support/screenshot.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

// Runs xdotool with `args`; true when it ran and exited 0.
bool xdotool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    // If xdotool is not installed or takes longer than 10 seconds, waitForFinished returns false.
    // The exit code has meaning only after a normal exit, so that is asked first.
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Looks at the folder itself and not below it; a folder that does not exist gives an empty list.
QStringList capturePngs() {
    return QDir(NativeHost::captureFolderPath()).entryList({QStringLiteral("*.png")}, QDir::Files);
}

// Another X client: holds a key combination on the root window, as another program would.
class OtherClient {
public:
    // Opens a connection of its own to the display named in the environment. Key grabs conflict
    // only between different clients, so the application's own connection would not do.
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        // The X server drops a client's grabs when its connection closes, so the combination is
        // free again when the object goes out of scope.
        if (display_) XCloseDisplay(display_);
    }
    bool grab(unsigned int modifiers, KeySym keysym) {
        if (!display_) return false;
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        // X compares the modifier state exactly, and CapsLock (LockMask) and NumLock (usually
        // Mod2Mask) are part of it. Taking all four mixtures holds the combination whatever the
        // lock keys show.
        for (unsigned int extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(display_, code, modifiers | extra, DefaultRootWindow(display_), True, GrabModeAsync,
                     GrabModeAsync);
        // XGrabKey only queues a request. The sync waits until the server has carried it out, so
        // the manager meets the grab when it tries the same keys.
        XSync(display_, False);
        return true;
    }

private:
    Display* display_;
};

// The whole screen as the X server shows it, saved like the other screenshots of the tests.
// Once the pixel at `bright` shows `colour` (the overlay has painted what the test waits for).
bool saveScreenShowing(const QString& name, QPoint bright, const QColor& colour) {
    const QString dir = qEnvironmentVariableIsSet("MOSS_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("MOSS_SCREENSHOT_DIR")
                            : QDir::tempPath();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // Returning false before saving lets QTRY_VERIFY call this again until the overlay is painted,
    // so a picture taken too early is never written.
    if (screen.isNull() || screen.pixelColor(bright) != colour) return false;
    return screen.save(dir + u'/' + name + QStringLiteral(".png"));
}

}  // namespace

// The host layer on a real X server (Xvfb): the hotkey grabbed on the root window, the region
// capture drawn with the mouse, and the main window brought forward.
class TestNativeHostX11 : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    QStringList notices_;

    AutoBookkeepingManager& manager() { return AutoBookkeepingManager::instance(); }

private slots:
    void init() {
        environment_.emplace();
        NativeHost::installAutoBookkeeping();
        awaitTask(manager().init());
        notices_.clear();
        manager().messageHandler = [this](const QString& text) { notices_ << text; };
    }
    // Overlay and hotkey belong to singletons. After a failed test they could still be open or
    // grabbed and would disturb the next one.
    void cleanup() {
        RegionCapture::instance().cancel();
        GlobalHotkey::instance().unregisterHotkey();
        environment_.reset();
    }

    void hotkeyOpensTheOverlay() {
        QVERIFY(isX11Session());
        QCOMPARE(awaitTask(manager().enableDesktopHotkeyCapture(QStringLiteral("Ctrl+Alt+A"))), std::nullopt);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
        QTRY_VERIFY(RegionCapture::instance().isOpen());
        QCOMPARE(RegionCapture::instance().overlays().size(), QGuiApplication::screens().size());
        // Closed first, so that isOpen() further down can only come from the second key press.
        RegionCapture::instance().cancel();

        // With NumLock on the same combination still opens it.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
        // Kept in a variable because a failing QTRY_VERIFY would leave the function at once, and
        // NumLock would then stay on for the tests that follow.
        const bool opened = QTest::qWaitFor([] { return RegionCapture::instance().isOpen(); });
        xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        QVERIFY(opened);
    }

    void heldCombinationFallsBackToTheNextDefault() {
        OtherClient other;
        // Mod1 is usually Alt, so this takes Ctrl+Alt+A, the first default.
        QVERIFY(other.grab(ControlMask | Mod1Mask, XK_a));
        // Without an argument the defaults are tried in turn. A combination that is taken is no
        // error as long as a later one can be had.
        QCOMPARE(awaitTask(manager().enableDesktopHotkeyCapture()), std::nullopt);
        QCOMPARE(manager().state().desktopHotkey, QStringLiteral("Ctrl+Shift+A"));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+a")}));
        QTRY_VERIFY(RegionCapture::instance().isOpen());
    }

    void dragWritesTheRegionAndQueuesIt() {
        // Something distinctive to capture under the overlay.
        QWidget target;
        // Without a frame or a window manager's placement, the window lies exactly at 0,0, and the
        // screen coordinates below fall on its colour.
        target.setWindowFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        target.setAutoFillBackground(true);
        QPalette palette = target.palette();
        palette.setColor(QPalette::Window, QColor(200, 30, 40));
        target.setPalette(palette);
        target.setGeometry(0, 0, 500, 500);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));

        QVERIFY(awaitTask(manager().startDesktopCapture()));
        QTRY_VERIFY(RegionCapture::instance().overlays().value(0) &&
                    RegionCapture::instance().overlays().value(0)->isExposed());
        // The button goes down at 100,100 and stays down through both moves. The last point,
        // 300,250, gives the rectangle of 200 by 150.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                         QStringLiteral("200"), QStringLiteral("180"), QStringLiteral("mousemove"),
                         QStringLiteral("300"), QStringLiteral("250")}));
        QTRY_VERIFY(RegionCapture::instance().overlays().value(0));
        QTRY_COMPARE(RegionCapture::instance().drawnRectangle(), QRect(100, 100, 200, 150));
        // Inside the rectangle the frozen picture shows undarkened.
        QTRY_VERIFY(
            saveScreenShowing(QStringLiteral("capture_overlay"), QPoint(200, 175), QColor(200, 30, 40)));
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

        QTRY_COMPARE(manager().state().screenshotFiles.size(), 1);
        const QString path = manager().state().screenshotFiles.first();
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QFileInfo(NativeHost::captureFolderPath()).absoluteFilePath());
        QVERIFY(!RegionCapture::instance().isOpen());
        const QImage image(path);
        QCOMPARE(image.size(), QSize(200, 150));
        // Point 100,75 in the file is 200,175 on the screen. Having the plain colour there shows
        // that the overlay's darkening did not get into the picture.
        QCOMPARE(image.pixelColor(100, 75), QColor(200, 30, 40));
        // Screenshots may show private matters, so neither the group nor others may read the
        // folder.
        QCOMPARE(
            QFileInfo(NativeHost::captureFolderPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
            QFile::Permissions());
        QVERIFY(QDir(NativeHost::captureFolderPath() + QStringLiteral("/new")).isEmpty());
        QVERIFY(notices_.isEmpty());
    }

    void escapeLeavesNothing() {
        QVERIFY(awaitTask(manager().startDesktopCapture()));
        QTRY_VERIFY(RegionCapture::instance().overlays().value(0) &&
                    RegionCapture::instance().overlays().value(0)->isExposed());
        // The pointer is moved but no button pressed, so Escape ends a capture with no rectangle
        // drawn.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("50"), QStringLiteral("50"),
                         QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!RegionCapture::instance().isOpen());
        QVERIFY(capturePngs().isEmpty());
        QVERIFY(manager().state().screenshotFiles.isEmpty());
        QVERIFY(notices_.isEmpty());
    }

    void minimisedWindowIsBroughtForward() {
        MainApp app(new QLabel(QStringLiteral("青禾簿")));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        app.window()->showMinimized();
        // Waits until the window really is minimised; otherwise the checks after showMainWindow()
        // could pass without it having done anything.
        QTRY_VERIFY(app.window()->isMinimized());
        QVERIFY(awaitTask(manager().showMainWindow()));
        QVERIFY(!app.window()->isMinimized());
        QTRY_VERIFY(app.window()->isVisible());
    }
};

MOSS_GUI_TEST(TestNativeHostX11, x11)
#include "test_native_host_x11.moc"
