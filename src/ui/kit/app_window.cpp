/*
 * Holds the window weakly: once it is destroyed, currentAppWindow() returns null.
 */
#include "ui/kit/app_window.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> current;
}

QWidget* currentAppWindow() {
    return current;
}

void setCurrentAppWindow(QWidget* window) {
    current = window;
}
