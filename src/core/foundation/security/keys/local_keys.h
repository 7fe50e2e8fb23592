#pragma once

#include <QByteArray>

// The local AES key: assembled on first use, then kept for the life of the process. Throws when
// it cannot be assembled (an unusable key file), and tries again on the next call.
class AesKey {
public:
    static QByteArray key();
    // Forgets the kept key so that the next use assembles it again.
    static void resetForTesting();
};

// The local CMAC key, kept the same way. It never comes from the installation key source.
class CmacKey {
public:
    static QByteArray key();
    static void resetForTesting();
};
