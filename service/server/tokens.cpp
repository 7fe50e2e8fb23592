/*
 * Issues pairs of random access and refresh tokens, stores only their hashes, and turns a
 * request's bearer token into its caller. Each sign of use is checked against the table, so
 * deleting rows ends the tokens at once. Refreshing marks the old refresh token used and issues a
 * new pair in the same family; presenting a used one again deletes the whole family.
 */
#include "service/server/tokens.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/envelope.h"
#include "service/server/service_clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace {

const QString kAccess = QStringLiteral("access");
// The join means a token whose user row is gone finds nothing.
const QString kLookup = QStringLiteral(
    "SELECT t.expires_at, u.id, u.phone FROM auth_tokens t JOIN users u ON u.id = t.user_id "
    "WHERE t.token_hash = ? AND t.kind = ?");
const QString kRefresh = QStringLiteral("refresh");

// Eight 32-bit words give 256 random bits, written as 64 hex characters. Family names are made the
// same way.
QString newToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// Unsalted, so the same token always gives the same hash and can be found by equality.
QString tokenHash(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

Json IssuedTokens::toJson() const {
    Json json = Json::object();
    json["access_token"] = json::str(accessToken);
    json["refresh_token"] = json::str(refreshToken);
    json["access_token_expire"] = json::str(accessTokenExpire);
    json["refresh_token_expire"] = json::str(refreshTokenExpire);
    return json;
}

IssuedTokens Tokens::issue(qint64 userId) {
    return issueInFamily(userId, newToken());
}

IssuedTokens Tokens::issueInFamily(qint64 userId, const QString& family) {
    const QDateTime now = Clock::instance().now();
    const QDateTime accessExpiry = now.addMSecs(kAccessLifetimeMs);
    const QDateTime refreshExpiry = now.addMSecs(kRefreshLifetimeMs);
    IssuedTokens tokens{newToken(), timeText(accessExpiry), newToken(), timeText(refreshExpiry)};
    const QString insert = QStringLiteral(
        "INSERT INTO auth_tokens (token_hash, kind, user_id, expires_at, family) VALUES (?, ?, ?, ?, ?)");
    // The expiry is stored in milliseconds to compare with nowMs(); the caller gets the same
    // moment as text.
    db_.run(insert,
            {tokenHash(tokens.accessToken), kAccess, userId, accessExpiry.toMSecsSinceEpoch(), family});
    db_.run(insert,
            {tokenHash(tokens.refreshToken), kRefresh, userId, refreshExpiry.toMSecsSinceEpoch(), family});
    return tokens;
}

Caller Tokens::authenticate(const Request& request) {
    const QByteArray header = request.header("Authorization").trimmed();
    // The scheme name is case-insensitive.
    if (header.size() < 7 || header.left(7).toLower() != QByteArrayLiteral("bearer ")) {
        refuse(codes::kTokenInvalid, 401);
    }
    // Skips the seven bytes of the scheme and its space, then any extra spaces.
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    if (token.isEmpty()) refuse(codes::kTokenInvalid, 401);

    // The kind is part of the lookup, so a refresh token is not accepted here.
    QSqlQuery q = db_.run(kLookup, {tokenHash(token), kAccess});
    if (!q.next()) refuse(codes::kTokenInvalid, 401);
    if (q.value(0).toLongLong() <= Clock::instance().nowMs()) refuse(codes::kTokenExpired, 401);
    return Caller{q.value(1).toLongLong(), q.value(2).toString()};
}

IssuedTokens Tokens::refresh(const QString& refreshToken) {
    if (refreshToken.isEmpty()) refuse(codes::kTokenInvalid, 401);
    const QString hash = tokenHash(refreshToken);
    // Read and used up under the write lock, so two refreshes of one token never both succeed.
    Database::Transaction transaction(db_);
    QSqlQuery q = db_.run(QStringLiteral("SELECT user_id, expires_at, used, family FROM auth_tokens "
                                         "WHERE token_hash = ? AND kind = ?"),
                          {hash, kRefresh});
    if (!q.next()) refuse(codes::kTokenInvalid, 401);
    const qint64 userId = q.value(0).toLongLong();
    const QString family = q.value(3).toString();
    // Tested before the expiry, so a used token ends its family even when it has itself expired.
    if (q.value(2).toBool()) {
        q.finish();
        db_.run(QStringLiteral("DELETE FROM auth_tokens WHERE family = ?"), {family});
        // refuse() does not return, so the deletion has to be committed first.
        transaction.commit();
        Logger::logWarn(QStringLiteral("刷新令牌被重复使用，已结束该会话"),
                        {.ctx = {{QStringLiteral("user_id"), userId}}, .logger = log_names::kService});
        refuse(codes::kTokenInvalid, 401);
    }
    if (q.value(1).toLongLong() <= Clock::instance().nowMs()) refuse(codes::kTokenExpired, 401);
    q.finish();

    // Marked rather than deleted, so that a second use can be recognised.
    db_.run(QStringLiteral("UPDATE auth_tokens SET used = 1 WHERE token_hash = ?"), {hash});
    IssuedTokens tokens = issueInFamily(userId, family);
    transaction.commit();
    return tokens;
}

QStringList Tokens::lookupStatements() {
    return {kLookup};
}

// Covers both kinds and every family of the user.
void Tokens::revokeAll(qint64 userId) {
    db_.run(QStringLiteral("DELETE FROM auth_tokens WHERE user_id = ?"), {userId});
}

void Tokens::purgeExpired() {
    // For a day after expiry the row remains, so authenticate() can answer kTokenExpired instead
    // of kTokenInvalid.
    constexpr qint64 kGraceMs = 24LL * 60 * 60 * 1000;
    db_.run(QStringLiteral("DELETE FROM auth_tokens WHERE expires_at < ?"),
            {Clock::instance().nowMs() - kGraceMs});
}
