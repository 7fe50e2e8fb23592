/*
 * Merges Qt's application state and the main window's visibility into one life-cycle state.
 * Signals from either source lead to update(), which reads both afresh and hands the outcome to
 * setState(), where repeats are dropped before stateChanged goes out.
 */
#include "platform/app_lifecycle.h"

#include "base/seam.h"

#include <QGuiApplication>
#include <QWindow>

using AppLifecycleSlot = SeamSlot<AppLifecycle, QtAppLifecycle>;

AppLifecycle& AppLifecycle::instance() {
    return AppLifecycleSlot::get();
}
AppLifecycle* AppLifecycle::setInstance(AppLifecycle* fake) {
    return AppLifecycleSlot::set(fake);
}

void AppLifecycle::setState(AppLifecycleState state) {
    if (state_ == state) return;
    // Stored before the signal, so a slot that asks state() already sees the new value.
    state_ = state;
    emit stateChanged(state);
}

namespace {
AppLifecycleState fromQt(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return AppLifecycleState::resumed;
        case Qt::ApplicationInactive:
            return AppLifecycleState::inactive;
        case Qt::ApplicationHidden:
            return AppLifecycleState::hidden;
        case Qt::ApplicationSuspended:
            return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}
}  // namespace

QtAppLifecycle::QtAppLifecycle() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    // Read once by hand, because the signal tells only of later changes.
    update();
    connect(app, &QGuiApplication::applicationStateChanged, this, &QtAppLifecycle::update);
}

void QtAppLifecycle::watchWindow(QWindow* window) {
    if (window_ == window) return;
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (window) {
        connect(window, &QWindow::windowStateChanged, this, &QtAppLifecycle::update);
        connect(window, &QWindow::visibleChanged, this, &QtAppLifecycle::update);
        // Queued, so update() runs after the destruction, when window_ has cleared itself and the
        // application state alone decides.
        connect(window, &QObject::destroyed, this, &QtAppLifecycle::update, Qt::QueuedConnection);
    }
    update();
}

void QtAppLifecycle::update() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    // Checked first: a minimised window means hidden even while Qt still calls the application
    // active.
    if (window_ && (!window_->isVisible() || (window_->windowStates() & Qt::WindowMinimized))) {
        setState(AppLifecycleState::hidden);
        return;
    }
    setState(fromQt(app->applicationState()));
}
