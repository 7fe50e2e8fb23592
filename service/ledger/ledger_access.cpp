/*
 * Works out how a user reaches a ledger and keeps the log of what shared users do in it. ofLedger
 * builds an Access from one query; ofRecord finds a record's ledger and hands live ones to
 * ofLedger. The require functions turn a missing or read-only Access into a refusal, and the log
 * functions take the resulting Access, so access is resolved before anything is logged.
 */
#include "service/ledger/ledger_access.h"

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/envelope.h"
#include "service/server/service_clock.h"

#include <QSqlQuery>

namespace ledger_access {

namespace {

// Serves both as the permission value that grants writing and as the logged action; both columns
// have a CHECK that accepts this spelling.
const QString kWrite = QStringLiteral("write");

void log(Database& db, const Access& access, const QString& action, const QString& module,
         const QString& content) {
    // An owner's Access has shareId 0, so nothing is pruned or inserted for the owner.
    if (!access.isShared()) return;
    pruneLog(db, access.shareId);
    db.run(
        QStringLiteral("INSERT INTO ledger_share_logs (ledger_id, actor_user_id, share_id, action, module, "
                       "content, at, ledger_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {access.ledgerId, access.userId, access.shareId, action, module, content, nowText(),
         access.ledgerName});
}

}  // namespace

std::optional<Access> ofLedger(Database& db, qint64 userId, qint64 ledgerId) {
    // The LEFT JOIN keeps the ledger's row when no share matches, so its owner is still found;
    // columns 2 and 3 are then NULL. The first bound id belongs to the join, the second to the
    // WHERE.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT l.user_id, l.name, s.id, s.permission FROM ledgers l "
                              "LEFT JOIN ledger_shares s ON s.ledger_id = l.id AND s.target_user_id = ? "
                              "WHERE l.id = ? AND l.deleted_name IS NULL"),
               {userId, ledgerId});
    if (!q.next()) return std::nullopt;
    Access access;
    access.userId = userId;
    access.ledgerId = ledgerId;
    access.ownerId = q.value(0).toLongLong();
    access.ledgerName = q.value(1).toString();
    // Tested before the share columns: the owner writes without a share, and shareId stays 0.
    if (access.ownerId == userId) {
        access.canWrite = true;
        return access;
    }
    if (q.value(2).isNull()) return std::nullopt;
    access.shareId = q.value(2).toLongLong();
    access.canWrite = q.value(3).toString() == kWrite;
    return access;
}

std::optional<Access> ofRecord(Database& db, qint64 userId, qint64 recordId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT r.ledger_id, l.user_id, l.deleted_name FROM records r "
                                        "JOIN ledgers l ON l.id = r.ledger_id WHERE r.id = ?"),
                         {recordId});
    if (!q.next()) return std::nullopt;
    const qint64 ledgerId = q.value(0).toLongLong();
    if (q.value(2).isNull()) return ofLedger(db, userId, ledgerId);
    // A deleted ledger is shared with nobody any more.
    if (q.value(1).toLongLong() != userId) return std::nullopt;
    Access access;
    access.userId = userId;
    access.ledgerId = ledgerId;
    access.ownerId = userId;
    // The row's own name is only a generated key by now, so the name comes from deleted_name.
    access.ledgerName = q.value(2).toString();
    access.canWrite = true;
    return access;
}

void refuseReadOnly() {
    refuse(Reply::fail(codes::kLedgerReadOnly, 403, kReadOnlyText));
}

Access requireWrite(Database& db, qint64 userId, qint64 ledgerId) {
    const std::optional<Access> access = ofLedger(db, userId, ledgerId);
    // Reach is tested before permission, so a stranger is never told that the ledger exists
    // read-only.
    if (!access) refuse(Reply::fail(codes::kLedgerNotFound, 200, kGoneText));
    if (!access->canWrite) refuseReadOnly();
    return *access;
}

Access requireRecordWrite(Database& db, qint64 userId, qint64 recordId) {
    const std::optional<Access> access = ofRecord(db, userId, recordId);
    if (!access) refuse(codes::kNotFound);
    if (!access->canWrite) refuseReadOnly();
    return *access;
}

void logRead(Database& db, const Access& access, const QString& module, const QString& content) {
    log(db, access, QStringLiteral("read"), module, content);
}

void logWrite(Database& db, const Access& access, const QString& module, const QString& content) {
    log(db, access, kWrite, module, content);
}

void pruneLog(Database& db, qint64 shareId) {
    // With 30 days, a prune on 31 March at 10:00 drops entries from before 1 March at 10:00; one
    // at exactly that time stays. The comparison is between texts, so `at` and the cutoff must
    // share one sortable format.
    const QString cutoff = timeText(Clock::instance().now().addDays(-kLogDays));
    db.run(QStringLiteral("DELETE FROM ledger_share_logs WHERE share_id = ? AND at < ?"), {shareId, cutoff});
}

}  // namespace ledger_access
