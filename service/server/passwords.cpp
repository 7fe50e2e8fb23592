/*
 * Turns a password digest into a salted key to store, and checks later digests against it.
 * Checking repeats the derivation with the stored salt and iteration count, then compares keys.
 * Both paths share one derivation, so changing it would leave existing passwords unmatched.
 */
#include "service/server/passwords.h"

#include <openssl/evp.h>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

constexpr int kSaltBytes = 16;
// Stored as 64 hex digits; with another length, keys already stored would fail the size
// comparison.
constexpr int kKeyBytes = 32;

// PBKDF2-HMAC-SHA256 (RFC 8018), the same key whichever library computes it.
QByteArray derive(const QString& digest, const QByteArray& salt, int iterations) {
    // The hex text itself is the secret, not the bytes it spells, so its case must be settled
    // first.
    const QByteArray secret = digest.toLower().toLatin1();
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1) {
        return QByteArray();
    }
    return key;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences accumulate without an early exit, so timing does not show where the keys part.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

bool isPasswordDigest(const QString& text) {
    static const QRegularExpression kHex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return kHex.match(text).hasMatch();
}

StoredPassword storePassword(const QString& digest) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Filled as four 32-bit words: a salt size not divisible by 4 would leave its last bytes
    // uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return {QString::fromLatin1(derive(digest, salt, kPasswordIterations).toHex()),
            QString::fromLatin1(salt.toHex()), kPasswordIterations};
}

bool passwordMatches(const QString& digest, const StoredPassword& stored) {
    // A default StoredPassword has 0 iterations and so matches nothing.
    if (stored.iterations <= 0) return false;
    const QByteArray salt = QByteArray::fromHex(stored.saltHex.toLatin1());
    // Uses the record's own count, so raising kPasswordIterations keeps older records valid.
    return constantTimeEquals(derive(digest, salt, stored.iterations),
                              QByteArray::fromHex(stored.hashHex.toLatin1()));
}
