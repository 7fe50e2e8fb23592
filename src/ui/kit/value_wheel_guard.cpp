#include "ui/kit/value_wheel_guard.h"

#include "ui/kit/date_field.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QStyle>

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

// Focus the user gave: a click, Tab either way, a shortcut.
bool wheelGuardGivenByUser(Qt::FocusReason reason) {
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
           reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

const char* const kFocusVisible = "focusVisible";

void wheelGuardShowFocus(QWidget* field, bool shown) {
    if (field->property(kFocusVisible).toBool() == shown) return;
    field->setProperty(kFocusVisible, shown);
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

class ValueWheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType()) return false;
        if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
            // The focus event reaches the field or the line edit inside it.
            QWidget* field = wheelGuardFieldOf(static_cast<QWidget*>(watched));
            if (!field) return false;
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Taken up by the user until the user moves on: focus that leaves for the drop-down's
            // own list, another window or a dialog, and comes back, keeps it taken.
            if (wheelGuardGivenByUser(reason)) wheelGuardShowFocus(field, type == QEvent::FocusIn);
            return false;
        }
        if (type != QEvent::Wheel && type != QEvent::Polish) return false;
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
        if (focus && (focus == field || field->isAncestorOf(focus)) &&
            field->property(kFocusVisible).toBool())
            return false;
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

bool isChoiceField(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (wheelGuardStepsOnWheel(w) || qobject_cast<const DateField*>(w) ||
            w->property("dateField").toBool())
            return true;
        if (w->isWindow()) break;
    }
    return false;
}
