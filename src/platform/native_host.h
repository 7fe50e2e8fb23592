#pragma once

// The native side of the platform channels on this desktop build. Installs the host handlers of
// the channels it implements; methods it does not know answer "not implemented".
class NativeHost {
public:
    static void install();
};
