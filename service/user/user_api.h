#pragma once

#include "service/core/passwords.h"
#include "base/json_util.h"

#include <QString>
#include <optional>

class Database;

struct UserRow {
    qint64 id = 0;
    QString phone;
    StoredPassword password;
    QString nickname;
    QString avatarUrl;
    QString currentLedger;
    bool pendingDeletion = false;
    QString createdAt;
};

namespace users {

std::optional<UserRow> findByPhone(Database& db, const QString& phone);
// Throws Refusal 3101 when there is no such user.
UserRow requireById(Database& db, qint64 id);

struct NewUser {
    QString phone;
    StoredPassword password;
    QString ageGroup;
    bool guardianConsent = false;
};
// Inserts the account and returns its id.
qint64 create(Database& db, const NewUser& user);

void setPassword(Database& db, qint64 id, const StoredPassword& password);
void setPendingDeletion(Database& db, qint64 id, bool pending);
void setCurrentLedger(Database& db, qint64 id, const QString& ledger);

// The user as the sign-in reply and the profile read carry it:
// {"phone", "nickname", "avatar_url", "created_at", "pending_deletion"}.
Json profileJson(const UserRow& user);

}  // namespace users
