#pragma once

#include "base/json_util.h"
#include "core/foundation/session/login_manager.h"

#include <QString>
#include <optional>

// A signed-in session as a test stores it: tokens that stay valid ("acc" and "ref", expiring in
// 2099) unless the test gives its own, and optionally the current ledger. Unlike a choice made on
// screen, that ledger is not marked to reach the service unless `markDirty` says so.
//
//     signIn(manager, kPhone);
//     signIn(manager, kPhone, {.accessToken = token_, .ledger = u"个体户"_s});
struct TestSession {
    QString accessToken = QStringLiteral("acc");
    QString accessTokenExpire = QStringLiteral("2099-01-01 00:00:00");
    QString refreshToken = QStringLiteral("ref");
    QString refreshTokenExpire = QStringLiteral("2099-01-01 00:00:00");
    QString avatarUrl;
    // Made the current ledger when given (an empty name too), with the rest below.
    std::optional<QString> ledger;
    std::optional<qint64> ledgerId;
    bool isShared = false;
    SharePermission permission = SharePermission::none;
    bool markDirty = false;

    // The tokens and expiries of a login reply of the service (its top level).
    static TestSession ofLoginReply(const Json& reply);
    // Only an access token: no expiry (so the message socket renews it before presenting it) and
    // nothing to renew it with.
    static TestSession tokenOnly(const QString& accessToken = QStringLiteral("acc"));
};

// Stores `session` for `phone` in `manager` as a sign-in does, and makes its ledger the current
// one when it names one. Waits for both.
void signIn(LoginManager& manager, const QString& phone, const TestSession& session = {});
