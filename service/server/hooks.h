#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/server/service_clock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
#include <vector>

class Database;

// Where one module asks others without including them: each module registers what it does at
// these points when it registers its routes, before the server starts; afterwards they are only
// read, from any thread. A call that would make two modules include each other goes through here.
class ServiceHooks {
public:
    // "before ledger delete": runs inside the ledger delete's transaction, before the ledger's own
    // rows go. A check refuses (throws Refusal) to keep the ledger; a module deletes its rows of it.
    using LedgerHook = std::function<void(Database& db, qint64 ledgerId)>;
    void onBeforeLedgerDelete(LedgerHook hook) { beforeLedgerDelete_.push_back(std::move(hook)); }
    void beforeLedgerDelete(Database& db, qint64 ledgerId) const {
        for (const LedgerHook& hook : beforeLedgerDelete_) hook(db, ledgerId);
    }

    // "ledger records move": a deleted ledger's records go to the row kept for it (`toLedgerId`),
    // inside the ledger delete's transaction. The module that keeps the records registers it.
    using MoveHook = std::function<void(Database& db, qint64 fromLedgerId, qint64 toLedgerId)>;
    void onMoveLedgerRecords(MoveHook hook) { moveLedgerRecords_ = std::move(hook); }
    bool movesLedgerRecords() const { return bool(moveLedgerRecords_); }
    void moveLedgerRecords(Database& db, qint64 fromLedgerId, qint64 toLedgerId) const {
        moveLedgerRecords_(db, fromLedgerId, toLedgerId);
    }

    // "after record saved": a new record was stored, inside the save's transaction. Each hook
    // answers an object whose members join the save's reply (the park's settlement); {} for none.
    struct SavedRecord {
        // The user who saved it (not necessarily the ledger's owner).
        qint64 userId = 0;
        qint64 recordId = 0;
        bool isExpense = true;
        // The description is not blank.
        bool hasNote = false;
        QString category;
        // Positive, exact.
        Money amount;
        // Which road booked it ("ai", "voice"); "" for the record forms.
        QString source;
        // When it was saved.
        ServiceMoment at;
    };
    using RecordHook = std::function<Json(Database& db, const SavedRecord& record)>;
    void onAfterRecordSaved(RecordHook hook) { afterRecordSaved_.push_back(std::move(hook)); }
    Json afterRecordSaved(Database& db, const SavedRecord& record) const {
        Json merged = Json::object();
        for (const RecordHook& hook : afterRecordSaved_) {
            const Json part = hook(db, record);
            if (part.is_object()) merged.update(part);
        }
        return merged;
    }

    // "after stats read": the user read their daily statistics (the park counts it for a task).
    // Runs outside any transaction; a hook that fails must not fail the read.
    using UserEventHook = std::function<void(Database& db, qint64 userId)>;
    void onAfterStatsRead(UserEventHook hook) { afterStatsRead_.push_back(std::move(hook)); }
    void afterStatsRead(Database& db, qint64 userId) const {
        for (const UserEventHook& hook : afterStatsRead_) hook(db, userId);
    }

    // "user sockets: push / close": the module that holds the users' sockets registers both.
    using PushHook = std::function<int(qint64 userId, const QByteArray& frame)>;
    using CloseHook = std::function<void(qint64 userId)>;
    void onUserSockets(PushHook push, CloseHook close) {
        pushToUser_.push_back(std::move(push));
        closeUserSockets_.push_back(std::move(close));
    }
    // Sends a text frame to every open socket of the user; how many took it.
    int pushToUser(qint64 userId, const QByteArray& frame) const {
        int sent = 0;
        for (const PushHook& hook : pushToUser_) sent += hook(userId, frame);
        return sent;
    }
    void closeUserSockets(qint64 userId) const {
        for (const CloseHook& hook : closeUserSockets_) hook(userId);
    }

    // "user purge": an account goes; every module deletes or hands over what it keeps of the user
    // (rows the users table does not cascade to), inside the deletion's transaction, and answers
    // what to do once that transaction has committed (removing files), or nothing.
    using AfterCommit = std::function<void()>;
    using UserHook = std::function<AfterCommit(Database& db, qint64 userId)>;
    void onUserPurge(UserHook hook) { userPurge_.push_back(std::move(hook)); }
    std::vector<AfterCommit> purgeUser(Database& db, qint64 userId) const {
        std::vector<AfterCommit> after;
        for (const UserHook& hook : userPurge_)
            if (AfterCommit step = hook(db, userId)) after.push_back(std::move(step));
        return after;
    }

    // "account deletion requested": an account's deletion, requested at `requestedAtMs` (service
    // time), was committed. The module that purges accounts learns when one next falls due, so it
    // need not read the accounts before every request.
    using DeletionHook = std::function<void(qint64 requestedAtMs)>;
    void onDeletionRequested(DeletionHook hook) { deletionRequested_.push_back(std::move(hook)); }
    void deletionRequested(qint64 requestedAtMs) const {
        for (const DeletionHook& hook : deletionRequested_) hook(requestedAtMs);
    }
    // "ledger categories": the user-defined categories of a ledger, each name with whether it is an
    // expense, in the order they were added; none when no module answers.
    using OwnCategory = std::pair<QString, bool>;
    using CategoriesHook = std::function<std::vector<OwnCategory>(Database& db, qint64 ledgerId)>;
    void onLedgerCategories(CategoriesHook hook) { ledgerCategories_ = std::move(hook); }
    std::vector<OwnCategory> ledgerCategories(Database& db, qint64 ledgerId) const {
        return ledgerCategories_ ? ledgerCategories_(db, ledgerId) : std::vector<OwnCategory>{};
    }

    // "register entries holding attachments": of the given attachments, how many register entries
    // (voided ones too) hold each; attachments no entry holds are left out. The library lists these
    // apart from the vouchers that hold an attachment.
    using HoldingHook =
        std::function<QHash<qint64, qint64>(Database& db, const QList<qint64>& attachmentIds)>;
    void onRegisterEntriesHolding(HoldingHook hook) { registerEntriesHolding_ = std::move(hook); }
    QHash<qint64, qint64> registerEntriesHolding(Database& db, const QList<qint64>& attachmentIds) const {
        if (!registerEntriesHolding_ || attachmentIds.isEmpty()) return {};
        return registerEntriesHolding_(db, attachmentIds);
    }

private:
    MoveHook moveLedgerRecords_;
    CategoriesHook ledgerCategories_;
    HoldingHook registerEntriesHolding_;
    std::vector<LedgerHook> beforeLedgerDelete_;
    std::vector<RecordHook> afterRecordSaved_;
    std::vector<UserEventHook> afterStatsRead_;
    std::vector<PushHook> pushToUser_;
    std::vector<CloseHook> closeUserSockets_;
    std::vector<UserHook> userPurge_;
    std::vector<DeletionHook> deletionRequested_;
};
