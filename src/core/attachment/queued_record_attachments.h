#pragma once

#include "base/json_util.h"
#include "core/attachment/record_attachments.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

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
