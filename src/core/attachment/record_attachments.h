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

// The attachments of record saves that went into the offline queue, so that they are not lost:
// "offline_record_attachments.json" in the documents directory, sealed like the queue itself. Each
// entry names its queued save by "client_request_id" and its phone, and holds the files (copies in
// the application's picked-files folder) and library ids still to be attached, and the record id
// once the queued save was stored. Every operation reads and writes the whole file after the
// previous one has finished, and never throws.
class QueuedRecordAttachments {
public:
    QueuedRecordAttachments() = delete;

    static QString filePath();

    // Keeps `attachments` for the queued save `requestId` of `phone`: every picked file is copied
    // into the picked-files folder (one that lies there already is taken as it is), and the entry
    // is stored. False when a copy or the store failed; nothing is kept then (copies made are
    // removed) and the caller must tell the user.
    static QCoro::Task<bool> keep(QString phone, QString requestId, NewRecordAttachments attachments);

    // The queued save `requestId` was stored as the record `recordId`: its entry becomes ready to
    // be attached. Nothing for an unknown request id.
    static QCoro::Task<> assignRecordId(QString requestId, qint64 recordId);

    // Whether an entry of `phone` is ready (its record has an id).
    static QCoro::Task<bool> hasReady(QString phone);

    // Attaches the ready entries of `phone`, oldest first: each file is uploaded to its record
    // (once more with the time suffix when its name was taken meanwhile) and its copy deleted, then
    // each library attachment referenced. An item the service answered, yes or no, is done; a
    // failure of transport or time ends the run and leaves the rest for the next one. An entry with
    // nothing left goes. The number of items the service took. One run at a time: a run asked for
    // while one runs does nothing.
    static QCoro::Task<int> uploadReady(QString phone);

    // The entries as stored (for tests and diagnostics); empty when there are none.
    static QCoro::Task<QList<Json>> entries();
};
