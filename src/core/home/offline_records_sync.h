#pragma once

// The home screen's work that is not a widget: the upload of records queued while the service
// could not be reached, run when the screen starts and on its periodic tick; the rule by which its
// periods follow a change of calendar day; and the read of the user's leaderboard consent.

#include "core/park/game_settlement.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class LoginManager;

// Whether the service answers at all: GET "/mosstally" (the bare prefix) through the HTTP client;
// true exactly when the reply's HTTP status is 200. Never throws.
QCoro::Task<bool> checkServer();

// One park result for a whole upload run: experience and coins summed, a level-up when any
// result has one, the streak of the last result, and the achievements and pet events joined in
// order.
GameSettlement combineParkResults(const QList<GameSettlement>& results);

// Gives the record that a queued save made its service id: the first record of `entries` without
// an id whose client request id is `requestId` becomes a copy with that id and no attachment mark.
// True when one was found; never matched by category or amount, and never for an empty id.
bool assignSavedRecordId(QList<RecordEntry>& entries, const QString& requestId, qint64 id);

// What the home screen lends an upload run. Each hook is optional and must check the screen's own
// life: the run outlives nothing, but it waits for the service between calls.
struct OfflineRecordsSyncHooks {
    // A queued save the service stored: its "client_request_id" and the new record id. Answers
    // whether the screen's record list changed.
    std::function<bool(const QString& requestId, qint64 id)> recordSaved;
    // After the walk, when recordSaved answered true at least once: the screen rebuilds.
    std::function<void()> entriesChanged;
    // The start-up run's combined park result (combineParkResults), when the walk collected at
    // least one: the screen raises the park tab's counter and shows the result dialog; the run
    // waits until it is closed.
    std::function<QCoro::Task<>(GameSettlement combined)> showSettlement;
};

// One upload run of the phone's queued record saves (the home screen's start run with
// `notifySettlement`, its tick runs without):
//
// Nothing happens for an empty phone or while the queue holds no entry of the phone. Otherwise the
// service is asked first (checkServer) and, when it answers, the phone's entries go up one by one,
// newest first, through uploadOfflineQueue; entries of other phones stay queued. For every entry
// the service stores, the reply's park result ("data"."gamification", else the top-level
// "gamification"; empty objects skipped) is collected, the record gets its id through
// `recordSaved`, and a posted record of a business ledger starts its voucher draft in the
// background. The attachments kept with a stored save (QueuedRecordAttachments) then go to its
// record, also those left over by an earlier run. After the walk `entriesChanged`, then, for the start run
// only, `showSettlement`; then the phone's pending thresholds are uploaded (ThresholdSync::syncToServer).
//
// A run that starts while another walks the queue waits for that walk and does none of its own
// (neither hooks nor thresholds). Never throws; a failing hook is logged and the run goes on.
QCoro::Task<> syncOfflineRecords(QString phone, LoginManager& loginManager, OfflineRecordsSyncHooks hooks,
                                 bool notifySettlement = false);
