/*
 * Derives a salted PBKDF2 hash from a password digest for storage, and later checks a digest by
 * deriving again. Both sides go through derive, so hashes match only with equal salt, iterations
 * and key length.
 */
#include "service/auth/passwords.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

QByteArray derive(const QString& digest, const QByteArray& salt, int iterations) {
    // Lower-casing lets either case of hex digits accepted by isPasswordDigest give the same key.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, digest.toLower().toLatin1(), salt,
                                              iterations, kKeyBytes);
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences accumulate over the full length, so timing does not depend on where the first
    // mismatch lies.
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
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    // The iteration count is stored too, so older records still verify after kPasswordIterations
    // changes.
    return {QString::fromLatin1(derive(digest, salt, kPasswordIterations).toHex()),
            QString::fromLatin1(salt.toHex()), kPasswordIterations};
}

bool passwordMatches(const QString& digest, const StoredPassword& stored) {
    if (stored.iterations <= 0) return false;
    const QByteArray salt = QByteArray::fromHex(stored.saltHex.toLatin1());
    return constantTimeEquals(derive(digest, salt, stored.iterations),
                              QByteArray::fromHex(stored.hashHex.toLatin1()));
}
