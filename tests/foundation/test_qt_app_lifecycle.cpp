#include "platform/app_lifecycle.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>

// The application's life cycle as the desktop reports it: the watched main window minimised or
// hidden is the background; shown again, the application state decides (never the background).
class TestQtAppLifecycle : public QObject {
    Q_OBJECT

    static bool inBackground(AppLifecycleState state) {
        return state == AppLifecycleState::hidden || state == AppLifecycleState::paused ||
               state == AppLifecycleState::detached;
    }

private slots:
    void followsTheWatchedWindow() {
        QtAppLifecycle lifecycle;
        auto window = std::make_unique<QWidget>();
        window->resize(300, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        lifecycle.watchWindow(window->windowHandle());
        const AppLifecycleState shown = lifecycle.state();
        QVERIFY(!inBackground(shown));
        QSignalSpy changes(&lifecycle, &AppLifecycle::stateChanged);

        window->showMinimized();
        QTRY_COMPARE(lifecycle.state(), AppLifecycleState::hidden);
        window->showNormal();
        QTRY_COMPARE(lifecycle.state(), shown);
        window->hide();
        QTRY_COMPARE(lifecycle.state(), AppLifecycleState::hidden);
        window->show();
        QTRY_COMPARE(lifecycle.state(), shown);
        QCOMPARE(changes.size(), 4);

        // A hidden window that goes leaves the application state alone to decide.
        window->hide();
        QTRY_COMPARE(lifecycle.state(), AppLifecycleState::hidden);
        window.reset();
        QTRY_COMPARE(lifecycle.state(), shown);
    }

    // Another main window replaces the one watched: the old one no longer counts.
    void watchesOneWindowAtATime() {
        QtAppLifecycle lifecycle;
        QWidget first;
        QWidget second;
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        lifecycle.watchWindow(first.windowHandle());
        lifecycle.watchWindow(second.windowHandle());
        const AppLifecycleState shown = lifecycle.state();
        first.hide();
        QCOMPARE(lifecycle.state(), shown);
        second.showMinimized();
        QTRY_COMPARE(lifecycle.state(), AppLifecycleState::hidden);
    }
};

MOSS_GUI_TEST(TestQtAppLifecycle, ui)
#include "test_qt_app_lifecycle.moc"
