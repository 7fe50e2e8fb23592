#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

// The child of `parent` with that object name; the test stops at once when there is none, so a
// renamed widget reads as such rather than as a null-pointer crash.
template <class T>
T* childOf(const QWidget* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    if (!found) qFatal("no child %s", qPrintable(name));
    return found;
}
