#pragma once

// Platform layers: the application life cycle, displays, device information, the registry query, the
// named native channels, the native host, the system shell (opening and revealing files) and the
// file picker. Each is a seam with a real implementation for this desktop and a fake in the tests;
// they depend on the base library only.

#include <QObject>

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Foreground and background of the application, from the state of its windows. Tests replace
// it: the offscreen platform never makes the application active.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    virtual AppLifecycleState state() const { return state_; }
    bool isForeground() const { return state() == AppLifecycleState::resumed; }

    static AppLifecycle& instance();
    static AppLifecycle* setInstance(AppLifecycle* fake);

signals:
    void stateChanged(AppLifecycleState state);

protected:
    void setState(AppLifecycleState state);

private:
    AppLifecycleState state_ = AppLifecycleState::inactive;
};

// Follows QGuiApplication's application state.
class QtAppLifecycle : public AppLifecycle {
    Q_OBJECT
public:
    QtAppLifecycle();
};
