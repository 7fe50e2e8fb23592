#pragma once

#include "base/json_util.h"
#include "service/server/passwords.h"

#include <QList>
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
std::optional<UserRow> findById(Database& db, qint64 id);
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
// Marks the account pending deletion from `requestedAtMs` (service time), or clears the mark.
void setPendingDeletion(Database& db, qint64 id, bool pending,
                        std::optional<qint64> requestedAtMs = std::nullopt);
// When the earliest deletion still pending was requested (service time); none when none is.
std::optional<qint64> earliestDeletionRequest(Database& db);
// An account whose deletion was requested at `dueMs` (service time) or before.
struct DueAccount {
    qint64 id = 0;
    QString phone;
};
QList<DueAccount> dueForDeletion(Database& db, qint64 dueMs);
// Whether the account is still pending deletion, requested at `dueMs` or before.
bool isDueForDeletion(Database& db, qint64 id, qint64 dueMs);
// Deletes the users row and all that cascades from it.
void remove(Database& db, qint64 id);
void setAvatar(Database& db, qint64 id, const QString& avatarUrl);
void setCurrentLedger(Database& db, qint64 id, const QString& ledger);
// The account's number becomes `phone` (checked free by the caller).
void setPhone(Database& db, qint64 id, const QString& phone);

// The user as the sign-in reply carries it:
// {"phone", "nickname", "avatar_url", "created_at", "pending_deletion"}.
Json profileJson(const UserRow& user);

// The optional details of the personal information page.
struct UserDetails {
    QString gender;  // "男", "女" or "保密"
    qint64 age = 0;  // 0: never set
    QString occupation;
    QString email;
    QString province;
    QString city;
    QString district;
    QString street;
};
UserDetails detailsOf(Database& db, qint64 id);

// A change of the profile: only the members that are set are stored.
struct ProfileUpdate {
    std::optional<QString> nickname;
    std::optional<QString> email;
    std::optional<QString> gender;
    std::optional<qint64> age;
    std::optional<QString> occupation;
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<QString> district;
    std::optional<QString> street;
};
void updateProfile(Database& db, qint64 id, const ProfileUpdate& update);

// profileJson followed by the details: "gender", "age" (integer), "occupation", "email",
// "province", "city", "district", "street".
Json infoJson(const UserRow& user, const UserDetails& details);

}  // namespace users
