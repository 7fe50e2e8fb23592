#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "core/park/game_settlement.h"
#include "core/record/record_amount.h"
#include "core/record/record_entry.h"
#include "core/record/record_entry_wire.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The save of one new record typed by hand (the amount check of the entry sheet is in
// record_amount.h): the request with its idempotency id, the offline queue when no readable reply
// comes, and the record list after the save.

// What one save came to.
struct RecordSaveOutcome {
    // A sentinel, not a code the service sends: no code came.
    static constexpr qint64 kNoCode = -1;

    // The saved record's id, from the reply's "data"."id".
    std::optional<qint64> id;
    // The service answered code 1000.
    bool ok = false;
    // No readable reply came, and the body went to the offline queue.
    bool queuedOffline = false;
    // The service's code when it refused; kNoCode otherwise.
    qint64 code = kNoCode;
    // The service's message when it refused, trimmed; "" otherwise.
    QString message;
    // The target ledger is shared read-only: refused before sending (the caller's check), or
    // answered 2310.
    bool readOnlyRejected = false;
    // No readable reply came and the offline queue could not store the body: the record is
    // neither saved nor queued.
    bool queueFailed = false;
    // What this save earned in the park: the reply's "data"."gamification", else its top-level
    // "gamification", when that is a non-empty object; none otherwise. Each save keeps its own, so
    // saves that overlap never take or clear another's.
    std::optional<GameSettlement> gamification;

    // The record belongs in the list: saved, or queued to be saved later.
    bool joinsList() const { return ok || queuedOffline; }
};

// Posts `body` (a recordSaveBody with its "client_request_id") to "/mosstally/record/save" with
// the session's token and a 10 s limit, and reads the reply:
// - code 1000: ok, with "data"."id" when the reply has one and the park result;
// - another code: its code and trimmed message, readOnlyRejected for 2310;
// - no reply (time-out, transport failure), or one that is not an envelope or holds a member of
//   the wrong type ("code" not an integer, "data" not an object, "id" not an integer): the body
//   is appended to the offline queue unchanged, so a later upload keeps its request id;
//   queuedOffline when the queue stored it, queueFailed when it could not.
// Never throws.
QCoro::Task<RecordSaveOutcome> postRecordSave(Json body);

// The home screen's list after a save that joins it (RecordSaveOutcome::joinsList), else the list
// unchanged: `entries` with `record` appended, carrying the saved id when the outcome has one;
// a queued record keeps no id and its client request id, so the queue upload can give it its id.
QList<RecordEntry> entriesAfterSave(QList<RecordEntry> entries, RecordEntry record,
                                    const RecordSaveOutcome& outcome);
