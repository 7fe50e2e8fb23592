#include "platform/app_lifecycle.h"

#include "base/seam.h"

#include <QGuiApplication>

using AppLifecycleSlot = SeamSlot<AppLifecycle, QtAppLifecycle>;

AppLifecycle& AppLifecycle::instance() { return AppLifecycleSlot::get(); }
AppLifecycle* AppLifecycle::setInstance(AppLifecycle* fake) { return AppLifecycleSlot::set(fake); }

void AppLifecycle::setState(AppLifecycleState state) {
    if (state_ == state) return;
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
    setState(fromQt(app->applicationState()));
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { setState(fromQt(s)); });
}
