#pragma once

#include "core/foundation/security/keys/local_key_tables.h"

#include <QByteArray>

// The 32-byte AES key of local files, assembled from the encrypt tables of localKeyTables().
// Throws when those tables cannot be had or are malformed.
QByteArray assembleLocalEncryptKey();

// The 32-byte CMAC key of local tags, assembled from the cmac tables of localKeyTables().
QByteArray assembleLocalCmacKey();

// Reachable for tests only.
namespace detail {
// 32 bytes: byte 8i+j is byte 7-j of piece i of `second` xor byte 7-j of piece i of `first`.
// Throws FormatError unless both tables have four pieces of eight bytes.
QByteArray assemble(const KeyTable& first, const KeyTable& second);
}  // namespace detail
