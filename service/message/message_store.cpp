/*
 * Runs the SQL behind the user's messages and media files, one statement per function, with each
 * value bound rather than written into the text. The user id is part of every statement, so an id
 * that belongs to another user reads as missing and an update aimed at it changes nothing.
 * Deleting a message stamps its deleted_at and keeps the row; listing, counting and later
 * deletions pass over stamped rows. Times come from the caller as text, so several writes of one
 * operation can share the same moment.
 */
#include "service/message/message_store.h"

#include "service/server/database.h"

namespace messages::store {

QStringList mediaNamesOfUser(Database& db, qint64 userId) {
    QStringList names;
    // No order is asked for, so callers can't rely on the sequence of the names.
    QSqlQuery q = db.run(QStringLiteral("SELECT stored_name FROM media_files WHERE user_id = ?"), {userId});
    while (q.next()) names << q.value(0).toString();
    return names;
}

// A message deleted while unread drops out of this count although its is_read stays 0.
qint64 unreadCount(Database& db, qint64 userId) {
    return db
        .value(QStringLiteral("SELECT COUNT(*) FROM messages WHERE user_id = ? AND "
                              "is_read = 0 AND deleted_at IS NULL"),
               {userId})
        .toLongLong();
}

QList<MessageRow> listed(Database& db, qint64 userId) {
    // The id settles the order of messages created at the same time, which keeps the list stable
    // between calls.
    QSqlQuery q = db.run(QStringLiteral("SELECT id, title, content, created_at, is_read, images, segments, "
                                        "biz_type, biz_target FROM messages WHERE user_id = ? AND deleted_at "
                                        "IS NULL ORDER BY created_at DESC, id DESC"),
                         {userId});
    QList<MessageRow> rows;
    while (q.next()) {
        // Values are read by position, so the indexes must follow the order of the SELECT list.
        // The last one stays a QVariant to keep a null target distinct from an empty text.
        rows.append({.id = q.value(0).toLongLong(),
                     .title = q.value(1).toString(),
                     .content = q.value(2).toString(),
                     .createdAt = q.value(3).toString(),
                     .isRead = q.value(4).toInt(),
                     .images = q.value(5).toString(),
                     .segments = q.value(6).toString(),
                     .bizType = q.value(7).toString(),
                     .bizTarget = q.value(8)});
    }
    return rows;
}

bool isOwn(Database& db, qint64 userId, qint64 id) {
    // The constant 1 only shows that a row exists; without a row the value is invalid.
    return db.value(QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND user_id = ?"), {id, userId})
        .isValid();
}

void markRead(Database& db, qint64 userId, qint64 id) {
    // The is_read test makes a repeated call change no row.
    db.run(QStringLiteral("UPDATE messages SET is_read = 1 WHERE id = ? AND user_id = ? AND is_read = 0"),
           {id, userId});
}

void markDeleted(Database& db, qint64 userId, qint64 id, const QString& at) {
    // An already deleted message keeps the time of its first deletion.
    db.run(QStringLiteral("UPDATE messages SET deleted_at = ? WHERE id = ? AND user_id = ? AND "
                          "deleted_at IS NULL"),
           {at, id, userId});
}

int markAllDeleted(Database& db, qint64 userId, std::optional<qint64> isRead, const QString& at) {
    // The condition asks whether a state was given, not what it is: a given 0 deletes the unread
    // messages, while no value deletes both kinds.
    QSqlQuery q = isRead ? db.run(QStringLiteral("UPDATE messages SET deleted_at = ? WHERE user_id = ? "
                                                 "AND deleted_at IS NULL AND is_read = ?"),
                                  {at, userId, *isRead})
                         : db.run(QStringLiteral("UPDATE messages SET deleted_at = ? WHERE user_id = ? "
                                                 "AND deleted_at IS NULL"),
                                  {at, userId});
    // Messages deleted earlier don't match the WHERE clause and so aren't counted.
    return q.numRowsAffected();
}

std::optional<MediaFile> mediaFile(Database& db, qint64 userId, qint64 id) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT stored_name, content_type FROM media_files WHERE id = ? AND user_id = ?"),
        {id, userId});
    if (!q.next()) return std::nullopt;
    return MediaFile{q.value("stored_name").toString(), q.value("content_type").toString()};
}

std::optional<QString> mediaKind(Database& db, qint64 userId, qint64 id) {
    const QVariant kind =
        db.value(QStringLiteral("SELECT kind FROM media_files WHERE id = ? AND user_id = ?"), {id, userId});
    // An invalid value means that no row matched.
    if (!kind.isValid()) return std::nullopt;
    return kind.toString();
}

qint64 insertMedia(Database& db, qint64 userId, const QString& kind, const QString& storedName,
                   const QString& contentType, qint64 size, const QString& at) {
    return db
        .run(QStringLiteral("INSERT INTO media_files (user_id, kind, stored_name, content_type, "
                            "size, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
             {userId, kind, storedName, contentType, size, at})
        .lastInsertId()
        .toLongLong();
}

qint64 insertMessage(Database& db, qint64 userId, const NewMessage& message, const QString& at) {
    // is_read and deleted_at aren't listed, so the table's defaults set them.
    return db
        .run(QStringLiteral("INSERT INTO messages (user_id, title, content, created_at, images, segments, "
                            "biz_type, biz_target) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {userId, message.title, message.content, at, message.images, message.segments, message.bizType,
              message.bizTarget})
        .lastInsertId()
        .toLongLong();
}

void insertPlainMessage(Database& db, qint64 userId, const QString& content, const QString& at) {
    // A null QString is bound as SQL NULL, which COALESCE turns into the empty text.
    db.run(
        QStringLiteral("INSERT INTO messages (user_id, content, created_at) VALUES (?, COALESCE(?, ''), ?)"),
        {userId, content, at});
}

}  // namespace messages::store
