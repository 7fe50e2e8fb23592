#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The native side of the platform channels on this desktop build. Installs the host handlers of
// the channels it implements; methods it does not know answer "not implemented".
class NativeHost {
public:
    static void install();
    // The auto-bookkeeping channel alone: the global hotkey, the region capture, raising the
    // window and the leftover captures. Connects the hotkey seam in use now.
    static void installAutoBookkeeping();
    // How "showMainWindow" brings the main window forward (the shell sets it): true when it is then
    // visible and not minimised.
    static void setMainWindowRaiser(std::function<bool()> raise);
    // "<documents>/auto_bookkeeping/captures": where region captures are written (owner-only).
    static QString captureFolderPath();
    // Deletes the finished captures in the capture folder whose paths `keep` does not hold; files
    // elsewhere (and links) are never touched.
    static void removeCapturesExcept(const QStringList& keep);
};
