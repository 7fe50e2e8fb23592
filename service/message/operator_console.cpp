/*
 * Issues the operator token at start and checks requests against it. writeToken returns the token
 * it stored, and the caller hands that same text to requireOperator for each operator request.
 */
#include "service/message/operator_console.h"

#include "base/result_codes.h"
#include "service/server/envelope.h"
#include "service/server/routes.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

namespace operator_console {

namespace {

bool fromLoopback(const Request& request) {
    const QString& address = request.clientAddress();
    // Covers the IPv4 loopback range, IPv6 loopback, and IPv4 loopback as an IPv6 socket reports
    // it.
    return address.startsWith(u"127.") || address == u"::1" || address.startsWith(u"::ffff:127.");
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    // The loop indexes both texts by the length of the first, so the lengths must match.
    if (a.size() != b.size()) return false;
    uchar diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

}  // namespace

QString writeToken(const QString& dataDir, QString* error) {
    QString token;
    // Padding keeps leading zeros: four numbers of 16 digits make 64.
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    QSaveFile file(QDir(dataDir).filePath(kTokenFile));
    // Owner-only before a byte of the token is in it.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(token.toLatin1() + '\n') < 0 || !file.commit()) {
        *error = file.errorString();
        return {};
    }
    return token;
}

void requireOperator(const Request& request, const QString& token) {
    // The empty token is ruled out first, since an empty header would equal it.
    if (token.isEmpty() || !fromLoopback(request) ||
        !sameSecret(request.header(kTokenHeader).trimmed(), token.toLatin1()))
        refuse(codes::kInvalidInput, 403);
}

}  // namespace operator_console
