#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

class Database;

// The customer-service conversation's SQL over "cs_messages".
namespace customer_service::store {

// One row of cs_messages as the history reads it.
struct CsRow {
    qint64 id = 0;
    QString role;
    QString type;
    QString content;
    std::optional<qint64> mediaId;
    qint64 duration = 0;
    QString createdAt;
};

struct NewCsMessage {
    qint64 userId = 0;
    QString role;
    QString type;
    QString content;
    std::optional<qint64> mediaId;
    qint64 duration = 0;
    QString origin;
    QString createdAt;
};

// Stores the message, read by its sender's side ("user" by the user, anything else by the
// operator); answers its id.
qint64 insertMessage(Database& db, const NewCsMessage& message);
std::optional<CsRow> rowById(Database& db, qint64 id);
// The whole conversation of the user, oldest first.
QList<CsRow> conversation(Database& db, qint64 userId);
// The time text of the user's latest service message, or none.
std::optional<QString> latestServiceMessageAt(Database& db, qint64 userId);
// Service messages the user has not read.
qint64 unreadCount(Database& db, qint64 userId);
// The user's unread service messages become read; how many did.
int markReadByUser(Database& db, qint64 userId);
// The user's messages become read by the operator.
void markReadByOperator(Database& db, qint64 userId);

// A conversation as the operator's list shows it: its latest message's time and how many of the
// user's messages came after the latest operator reply.
struct Conversation {
    qint64 userId = 0;
    QString lastAt;
    qint64 unanswered = 0;
};
// Every conversation, the latest first.
QList<Conversation> conversations(Database& db);

}  // namespace customer_service::store
