// The records tab's data rows and what they lead to: editing, the action sheet with conversion to
// a voucher draft and deletion, the voucher of a record, and its attachments.

#include "base/life_guard.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_invoice_tax_form.h"
#include "core/acct/acct_record_draft.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/ui/failure_text.h"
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

const QString kWhere = QStringLiteral("记账页");
const QString kUpdatePath = QStringLiteral("/mosstally/record/update");
const QString kDeletePath = QStringLiteral("/mosstally/record/delete");
const QString kNoLedgerId = QStringLiteral("取不到当前账本的 ledger_id，请回首页重进后再试");

QString periodOf(QDate day) {
    return QStringLiteral("%1-%2").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0'));
}

}  // namespace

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

QCoro::Task<> RecordPage::showEditRecordDialog(RecordEntry entry) {
    const PageGuard page = guardPage(this);
    QStringList categories;
    for (const RecordCategory& category : entry.isExpense ? allExpense() : allIncome())
        categories.append(category.name);
    const std::optional<RecordEditResult> result = co_await page(showRecordEditDialog(
        this, categories, entry, ledgerNames_, {.offerAttachments = bool(AttachmentPages::attachmentPage)}));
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
            if (e.id && e.id == updated.id && e.date == updated.date) {
                e = updated;
                break;
            }
        }
        if (onEntriesChanged_) onEntriesChanged_(std::move(entries));
    }
    spawn(updateRecord(updated, entry.isPosted, entry), kWhere);
}

QCoro::Task<> RecordPage::showEntryActionMenu(RecordEntry entry) {
    const PageGuard page = guardPage(this);
    std::optional<QString> voucherStatus;
    if (entry.id && voucherStatusByRecord_.contains(*entry.id))
        voucherStatus = voucherStatusByRecord_.value(*entry.id);
    const std::optional<RecordRowAction> action = co_await page(
        showRecordActionSheet(this, recordActionHeader(entry, voucherStatus), !voucherStatus.has_value()));
    if (!action) co_return;
    if (*action == RecordRowAction::convertToDraft)
        co_await convertEntryToDraft(std::move(entry));
    else
        co_await showDeleteConfirmDialog(std::move(entry));
}

QCoro::Task<> RecordPage::convertEntryToDraft(RecordEntry entry) {
    if (!entry.id) co_return;
    const PageGuard page = guardPage(this);
    const std::optional<qint64> ledgerId = co_await page(currentLedgerId());
    if (!ledgerId) {
        showAppToast(this, kNoLedgerId);
        co_return;
    }
    const QDate day = entry.date.date();
    const QString period = periodOf(day);
    const QHash<QString, bool> closed = co_await page(acctFetchClosedPeriods(*ledgerId, phone_, day.year()));
    if (closed.value(period)) {
        showAppToast(this, recordDraftClosedToast(period));
        co_return;
    }
    const std::optional<AcctRecordDraftOutcome> outcome =
        co_await page(AcctRecordDraftService::generateForLedgerName({.amount = entry.amount,
                                                                     .category = entry.category,
                                                                     .description = entry.description,
                                                                     .isExpense = entry.isExpense,
                                                                     .ledgerId = ledgerId,
                                                                     .ledgerName = entry.ledger,
                                                                     .phone = phone_,
                                                                     .recordId = *entry.id,
                                                                     .voucherDate = recordDateText(day)}));
    showAppToast(this, recordDraftToast(outcome, period, entry.category, entry.isExpense));
    // The voucher states are a business ledger's only: a personal one shows no markers.
    if (isBusinessLedger_) co_await loadVoucherStatus();
}

QCoro::Task<> RecordPage::openVoucherForRecord(RecordEntry entry) {
    if (!entry.id || !voucherIdByRecord_.contains(*entry.id)) co_return;
    const qint64 voucherId = voucherIdByRecord_.value(*entry.id);
    const PageGuard page = guardPage(this);
    const std::optional<qint64> ledgerId = co_await page(currentLedgerId());
    if (!ledgerId) {
        showAppToast(this, kNoLedgerId);
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !AcctPages::acctVoucherEdit) co_return;
    Json voucher = Json::object();
    voucher["id"] = voucherId;
    const QDate day = entry.date.date();
    co_await page(navigator->push(
        AcctPages::acctVoucherEdit(phone_, *ledgerId, std::move(voucher), day.year(), day.month())));
    co_await loadVoucherStatus();
}

QCoro::Task<> RecordPage::openEntryAttachments(qint64 recordId) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !AttachmentPages::attachmentPage) co_return;
    const PageGuard page = guardPage(this);
    const auto& session = loginManager_.session();
    const QVariant changed = co_await page(
        navigator->push(AttachmentPages::attachmentPage(session ? session->phone : QString(), recordId)));
    if (changed.toBool()) refreshEntryAttachment(recordId);
}

void RecordPage::refreshEntryAttachment(qint64 recordId) {
    startLoad(fetchAttachmentFlag(recordId));
}

QCoro::Task<> RecordPage::fetchAttachmentFlag(qint64 recordId) {
    const PageGuard page = guardPage(this);
    const ServiceResult reply =
        co_await page(callService(ServiceMethod::get, ApiConfig::attachmentListPath(recordId)));
    if (!reply.answered()) {
        Logger::logWarn(QStringLiteral("记账页可选操作失败（已忽略）：") + reply.error);
        co_return;
    }
    // The code is not asked: a list that came says whether there are attachments.
    if (!(reply.data.is_null() || reply.data.is_array())) co_return;
    const bool hasAttachment = reply.data.is_array() && !reply.data.empty();
    QList<RecordEntry> entries = inputs_.entries;
    for (RecordEntry& entry : entries)
        if (entry.id == recordId) entry.hasAttachment = hasAttachment;
    if (onEntriesChanged_) onEntriesChanged_(std::move(entries));
}

QCoro::Task<> RecordPage::updateRecord(RecordEntry updated, bool refresh, RecordEntry original) {
    if (!updated.id) co_return;
    const PageGuard page = guardPage(this);
    if (isReadOnlySharedWriteTarget(updated.ledger)) {
        if (page.shown()) showAppToast(this, kReadOnlySharedLedgerMessage);
        co_return;
    }
    const LifeGuard alive(this);
    Json body = recordUpdateBody(updated, loginManager_.sharedLedgerIdOf(updated.ledger));
    const ServiceResult reply = co_await callService(ServiceMethod::post, kUpdatePath, std::move(body));
    if (alive.gone()) co_return;
    if (!reply.isOk()) {
        if (!reply.answered()) Logger::logWarn(QStringLiteral("记账页修改记录失败：") + reply.error);
        if (page.shown()) showWriteFailure(reply);
        restoreAfterFailedWrite(original);
        co_return;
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
    if (confirmed) spawn(deleteRecord(std::move(entry)), kWhere);
}

QCoro::Task<> RecordPage::deleteRecord(RecordEntry entry) {
    if (!entry.id) co_return;
    const PageGuard page = guardPage(this);
    if (isReadOnlySharedWriteTarget(entry.ledger)) {
        if (page.shown()) showAppToast(this, kReadOnlySharedLedgerMessage);
        co_return;
    }
    const LifeGuard alive(this);
    QList<RecordEntry> remaining = inputs_.entries;
    remaining.removeIf([&entry](const RecordEntry& e) { return e.id == entry.id; });
    if (onEntriesChanged_) onEntriesChanged_(std::move(remaining));

    Json body = Json::object();
    body["id"] = *entry.id;
    const ServiceResult reply = co_await callService(ServiceMethod::post, kDeletePath, std::move(body));
    if (alive.gone() || reply.isOk()) co_return;
    if (!reply.answered()) Logger::logWarn(QStringLiteral("记账页删除记录失败：") + reply.error);
    if (page.shown()) showWriteFailure(reply);
    restoreAfterFailedWrite(entry);
}

void RecordPage::showWriteFailure(const ServiceResult& reply) {
    showAppToast(this, failureText(reply, kRecordWriteFailures));
}

void RecordPage::restoreAfterFailedWrite(const RecordEntry& entry) {
    QList<RecordEntry> entries = inputs_.entries;
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&entry](const RecordEntry& e) { return e.id && e.id == entry.id; });
    if (at != entries.end())
        *at = entry;
    else
        entries.append(entry);
    if (onEntriesChanged_) onEntriesChanged_(std::move(entries));
    startLoad(fetchAndMergeDataForDate(entry.date.date()));
}
