/*
 * Reads and writes the attachments and attachment_refs tables, one SQL statement per call, and
 * turns result rows into plain structs. Listings share one column list and one row reader. No call
 * opens a transaction, so a caller whose steps must hold together, such as a name check and the
 * insert after it, has to open one around them. Calls that take only ids test no owner. The
 * counters ref_count and voucher_ref_count are read here, but no statement here writes them.
 */
#include "service/attachment/attachment_store.h"

#include "service/server/database.h"
#include "service/ledger/ledger_api.h"

namespace attachments::store {

namespace {

// The columns attachmentRow reads, in its order.
const QString kAttachmentColumns =
    QStringLiteral("a.id, a.name, a.file_size, a.created_at, a.ref_count, a.voucher_ref_count");

// The query must already stand on a row, so callers run next() first.
AttachmentRow attachmentRow(const QSqlQuery& q) {
    return {.id = q.value(0).toLongLong(),
            .name = q.value(1).toString(),
            .fileSize = q.value(2).toLongLong(),
            .createdAt = q.value(3).toString(),
            .refCount = q.value(4).toLongLong(),
            .voucherRefCount = q.value(5).toLongLong()};
}

QList<AttachmentRow> attachmentRows(QSqlQuery q) {
    QList<AttachmentRow> rows;
    while (q.next()) rows.append(attachmentRow(q));
    return rows;
}

// `text` for a LIKE pattern with "\" as its escape: %, _ and \ stand for themselves.
QString likeLiteral(QString text) {
    // The backslash goes first: done last, it would double the escapes just added. `5%` would
    // become `5\\%`, an escaped backslash followed by a live wildcard, instead of `5\%`.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return text;
}

}  // namespace

std::optional<AttachmentRow> byId(Database& db, qint64 id) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT %1 FROM attachments a WHERE a.id = ?").arg(kAttachmentColumns), {id});
    if (!q.next()) return std::nullopt;
    return attachmentRow(q);
}

QList<AttachmentRow> ofUser(Database& db, qint64 userId, const QString& keyword) {
    if (keyword.isEmpty()) {
        return attachmentRows(
            db.run(QStringLiteral("SELECT %1 FROM attachments a WHERE a.user_id = ? ORDER BY a.id DESC")
                       .arg(kAttachmentColumns),
                   {userId}));
    }
    // The keyword is a bound value, not part of arg(), so a `%1` in it is not expanded. `a_b`
    // binds as `%a\_b%`, where just the outer two signs are wildcards.
    return attachmentRows(
        db.run(QStringLiteral("SELECT %1 FROM attachments a WHERE a.user_id = ? AND a.name LIKE ? "
                              "ESCAPE '\\' ORDER BY a.id DESC")
                   .arg(kAttachmentColumns),
               {userId, u'%' + likeLiteral(keyword) + u'%'}));
}

QList<AttachmentRow> ofRecord(Database& db, qint64 recordId) {
    return attachmentRows(
        db.run(QStringLiteral("SELECT %1 FROM attachment_refs r JOIN attachments a ON a.id = "
                              "r.attachment_id WHERE r.record_id = ? ORDER BY r.id")
                   .arg(kAttachmentColumns),
               {recordId}));
}

QList<ReferencingRecord> referencingRecords(Database& db, qint64 attachmentId, qint64 userId) {
    // Values bind in text order: the attachment first, then the user twice for the two
    // placeholders inside kReadableLedgerSql. A change to that fragment's placeholders must be
    // followed here and in readableFile.
    QSqlQuery q = db.run(
        QStringLiteral("SELECT rec.id, rec.category, rec.amount_micros, rec.description, rec.is_expense, "
                       "rec.is_posted, ") +
            ledger_access::kLedgerNameSql +
            QStringLiteral(", rec.record_date, rec.record_time FROM attachment_refs r "
                           "JOIN records rec ON rec.id = r.record_id JOIN ledgers l ON l.id = rec.ledger_id "
                           "WHERE r.attachment_id = ? AND ") +
            ledger_access::kReadableLedgerSql +
            QStringLiteral(" ORDER BY rec.record_date DESC, rec.record_time DESC, rec.id DESC"),
        {attachmentId, userId, userId});
    QList<ReferencingRecord> rows;
    while (q.next()) {
        // kLedgerNameSql fills position 6 and must stay a single column, or date and time shift.
        rows.append({.id = q.value(0).toLongLong(),
                     .category = q.value(1).toString(),
                     .amountMicros = q.value(2).toLongLong(),
                     .description = q.value(3).toString(),
                     .isExpense = q.value(4).toBool(),
                     .isPosted = q.value(5).toBool(),
                     .ledger = q.value(6).toString(),
                     .date = q.value(7).toString(),
                     .time = q.value(8).toString()});
    }
    return rows;
}

std::optional<StoredFile> readableFile(Database& db, qint64 id, qint64 userId) {
    // The parentheses around the OR keep `a.id = ?` in force for both branches. EXISTS gives one
    // row however many records hold the file. An unknown id and an unreadable one both end as
    // nullopt.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT a.storage_key, a.content_type FROM attachments a WHERE a.id = ? "
                              "AND (a.user_id = ? OR EXISTS (SELECT 1 FROM attachment_refs r "
                              "JOIN records rec ON rec.id = r.record_id JOIN ledgers l ON l.id = "
                              "rec.ledger_id WHERE r.attachment_id = a.id AND ") +
                   ledger_access::kReadableLedgerSql + QStringLiteral("))"),
               {id, userId, userId, userId});
    if (!q.next()) return std::nullopt;
    return StoredFile{q.value(0).toString(), q.value(1).toString()};
}

QString nameOf(Database& db, qint64 id) {
    return db.value(QStringLiteral("SELECT name FROM attachments WHERE id = ?"), {id}).toString();
}

// Compares name_key, not the shown name. With its own id as exceptId, attachment 7 keeping its key
// does not clash with itself.
bool nameTaken(Database& db, qint64 userId, const QString& key, qint64 exceptId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM attachments WHERE user_id = ? AND name_key = ? AND id <> ?"),
               {userId, key, exceptId})
        .isValid();
}

qint64 insert(Database& db, qint64 userId, const NewAttachment& attachment, const QString& at) {
    QSqlQuery q =
        db.run(QStringLiteral("INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, "
                              "file_size, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {userId, attachment.name, attachment.key, attachment.storageKey, attachment.contentType,
                attachment.size, at});
    return q.lastInsertId().toLongLong();
}

// Has no conflict clause, so a pair that exists already breaks the uniqueness addReference relies
// on and the statement fails.
void insertReference(Database& db, qint64 attachmentId, qint64 recordId, const QString& at) {
    db.run(QStringLiteral("INSERT INTO attachment_refs (attachment_id, record_id, created_at) "
                          "VALUES (?, ?, ?)"),
           {attachmentId, recordId, at});
}

bool addReference(Database& db, qint64 attachmentId, qint64 recordId, const QString& at) {
    const QSqlQuery q = db.run(
        QStringLiteral("INSERT INTO attachment_refs (attachment_id, record_id, created_at) VALUES (?, ?, ?) "
                       "ON CONFLICT (attachment_id, record_id) DO NOTHING"),
        {attachmentId, recordId, at});
    // One row means inserted, zero means the conflict clause skipped it: adding (7, 3) twice gives
    // true, then false, and the first created_at stays.
    return q.numRowsAffected() == 1;
}

bool isReferenced(Database& db, qint64 attachmentId, qint64 recordId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM attachment_refs WHERE attachment_id = ? AND record_id = ?"),
               {attachmentId, recordId})
        .isValid();
}

void removeReference(Database& db, qint64 attachmentId, qint64 recordId) {
    db.run(QStringLiteral("DELETE FROM attachment_refs WHERE attachment_id = ? AND record_id = ?"),
           {attachmentId, recordId});
}

void rename(Database& db, qint64 id, const QString& name, const QString& key) {
    // Both columns change together, since nameTaken looks at name_key alone.
    db.run(QStringLiteral("UPDATE attachments SET name = ?, name_key = ? WHERE id = ?"), {name, key, id});
}

// To be read before remove(), which takes storage_key, the link to the stored file, away with the
// row.
std::optional<DeletionFacts> deletionFacts(Database& db, qint64 id, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT storage_key, ref_count, voucher_ref_count, name FROM "
                                        "attachments WHERE id = ? AND user_id = ?"),
                         {id, userId});
    if (!q.next()) return std::nullopt;
    return DeletionFacts{.storageKey = q.value(0).toString(),
                         .refCount = q.value(1).toLongLong(),
                         .voucherRefCount = q.value(2).toLongLong(),
                         .name = q.value(3).toString()};
}

// Without ORDER BY, which record comes back is open. Holds by vouchers are not seen here.
QVariant someHolder(Database& db, qint64 id) {
    return db.value(QStringLiteral("SELECT record_id FROM attachment_refs WHERE attachment_id = ?"), {id});
}

// Tests neither owner nor holders; deletionFacts supplies what the caller has to check first. The
// stored file is not touched.
void remove(Database& db, qint64 id) {
    db.run(QStringLiteral("DELETE FROM attachments WHERE id = ?"), {id});
}

std::optional<qint64> holderCount(Database& db, qint64 attachmentId, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ref_count + voucher_ref_count FROM attachments WHERE id = ? "
                                        "AND user_id = ?"),
                         {attachmentId, userId});
    // No row means unknown or another user's, while an own attachment nobody holds gives 0; counts
    // of 2 and 1 give 3.
    if (!q.next()) return std::nullopt;
    return q.value(0).toLongLong();
}

QList<std::pair<qint64, qint64>> referencedOfUser(Database& db, qint64 userId) {
    QList<std::pair<qint64, qint64>> pairs;
    // The inner join leaves out attachments no record references. Attachment 5 on records 8 and 9
    // gives (5, 8) and (5, 9).
    QSqlQuery q =
        db.run(QStringLiteral("SELECT DISTINCT a.id, r.record_id FROM attachments a JOIN attachment_refs r "
                              "ON r.attachment_id = a.id WHERE a.user_id = ?"),
               {userId});
    while (q.next()) pairs.append({q.value(0).toLongLong(), q.value(1).toLongLong()});
    return pairs;
}

// Owner, name and key change in one statement, so the new owner never holds the row under its old
// key. References go by attachment id and the storage key stays, so neither needs a change.
void handOver(Database& db, qint64 id, qint64 ownerId, const QString& name, const QString& key) {
    db.run(QStringLiteral("UPDATE attachments SET user_id = ?, name = ?, name_key = ? WHERE id = ?"),
           {ownerId, name, key, id});
}

// Matches the current owner, so it has to run before the rows are deleted or handed over.
QStringList storageKeysOfUser(Database& db, qint64 userId) {
    QStringList keys;
    QSqlQuery q = db.run(QStringLiteral("SELECT storage_key FROM attachments WHERE user_id = ?"), {userId});
    while (q.next()) keys << q.value(0).toString();
    return keys;
}

}  // namespace attachments::store
