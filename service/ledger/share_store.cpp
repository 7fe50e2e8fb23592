/*
 * Runs the SQL behind ledger sharing, on three tables tied together by ids: shares, the codes that
 * confirm them, and the log of each share. A new share passes through bindCode when its code is
 * sent, codeBoundTo when the code comes back, and addShare last. The functions keep no state of
 * their own and check no ownership. Those that change a share or its log trust the share id they
 * get, so callers establish it with isShareOf first.
 */
#include "service/ledger/share_store.h"

#include "service/server/database.h"

namespace ledger_shares {

bool isShareOf(Database& db, qint64 shareId, qint64 ledgerId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM ledger_shares WHERE id = ? AND ledger_id = ?"),
               {shareId, ledgerId})
        .isValid();
}

// Matches on the target's user id, not the phone. A yes here can be outdated by the time a share
// is inserted, so addShare settles the question again.
bool isSharedWith(Database& db, qint64 ledgerId, qint64 targetId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM ledger_shares WHERE ledger_id = ? AND target_user_id = ?"),
               {ledgerId, targetId})
        .isValid();
}

QList<ShareRow> sharesOf(Database& db, qint64 ledgerId) {
    // The inner join takes the phone from the target's current users row, so a share whose target
    // has no such row is left out of the list.
    QSqlQuery q = db.run(QStringLiteral("SELECT s.id, u.phone, s.remark, s.permission, s.created_at "
                                        "FROM ledger_shares s JOIN users u ON u.id = s.target_user_id "
                                        "WHERE s.ledger_id = ? ORDER BY s.id"),
                         {ledgerId});
    QList<ShareRow> rows;
    while (q.next()) {
        rows.append({.id = q.value(0).toLongLong(),
                     .targetPhone = q.value(1).toString(),
                     .remark = q.value(2).toString(),
                     .permission = q.value(3).toString(),
                     .createdAt = q.value(4).toString()});
    }
    return rows;
}

void bindCode(Database& db, qint64 codeId, qint64 ledgerId, qint64 targetId) {
    db.run(QStringLiteral(
               "INSERT INTO ledger_share_codes (code_id, ledger_id, target_user_id) VALUES (?, ?, ?)"),
           {codeId, ledgerId, targetId});
}

// All three ids must match: a code bound to ledger 7 and target 12 confirms nothing for target 13
// or for ledger 8.
bool codeBoundTo(Database& db, qint64 codeId, qint64 ledgerId, qint64 targetId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM ledger_share_codes WHERE code_id = ? AND ledger_id = ? "
                              "AND target_user_id = ?"),
               {codeId, ledgerId, targetId})
        .isValid();
}

std::optional<qint64> addShare(Database& db, qint64 ledgerId, qint64 targetId, const QString& permission,
                               const QString& at) {
    const QSqlQuery q =
        db.run(QStringLiteral("INSERT INTO ledger_shares (ledger_id, target_user_id, permission, "
                              "created_at) VALUES (?, ?, ?, ?) ON CONFLICT (ledger_id, "
                              "target_user_id) DO NOTHING"),
               {ledgerId, targetId, permission, at});
    // On a conflict the insert does nothing and affects 0 rows. This has to be tested before the
    // id is read, since no new id exists then.
    if (q.numRowsAffected() != 1) return std::nullopt;
    return q.lastInsertId().toLongLong();
}

// Stores the text as given, so the caller must have narrowed it to "read" or "write".
void setPermission(Database& db, qint64 shareId, const QString& permission) {
    db.run(QStringLiteral("UPDATE ledger_shares SET permission = ? WHERE id = ?"), {permission, shareId});
}

void setRemark(Database& db, qint64 shareId, const QString& remark) {
    db.run(QStringLiteral("UPDATE ledger_shares SET remark = ? WHERE id = ?"), {remark, shareId});
}

void removeShare(Database& db, qint64 shareId) {
    db.run(QStringLiteral("DELETE FROM ledger_shares WHERE id = ?"), {shareId});
}

LogPage logPage(Database& db, qint64 shareId, const LogFilter& filter, qint64 page, qint64 pageSize) {
    QString where = QStringLiteral(" WHERE share_id = ?");
    // The binds are positional: each condition added to the text must append its value in the same
    // step, with the share id first.
    QVariantList binds{shareId};
    if (!filter.date.isEmpty()) {
        where += QStringLiteral(" AND substr(at, 1, 10) = ?");
        binds.append(filter.date);
    }
    if (!filter.action.isEmpty()) {
        where += QStringLiteral(" AND action = ?");
        binds.append(filter.action);
    }
    if (!filter.module.isEmpty()) {
        where += QStringLiteral(" AND module = ?");
        binds.append(filter.module);
    }
    LogPage result;
    result.total =
        db.value(QStringLiteral("SELECT COUNT(*) FROM ledger_share_logs") + where, binds).toLongLong();
    // Pages count from 1: page 3 of 20 binds LIMIT 20 OFFSET 40. The copy keeps these two values
    // out of the filter binds shared with the count.
    QVariantList pageBinds = binds;
    pageBinds << pageSize << (page - 1) * pageSize;
    QSqlQuery q = db.run(QStringLiteral("SELECT id, action, module, at, content, ledger_name FROM "
                                        "ledger_share_logs") +
                             where + QStringLiteral(" ORDER BY id DESC LIMIT ? OFFSET ?"),
                         pageBinds);
    while (q.next()) {
        result.rows.append({.id = q.value(0).toLongLong(),
                            .action = q.value(1).toString(),
                            .module = q.value(2).toString(),
                            .at = q.value(3).toString(),
                            .content = q.value(4).toString(),
                            .ledgerName = q.value(5).toString()});
    }
    q.finish();
    // Uses the share id alone, so the module choices stay complete while a filter is set.
    QSqlQuery m = db.run(QStringLiteral("SELECT module FROM ledger_share_logs WHERE share_id = ? "
                                        "GROUP BY module ORDER BY MIN(id)"),
                         {shareId});
    while (m.next()) result.modules << m.value(0).toString();
    return result;
}

bool removeLogEntry(Database& db, qint64 shareId, qint64 logId) {
    // The share id in the condition keeps an entry of another share from being deleted by its id.
    const QSqlQuery q = db.run(QStringLiteral("DELETE FROM ledger_share_logs WHERE id = ? AND share_id = ?"),
                               {logId, shareId});
    return q.numRowsAffected() == 1;
}

int clearLog(Database& db, qint64 shareId) {
    const QSqlQuery q = db.run(QStringLiteral("DELETE FROM ledger_share_logs WHERE share_id = ?"), {shareId});
    return q.numRowsAffected();
}

}  // namespace ledger_shares
