#pragma once

#include <QString>

// The only form in which a password leaves the client: the SHA-256 of its UTF-8 bytes as 64
// lowercase hexadecimal characters. No salt and no trimming, so the service sees the same hash for
// the same typed text.
QString hashPasswordForApi(const QString& password);
