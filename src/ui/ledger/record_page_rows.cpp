// The records tab's data rows and what they lead to: editing, the action sheet with conversion to
// a voucher draft and deletion, the voucher of a record, and its attachments.

#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/ports/acct_pages.h"
#include "ui/ports/attachment_pages.h"
#include "ui/kit/page_guard.h"
#include "ui/ledger/record_edit_dialog.h"
#include "ui/ledger/record_entry_actions.h"
#include "ui/ledger/record_page.h"
#include "ui/ledger/record_page_views.h"

namespace {

const QString kRecordPageRowsWhere = QStringLiteral("记账页");
const QString kNoLedgerId = QStringLiteral("取不到当前账本的 ledger_id，请回首页重进后再试");

}  // namespace

// Each handler takes its entry by value and moves it into the coroutine, which then owns a copy
// that stays valid while a dialog is open, whatever happens to the row. Only the attachment
// handler tests the id here; the others leave that to the steps they lead to.
void RecordPage::connectDataRows(RecordDataSection* half) {
    half->onRecordTapped = [this](RecordEntry entry) { startLoad(showEditRecordDialog(std::move(entry))); };
    half->onRecordLongPressed = [this](RecordEntry entry) {
        startLoad(showEntryActionMenu(std::move(entry)));
    };
    half->onVoucherTapped = [this](RecordEntry entry) { startLoad(openVoucherForRecord(std::move(entry))); };
    half->onAttachmentTapped = [this](RecordEntry entry) {
        if (entry.id) startLoad(openEntryAttachments(*entry.id));
    };
}

// The dialog ends in one of three ways: no result, a wish to see the attachments, or an edited
// record. The attachment wish is tested first and returns, so a result that carries it writes
// nothing.
QCoro::Task<> RecordPage::showEditRecordDialog(RecordEntry entry) {
    const PageGuard page = guardPage(this);
    QStringList categories;
    for (const RecordCategory& category : entry.isExpense ? allExpense() : allIncome())
        categories.append(category.name);
    // The attachment offer depends on the same port that openEntryAttachments tests, so the dialog
    // makes no offer that would lead nowhere.
    const std::optional<RecordEditResult> result = co_await page(showRecordEditDialog(
        this, categories, entry, ledgerNames(), {.offerAttachments = bool(AttachmentPages::attachmentPage)}));
    if (!result) co_return;
    if (result->attachmentRecordId) {
        co_await openEntryAttachments(*result->attachmentRecordId);
        co_return;
    }
    if (!result->updated) co_return;
    const RecordEntry updated = *result->updated;
    // The list first, so that a failure reported at once puts back the record it replaced. A ledger
    // shared read-only is refused before sending, with its notice, and the list stays as it is.
    if (!isReadOnlySharedWriteTarget(updated.ledger)) {
        QList<RecordEntry> entries = inputs_.entries;
        for (RecordEntry& e : entries) {
            // Id and date must both match. If the dialog moved the record to another date, no row
            // is replaced and the list is handed on with its old content.
            if (e.id && e.id == updated.id && e.date == updated.date) {
                e = updated;
                break;
            }
        }
        if (callbacks_.entriesChanged) callbacks_.entriesChanged(std::move(entries));
    }
    // The second argument tells whether the record was posted before the edit, and it matters only
    // if the edited one is posted: unposted to posted passes false, posted to posted passes true,
    // posted to unposted asks for no draft. The old entry goes along for the rollback.
    spawn(updateRecord(updated, entry.isPosted, entry), kRecordPageRowsWhere);
}

QCoro::Task<> RecordPage::showEntryActionMenu(RecordEntry entry) {
    const PageGuard page = guardPage(this);
    std::optional<QString> voucherStatus;
    // Presence in the map decides, not the text: a stored empty status still counts as a status
    // and makes the sheet's last argument false.
    if (entry.id && voucherStatusByRecord().contains(*entry.id))
        voucherStatus = voucherStatusByRecord().value(*entry.id);
    const std::optional<RecordRowAction> action = co_await page(
        showRecordActionSheet(this, recordActionHeader(entry, voucherStatus), !voucherStatus.has_value()));
    if (!action) co_return;
    // Whatever is not convertToDraft ends in the delete question, so a new RecordRowAction needs
    // its own branch here.
    if (*action == RecordRowAction::convertToDraft)
        co_await convertEntryToDraft(std::move(entry));
    else
        co_await showDeleteConfirmDialog(std::move(entry));
}

QCoro::Task<> RecordPage::convertEntryToDraft(RecordEntry entry) {
    if (!entry.id) co_return;
    const PageGuard page = guardPage(this);
    // Both values are copied out because the entry is moved away by the conversion, while the
    // toast still needs them.
    const QString category = entry.category;
    const bool isExpense = entry.isExpense;
    const RecordDraftConversion conversion = co_await page(writes_->convertToDraft(std::move(entry)));
    switch (conversion.kind) {
        case RecordDraftConversion::Kind::skipped:
            co_return;
        case RecordDraftConversion::Kind::noLedgerId:
            showAppToast(this, kNoLedgerId);
            co_return;
        case RecordDraftConversion::Kind::periodClosed:
            showAppToast(this, recordDraftClosedToast(conversion.period));
            co_return;
        case RecordDraftConversion::Kind::tried:
            break;
    }
    showAppToast(this, recordDraftToast(conversion.outcome, conversion.period, category, isExpense));
    // The voucher states are a business ledger's only: a personal one shows no markers.
    if (isBusinessLedger()) co_await loadVoucherStatus();
}

QCoro::Task<> RecordPage::openVoucherForRecord(RecordEntry entry) {
    if (!entry.id || !voucherIdByRecord().contains(*entry.id)) co_return;
    const qint64 voucherId = voucherIdByRecord().value(*entry.id);
    const PageGuard page = guardPage(this);
    const std::optional<qint64> ledgerId = co_await page(writes_->currentLedgerId());
    if (!ledgerId) {
        showAppToast(this, kNoLedgerId);
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !AcctPages::acctVoucherEdit) co_return;
    // The editor is opened for the month of the record, not the current one: a record of 31 March
    // 2024 passes 2024 and 3.
    const QDate day = entry.date.date();
    co_await page(navigator->push(AcctPages::acctVoucherEdit(
        phone(), *ledgerId, AcctVoucherOpening{.id = voucherId}, day.year(), day.month())));
    // Runs whatever the editor returned, since the voucher may have changed while it was open.
    co_await loadVoucherStatus();
}

QCoro::Task<> RecordPage::openEntryAttachments(qint64 recordId) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !AttachmentPages::attachmentPage) co_return;
    const PageGuard page = guardPage(this);
    // The reference is read only while the arguments of the push are built, before the coroutine
    // suspends. Without a session the phone is an empty string.
    const auto& session = writes_->loginManager().session();
    const QVariant changed = co_await page(
        navigator->push(AttachmentPages::attachmentPage(session ? session->phone : QString(), recordId)));
    // A page closed without a result gives an invalid QVariant, which reads as false and leaves
    // the flag alone.
    if (changed.toBool()) refreshEntryAttachment(recordId);
}

void RecordPage::refreshEntryAttachment(qint64 recordId) {
    startLoad(fetchAttachmentFlag(recordId));
}

QCoro::Task<> RecordPage::fetchAttachmentFlag(qint64 recordId) {
    const PageGuard page = guardPage(this);
    const std::optional<bool> hasAttachment = co_await page(writes_->attachmentFlag(recordId));
    if (!hasAttachment) co_return;
    // The list is copied after the wait, so changes made to it in the meantime are kept. Without
    // an answer the old flag stays.
    QList<RecordEntry> entries = inputs_.entries;
    for (RecordEntry& entry : entries)
        if (entry.id == recordId) entry.hasAttachment = *hasAttachment;
    if (callbacks_.entriesChanged) callbacks_.entriesChanged(std::move(entries));
}

// Sends an edit that the list already shows. Only a failed write rolls the list back; a read-only
// refusal has nothing to undo, because showEditRecordDialog left the list alone in that case.
QCoro::Task<> RecordPage::updateRecord(RecordEntry updated, bool refresh, RecordEntry original) {
    if (!updated.id) co_return;
    const PageGuard page = guardPage(this);
    const LifeGuard alive(this);
    // Awaited without the page wrapper, so a failure can still restore the list when the tab is
    // not shown; the toasts ask page.shown() for themselves. The life check must come before any
    // use of a member.
    const RecordWriteOutcome outcome = co_await writes_->update(updated);
    if (alive.gone()) co_return;
    switch (outcome.kind) {
        case RecordWriteOutcome::Kind::skipped:
            co_return;
        case RecordWriteOutcome::Kind::readOnly:
            if (page.shown()) showAppToast(this, kReadOnlySharedLedgerMessage);
            co_return;
        case RecordWriteOutcome::Kind::failed:
            if (page.shown()) showAppToast(this, outcome.failure);
            restoreAfterFailedWrite(original);
            co_return;
        case RecordWriteOutcome::Kind::done:
            break;
    }
    if (updated.isPosted) co_await generateAcctDraftFor(updated, *updated.id, QString(), refresh);
}

QCoro::Task<> RecordPage::showDeleteConfirmDialog(RecordEntry entry) {
    const PageGuard page = guardPage(this);
    const bool confirmed =
        co_await page(showConfirmDialog(this, {.title = QStringLiteral("确认删除"),
                                               .message = recordDeleteQuestion(entry),
                                               .confirmText = QStringLiteral("删除"),
                                               .cancelText = QStringLiteral("取消"),
                                               .destructive = true,
                                               .confirmKey = QStringLiteral("recordDeleteConfirm")}));
    if (confirmed) spawn(deleteRecord(std::move(entry)), kRecordPageRowsWhere);
}

// Takes the row out first and sends the removal afterwards. The read-only test stands before both,
// so a refused deletion leaves the list untouched.
QCoro::Task<> RecordPage::deleteRecord(RecordEntry entry) {
    if (!entry.id) co_return;
    const PageGuard page = guardPage(this);
    if (isReadOnlySharedWriteTarget(entry.ledger)) {
        if (page.shown()) showAppToast(this, kReadOnlySharedLedgerMessage);
        co_return;
    }
    const LifeGuard alive(this);
    QList<RecordEntry> remaining = inputs_.entries;
    // The id is known to be set here; without that check, an entry with no id would match every
    // other record that has none.
    remaining.removeIf([&entry](const RecordEntry& e) { return e.id == entry.id; });
    if (callbacks_.entriesChanged) callbacks_.entriesChanged(std::move(remaining));

    const RecordWriteOutcome outcome = co_await writes_->remove(entry);
    if (alive.gone() || outcome.kind != RecordWriteOutcome::Kind::failed) co_return;
    if (page.shown()) showAppToast(this, outcome.failure);
    restoreAfterFailedWrite(entry);
}

// Undoes an edit or a deletion in the list as it is now, not in a snapshot, so other changes
// survive. An edited row is replaced in place; a deleted one goes to the end: if removing B from
// A, B, C fails, the list becomes A, C, B until the load of that day has run.
void RecordPage::restoreAfterFailedWrite(const RecordEntry& entry) {
    QList<RecordEntry> entries = inputs_.entries;
    // Two empty optionals compare equal, hence the test that the id is set.
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&entry](const RecordEntry& e) { return e.id && e.id == entry.id; });
    if (at != entries.end())
        *at = entry;
    else
        entries.append(entry);
    if (callbacks_.entriesChanged) callbacks_.entriesChanged(std::move(entries));
    startLoad(fetchAndMergeDataForDate(entry.date.date()));
}
