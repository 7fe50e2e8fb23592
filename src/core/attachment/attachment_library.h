#pragma once

// The attachment library: the user's flat list of files kept by the service, which records
// reference and vouchers hold as source documents. This area holds the attachment record as the
// service sends it, the naming rules every new or renamed attachment passes (stored forms, name
// keys, free names by time suffix or counter), and the requests on the library that those rules
// need: reading its names, uploading a record's attachment with one retry on a duplicate name,
// and renaming an attachment to a suggested name; besides, the library's own uploads and
// downloads, names for pictures suggested by the service, and the accounting screens' upload.

#include "core/attachment/attachment_naming.h"
#include "core/attachment/attachment_record.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

inline const QString kAttachmentAllPath = QStringLiteral("/mosstally/attachment/all");
inline const QString kAttachmentUploadPath = QStringLiteral("/mosstally/attachment/upload");
inline const QString kAttachmentRenamePath = QStringLiteral("/mosstally/attachment/rename");
inline const QString kAttachmentLibraryUploadPath = QStringLiteral("/mosstally/attachment/library/upload");
inline const QString kAttachmentReferencePath = QStringLiteral("/mosstally/attachment/reference");
inline const QString kAttachmentDeletePath = QStringLiteral("/mosstally/attachment/delete");

// The names of the whole library in the service's order (the text form of each "name"), leaving
// out the attachment `excludeId`. Nothing when the library cannot be read: a code other than 1000
// (said nowhere), or a failure of transport, time or form (logged as "读取附件库名称失败").
// Never throws.
QCoro::Task<std::optional<QStringList>> fetchAttachmentLibraryNames(
    std::optional<qint64> excludeId = std::nullopt);

// Uploads the file at `filePath` to the record `recordId` under `name`. When the service answers
// 3712 (the name is taken), it uploads once more under the name with the time suffix of `time` and
// answers that reply whatever it holds; there is never a third upload. Any other reply, readable
// or not, is answered as it came. Transport failures and time-outs reach the caller as exceptions.
QCoro::Task<HttpReply> uploadAttachmentWithRetry(QString filePath, std::optional<QDateTime> time,
                                                 QString name, qint64 recordId);

// The name under which a picked or captured file is uploaded: `suggestedName` with the extension
// of `fileOwnName`, corrected by the file's content, made free against `libraryNames` with the
// time suffix of `time`. Nothing when the library names are unknown (the caller does not upload).
std::optional<QString> acctResolveUploadAttachmentName(const std::optional<QStringList>& libraryNames,
                                                       const QString& filePath,
                                                       const std::optional<QDateTime>& time,
                                                       const QString& fileOwnName,
                                                       const QString& suggestedName);

// Uploads the file at `filePath` into the library under `name` (corrected by the file's content on
// the way), bound to no record: multipart POST "/mosstally/attachment/library/upload", read with
// success by code 1000 alone. Never throws: a time-out or a transport failure (a file that cannot
// be read included) is a result of its own.
QCoro::Task<ServiceResult> uploadLibraryAttachment(QString name, QString filePath);

// Whether the `file_path` (or `url`) of a reply may be fetched: it starts with "/", and the service
// base address followed by it still names the service's scheme, host and port. Anything else
// would send the access token elsewhere.
bool isServiceFilePath(const QString& filePath);

// POST "/mosstally/attachment/rename" {"id", "name"}, read; never throws.
QCoro::Task<ServiceResult> requestAttachmentRename(qint64 attachmentId, QString name);

// Renames the attachment `attachmentId` quietly to a name made from `suggestedName` (keeping the
// extension of `currentName`), made free against the rest of the library with the time suffix of
// `time`. True when the service renamed it; false when there was nothing to do, the library could
// not be read or the rename failed (each logged under "auto"; nothing is shown). One request at
// most: a refusal, 3712 included, is not retried. Never throws.
QCoro::Task<bool> acctRenameAttachmentBySuggestion(qint64 attachmentId, QString currentName,
                                                   std::optional<QDateTime> time, QString suggestedName);

// The records that reference one attachment, or why they could not be read: the refusal's code
// text, else "网络连接失败，请检查网络状态" (for a reply that could not be read as well).
struct BoundRecordsLoad {
    QList<BoundRecordItem> records;
    // "" when the records were read.
    QString error;
};
// Reads the records of "/mosstally/attachment/refs/" + id (success by code 1000 only). Never throws.
QCoro::Task<BoundRecordsLoad> loadBoundRecords(qint64 attachmentId);

// ---- the attachment screens' requests: success by code 1000 alone, a reply without a code
// counts as 5999; none throws ----

// What a read of an attachment list came to: the reply, and its rows when it was ok and they could
// be read.
template <class Row>
struct AttachmentListLoad {
    ServiceResult result;
    std::optional<QList<Row>> rows;
};
// GET "/mosstally/attachment/list/" + record id: the record's attachments (an absent "ref_count"
// is that record's own reference).
QCoro::Task<AttachmentListLoad<AttachmentRecord>> loadRecordAttachments(qint64 recordId);
// GET "/mosstally/attachment/all", with "keyword" when `keyword` is not blank (sent trimmed).
QCoro::Task<AttachmentListLoad<ExistingAttachmentItem>> loadExistingAttachments(QString keyword);
// POST "/mosstally/attachment/unreference" {"attachment_id", "record_id"}.
QCoro::Task<ServiceResult> requestAttachmentUnreference(qint64 attachmentId, qint64 recordId);
// POST "/mosstally/attachment/reference" {"attachment_id", "record_id"}.
QCoro::Task<ServiceResult> requestAttachmentReference(qint64 attachmentId, qint64 recordId);
// POST "/mosstally/attachment/delete" {"id"}.
QCoro::Task<ServiceResult> requestAttachmentDelete(qint64 attachmentId);
