#include "ui/kit/value_wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QObject>

namespace {

// Fields whose value a turn of the wheel steps; date and time edits are spin boxes.
bool wheelGuardStepsOnWheel(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The field that `widget` is or lies in (its line edit, say), within its own window; null for none.
QWidget* wheelGuardFieldOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (wheelGuardStepsOnWheel(w)) return w;
        // A drop-down's open list is a window of its own and scrolls as a list.
        if (w->isWindow()) break;
    }
    return nullptr;
}

class ValueWheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Polish) {
            // Qt gives these fields the focus on a turn of the wheel, which would let the turn change
            // them; a click or the Tab key still does.
            if (wheelGuardStepsOnWheel(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        QWidget* field = wheelGuardFieldOf(widget);
        if (!field) return false;
        const QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == field || field->isAncestorOf(focus))) return false;
        // Left unaccepted, the event goes on to the parents, where the page scrolls.
        event->ignore();
        return true;
    }
};

}  // namespace

void installValueWheelGuard(QApplication& app) {
    const QString name = QStringLiteral("valueWheelGuard");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* guard = new ValueWheelGuard(&app);
    guard->setObjectName(name);
    app.installEventFilter(guard);
}
