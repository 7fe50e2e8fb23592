/*
 * Runs the SQL over cs_messages, one statement to a function, and turns rows into plain structs.
 * Each message carries two read marks, one for the user and one for the operator: inserting sets
 * the sender's own, and the two mark functions set the other side's. None of the functions opens a
 * transaction, so a caller that needs several to hold together opens its own.
 */
#include "service/message/cs_store.h"

#include "service/server/database.h"

#include <QSqlQuery>

namespace customer_service::store {

namespace {

// readRow looks values up by these names, so a column it reads must be listed here.
const QString kRowColumns = QStringLiteral("id, role, type, content, media_id, duration, created_at");

CsRow readRow(const QSqlQuery& q) {
    CsRow row;
    row.id = q.value("id").toLongLong();
    row.role = q.value("role").toString();
    row.type = q.value("type").toString();
    row.content = q.value("content").toString();
    // A NULL stays an absent mediaId, so a text row is not taken for one with media 0.
    if (!q.value("media_id").isNull()) row.mediaId = q.value("media_id").toLongLong();
    row.duration = q.value("duration").toLongLong();
    row.createdAt = q.value("created_at").toString();
    return row;
}

}  // namespace

qint64 insertMessage(Database& db, const NewCsMessage& m) {
    const bool fromUser = m.role == u"user";
    return db
        .run(QStringLiteral(
                 "INSERT INTO cs_messages (user_id, role, type, content, media_id, duration, origin, "
                 "read_by_user, read_by_operator, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             // A null text would bind as NULL.
             {m.userId, m.role, m.type, notNull(m.content),
              m.mediaId ? QVariant(*m.mediaId) : QVariant(QMetaType(QMetaType::LongLong)), m.duration,
              m.origin, fromUser ? 1 : 0, fromUser ? 0 : 1, m.createdAt})
        .lastInsertId()
        .toLongLong();
}

std::optional<CsRow> rowById(Database& db, qint64 id) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT ") + kRowColumns + QStringLiteral(" FROM cs_messages WHERE id = ?"), {id});
    if (!q.next()) return std::nullopt;
    return readRow(q);
}

QList<CsRow> conversation(Database& db, qint64 userId) {
    // Times are stored to the second, so the id settles the order within one second.
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kRowColumns +
                             QStringLiteral(" FROM cs_messages WHERE user_id = ? ORDER BY created_at, id"),
                         {userId});
    QList<CsRow> rows;
    while (q.next()) rows.append(readRow(q));
    return rows;
}

std::optional<QString> latestServiceMessageAt(Database& db, qint64 userId) {
    const QVariant latest = db.value(
        QStringLiteral("SELECT MAX(created_at) FROM cs_messages WHERE user_id = ? AND role = 'service'"),
        {userId});
    // MAX over no rows still gives one row, holding NULL, hence the null test.
    if (!latest.isValid() || latest.isNull()) return std::nullopt;
    return latest.toString();
}

qint64 unreadCount(Database& db, qint64 userId) {
    return db
        .value(QStringLiteral("SELECT COUNT(*) FROM cs_messages WHERE user_id = ? AND role = 'service' "
                              "AND read_by_user = 0"),
               {userId})
        .toLongLong();
}

int markReadByUser(Database& db, qint64 userId) {
    return db
        .run(QStringLiteral("UPDATE cs_messages SET read_by_user = 1 WHERE user_id = ? AND role = 'service' "
                            "AND read_by_user = 0"),
             {userId})
        .numRowsAffected();
}

void markReadByOperator(Database& db, qint64 userId) {
    db.run(QStringLiteral("UPDATE cs_messages SET read_by_operator = 1 WHERE user_id = ? AND role = 'user' "
                          "AND read_by_operator = 0"),
           {userId});
}

QList<Conversation> conversations(Database& db) {
    // Messages are compared by id, not by time. With user 1, operator 2, user 3, automatic 4 and
    // user 5, two are unanswered (3 and 5), because an automatic reply is not of operator origin.
    // Without an operator reply COALESCE gives 0, and the user's messages count from the first.
    QSqlQuery q = db.run(QStringLiteral(
        "SELECT c.user_id AS user_id, MAX(c.created_at) AS last_at, "
        "SUM(CASE WHEN c.role = 'user' AND c.id > COALESCE((SELECT MAX(o.id) FROM cs_messages o "
        "WHERE o.user_id = c.user_id AND o.origin = 'operator'), 0) THEN 1 ELSE 0 END) AS unanswered "
        "FROM cs_messages c GROUP BY c.user_id ORDER BY last_at DESC, user_id DESC"));
    QList<Conversation> found;
    while (q.next())
        found.append({q.value("user_id").toLongLong(), q.value("last_at").toString(),
                      q.value("unanswered").toLongLong()});
    return found;
}

}  // namespace customer_service::store
