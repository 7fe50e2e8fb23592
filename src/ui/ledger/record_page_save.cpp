// The records tab's entry sheet and the save of one new record.

#include "base/clock.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_entry_ledger.h"
#include "core/acct/acct_fund_subject.h"
#include "core/acct/acct_record_draft.h"
#include "core/acct/acct_service.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "ui/kit/app_toast.h"
#include "ui/ports/park_pages.h"
#include "ui/kit/page_guard.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"

namespace {

const QString kWhere = QStringLiteral("记账页");

}  // namespace

QCoro::Task<> RecordPage::showAmountInput(RecordCategory category, bool isExpense) {
    const PageGuard page = guardPage(this);
    if (isBusinessLedger_) co_await page(ensureFundData());
    page.check();

    const AcctFundChoice fund = acctRecordFundChoice(isBusinessLedger_, isExpense, category.name,
                                                     acctCategoryMap_, acctSubjects_, fundSubjectOptions_);
    QString chosen = currentLedgerName().trimmed();
    if (chosen == ledger_names::kAll) chosen = ledger_names::kPersonal;
    const std::optional<RecordEntryInput> input =
        co_await page(showRecordEntrySheet(this, {.phone = phone_,
                                                  .category = category.name,
                                                  .isExpense = isExpense,
                                                  .ledgerNames = ledgerNames_,
                                                  .readOnlySharedNames = readOnlySharedNames_,
                                                  .chosenLedger = chosen,
                                                  .fundOptions = fund.options,
                                                  .fundCode = fund.code}));
    if (!input) co_return;

    const QTime now = Clock::instance().now().time();
    RecordEntry record;
    record.category = category.name;
    record.amount = input->amount;
    record.description = input->description;
    record.date = QDateTime(selectedDate_.date(), QTime(now.hour(), now.minute()));
    record.isExpense = isExpense;
    record.isPosted = input->isPosted;
    record.ledger = input->ledger;
    record.hasAttachment = false;
    // Kept by a queued save, so that the upload of the queue can give the record its id.
    record.clientRequestId = newRecordRequestId();
    // The save outlives the sheet and the tab: a record the user saved is never dropped with them.
    spawn(saveAndFinish(std::move(record), input->fundCode, input->attachments), kWhere);
}

QCoro::Task<RecordSaveOutcome> RecordPage::saveRecord(RecordEntry entry) {
    if (isReadOnlySharedWriteTarget(entry.ledger)) {
        RecordSaveOutcome refused;
        refused.readOnlyRejected = true;
        co_return refused;
    }
    if (!entry.clientRequestId) entry.clientRequestId = newRecordRequestId();
    // Only the current ledger, when it is shared, goes with its id.
    Json body = recordSaveBody(phone_, entry, loginManager_.sharedLedgerIdOf(entry.ledger));
    co_return co_await postRecordSave(std::move(body));
}

QCoro::Task<> RecordPage::saveAndFinish(RecordEntry record, QString fundCode,
                                        NewRecordAttachments attachments) {
    const PageGuard page = guardPage(this);
    const LifeGuard alive(this);
    const QString phone = phone_;
    const RecordSaveOutcome outcome = co_await saveRecord(record);

    // The attachments outlive the tab, like the save. They go one after another, in the background.
    bool attachmentsLost = false;
    if (outcome.id && !attachments.isEmpty()) {
        record.hasAttachment = true;
        spawn(attachToSavedRecord(*outcome.id, attachments), kWhere);
    } else if (outcome.queuedOffline && !attachments.isEmpty()) {
        // Uploaded with the queued record (by its request id) once the service takes it.
        attachmentsLost = !co_await QueuedRecordAttachments::keep(
            phone, record.clientRequestId.value_or(QString()), attachments);
        if (attachmentsLost) co_await discardPickedFiles(attachments);
    } else {
        spawn(discardPickedFiles(attachments), kWhere);
    }
    if (alive.gone()) co_return;

    if (outcome.joinsList() && onEntriesChanged_)
        onEntriesChanged_(entriesAfterSave(inputs_.entries, record, outcome));
    if (attachmentsLost && page.shown())
        showAppToast(this,
                     QStringLiteral("网络不可用，记录已离线保存，但附件未能保留，请联网后在记录里重新添加"),
                     {.duration = std::chrono::seconds(5)});
    if (page.shown()) {
        if (outcome.queueFailed) {
            // Neither saved nor queued: the user must know, or the record is lost unseen.
            showAppToast(this, QStringLiteral("保存失败"));
        } else if (outcome.readOnlyRejected) {
            // Also for the HTTP client's own refusal (2310), whose notice goes to the whole window.
            showAppToast(this, kReadOnlySharedLedgerMessage);
        } else if (!outcome.ok && !outcome.queuedOffline && !outcome.message.isEmpty()) {
            showAppToast(this, QStringLiteral("保存失败：") + outcome.message);
        }
    }
    if (!outcome.id) co_return;

    RecordEntry saved = record;
    saved.id = outcome.id;
    spawn(generateAcctDraftFor(std::move(saved), *outcome.id, fundCode), kWhere);

    if (outcome.gamification.empty()) co_return;
    if (page.shown() && ParkPages::gameSettlementDialog)
        co_await ParkPages::gameSettlementDialog(this, outcome.gamification);
    if (alive.gone()) co_return;
    if (onGamificationShown_) onGamificationShown_();
}

QCoro::Task<> RecordPage::generateAcctDraftFor(RecordEntry entry, qint64 recordId, QString fundSubjectCode,
                                               bool refresh) {
    if (!entry.isPosted || recordId <= 0) co_return;
    const PageGuard page = guardPage(this);
    co_await page(LedgerTypeStore::ensureLoaded(phone_));
    // The record's own ledger decides, not the current one.
    if (!acctEntryLedgerOf(entry.ledger, phone_).isBusiness()) co_return;
    const std::optional<AcctRecordDraftOutcome> outcome =
        co_await page(AcctRecordDraftService::generateForLedgerName(
            {.amount = entry.amount,
             .category = entry.category,
             .description = entry.description,
             .fundSubjectCode = fundSubjectCode,
             .isExpense = entry.isExpense,
             .ledgerId = loginManager_.sharedLedgerIdOf(entry.ledger),
             .ledgerName = entry.ledger,
             .phone = phone_,
             .recordId = recordId,
             .voucherDate = recordDateText(entry.date.date())}));
    if (!outcome) co_return;
    if (const std::optional<AcctRecordDraftNotice> notice = acctRecordDraftNotice(*outcome, refresh))
        showAppToast(this, notice->text, {.duration = notice->duration});
}

QCoro::Task<> RecordPage::ensureFundData() {
    if (fundDataLoaded_) co_return;
    const PageGuard page = guardPage(this);
    try {
        const std::optional<qint64> ledgerId = co_await page(currentLedgerId());
        if (!ledgerId) co_return;
        const AcctResult subjects = co_await page(AcctService::subjects(phone_, *ledgerId));
        const AcctResult categoryMap = co_await page(AcctService::categoryMap(phone_, *ledgerId));
        // Otherwise the next business sheet asks again.
        if (!subjects.success() || !categoryMap.success()) co_return;
        acctSubjects_ = subjects.list();
        acctCategoryMap_ = categoryMap.list();
        fundSubjectOptions_ = acctFundSubjectOptions(acctSubjects_);
        fundDataLoaded_ = true;
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("记账页可选操作失败（已忽略）：") + errorText(e));
    }
}
