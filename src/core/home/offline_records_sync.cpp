#include "core/home/offline_records_sync.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/money.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/acct/mapping/acct_record_draft.h"
#include "core/attachment/queued_record_attachments.h"
#include "core/attachment/record_attachments.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/park/game_settlement_wire.h"
#include "core/threshold/threshold_sync.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kRoot = u"/mosstally"_s;
const QString kOfflineRecordsSyncOptionalFailure = u"首页可选数据操作失败（已忽略）："_s;

// The park result of a save reply: "data"."gamification", else the top-level one; none when
// neither is an object or it is empty.
std::optional<GameSettlement> parkResultOf(const Json& reply) {
    const Json* result = &json::member(json::member(reply, "data"), "gamification");
    if (!result->is_object()) result = &json::member(reply, "gamification");
    return nonEmptyGameSettlement(*result);
}

// What one run collects while the queue is walked.
struct RunState {
    QList<GameSettlement> parkResults;
    bool entriesChanged = false;
    bool serviceAnswered = false;
};

// Runs a hook; its failure is logged and goes no further.
template <class F>
void runHook(F&& hook) {
    try {
        hook();
    } catch (const std::exception& e) {
        Logger::logWarn(kOfflineRecordsSyncOptionalFailure + errorText(e));
    }
}

// A posted record of a business ledger becomes a voucher draft, in the background.
QCoro::Task<> draftVoucherIfBusiness(QString phone, LoginManager& loginManager, Json entry, qint64 id) {
    if (json::member(entry, "is_posted") == Json(false)) co_return;
    const QString ledger = json::text(entry, "ledger");
    co_await LedgerTypeStore::ensureLoaded(phone);
    if (!acctEntryLedgerOf(ledger, phone).isBusiness()) co_return;
    AcctRecordDraftService::triggerForLedgerName({
        .amount = Money::fromJson(json::member(entry, "amount")).value_or(Money()),
        .category = json::text(entry, "category"),
        .description = json::text(entry, "description"),
        .isExpense = json::member(entry, "is_expense") != Json(false),
        .ledgerId = loginManager.sharedLedgerIdOf(ledger),
        .ledgerName = ledger,
        .phone = phone,
        .recordId = id,
        .voucherDate = json::text(entry, "record_date"),
    });
}

// Runs before the entry leaves the queue. The record is found by the entry's request id, so a
// record never takes the id of another one with the same category and amount.
QCoro::Task<> recordQueuedSave(std::shared_ptr<RunState> run, QString phone, LoginManager& loginManager,
                               decltype(OfflineRecordsSyncHooks::recordSaved) recordSaved, Json entry,
                               Json reply) {
    if (std::optional<GameSettlement> result = parkResultOf(reply))
        run->parkResults.append(std::move(*result));
    const std::optional<qint64> id = json::integer(json::member(reply, "data"), "id");
    if (!id) co_return;
    const QString requestId = json::text(entry, "client_request_id");
    // The attachments kept with the queued save go to the record after the walk.
    co_await QueuedRecordAttachments::assignRecordId(requestId, *id);
    co_await draftVoucherIfBusiness(phone, loginManager, entry, *id);
    if (!recordSaved) co_return;
    runHook([&] {
        if (recordSaved(requestId, *id)) run->entriesChanged = true;
    });
}

QCoro::Task<bool> askService(std::shared_ptr<RunState> run) {
    run->serviceAnswered = co_await checkServer();
    co_return run->serviceAnswered;
}

}  // namespace

QCoro::Task<bool> checkServer() {
    const ServiceResult reply = co_await callService(ServiceMethod::get, kRoot);
    co_return reply.httpStatus == 200;
}

GameSettlement combineParkResults(const QList<GameSettlement>& results) {
    GameSettlement combined;
    for (const GameSettlement& result : results) {
        combined.xpGained += result.xpGained;
        combined.coinsGained += result.coinsGained;
        combined.streakDays = result.streakDays;
        combined.levelUp = combined.levelUp || result.levelUp;
        combined.unlockedAchievements.append(result.unlockedAchievements);
        combined.petEvents.append(result.petEvents);
    }
    return combined;
}

bool assignSavedRecordId(QList<RecordEntry>& entries, const QString& requestId, qint64 id) {
    if (requestId.isEmpty()) return false;
    for (RecordEntry& entry : entries) {
        if (entry.id || entry.clientRequestId != requestId) continue;
        entry.id = id;
        entry.hasAttachment = false;
        return true;
    }
    return false;
}

QCoro::Task<> syncOfflineRecords(QString phone, LoginManager& loginManager, OfflineRecordsSyncHooks hooks,
                                 bool notifySettlement) {
    if (phone.isEmpty()) co_return;
    const auto run = std::make_shared<RunState>();

    auto onSaved = [run, phone, &loginManager, recordSaved = hooks.recordSaved](const Json& entry,
                                                                                const Json& reply) {
        return recordQueuedSave(run, phone, loginManager, recordSaved, entry, reply);
    };
    auto serviceAnswers = [run] { return askService(run); };
    co_await uploadOfflineQueue(phone, onSaved, serviceAnswers);
    // Attachments of queued saves that were stored, now or in an earlier run cut short.
    if (co_await QueuedRecordAttachments::hasReady(phone) && (run->serviceAnswered || co_await checkServer()))
        co_await QueuedRecordAttachments::uploadReady(phone);
    // A run that found nothing of its own to send, or no service, ends here.
    if (!run->serviceAnswered) co_return;

    if (run->entriesChanged && hooks.entriesChanged) runHook(hooks.entriesChanged);
    if (notifySettlement && !run->parkResults.isEmpty() && hooks.showSettlement) {
        try {
            co_await hooks.showSettlement(combineParkResults(run->parkResults));
        } catch (const std::exception& e) {
            Logger::logWarn(kOfflineRecordsSyncOptionalFailure + errorText(e));
        }
    }
    co_await ThresholdSync::syncToServer(phone);
}
