#pragma once

#include "base/json_util.h"
#include "service/core/routes.h"

#include <QString>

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
// the file only as their SHA-256. A refresh token works once: refreshing rotates both tokens.
class Tokens {
public:
    static constexpr qint64 kAccessLifetimeMs = 2LL * 60 * 60 * 1000;
    static constexpr qint64 kRefreshLifetimeMs = 30LL * 24 * 60 * 60 * 1000;

    explicit Tokens(Database& db) : db_(db) {}

    IssuedTokens issue(qint64 userId);

    // The owner of the request's "Authorization: Bearer" access token. Refuses with HTTP 401 and
    // 3107 (missing, unknown) or 3108 (expired).
    Caller authenticate(const Request& request);

    // A new pair for a live, unused refresh token, which is used up by this. Refuses with HTTP 401
    // and 3107 (missing, unknown, already used) or 3108 (expired).
    IssuedTokens refresh(const QString& refreshToken);

    // Drops tokens that expired more than a day ago.
    void purgeExpired();

private:
    Database& db_;
};
