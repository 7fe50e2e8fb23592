#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

// Lets the window finish what is pending (layouts, deferred showing and polishing) and paints it
// at once, so that what the screen shows next is its present state; no waiting for time to pass.
void settleWindow(QWidget* window);

// settleWindow, then the window as the screen shows it (through the window system, so it needs a
// real X server), saved as `name` under $MOSS_SCREENSHOT_DIR or the temporary directory.
QImage grabAndSave(QWidget* window, const QString& name);

// grabAndSave once the window system has given the window the size it was last asked for (a
// window manager applies a resize a little after it is asked), taken again until it has; saved
// once. A null image when it never has (the last picture taken is saved all the same).
QImage grabAndSaveResized(QWidget* window, const QString& name);

// The texts of the shown one-line labels under `root` that are narrower than their text needs
// (wrapping labels and empty ones do not count): what a screenshot would show cut off, once the
// layouts already asked for have run.
QStringList clippedLabelTexts(const QWidget* root);
