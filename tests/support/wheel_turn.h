#pragma once

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QPoint>
#include <QWheelEvent>
#include <QWidget>

// Turns the mouse wheel by `notches` (negative: down, towards the user) with the pointer at `pos`
// in `widget`, as the mouse does: the event goes to the widget under the pointer as one that came
// from the device (QTest sends its key presses the same way), so the application passes it on up
// the parents until one takes it and gives the focus as a wheel does. Answers whether one took it.
inline bool turnWheel(QWidget* widget, QPoint pos, int notches = -1) {
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, pos);
    QWidget* receiver = window->childAt(inWindow);
    if (!receiver) receiver = window;
    const QPointF local = receiver->mapFrom(window, inWindow);
    QWheelEvent event(local, receiver->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(receiver, &event);
    return event.isAccepted();
}
