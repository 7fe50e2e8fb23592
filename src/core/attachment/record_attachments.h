#pragma once

#include "core/foundation/net/http_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

// The attachments of one income or expense record: the requests of the record's attachment screen
// (its list, the upload with progress, unreference and delete), and the attachments chosen while a
// new record is entered, which are attached once the record is saved, or kept with the record's
// queued save and attached when the queue is uploaded.

inline const QString kAttachmentUnreferencePath = QStringLiteral("/mosstally/attachment/unreference");

// The size of a file as a list shows it: below 1024 bytes "N B", from 1048576 bytes on "x.y MB",
// otherwise "x.y KB" (one decimal, rounded half away from zero).
QString attachmentSizeText(qint64 bytes);

// What an upload to a record is about: a picked file, or a spoken note; each has its own texts.
enum class RecordUploadKind { file, voice };

// What came of an upload to a record: whether the service took it, and the text the user is told.
struct RecordUploadOutcome {
    bool ok = false;
    QString text;
};

// Uploads the file at `filePath` to the record `recordId` under `name` (multipart POST
// "/mosstally/attachment/upload": "record_id", "name", the file under "file"; the client's upload
// time limit), reporting progress as (sent, total). Reads the reply and words it for `kind`:
// HTTP 413 is the size text, code 1000 the success text, 3303 for a file "附件文件大小超过限制", any
// other code its table text (a file) or the voice failure text; a transport failure, a reply that
// is no envelope and a time-out each have their own text. Never throws.
QCoro::Task<RecordUploadOutcome> uploadRecordAttachment(
    RecordUploadKind kind, QString filePath, QString name, qint64 recordId,
    std::function<void(qint64 sent, qint64 total)> onProgress = {});

// One file chosen for a record that is being entered: its final stored name (settled against the
// library when it was picked) and its local path.
struct PickedAttachmentFile {
    QString name;
    QString path;
    bool operator==(const PickedAttachmentFile&) const = default;
};

// What the user attached to a record that is being entered, in pick order. The same library
// attachment may be chosen twice.
struct NewRecordAttachments {
    QList<PickedAttachmentFile> files;
    QList<qint64> libraryIds;

    int count() const { return int(files.size() + libraryIds.size()); }
    bool isEmpty() const { return files.isEmpty() && libraryIds.isEmpty(); }
    bool operator==(const NewRecordAttachments&) const = default;
};

// The attachment step after the save of a new record with the id `recordId`: each picked file is
// uploaded in turn (the reply is not read, a failure is ignored) and then passed to
// deletePickedFile, which removes only the application's own copies; then each library attachment
// is referenced to the record in turn (POST "/mosstally/attachment/reference"), failures ignored.
// Never throws.
QCoro::Task<> attachToSavedRecord(qint64 recordId, NewRecordAttachments attachments);

// The picked files of a record that gets no attachments: deletePickedFile on each path.
QCoro::Task<> discardPickedFiles(NewRecordAttachments attachments);
