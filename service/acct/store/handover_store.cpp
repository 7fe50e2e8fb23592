/*
 * Keeps a handover as one head row in acct_handovers and one row per archive in
 * acct_handover_archives. insertHandover writes the head first because the archive rows need its
 * id. Both readers build their result through handoverStoreRowOf, which runs a further query for
 * the archives of each handover. No function here opens a transaction, so head and archives are
 * written as a unit only inside one of the caller's.
 */
#include "service/acct/store/handover_store.h"

#include "service/server/database.h"

#include <QSqlQuery>

namespace accounting::store {

namespace {

const QString kHandoverStoreColumns = QStringLiteral(
    "id, receipt_no, handover_date, handover_person, receiver, supervisor, handover_unit, receiver_unit, "
    "remark, "
    "created_at");

// Reads the row `q` stands on and does not move it, so the caller's loop can go on afterwards.
HandoverRow handoverStoreRowOf(Database& db, const QSqlQuery& q) {
    HandoverRow row;
    row.id = q.value(QStringLiteral("id")).toLongLong();
    row.receiptNo = q.value(QStringLiteral("receipt_no")).toString();
    row.handoverDate = q.value(QStringLiteral("handover_date")).toString();
    row.handoverPerson = q.value(QStringLiteral("handover_person")).toString();
    row.receiver = q.value(QStringLiteral("receiver")).toString();
    row.supervisor = q.value(QStringLiteral("supervisor")).toString();
    row.handoverUnit = q.value(QStringLiteral("handover_unit")).toString();
    row.receiverUnit = q.value(QStringLiteral("receiver_unit")).toString();
    row.remark = q.value(QStringLiteral("remark")).toString();
    row.createdAt = q.value(QStringLiteral("created_at")).toString();
    // Ordering by position gives the ids back in the order insertHandover got them; without
    // archive rows the list stays empty.
    QSqlQuery ids =
        db.run(QStringLiteral(
                   "SELECT archive_id FROM acct_handover_archives WHERE handover_id = ? ORDER BY position"),
               {row.id});
    while (ids.next()) row.archiveIds.append(ids.value(0).toLongLong());
    return row;
}

}  // namespace

// Compares the first characters instead of using LIKE, so "%" or "_" in a prefix has no special
// meaning. "YJ20261215-" has 11 characters, and the first 11 of "YJ20261215-003" equal it.
int receiptsWithPrefix(Database& db, qint64 ledgerId, const QString& prefix) {
    return db
        .value(
            QStringLiteral(
                "SELECT COUNT(*) FROM acct_handovers WHERE ledger_id = ? AND substr(receipt_no, 1, ?) = ?"),
            {ledgerId, int(prefix.size()), prefix})
        .toInt();
}

qint64 insertHandover(Database& db, qint64 ledgerId, const HandoverRow& row) {
    const qint64 id =
        db.run(QStringLiteral(
                   "INSERT INTO acct_handovers (ledger_id, receipt_no, handover_date, handover_person, "
                   "receiver, supervisor, handover_unit, receiver_unit, remark, created_at) VALUES (?, ?, ?, "
                   "?, ?, ?, ?, ?, ?, ?)"),
               {ledgerId, notNull(row.receiptNo), notNull(row.handoverDate), notNull(row.handoverPerson),
                notNull(row.receiver), notNull(row.supervisor), notNull(row.handoverUnit),
                notNull(row.receiverUnit), notNull(row.remark), notNull(row.createdAt)})
            .lastInsertId()
            .toLongLong();
    // Positions count from 0: the ids 12 and 9 are stored as (0, 12) and (1, 9).
    for (qsizetype i = 0; i < row.archiveIds.size(); ++i)
        db.run(QStringLiteral(
                   "INSERT INTO acct_handover_archives (handover_id, position, archive_id) VALUES (?, ?, ?)"),
               {id, int(i), row.archiveIds[i]});
    return id;
}

std::vector<HandoverRow> handoversOf(Database& db, qint64 ledgerId) {
    // Newest means the highest id, not the latest handover_date, so a handover entered late under
    // an earlier date still comes first.
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kHandoverStoreColumns +
                             QStringLiteral(" FROM acct_handovers WHERE ledger_id = ? ORDER BY id DESC"),
                         {ledgerId});
    std::vector<HandoverRow> rows;
    while (q.next()) rows.push_back(handoverStoreRowOf(db, q));
    return rows;
}

std::optional<HandoverRow> handoverOf(Database& db, qint64 ledgerId, qint64 id) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kHandoverStoreColumns +
                             QStringLiteral(" FROM acct_handovers WHERE ledger_id = ? AND id = ?"),
                         {ledgerId, id});
    // Also the result for an id that belongs to another ledger.
    if (!q.next()) return std::nullopt;
    return handoverStoreRowOf(db, q);
}

}  // namespace accounting::store
