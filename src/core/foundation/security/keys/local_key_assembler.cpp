/*
 * Rebuilds each 32-byte key by XORing two tables of masked pieces. The tables are fetched anew on
 * each call, and a failure there passes straight to the caller.
 */
#include "core/foundation/security/keys/local_key_assembler.h"

#include "base/app_error.h"

namespace detail {

QByteArray assemble(const KeyTable& first, const KeyTable& second) {
    constexpr int kPieces = 4;
    constexpr int kPieceBytes = 8;
    if (first.size() != kPieces || second.size() != kPieces)
        throw FormatError(QStringLiteral("回退密钥片段必须是 4 段"));
    // Left unfilled because the loops write all 4 * 8 = 32 bytes before the key is returned.
    QByteArray key(kPieces * kPieceBytes, Qt::Uninitialized);
    for (int i = 0; i < kPieces; ++i) {
        // Checked before the bytes are read, as the reversed index starts at byte 7: for i = 1 and
        // j = 0, key[8] comes from byte 7 of both pieces.
        if (first[i].size() != kPieceBytes || second[i].size() != kPieceBytes)
            throw FormatError(QStringLiteral("回退密钥片段长度必须是 8 字节"));
        // Each piece is stored back to front.
        for (int j = 0; j < kPieceBytes; ++j)
            key[kPieceBytes * i + j] = char(second[i][kPieceBytes - 1 - j] ^ first[i][kPieceBytes - 1 - j]);
    }
    return key;
}

}  // namespace detail

QByteArray assembleLocalEncryptKey() {
    const LocalKeyTables tables = localKeyTables();
    return detail::assemble(tables.encryptFirst, tables.encryptSecond);
}

QByteArray assembleLocalCmacKey() {
    const LocalKeyTables tables = localKeyTables();
    return detail::assemble(tables.cmacFirst, tables.cmacSecond);
}
