#pragma once

#include "core/foundation/session/ledger_access.h"

#include "base/json_util.h"

#include <QString>
#include <optional>

// Who is signed in: the phone, the four token texts, a few profile fields and the current ledger.
// A value: every change builds a new one. It never holds the password.
struct LoginSession {
    static inline const QString kDefaultLedger = QStringLiteral("私人");

    // The members in their storage order; each is stored under its own name.
    QString phone;  // kept after sign-out
    bool isLoggedIn = false;
    QString loginTimestamp;   // "2026-12-14 09:30:00", local time of the last save
    QString loginExpireTime;  // loginTimestamp + 7 days, same form
    QString registerDate;
    QString avatarUrl;
    QString nickname;
    QString currentLedger = kDefaultLedger;
    // Chosen here and not yet stored on the service.
    bool currentLedgerDirty = false;
    // Meaningful only for a shared current ledger.
    std::optional<qint64> currentLedgerId;
    bool currentLedgerShared = false;
    // Read or write for a shared ledger ("currentLedgerPermission" in the cache: "read", "write" or "").
    SharePermission currentLedgerPermission = SharePermission::none;
    bool pendingDeletion = false;
    QString accessToken;
    QString refreshToken;
    QString accessTokenExpire;   // as the service gave it
    QString refreshTokenExpire;  // as the service gave it

    // Every member in storage order; no ledger id is null.
    Json toJson() const;
    // Absent (or null) members take the values above. A member of another JSON type throws
    // FormatError; the ledger id is also taken from numeric text.
    static LoginSession fromJson(const Json& object);

    bool operator==(const LoginSession&) const = default;
};
