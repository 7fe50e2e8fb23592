#include "service/ledger/ledgers.h"

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/hooks.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"

#include <QSqlQuery>

namespace ledgers {

// Writes the two preset ledgers with is_system 1, the flag that makes rename and remove refuse
// them. INSERT OR IGNORE skips a row that would break a uniqueness constraint instead of failing.
void createSystemLedgers(Database& db, qint64 userId) {
    const QString insert = QStringLiteral(
        "INSERT OR IGNORE INTO ledgers (user_id, name, ledger_type, is_system, created_at) VALUES (?, ?, ?, "
        "1, ?)");
    db.run(insert, {userId, kPersonal, QStringLiteral("personal"), nowText()});
    db.run(insert, {userId, kBusiness, QStringLiteral("business"), nowText()});
}

std::optional<qint64> ownIdByName(Database& db, qint64 userId, const QString& name) {
    // An invalid QVariant stands for no row here and in the lookups below, which keeps a missing
    // ledger apart from any real id.
    const QVariant id = db.value(
        QStringLiteral("SELECT id FROM ledgers WHERE user_id = ? AND name = ? AND deleted_name IS NULL"),
        {userId, name});
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

// Two owners may each share a ledger of the same name with one user, so ordering by the share's id
// makes the choice stable: with shares 4 and 9 under one name, the ledger of share 4 is returned.
std::optional<qint64> sharedIdByName(Database& db, qint64 userId, const QString& name) {
    const QVariant id = db.value(
        QStringLiteral("SELECT l.id FROM ledger_shares s JOIN ledgers l ON l.id = s.ledger_id "
                       "WHERE s.target_user_id = ? AND l.name = ? AND l.deleted_name IS NULL ORDER BY s.id LIMIT 1"),
        {userId, name});
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

std::optional<qint64> recordLedgerOwner(Database& db, qint64 recordId) {
    const QVariant owner = db.value(
        QStringLiteral("SELECT l.user_id FROM records r JOIN ledgers l ON l.id = r.ledger_id WHERE r.id = ?"),
        {recordId});
    if (!owner.isValid()) return std::nullopt;
    return owner.toLongLong();
}

QList<OwnedLedger> ownLedgers(Database& db, qint64 userId) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT id, name FROM ledgers WHERE user_id = ? AND deleted_name IS NULL ORDER BY id"),
        {userId});
    QList<OwnedLedger> all;
    while (q.next()) all.append({q.value(0).toLongLong(), q.value(1).toString()});
    return all;
}

// Selects a constant because only the presence of a row matters; a deleted ledger gives none and
// so counts as not owned.
bool ownsLedger(Database& db, qint64 userId, qint64 ledgerId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM ledgers WHERE user_id = ? AND id = ? AND deleted_name IS NULL"),
               {userId, ledgerId})
        .isValid();
}

bool isBusinessLedger(Database& db, qint64 ledgerId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM ledgers WHERE id = ? AND ledger_type = 'business' AND deleted_name IS "
                              "NULL"),
               {ledgerId})
        .isValid();
}

std::optional<QString> nameOf(Database& db, qint64 ledgerId) {
    const QVariant name =
        db.value(QStringLiteral("SELECT name FROM ledgers WHERE id = ? AND deleted_name IS NULL"), {ledgerId});
    if (!name.isValid()) return std::nullopt;
    return name.toString();
}

// A missing row turns into an empty string through toString, so no business row and a blank name
// both end as none.
std::optional<QString> entityNameOf(Database& db, qint64 ledgerId) {
    const QString name =
        db.value(QStringLiteral("SELECT b.entity_name FROM ledger_business b JOIN ledgers l ON "
                                "l.id = b.ledger_id WHERE b.ledger_id = ? AND l.deleted_name IS NULL"),
                 {ledgerId})
            .toString()
            .trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

QList<qint64> ownBusinessLedgers(Database& db, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT id FROM ledgers WHERE user_id = ? AND ledger_type = 'business' AND "
                                        "deleted_name IS NULL ORDER BY id"),
                         {userId});
    QList<qint64> out;
    while (q.next()) out.append(q.value(0).toLongLong());
    return out;
}

// Resolves the id first and the name second. No Access in the result means all of the caller's own
// ledgers, not a failure, so a caller must handle both outcomes; a ledger that was named but
// cannot be reached refuses instead.
std::optional<ledger_access::Access> readScope(Database& db, const Request& request) {
    const qint64 userId = request.caller().userId;
    const QString idText = request.query(QStringLiteral("ledger_id")).trimmed();
    if (!idText.isEmpty()) {
        bool ok = false;
        const qint64 id = idText.toLongLong(&ok);
        if (!ok) refuse(codes::kInvalidInput, 400);
        // Zero or a negative id counts as not given: "ledger_id=0" with a "ledger" name falls
        // through to the lookup by name.
        if (id > 0) {
            std::optional<ledger_access::Access> access = ledger_access::ofLedger(db, userId, id);
            if (!access) refuse(codes::kLedgerNotFound);
            return access;
        }
    }
    const QString name = request.query(QStringLiteral("ledger")).trimmed();
    if (name.isEmpty() || name == kAll) return std::nullopt;
    // Names are looked up among own ledgers only, since a shared ledger may carry the same name; a
    // shared one has to be asked for by id.
    const std::optional<qint64> id = ownIdByName(db, userId, name);
    if (!id) refuse(codes::kLedgerNotFound);
    return ledger_access::ofLedger(db, userId, *id);
}

namespace {

// Reads columns by position, so it depends on the order of `columns` in listJson: 0 to 6 are
// common to both queries, and each query's own columns start at 7. The name is passed in rather
// than read from column 1.
Json rowJson(const QSqlQuery& q, const QString& name, bool isDefault) {
    Json row = Json::object();
    row["id"] = q.value(0).toLongLong();
    row["name"] = json::str(name);
    row["ledger_type"] = json::str(q.value(2).toString());
    row["is_system"] = q.value(3).toBool();
    row["is_default"] = isDefault;
    row["entity_name"] = json::str(q.value(4).toString());
    row["address"] = json::str(q.value(5).toString());
    row["open_year"] = q.value(6).toLongLong();
    return row;
}

// What rename and remove need to know about a ledger before they change it: which row it is and
// whether it is a preset one.
struct OwnLedger {
    qint64 id = 0;
    bool isSystem = false;
};

// The name of the row that keeps a deleted ledger's records: longer than any ledger name may be,
// so no ledger is ever added or renamed to it, and unique by the deleted ledger's id.
QString deletedLedgerKey(qint64 ledgerId) {
    // Ledger 42 gives "#deleted-ledger-42"; the id keeps two deleted ledgers of one user apart
    // even when both had the same name.
    return QStringLiteral("#deleted-ledger-%1").arg(ledgerId);
}

std::optional<OwnLedger> ownLedger(Database& db, qint64 userId, const QString& name) {
    QSqlQuery q = db.run(
        QStringLiteral(
            "SELECT id, is_system FROM ledgers WHERE user_id = ? AND name = ? AND deleted_name IS NULL"),
        {userId, name});
    if (!q.next()) return std::nullopt;
    return OwnLedger{q.value(0).toLongLong(), q.value(1).toInt() != 0};
}

}  // namespace

// Builds the list from two queries, own ledgers first and then those shared with the user. Both
// fill the same set of keys, so a client can read each row alike; keys that do not apply get "", 0
// or false. A ledger without business information shows empty texts and year 0 through the
// COALESCE defaults.
Json listJson(Database& db, qint64 userId) {
    // "全部" is the client's view over all ledgers; a stored ledger of that name is never listed.
    const QString columns = QStringLiteral(
        "l.id, l.name, l.ledger_type, l.is_system, COALESCE(b.entity_name, ''), COALESCE(b.address, ''), "
        "COALESCE(b.open_year, 0)");
    QSqlQuery own =
        db.run(QStringLiteral("SELECT ") + columns +
                   QStringLiteral(", (SELECT COUNT(*) FROM ledger_shares s WHERE s.ledger_id = l.id) "
                                  "FROM ledgers l LEFT JOIN ledger_business b ON b.ledger_id = l.id "
                                  "WHERE l.user_id = ? AND l.name <> ? AND l.deleted_name IS NULL "
                                  "ORDER BY l.is_system DESC, l.id"),
               {userId, kAll});
    Json rows = Json::array();
    while (own.next()) {
        const QString name = own.value(1).toString();
        // The default mark follows the preset personal ledger's name, not the current ledger the
        // user chose.
        Json row = rowJson(own, name, name == kPersonal);
        row["share_count"] = own.value(7).toLongLong();
        row["is_shared"] = false;
        row["share_permission"] = "";
        row["owner_phone_masked"] = "";
        row["owner_remark"] = "";
        rows.push_back(std::move(row));
    }
    QSqlQuery shared =
        db.run(QStringLiteral("SELECT ") + columns +
                   QStringLiteral(", s.permission, u.phone, s.owner_remark FROM ledger_shares s "
                                  "JOIN ledgers l ON l.id = s.ledger_id JOIN users u ON u.id = l.user_id "
                                  "LEFT JOIN ledger_business b ON b.ledger_id = l.id "
                                  "WHERE s.target_user_id = ? ORDER BY s.id"),
               {userId});
    while (shared.next()) {
        // Never marked as default, even when the owner's ledger has the preset personal name.
        Json row = rowJson(shared, shared.value(1).toString(), false);
        row["share_count"] = 0;
        row["is_shared"] = true;
        row["share_permission"] = json::str(shared.value(7).toString());
        // The target sees the owner's number in masked form only; the full phone stays inside this
        // function.
        row["owner_phone_masked"] = json::str(maskedPhone(shared.value(8).toString()));
        row["owner_remark"] = json::str(shared.value(9).toString());
        rows.push_back(std::move(row));
    }
    return rows;
}

// Returns the trimmed name, and callers must store that one: the routes trim the names they look
// up, so a name stored with outer spaces would not be found again. The length is checked after
// trimming and counts UTF-16 units, as QString::size does.
QString checkedNewName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) refuse(codes::kLedgerNameEmpty);
    if (trimmed == kAll || trimmed.size() > kMaxNameLength) refuse(codes::kInvalidInput);
    return trimmed;
}

// Trims before checking, so a text of spaces is refused as empty. Both year limits are inclusive:
// if the service's clock is in 2030, 2030 passes and 2031 is refused.
BusinessInfo checkedBusinessInfo(QString entityName, QString address, qint64 openYear) {
    entityName = entityName.trimmed();
    address = address.trimmed();
    const int thisYear = Clock::instance().now().date().year();
    if (entityName.isEmpty() || address.isEmpty() || entityName.size() > kMaxEntityNameLength ||
        address.size() > kMaxAddressLength || openYear < kFirstOpenYear || openYear > thisYear)
        refuse(codes::kInvalidInput);
    return {entityName, address, openYear};
}

// Inserts or overwrites, as ledger_id is the primary key and a ledger has at most one such row. It
// checks neither the owner nor the values; a caller does that first through ownsLedger and
// checkedBusinessInfo.
void saveBusinessInfo(Database& db, qint64 ledgerId, const BusinessInfo& info) {
    db.run(QStringLiteral("INSERT INTO ledger_business (ledger_id, entity_name, address, open_year) "
                          "VALUES (?, ?, ?, ?) ON CONFLICT (ledger_id) DO UPDATE SET "
                          "entity_name = excluded.entity_name, address = excluded.address, "
                          "open_year = excluded.open_year"),
           {ledgerId, info.entityName, info.address, info.openYear});
}

qint64 add(Database& db, qint64 userId, const QString& name, const QString& ledgerType,
           const std::optional<BusinessInfo>& business) {
    // The name check and both inserts share one transaction, so a ledger is not left behind
    // without its business information if the second insert fails.
    Database::Transaction transaction(db);
    if (ownIdByName(db, userId, name)) refuse(codes::kLedgerNameTaken);
    const qint64 id =
        db.run(QStringLiteral("INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
                              "VALUES (?, ?, ?, 0, ?)"),
               {userId, name, ledgerType, nowText()})
            .lastInsertId()
            .toLongLong();
    // Comes after the ledger's insert because the row refers to the new id.
    if (business) saveBusinessInfo(db, id, *business);
    transaction.commit();
    return id;
}

// The order of the checks decides the answer: an unknown ledger first, then a preset one, then an
// unchanged name, then a name already in use.
void rename(Database& db, qint64 userId, const QString& oldName, const QString& newName) {
    Database::Transaction transaction(db);
    const std::optional<OwnLedger> ledger = ownLedger(db, userId, oldName);
    if (!ledger || oldName == kAll) refuse(codes::kLedgerNotFound);
    if (ledger->isSystem)
        refuse(Reply::fail(codes::kLedgerRenameFailed, 200, QStringLiteral("系统预置账本不可重命名")));
    // Must come before the check for a taken name, which would otherwise find this very ledger and
    // refuse. Nothing has been written yet, so leaving without a commit loses nothing.
    if (newName == oldName) return;
    if (ownIdByName(db, userId, newName)) refuse(codes::kLedgerNameTaken);
    db.run(QStringLiteral("UPDATE ledgers SET name = ? WHERE id = ?"), {newName, ledger->id});
    // users.current_ledger holds a name, not an id, so it has to follow the rename. The last
    // condition leaves a user alone whose current ledger is another one.
    db.run(QStringLiteral("UPDATE users SET current_ledger = ? WHERE id = ? AND current_ledger = ?"),
           {newName, userId, oldName});
    transaction.commit();
}

// Everything, the hooks' work included, happens in one transaction, so a refusal by another module
// or a failing step comes before the commit.
void remove(Database& db, const ServiceHooks& hooks, qint64 userId, const QString& name) {
    Database::Transaction transaction(db);
    const std::optional<OwnLedger> ledger = ownLedger(db, userId, name);
    if (!ledger || name == kAll) refuse(codes::kLedgerNotFound);
    if (ledger->isSystem) refuse(codes::kSystemLedger);
    // Other modules refuse (the books while they hold vouchers) or delete their rows of it (the
    // custom categories).
    hooks.beforeLedgerDelete(db, ledger->id);
    // The records stay: they move to a row that stands for the deleted ledger, under its name, and
    // the ledger's own row goes with everything that hangs on it (categories, business
    // information, shares, their codes and log, the books) through the tables' cascades. The
    // records keep their attachments. A new ledger of the same name is a new row and never shows
    // these records.
    const qint64 remains =
        db.run(
              QStringLiteral("INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at, "
                             "deleted_name) SELECT user_id, ?, ledger_type, 0, created_at, name FROM ledgers "
                             "WHERE id = ?"),
              {deletedLedgerKey(ledger->id), ledger->id})
            .lastInsertId()
            .toLongLong();
    // Without the records' module the ledger's records would go with its row (they cascade): the
    // delete fails instead.
    if (!hooks.movesLedgerRecords()) throw DatabaseError("no module moves a deleted ledger's records");
    // Must run before the ledger's row is deleted, because records still pointing at it would go
    // with it.
    hooks.moveLedgerRecords(db, ledger->id, remains);
    // Log entries refer to shares, and both refer to the ledger, so rows are deleted from the
    // child upwards.
    db.run(QStringLiteral("DELETE FROM ledger_share_logs WHERE ledger_id = ?"), {ledger->id});
    db.run(QStringLiteral("DELETE FROM ledger_shares WHERE ledger_id = ?"), {ledger->id});
    db.run(QStringLiteral("DELETE FROM ledger_business WHERE ledger_id = ?"), {ledger->id});
    // The cascade also clears ledger_current_shared, so a user who had this shared ledger as
    // current gets their own one back from `current`.
    db.run(QStringLiteral("DELETE FROM ledgers WHERE id = ?"), {ledger->id});
    // The deleted name would point at nothing, so the owner falls back to the personal ledger,
    // which cannot be deleted because it is a preset one.
    db.run(QStringLiteral("UPDATE users SET current_ledger = ? WHERE id = ? AND current_ledger = ?"),
           {kPersonal, userId, name});
    transaction.commit();
}

void setOwnerRemark(Database& db, qint64 userId, qint64 ledgerId, const QString& remark) {
    // A null QString would be bound as SQL NULL, which the NOT NULL column rejects, hence notNull.
    QSqlQuery q = db.run(QStringLiteral("UPDATE ledger_shares SET owner_remark = ? "
                                        "WHERE ledger_id = ? AND target_user_id = ?"),
                         {notNull(remark), ledgerId, userId});
    // SQLite counts matched rows even when the value stays the same, so saving the same remark
    // twice succeeds; zero rows means that the ledger is not shared with this user.
    if (q.numRowsAffected() < 1) refuse(codes::kLedgerNotFound);
}

// The stored shared choice wins over ownName, but access is checked anew on each call because the
// share may have ended since it was saved. The fallback's id is none when no live own ledger has
// that name.
CurrentLedger current(Database& db, qint64 userId, const QString& ownName) {
    const QVariant sharedId =
        db.value(QStringLiteral("SELECT ledger_id FROM ledger_current_shared WHERE user_id = ?"), {userId});
    if (sharedId.isValid()) {
        const std::optional<ledger_access::Access> access =
            ledger_access::ofLedger(db, userId, sharedId.toLongLong());
        if (access && access->isShared()) return {access->ledgerName, access->ledgerId, true};
    }
    return {ownName, ownIdByName(db, userId, ownName), false};
}

// With an id above 0 the name argument is ignored and the ledger's stored name is returned;
// otherwise the name must be that of an own ledger. Refusals come before the first write, so a
// failed choice leaves the former one in place.
CurrentLedger setCurrent(Database& db, qint64 userId, const QString& name, qint64 ledgerId) {
    Database::Transaction transaction(db);
    CurrentLedger chosen;
    if (ledgerId > 0) {
        const std::optional<ledger_access::Access> access = ledger_access::ofLedger(db, userId, ledgerId);
        if (!access) refuse(codes::kLedgerNotFound);
        chosen = {access->ledgerName, access->ledgerId, access->isShared()};
    } else {
        const std::optional<qint64> id = ownIdByName(db, userId, name);
        if (!id) refuse(codes::kLedgerNotFound);
        chosen = {name, id, false};
    }
    if (chosen.isShared) {
        db.run(QStringLiteral("INSERT INTO ledger_current_shared (user_id, ledger_id) VALUES (?, ?) "
                              "ON CONFLICT (user_id) DO UPDATE SET ledger_id = excluded.ledger_id"),
               {userId, *chosen.id});
        // Where the user lands when the share ends.
        db.run(QStringLiteral("UPDATE users SET current_ledger = ? WHERE id = ?"), {kPersonal, userId});
    } else {
        // The row must go when an own ledger is chosen, since `current` looks there first and
        // would keep returning the shared ledger.
        db.run(QStringLiteral("DELETE FROM ledger_current_shared WHERE user_id = ?"), {userId});
        db.run(QStringLiteral("UPDATE users SET current_ledger = ? WHERE id = ?"), {chosen.name, userId});
    }
    transaction.commit();
    return chosen;
}

// Keeps the first three and last four characters: "12345678901" becomes "123****8901". The middle
// is always four asterisks, whatever the length. A text under seven characters has too few for
// both ends and is returned trimmed but unmasked.
QString maskedPhone(const QString& phone) {
    const QString trimmed = phone.trimmed();
    if (trimmed.size() < 7) return trimmed;
    return trimmed.left(3) + QStringLiteral("****") + trimmed.right(4);
}

}  // namespace ledgers
