/*
 * Turns a password into its hexadecimal digest; an empty one is hashed too.
 */
#include "core/foundation/security/password_hasher.h"

#include <QCryptographicHash>

QString hashPasswordForApi(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}
