#pragma once

#include <QString>

// The native side of the platform channels on this desktop build. Installs the host handlers of
// the channels it implements; methods it does not know answer "not implemented".
class NativeHost {
public:
    static void install();
    // "<documents>/auto_bookkeeping/captures": where region captures are written (owner-only).
    static QString captureFolderPath();
};
