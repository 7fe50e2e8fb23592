#pragma once

class QApplication;

// The mouse wheel over a drop-down, a spin box or a date field that the user has not chosen (it
// does not hold the focus) scrolls the page under it and leaves the value as it is; once the field
// has the focus (clicked or tabbed into) the wheel steps its value as usual. A turn of the wheel
// never gives such a field the focus. Installed once for the whole application, so every page and
// dialog has it.
void installValueWheelGuard(QApplication& app);
