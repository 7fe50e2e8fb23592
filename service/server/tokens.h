#pragma once

#include "base/json_util.h"
#include "service/server/routes.h"

#include <QString>
#include <QStringList>

class Database;

// A fresh pair of tokens with their expiry as local "yyyy-MM-dd HH:mm:ss" texts.
struct IssuedTokens {
    QString accessToken;
    QString accessTokenExpire;
    QString refreshToken;
    QString refreshTokenExpire;

    // {"access_token", "refresh_token", "access_token_expire", "refresh_token_expire"}
    Json toJson() const;
};

// Bearer sessions: random access tokens (about 2 hours) and refresh tokens (about 30 days), kept in
// the file only as their SHA-256. A refresh token works once: refreshing rotates both tokens. The
// tokens of one sign-in and of every refresh after it form a family; a refresh token presented a
// second time means someone else holds a copy, and the whole family ends.
class Tokens {
public:
    static constexpr qint64 kAccessLifetimeMs = 2LL * 60 * 60 * 1000;
    static constexpr qint64 kRefreshLifetimeMs = 30LL * 24 * 60 * 60 * 1000;

    explicit Tokens(Database& db) : db_(db) {}

    // A new session (a new family) for the user.
    IssuedTokens issue(qint64 userId);

    // The owner of the request's "Authorization: Bearer" access token. Refuses with HTTP 401 and
    // 3107 (missing, unknown) or 3108 (expired).
    Caller authenticate(const Request& request);

    // A new pair for a live, unused refresh token, which is used up by this. Refuses with HTTP 401
    // and 3107 (empty, unknown, already used) or 3108 (expired); an already used one also ends every
    // token of its family. Safe against two refreshes of one token at once: one of them wins.
    IssuedTokens refresh(const QString& refreshToken);

    // Ends every session of the user (access and refresh tokens).
    void revokeAll(qint64 userId);

    // Drops tokens that expired more than a day ago.
    void purgeExpired();

    // The reads authenticate() makes: every signed-in request runs them, so reader connections
    // opened ahead of need prepare them.
    static QStringList lookupStatements();

private:
    IssuedTokens issueInFamily(qint64 userId, const QString& family);

    Database& db_;
};
