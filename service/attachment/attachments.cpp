/*
 * Answers other modules' questions about attachments straight from the attachments table:
 * ownership, voucher holds, file path and display data. Only owns compares the user, so callers of
 * the others settle access themselves.
 */
#include "service/attachment/attachment_api.h"

#include <QDir>

#include "service/server/database.h"

namespace attachments {

bool owns(Database& db, qint64 userId, qint64 attachmentId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM attachments WHERE id = ? AND user_id = ?"),
               {attachmentId, userId})
        .isValid();
}

void addVoucherReferences(Database& db, qint64 attachmentId, int delta) {
    // The two-argument MAX clamps the sum: a count of 1 with delta -2 ends at 0.
    db.run(QStringLiteral(
               "UPDATE attachments SET voucher_ref_count = MAX(voucher_ref_count + ?, 0) WHERE id = ?"),
           {delta, attachmentId});
}


QString filePathOf(Database& db, const QString& dataDir, qint64 attachmentId) {
    const QVariant key = db.value(QStringLiteral("SELECT storage_key FROM attachments WHERE id = ?"), {attachmentId});
    // Without this an unknown id would yield the path of the attachments directory.
    if (!key.isValid()) return QString();
    return QDir(QDir(dataDir).filePath(QStringLiteral("attachments"))).filePath(key.toString());
}

std::vector<NamedAttachment> namesOf(Database& db, const QList<qint64>& ids) {
    std::vector<NamedAttachment> out;
    out.reserve(ids.size());
    for (const qint64 id : ids) {
        QSqlQuery q = db.run(QStringLiteral("SELECT name, content_type FROM attachments WHERE id = ?"), {id});
        // Unknown ids are skipped, so the result can be shorter than ids; match by id, not
        // position.
        if (!q.next()) continue;
        out.push_back({id, q.value(0).toString(), q.value(1).toString(),
                       QStringLiteral("/mosstally/attachment/file/") + QString::number(id)});
    }
    return out;
}

}  // namespace attachments
