#pragma once

#include <QList>
#include <QString>
#include <vector>

class Database;

// What other modules may ask of the attachment library.
namespace attachments {

// Whether the attachment is one of the user's.
bool owns(Database& db, qint64 userId, qint64 attachmentId);

// Adds `delta` (never below 0 in all) to the number of vouchers that hold the attachment, which
// keeps it from being deleted while any does. Called by the module that binds it, within its
// transaction.
void addVoucherReferences(Database& db, qint64 attachmentId, int delta);


struct NamedAttachment {
    qint64 id = 0;
    QString name;
    QString mime;
    // Where the library serves the file.
    QString url;
};

// The file of an attachment on disk (under the data folder); "" when there is no such attachment.
QString filePathOf(Database& db, const QString& dataDir, qint64 attachmentId);

// The names of the attachments, in the order of `ids`; ids without an attachment are left out.
std::vector<NamedAttachment> namesOf(Database& db, const QList<qint64>& ids);

}  // namespace attachments
