#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <utility>

class Database;

// The attachment routes' SQL over "attachments" and "attachment_refs".
namespace attachments::store {

// An attachment as the library lists it.
struct AttachmentRow {
    qint64 id = 0;
    QString name;
    qint64 fileSize = 0;
    QString createdAt;
    qint64 refCount = 0;
    // Vouchers and register entries together.
    qint64 voucherRefCount = 0;
};
std::optional<AttachmentRow> byId(Database& db, qint64 id);
// The user's attachments, newest first; with a keyword, those whose name holds it.
QList<AttachmentRow> ofUser(Database& db, qint64 userId, const QString& keyword = QString());
// The attachments of one record, in the order they were attached.
QList<AttachmentRow> ofRecord(Database& db, qint64 recordId);

// A record that references an attachment.
struct ReferencingRecord {
    qint64 id = 0;
    QString category;
    qint64 amountMicros = 0;
    QString description;
    bool isExpense = true;
    bool isPosted = true;
    QString ledger;
    QString date;
    QString time;
};
// The records of ledgers the user may read that reference the attachment, newest first.
QList<ReferencingRecord> referencingRecords(Database& db, qint64 attachmentId, qint64 userId);

struct StoredFile {
    QString storageKey;
    QString contentType;
};
// The file of an attachment of the user's, or of one on a record of a ledger the user may read.
std::optional<StoredFile> readableFile(Database& db, qint64 id, qint64 userId);

QString nameOf(Database& db, qint64 id);
// Whether another attachment of the user (than `exceptId`) has that key.
bool nameTaken(Database& db, qint64 userId, const QString& key, qint64 exceptId);

struct NewAttachment {
    QString name;
    QString key;
    QString storageKey;
    QString contentType;
    qint64 size = 0;
};
qint64 insert(Database& db, qint64 userId, const NewAttachment& attachment, const QString& at);
void insertReference(Database& db, qint64 attachmentId, qint64 recordId, const QString& at);
// False when the record references the attachment already.
bool addReference(Database& db, qint64 attachmentId, qint64 recordId, const QString& at);
bool isReferenced(Database& db, qint64 attachmentId, qint64 recordId);
void removeReference(Database& db, qint64 attachmentId, qint64 recordId);
void rename(Database& db, qint64 id, const QString& name, const QString& key);

// What a deletion checks of an attachment of the user's.
struct DeletionFacts {
    QString storageKey;
    qint64 refCount = 0;
    qint64 voucherRefCount = 0;
    QString name;
};
std::optional<DeletionFacts> deletionFacts(Database& db, qint64 id, qint64 userId);
// A record that references the attachment; invalid when none does.
QVariant someHolder(Database& db, qint64 id);
void remove(Database& db, qint64 id);
// How many records and vouchers hold an attachment of the user's; none when it is not the user's.
std::optional<qint64> holderCount(Database& db, qint64 attachmentId, qint64 userId);

// The user's attachments with the records that reference them: (attachment, record) pairs.
QList<std::pair<qint64, qint64>> referencedOfUser(Database& db, qint64 userId);
// Gives an attachment to another user under a name free among theirs.
void handOver(Database& db, qint64 id, qint64 ownerId, const QString& name, const QString& key);
QStringList storageKeysOfUser(Database& db, qint64 userId);

}  // namespace attachments::store
