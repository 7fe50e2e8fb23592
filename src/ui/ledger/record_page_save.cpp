// The records tab's entry sheet and the save of one new record.

#include "base/clock.h"
#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/ledger/ledger_categories.h"
#include "ui/kit/app_toast.h"
#include "ui/ports/park_pages.h"
#include "ui/kit/page_guard.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"

namespace {

const QString kRecordPageSaveWhere = QStringLiteral("记账页");

}  // namespace

QCoro::Task<> RecordPage::showAmountInput(RecordCategory category, bool isExpense) {
    const PageGuard page = guardPage(this);
    if (isBusinessLedger()) co_await page(writes_->ensureFundData());
    page.check();

    const RecordFundChoice fund = writes_->fundChoice(isExpense, category.name);
    QString chosen = currentLedgerName().trimmed();
    if (chosen == ledger_names::kAll) chosen = ledger_names::kPersonal;
    const std::optional<RecordEntryInput> input =
        co_await page(showRecordEntrySheet(this, {.phone = phone(),
                                                  .category = category.name,
                                                  .isExpense = isExpense,
                                                  .ledgerNames = ledgerNames(),
                                                  .readOnlySharedNames = readOnlySharedNames(),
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
    spawn(saveAndFinish(std::move(record), input->fundCode, input->attachments), kRecordPageSaveWhere);
}

QCoro::Task<> RecordPage::saveAndFinish(RecordEntry record, QString fundCode,
                                        NewRecordAttachments attachments) {
    const PageGuard page = guardPage(this);
    const LifeGuard alive(this);
    const RecordSaveResult result = co_await writes_->save(std::move(record), std::move(attachments));
    const RecordSaveOutcome& outcome = result.outcome;
    const bool attachmentsLost = result.attachmentsLost;
    if (alive.gone()) co_return;

    // The tab lists and counts only the ledger it shows; a record saved into another one is said
    // where it went instead.
    const bool listedHere = matchesCurrentLedger(result.record);
    if (outcome.joinsList() && listedHere && callbacks_.entriesChanged)
        callbacks_.entriesChanged(entriesAfterSave(inputs_.entries, result.record, outcome));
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
        } else if (outcome.joinsList() && !listedHere && !attachmentsLost) {
            showAppToast(this, QStringLiteral("已记到「") + result.record.ledger + QStringLiteral("」账本"));
        }
    }
    if (!outcome.id) co_return;

    RecordEntry saved = result.record;
    saved.id = outcome.id;
    spawn(generateAcctDraftFor(std::move(saved), *outcome.id, fundCode), kRecordPageSaveWhere);

    if (!outcome.gamification) co_return;
    if (page.shown() && ParkPages::gameSettlementDialog)
        co_await ParkPages::gameSettlementDialog(this, *outcome.gamification);
    if (alive.gone()) co_return;
    if (callbacks_.gamificationShown) callbacks_.gamificationShown();
}

QCoro::Task<> RecordPage::generateAcctDraftFor(RecordEntry entry, qint64 recordId, QString fundSubjectCode,
                                               bool refresh) {
    const PageGuard page = guardPage(this);
    const std::optional<AcctRecordDraftNotice> notice =
        co_await page(writes_->draftFor(std::move(entry), recordId, std::move(fundSubjectCode), refresh));
    if (notice) showAppToast(this, notice->text, {.duration = notice->duration});
}
