/*
 * Keeps the assistant's open questions and its replies in two tables, through single SQL
 * statements on the Database it is handed; it holds no state of its own. Open questions are one
 * row per user and ledger, overwritten by a later store. A reply begins as an empty row made by
 * insertReply and is filled by completeReply under the returned id. It counts as unacknowledged
 * from its insertion until acknowledge stamps it, after which dropAcknowledgedBefore can remove
 * it. Times are compared as texts, so callers must pass them in one format that sorts by time.
 */
#include "service/ai/ai_store.h"

#include "service/server/database.h"

namespace ai_store {

std::optional<OpenQuestions> openQuestions(Database& db, qint64 userId, qint64 ledgerId) {
    // The pair is the conflict key of storeOpenQuestions, so one row at most can match.
    QSqlQuery q = db.run(QStringLiteral("SELECT draft, created_at FROM ai_open_questions "
                                        "WHERE user_id = ? AND ledger_id = ?"),
                         {userId, ledgerId});
    if (!q.next()) return std::nullopt;
    return OpenQuestions{q.value(0).toString(), q.value(1).toString()};
}

void storeOpenQuestions(Database& db, qint64 userId, qint64 ledgerId, const QString& draft,
                        const QString& at) {
    // The upsert replaces both columns, so created_at tells when the draft was last stored, not
    // when the row first appeared.
    db.run(QStringLiteral("INSERT INTO ai_open_questions (user_id, ledger_id, draft, created_at) "
                          "VALUES (?, ?, ?, ?) ON CONFLICT (user_id, ledger_id) DO UPDATE SET "
                          "draft = excluded.draft, created_at = excluded.created_at"),
           {userId, ledgerId, draft, at});
}

void dropOpenQuestions(Database& db, qint64 userId, qint64 ledgerId) {
    db.run(QStringLiteral("DELETE FROM ai_open_questions WHERE user_id = ? AND ledger_id = ?"),
           {userId, ledgerId});
}

void dropAcknowledgedBefore(Database& db, qint64 userId, const QString& before) {
    // Age is counted from the acknowledgement, not from created_at: an unacknowledged reply stays,
    // however old it is.
    db.run(QStringLiteral("DELETE FROM ai_pending_messages WHERE user_id = ? AND acked_at IS NOT NULL "
                          "AND acked_at < ?"),
           {userId, before});
}

std::optional<PendingReply> unacknowledgedReply(Database& db, qint64 userId, const QString& key,
                                                const QString& since) {
    // A reply created exactly at `since` still counts. The row may be one that completeReply has
    // not filled yet, so its content can be empty.
    QSqlQuery repeat =
        db.run(QStringLiteral("SELECT id, content, blocks, written_records FROM ai_pending_messages "
                              "WHERE user_id = ? AND request_key = ? AND acked_at IS NULL AND "
                              "created_at >= ? ORDER BY id DESC LIMIT 1"),
               {userId, key, since});
    if (!repeat.next()) return std::nullopt;
    return PendingReply{repeat.value(0).toLongLong(), repeat.value(1).toString(), repeat.value(2).toString(),
                        repeat.value(3).toString()};
}

qint64 insertReply(Database& db, qint64 userId, const QString& key, qint64 ledgerId, const QString& at) {
    // The blocks and written_records are left to the table's defaults until completeReply sets
    // them.
    QSqlQuery inserted =
        db.run(QStringLiteral("INSERT INTO ai_pending_messages (user_id, content, request_key, "
                              "ledger_id, created_at) VALUES (?, '', ?, ?, ?)"),
               {userId, key, ledgerId, at});
    return inserted.lastInsertId().toLongLong();
}

void completeReply(Database& db, qint64 id, const QString& content, const QString& blocks,
                   const QString& writtenRecords) {
    // The row is found by id alone, so the id must be one that insertReply returned; an id whose
    // row is gone changes nothing.
    db.run(QStringLiteral("UPDATE ai_pending_messages SET content = ?, blocks = ?, "
                          "written_records = ? WHERE id = ?"),
           {content, blocks, writtenRecords, id});
}

void dropUnacknowledgedBeyond(Database& db, qint64 userId, int kept) {
    // SQLite takes OFFSET only after a LIMIT, and -1 means no limit: with kept = 2 and
    // unacknowledged ids 4, 7 and 9, the newest two are skipped and 4 is deleted.
    db.run(QStringLiteral("DELETE FROM ai_pending_messages WHERE id IN (SELECT id FROM "
                          "ai_pending_messages WHERE user_id = ? AND acked_at IS NULL "
                          "ORDER BY id DESC LIMIT -1 OFFSET ?)"),
           {userId, kept});
}

QList<WrittenReply> writtenSince(Database& db, qint64 userId, const QString& since, int limit) {
    // Acknowledged replies count too, as acked_at is not asked about. A row whose written_records
    // is NULL fails the comparison just as '[]' does.
    QSqlQuery q = db.run(QStringLiteral("SELECT ledger_id, written_records, content FROM ai_pending_messages "
                                        "WHERE user_id = ? AND created_at >= ? AND written_records != '[]' "
                                        "ORDER BY id DESC LIMIT ?"),
                         {userId, since, limit});
    QList<WrittenReply> rows;
    while (q.next()) rows.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    return rows;
}

QList<UnacknowledgedRow> unacknowledged(Database& db, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT id, content, blocks, is_ai FROM ai_pending_messages "
                                        "WHERE user_id = ? AND acked_at IS NULL ORDER BY id"),
                         {userId});
    QList<UnacknowledgedRow> rows;
    while (q.next())
        rows.append(
            {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toBool()});
    return rows;
}

bool isOwnReply(Database& db, qint64 userId, qint64 id) {
    // The selected 1 carries no data; what counts is whether a value came back.
    return db
        .value(QStringLiteral("SELECT 1 FROM ai_pending_messages WHERE id = ? AND user_id = ?"), {id, userId})
        .isValid();
}

void acknowledge(Database& db, qint64 userId, qint64 id, const QString& at) {
    // The IS NULL test keeps the time of the first acknowledgement; a repeated one changes
    // nothing, nor does one for another user's reply.
    db.run(QStringLiteral("UPDATE ai_pending_messages SET acked_at = ? WHERE id = ? AND user_id = ? AND "
                          "acked_at IS NULL"),
           {at, id, userId});
}

}  // namespace ai_store
