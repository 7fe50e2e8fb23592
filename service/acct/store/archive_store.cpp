/*
 * Keeps a ledger's archive records in acct_archive_records and maps its rows to ArchiveRecordRow.
 * The upsert writes a record under its ledger, year, kind and month, and both reads share one
 * column list and one row mapper. A destruction request is a later update of the same row, and a
 * repeated upsert leaves its status alone.
 */
#include "service/acct/store/archive_store.h"

#include "service/server/database.h"

#include <QSqlQuery>

namespace accounting::store {

namespace {

// The mapper looks these columns up by name, so their order is free, but a name dropped here would
// read back as 0 or an empty string.
const QString kArchiveStoreColumns = QStringLiteral(
    "id, year, kind, month, title, scope, keep_until, status, attachment_count, missing_attachments, "
    "created_at");

// The query must already stand on a row, so callers step it with next() first.
ArchiveRecordRow archiveStoreRowOf(const QSqlQuery& q) {
    ArchiveRecordRow row;
    row.id = q.value(QStringLiteral("id")).toLongLong();
    row.year = q.value(QStringLiteral("year")).toInt();
    row.kind = q.value(QStringLiteral("kind")).toString();
    row.month = q.value(QStringLiteral("month")).toInt();
    row.title = q.value(QStringLiteral("title")).toString();
    row.scope = q.value(QStringLiteral("scope")).toString();
    row.keepUntil = q.value(QStringLiteral("keep_until")).toString();
    row.status = q.value(QStringLiteral("status")).toString();
    row.attachmentCount = q.value(QStringLiteral("attachment_count")).toInt();
    row.missingAttachments = q.value(QStringLiteral("missing_attachments")).toInt();
    row.createdAt = q.value(QStringLiteral("created_at")).toString();
    return row;
}

}  // namespace

// On conflict, keep_until, created_at and status stay as first stored, so refreshing a record
// marked DESTROY_REQUESTED does not clear the mark. row.id and row.status are not written, and
// row.createdAt also serves as the update time.
qint64 upsertArchiveRecord(Database& db, qint64 ledgerId, const ArchiveRecordRow& row) {
    db.run(QStringLiteral(
               "INSERT INTO acct_archive_records (ledger_id, year, kind, month, title, scope, keep_until, "
               "attachment_count, missing_attachments, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
               "?, ?, ?, ?) ON CONFLICT (ledger_id, year, kind, month) DO UPDATE SET title = "
               "excluded.title, scope = excluded.scope, attachment_count = excluded.attachment_count, "
               "missing_attachments = excluded.missing_attachments, updated_at = excluded.updated_at"),
           {ledgerId, row.year, notNull(row.kind), row.month, notNull(row.title), notNull(row.scope),
            notNull(row.keepUntil), row.attachmentCount, row.missingAttachments, notNull(row.createdAt),
            notNull(row.createdAt)});
    // The id is read back by the unique key because the update path inserts no row, so a last
    // insert id would not identify the record.
    return db
        .value(QStringLiteral(
                   "SELECT id FROM acct_archive_records WHERE ledger_id = ? AND year = ? AND kind = ? AND "
                   "month = ?"),
               {ledgerId, row.year, row.kind, row.month})
        .toLongLong();
}

std::vector<ArchiveRecordRow> archiveRecordsOf(Database& db, qint64 ledgerId, std::optional<int> year) {
    QSqlQuery q =
        year ? db.run(QStringLiteral("SELECT ") + kArchiveStoreColumns +
                          QStringLiteral(" FROM acct_archive_records WHERE ledger_id = ? AND year = ? "
                                         "ORDER BY year, id"),
                      {ledgerId, *year})
             : db.run(QStringLiteral("SELECT ") + kArchiveStoreColumns +
                          QStringLiteral(" FROM acct_archive_records WHERE ledger_id = ? ORDER BY year, id"),
                      {ledgerId});
    std::vector<ArchiveRecordRow> rows;
    while (q.next()) rows.push_back(archiveStoreRowOf(q));
    return rows;
}

// The ledger is part of the match, so an id that belongs to another ledger gives nullopt, just
// like an unknown one.
std::optional<ArchiveRecordRow> archiveRecordOf(Database& db, qint64 ledgerId, qint64 id) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kArchiveStoreColumns +
                             QStringLiteral(" FROM acct_archive_records WHERE ledger_id = ? AND id = ?"),
                         {ledgerId, id});
    if (!q.next()) return std::nullopt;
    return archiveStoreRowOf(q);
}

// The row is matched by id alone, whatever its ledger or current status, so a second request
// replaces the reason, appraisal and time of the first.
void markDestroyRequested(Database& db, qint64 id, const DestroyFields& fields) {
    db.run(QStringLiteral(
               "UPDATE acct_archive_records SET status = 'DESTROY_REQUESTED', destroy_reason = ?, "
               "appraisal_conclusion = ?, appraiser = ?, appraisal_date = ?, destroy_requested_at = ?, "
               "updated_at = ? WHERE id = ?"),
           {notNull(fields.reason), notNull(fields.appraisalConclusion), notNull(fields.appraiser),
            notNull(fields.appraisalDate), notNull(fields.requestedAt), notNull(fields.requestedAt), id});
}

}  // namespace accounting::store
