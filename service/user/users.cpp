/*
 * Reads and writes rows of the users table through the Database its caller passes in, and keeps no
 * state of its own. Lookups by phone or id share one column list and one row reader, so both fill
 * the same UserRow fields; the personal details are read separately, and infoJson joins the two
 * into one reply. Account deletion goes in steps: a request is marked with its time, due accounts
 * are found by comparing that time with a cut-off, one account can be checked again by id, and the
 * row is then removed.
 */
#include "service/user/user_api.h"

#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/envelope.h"
#include "service/server/service_clock.h"

#include <QSqlQuery>

namespace users {

namespace {

// readRow takes these by position, so a column added, dropped or moved here needs the same change
// there.
const QString kColumns = QStringLiteral(
    "id, phone, password_hash, password_salt, password_iterations, nickname, avatar_url, current_ledger, "
    "pending_deletion, created_at");

// Expects q to stand on a row already, after a successful next(), and to have been selected with
// kColumns. Positions 2 to 4 together make up the one password value.
UserRow readRow(const QSqlQuery& q) {
    UserRow user;
    user.id = q.value(0).toLongLong();
    user.phone = q.value(1).toString();
    user.password = {q.value(2).toString(), q.value(3).toString(), q.value(4).toInt()};
    user.nickname = q.value(5).toString();
    user.avatarUrl = q.value(6).toString();
    user.currentLedger = q.value(7).toString();
    user.pendingDeletion = q.value(8).toBool();
    user.createdAt = q.value(9).toString();
    return user;
}

}  // namespace

std::optional<UserRow> findByPhone(Database& db, const QString& phone) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM users WHERE phone = ?"), {phone});
    if (!q.next()) return std::nullopt;
    return readRow(q);
}

std::optional<UserRow> findById(Database& db, qint64 id) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM users WHERE id = ?"), {id});
    if (!q.next()) return std::nullopt;
    return readRow(q);
}

// Turns the empty result of findById into a kUserNotFound refusal, so callers need no check of
// their own. The dereference relies on refuse not returning.
UserRow requireById(Database& db, qint64 id) {
    std::optional<UserRow> user = findById(db, id);
    if (!user) refuse(codes::kUserNotFound);
    return std::move(*user);
}

// The values are bound in the order of the column list, with the consent flag stored as 1 or 0.
// Columns not named here, such as nickname and current_ledger, get whatever default the table
// gives them.
qint64 create(Database& db, const NewUser& user) {
    QSqlQuery q =
        db.run(QStringLiteral("INSERT INTO users (phone, password_hash, password_salt, password_iterations, "
                              "age_group, guardian_consent, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {user.phone, user.password.hashHex, user.password.saltHex, user.password.iterations,
                user.ageGroup, user.guardianConsent ? 1 : 0, nowText()});
    return q.lastInsertId().toLongLong();
}

// Hash, salt and iteration count change in one statement, because a hash can only be checked with
// the salt and count it was made with.
void setPassword(Database& db, qint64 id, const StoredPassword& password) {
    db.run(QStringLiteral(
               "UPDATE users SET password_hash = ?, password_salt = ?, password_iterations = ? WHERE id = ?"),
           {password.hashHex, password.saltHex, password.iterations, id});
}

// The time is stored only when pending is true and a time is given; otherwise a null QVariant
// writes NULL. Cancelling therefore clears an earlier request time, and an account marked pending
// without a time is passed over by the deletion queries below.
void setPendingDeletion(Database& db, qint64 id, bool pending, std::optional<qint64> requestedAtMs) {
    db.run(QStringLiteral("UPDATE users SET pending_deletion = ?, deletion_requested_at = ? WHERE id = ?"),
           {pending ? 1 : 0, pending && requestedAtMs ? QVariant(*requestedAtMs) : QVariant(), id});
}

std::optional<qint64> earliestDeletionRequest(Database& db) {
    const QVariant earliest =
        db.value(QStringLiteral("SELECT MIN(deletion_requested_at) FROM users WHERE pending_deletion = 1 AND "
                                "deletion_requested_at IS NOT NULL"));
    // MIN over no matching rows still yields one row, holding NULL, so this covers the case that
    // no account is waiting.
    if (earliest.isNull()) return std::nullopt;
    return earliest.toLongLong();
}

// The cut-off is inclusive: with dueMs 1000, requests made at 900 and 1000 are listed and one made
// at 1001 is not.
QList<DueAccount> dueForDeletion(Database& db, qint64 dueMs) {
    QSqlQuery q = db.run(QStringLiteral("SELECT id, phone FROM users WHERE pending_deletion = 1 AND "
                                        "deletion_requested_at IS NOT NULL AND deletion_requested_at <= ?"),
                         {dueMs});
    QList<DueAccount> accounts;
    while (q.next()) accounts.append({q.value(0).toLongLong(), q.value(1).toString()});
    return accounts;
}

// Applies the test of dueForDeletion to one account. A NULL request time needs no test of its own,
// since comparing NULL is never true in SQL. The constant 1 only signals that a row matched; the
// answer relies on value() giving an invalid QVariant when none did.
bool isDueForDeletion(Database& db, qint64 id, qint64 dueMs) {
    return db
        .value(
            QStringLiteral(
                "SELECT 1 FROM users WHERE id = ? AND pending_deletion = 1 AND deletion_requested_at <= ?"),
            {id, dueMs})
        .isValid();
}

void remove(Database& db, qint64 id) {
    db.run(QStringLiteral("DELETE FROM users WHERE id = ?"), {id});
}

void setAvatar(Database& db, qint64 id, const QString& avatarUrl) {
    db.run(QStringLiteral("UPDATE users SET avatar_url = ? WHERE id = ?"), {avatarUrl, id});
}

void setCurrentLedger(Database& db, qint64 id, const QString& ledger) {
    db.run(QStringLiteral("UPDATE users SET current_ledger = ? WHERE id = ?"), {ledger, id});
}

void setPhone(Database& db, qint64 id, const QString& phone) {
    db.run(QStringLiteral("UPDATE users SET phone = ? WHERE id = ?"), {phone, id});
}

// Leaves out the id, the password fields and the current ledger, so replies built on it, infoJson
// included, do not carry them.
Json profileJson(const UserRow& user) {
    Json json = Json::object();
    json["phone"] = json::str(user.phone);
    json["nickname"] = json::str(user.nickname);
    json["avatar_url"] = json::str(user.avatarUrl);
    json["created_at"] = json::str(user.createdAt);
    json["pending_deletion"] = user.pendingDeletion;
    return json;
}

UserDetails detailsOf(Database& db, qint64 id) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT gender, age, occupation, email, province, city, district, street "
                              "FROM users WHERE id = ?"),
               {id});
    if (!q.next()) refuse(codes::kUserNotFound);
    // Filled by position, so the SELECT order must follow the field order of UserDetails. A NULL
    // text reads as an empty string and a NULL age as 0.
    return {q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toString(), q.value(5).toString(),   q.value(6).toString(), q.value(7).toString()};
}

// Builds the SET list from the fields that are present: an absent field keeps its stored value,
// while one present but empty overwrites it. With nickname and city given, the SQL is "UPDATE
// users SET nickname = ?, city = ? WHERE id = ?", bound to nickname, city and id.
void updateProfile(Database& db, qint64 id, const ProfileUpdate& update) {
    QStringList sets;
    QVariantList values;
    // Appends column and value together, which keeps placeholders and values in step. The column
    // name becomes part of the SQL text, so pass only fixed names.
    const auto set = [&](const char* column, const QVariant& value) {
        sets << QString::fromLatin1(column) + QStringLiteral(" = ?");
        values << value;
    };
    if (update.nickname) set("nickname", *update.nickname);
    if (update.email) set("email", *update.email);
    if (update.gender) set("gender", *update.gender);
    if (update.age) set("age", *update.age);
    if (update.occupation) set("occupation", *update.occupation);
    if (update.province) set("province", *update.province);
    if (update.city) set("city", *update.city);
    if (update.district) set("district", *update.district);
    if (update.street) set("street", *update.street);
    // Without any field the statement would have an empty SET list, which is not valid SQL.
    if (sets.isEmpty()) return;
    // The id goes last because the WHERE placeholder follows those of the SET list.
    values << id;
    db.run(QStringLiteral("UPDATE users SET ") + sets.join(QStringLiteral(", ")) +
               QStringLiteral(" WHERE id = ?"),
           values);
}

// Both arguments must belong to the same user; nothing here compares them. A key added to
// profileJson appears in this reply too.
Json infoJson(const UserRow& user, const UserDetails& details) {
    Json json = profileJson(user);
    json["gender"] = json::str(details.gender);
    json["age"] = details.age;
    json["occupation"] = json::str(details.occupation);
    json["email"] = json::str(details.email);
    json["province"] = json::str(details.province);
    json["city"] = json::str(details.city);
    json["district"] = json::str(details.district);
    json["street"] = json::str(details.street);
    return json;
}

}  // namespace users
