#pragma once

class QApplication;
class QWidget;

// The mouse wheel over a drop-down, a spin box or a date field steps its value only once the user
// has given the field the focus (a click on it, Tab or a shortcut, told by the focus event's
// reason) and while it holds it, and the field then shows that focus (its ring: the property
// "focusVisible" with the focus). Focus that a window's activation, a dialog's opening or the
// program gave it does not count: the wheel then scrolls the page under the field and leaves the
// value as it is. The field stays taken up while the focus visits its own list, another window or
// a dialog and comes back, until the user moves the focus elsewhere. A turn of the wheel never
// gives such a field the focus. Installed once for the whole application, so every page and
// dialog has it.
void installValueWheelGuard(QApplication& app);

// A field whose value the user picks: a drop-down, a spin box (date and time edits among them) or
// a date field that opens a picker (the kit's DateField, a button marked "dateField"). No dialog of
// the kit opens with one of them focused.
bool isChoiceField(const QWidget* widget);
