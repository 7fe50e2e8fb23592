#pragma once

class QWidget;

// The application's main window, for overlays (toasts, dialogs) opened without a widget to
// anchor them. The shell's main window registers itself; null while there is none.
QWidget* currentAppWindow();
void setCurrentAppWindow(QWidget* window);
