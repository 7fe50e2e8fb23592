#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

class Database;

// The assistant's SQL over "ai_open_questions" and "ai_pending_messages".
namespace ai_store {

// The questions still open in a ledger's conversation: the stored draft (JSON text) and when it
// was stored.
struct OpenQuestions {
    QString draft;
    QString storedAt;
};
std::optional<OpenQuestions> openQuestions(Database& db, qint64 userId, qint64 ledgerId);
void storeOpenQuestions(Database& db, qint64 userId, qint64 ledgerId, const QString& draft,
                        const QString& at);
void dropOpenQuestions(Database& db, qint64 userId, qint64 ledgerId);

// A kept reply: its blocks and written records as JSON texts.
struct PendingReply {
    qint64 id = 0;
    QString content;
    QString blocks;
    QString writtenRecords;
};
// Drops the user's acknowledged replies acknowledged before `before`.
void dropAcknowledgedBefore(Database& db, qint64 userId, const QString& before);
// The newest unacknowledged reply to the conversation `key` since `since`.
std::optional<PendingReply> unacknowledgedReply(Database& db, qint64 userId, const QString& key,
                                                const QString& since);
// A new empty reply; its id.
qint64 insertReply(Database& db, qint64 userId, const QString& key, qint64 ledgerId, const QString& at);
void completeReply(Database& db, qint64 id, const QString& content, const QString& blocks,
                   const QString& writtenRecords);
// Drops the user's oldest unacknowledged replies beyond the newest `kept`.
void dropUnacknowledgedBeyond(Database& db, qint64 userId, int kept);

// A reply since `since` that wrote something: its ledger, its written records (JSON text) and its
// words.
struct WrittenReply {
    qint64 ledgerId = 0;
    QString writtenRecords;
    QString content;
};
// The user's newest `limit` replies since `since` that wrote something, newest first.
QList<WrittenReply> writtenSince(Database& db, qint64 userId, const QString& since, int limit);

// An unacknowledged reply as the client fetches it.
struct UnacknowledgedRow {
    qint64 id = 0;
    QString content;
    QString blocks;
    bool isAi = false;
};
// The user's unacknowledged replies, oldest first.
QList<UnacknowledgedRow> unacknowledged(Database& db, qint64 userId);
bool isOwnReply(Database& db, qint64 userId, qint64 id);
void acknowledge(Database& db, qint64 userId, qint64 id, const QString& at);

}  // namespace ai_store
