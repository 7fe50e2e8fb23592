#pragma once

// Platform layers: the application life cycle, displays, device information, the registry query, the
// named native channels, the native host, the system shell (opening and revealing files) and the
// file picker. Each is a seam with a real implementation for this desktop and a fake in the tests;
// they depend on the base library only.

#include <QObject>
#include <QPointer>

class QWindow;

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Foreground and background of the application, from the state of its windows. Tests replace
// it: the offscreen platform never makes the application active.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    virtual AppLifecycleState state() const { return state_; }
    bool isForeground() const { return state() == AppLifecycleState::resumed; }

    // Follows `window` from now on (the application's main window); the one watched before is
    // let go. Nothing in the base class.
    virtual void watchWindow(QWindow* window) { Q_UNUSED(window); }

    static AppLifecycle& instance();
    static AppLifecycle* setInstance(AppLifecycle* fake);

signals:
    void stateChanged(AppLifecycleState state);

protected:
    void setState(AppLifecycleState state);

private:
    AppLifecycleState state_ = AppLifecycleState::inactive;
};

// Follows QGuiApplication's application state and the main window: while the watched window is
// minimised or hidden the application is `hidden` (in the background); while it is shown and not
// minimised, resumed when the application is active and inactive otherwise, so losing the focus
// alone never sends it to the background. Without a watched window (none yet, or it went) the
// application state alone decides.
class QtAppLifecycle : public AppLifecycle {
    Q_OBJECT
public:
    QtAppLifecycle();
    void watchWindow(QWindow* window) override;

private:
    void update();

    QPointer<QWindow> window_;
};
