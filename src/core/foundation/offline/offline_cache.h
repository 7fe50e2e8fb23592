#pragma once

// The offline record queue: saves made while the service could not be reached, kept in an encrypted
// file and uploaded later, with the idempotency ids of record saves.

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The queue of record saves that failed in transport: "offline_records.json" in the documents
// directory, the encrypted local envelope around a JSON list, oldest entry first. Each entry is the
// exact body of the failed save plus the bookkeeping keys "inflight", "attempts", "last_error",
// "maybe_saved" and "last_attempt_at". Nothing is held in memory between calls.
//
// Every operation reads and writes the whole file, never throws, and runs only after the previous
// one has finished, so an append during a walk is never overwritten by the walk's own writes.
//
// The index operations can name the entry they mean by its "client_request_id": the entry at
// `index` is taken only when it still carries that id; otherwise the entry with that id elsewhere
// in the queue, and when there is none nothing changes. Without an id the index alone decides.
class OfflineCache {
public:
    OfflineCache() = delete;

    // The queue file.
    static QString filePath();

    // Appends one save body; true when it was stored. A queue file that cannot be read is left as
    // it is and the entry is not stored (logged as an error).
    static QCoro::Task<bool> addRecord(Json entry);
    // The whole queue in file order; empty when the file is missing, blank, not a list or unreadable.
    static QCoro::Task<QList<Json>> getAll();
    static QCoro::Task<> removeAt(int index, std::optional<QString> requestId = std::nullopt);
    // "inflight" true and "last_attempt_at" now (local time without offset).
    static QCoro::Task<> markInFlight(int index, std::optional<QString> requestId = std::nullopt);
    // "inflight" false, "attempts" one more, "last_error" and "maybe_saved".
    static QCoro::Task<> markFailed(int index, bool maybeSaved, QString lastError,
                                    std::optional<QString> requestId = std::nullopt);
    // The entry without its bookkeeping keys: the save body that was queued.
    static Json payloadOf(const Json& entry);
    // Deletes the queue file.
    static QCoro::Task<> clear();
    // The entries of `from` become entries of `to` (their "phone", which the save body sends);
    // nothing else changes. Throws when the queue cannot be read or written; it is then unchanged.
    static QCoro::Task<> rekeyPhone(QString from, QString to);

    // Forgets a walk in progress, so the next walk starts afresh.
    static void resetForTesting();
};

enum class OfflineSyncOutcome {
    saved,            // the service stored it (now or earlier); the entry is gone from the queue
    explicitFailure,  // the service answered and refused; the entry stays, "maybe_saved" false
    ambiguous,        // no usable answer: it may have been stored; the entry stays, "maybe_saved" true
};

// Receives the decoded reply of a successful save.
using OfflineSavedCallback = std::function<QCoro::Task<>(const Json& reply)>;

// Uploads `entry`, read at `index` of the queue, to "/mosstally/record/save" with the same
// "client_request_id", and classifies the outcome. The queue bookkeeping follows the entry by its
// "client_request_id". A failing `onSaved` counts as ambiguous: the entry is sent again later and
// the service recognises it. Never throws.
QCoro::Task<OfflineSyncOutcome> syncOfflineRecord(Json entry, int index, OfflineSavedCallback onSaved = {});

// Receives, during a walk, the queued entry (as read at the walk's start) and the decoded reply of
// its successful save.
using OfflineEntrySavedCallback = std::function<QCoro::Task<>(const Json& entry, const Json& reply)>;

// What one walk over the queue did.
struct OfflineUploadSummary {
    int saved = 0;
    int refused = 0;
    int ambiguous = 0;
    // Entries of other phones, left queued for their owner.
    int otherPhones = 0;
};

// Walks the queue from the last entry to the first and uploads each entry of `phone` (the signed-in
// phone) with syncOfflineRecord; entries of other phones stay queued. When the queue holds an entry
// of `phone` and `serviceAnswers` is given, it is asked first and nothing is sent unless it says
// true. Saved entries are removed one by one; refused and unclear ones stay for the next walk.
//
// One walk at a time: a call made while a walk for the same phone runs waits for it and returns its
// summary (its `onSaved` is not called for that walk's records); a walk for another phone starts
// after it. Never throws.
QCoro::Task<OfflineUploadSummary> uploadOfflineQueue(QString phone, OfflineEntrySavedCallback onSaved = {},
                                                     std::function<QCoro::Task<bool>()> serviceAnswers = {});
