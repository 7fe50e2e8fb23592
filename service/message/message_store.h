#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <optional>

class Database;

// The message module's SQL over "messages" and "media_files".
namespace messages::store {

// The stored names of the user's media files.
QStringList mediaNamesOfUser(Database& db, qint64 userId);

qint64 unreadCount(Database& db, qint64 userId);

// A listed message as stored: "images" and "segments" JSON texts, "biz_target" a JSON text or
// null.
struct MessageRow {
    qint64 id = 0;
    QString title;
    QString content;
    QString createdAt;
    int isRead = 0;
    QString images;
    QString segments;
    QString bizType;
    QVariant bizTarget;
};
// The user's listed messages, newest first.
QList<MessageRow> listed(Database& db, qint64 userId);

// Whether the message is the user's (listed or deleted).
bool isOwn(Database& db, qint64 userId, qint64 id);
void markRead(Database& db, qint64 userId, qint64 id);
void markDeleted(Database& db, qint64 userId, qint64 id, const QString& at);
// Deletes the user's listed messages, of one read state when given; how many it deleted.
int markAllDeleted(Database& db, qint64 userId, std::optional<qint64> isRead, const QString& at);

struct MediaFile {
    QString storedName;
    QString contentType;
};
// The user's media file with that id; none when there is none.
std::optional<MediaFile> mediaFile(Database& db, qint64 userId, qint64 id);
// The kind of the user's media file with that id; none when there is none.
std::optional<QString> mediaKind(Database& db, qint64 userId, qint64 id);
qint64 insertMedia(Database& db, qint64 userId, const QString& kind, const QString& storedName,
                   const QString& contentType, qint64 size, const QString& at);

// A message as the operator console writes it; `bizTarget` a JSON text or null.
struct NewMessage {
    QString title;
    QString content;
    QString images;
    QString segments;
    QString bizType;
    QVariant bizTarget;
};
qint64 insertMessage(Database& db, qint64 userId, const NewMessage& message, const QString& at);
// An unread message of only a content (none is "").
void insertPlainMessage(Database& db, qint64 userId, const QString& content, const QString& at);

}  // namespace messages::store
