/*
 * Runs the editing of one record as a chain of coroutines: gather the choices, show the dialog,
 * then either open the attachments or send the update. The dialog waits for both choice lists.
 * Failures while reading them are logged and the preset names remain, so the dialog can still be
 * offered. The host screen takes part only through the hooks, of which reload is called after a
 * change.
 */
#include "ui/stats/stats_record_editor.h"

#include "base/ledger_categories.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/net/service_status.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_type_store.h"
#include "core/record/record_choices.h"
#include "core/ui/failure_text.h"
#include "ui/kit/page_guard.h"
#include "ui/ports/ledger_pages.h"

#include <QWidget>

namespace {

const QString kStatsRecordEditorWhere = QStringLiteral("首页");

void logOptionalFailure(const QString& error) {
    Logger::logWarn(QStringLiteral("首页可选数据操作失败（已忽略）：") + error);
}

// Adds a name once: one already there keeps its place.
void addOnce(QStringList& names, const QString& name) {
    if (!names.contains(name)) names.append(name);
}

}  // namespace

StatsRecordEditor::StatsRecordEditor(QWidget* context, QString phone, LoginManager& loginManager,
                                     StatsRecordEditorHooks hooks)
    : QObject(context),
      context_(context),
      phone_(std::move(phone)),
      loginManager_(loginManager),
      hooks_(std::move(hooks)) {}

void StatsRecordEditor::editRecord(RecordEntry record) {
    // The record is moved into the coroutine's own parameter, so the caller's entry need not
    // outlive this call.
    spawn(showDetailEditDialog(std::move(record)), kStatsRecordEditorWhere);
}

QCoro::Task<QStringList> StatsRecordEditor::categoryChoices(bool isExpense) {
    const PageGuard page = guardPage(context_);
    QStringList expense = allPresetExpenseLabels();
    QStringList income = allPresetIncomeLabels();
    if (!phone_.isEmpty()) {
        const auto& session = loginManager_.session();
        // Without a session the query falls back to the personal ledger, not shared and without an
        // id.
        const QueryParams query =
            session ? ledgerRecordQueryParams(session->currentLedgerShared, session->currentLedgerId,
                                              session->currentLedger)
                    : ledgerRecordQueryParams(false, std::nullopt, ledger_names::kPersonal);
        const RecordChoiceRows read = co_await page(fetchCategoryChoiceRows(phone_, query));
        // Both directions are completed and one is returned at the end; a row of any other type is
        // skipped. Rows that were read are kept even when the same reply also reports a problem.
        for (const auto& [name, type] : read.rows) {
            if (type == QLatin1String("expense")) addOnce(expense, name);
            if (type == QLatin1String("income")) addOnce(income, name);
        }
        if (!read.unreadable.isEmpty()) logOptionalFailure(read.unreadable);
        if (!read.failed.isEmpty()) logOptionalFailure(read.failed);
    }
    co_return isExpense ? expense : income;
}

QCoro::Task<QStringList> StatsRecordEditor::ledgerChoices() {
    const PageGuard page = guardPage(context_);
    QStringList names{ledger_names::kPersonal, ledger_names::kBusiness};
    // Without a phone number nothing is requested and the two built-in ledgers are the whole
    // choice.
    if (phone_.isEmpty()) co_return names;
    const RecordChoiceRows read = co_await page(fetchLedgerChoiceRows(phone_));
    if (!read.unreadable.isEmpty()) {
        // A list that cannot be read whole adds none of its names.
        logOptionalFailure(read.unreadable);
    } else {
        for (const auto& row : read.rows) addOnce(names, row.first);
    }
    if (!read.failed.isEmpty()) logOptionalFailure(read.failed);
    co_return names;
}

QCoro::Task<> StatsRecordEditor::showDetailEditDialog(RecordEntry record) {
    const PageGuard page = guardPage(context_);
    const QStringList categories = co_await page(categoryChoices(record.isExpense));
    const QStringList ledgers = co_await page(ledgerChoices());
    const std::optional<RecordEditResult> result = co_await page(
        LedgerPages::recordEditDialog(context_, categories, record, ledgers, bool(hooks_.openAttachments)));
    // No result means there is nothing to save, so neither a request nor a reload follows.
    if (!result) co_return;
    // Attachments take precedence: this branch returns before the update, so an edited record in
    // the same result would not be sent.
    if (result->attachmentRecordId) {
        const bool changed = co_await page(hooks_.openAttachments(*result->attachmentRecordId));
        if (changed && hooks_.reload) hooks_.reload();
        co_return;
    }
    // The update gets its own copy of the record, which stays valid after this coroutine and its
    // result are gone.
    if (result->updated) spawn(updateDetailRecord(*result->updated), kStatsRecordEditorWhere);
}

QCoro::Task<> StatsRecordEditor::updateDetailRecord(RecordEntry record) {
    if (!record.id) co_return;
    const PageGuard page = guardPage(context_);
    const ServiceStatus reply =
        co_await page(postRecordUpdate(record, loginManager_.sharedLedgerIdOf(record.ledger)));
    // Checked first because this refusal must skip both the toast and the reload at the end, which
    // the other outcomes reach.
    if (reply.isRefused() && reply.code == codes::kLedgerReadOnly) co_return;
    if (reply.isFailed()) {
        logOptionalFailure(reply.error.isEmpty() ? QStringLiteral("code %1").arg(reply.code) : reply.error);
    } else if (!reply.isOk() && hooks_.showToast) {
        // An unreadable reply has no message and the missing code's text.
        hooks_.showToast(refusalText(reply.code, reply.message, kRecordWriteFailures));
    }
    if (hooks_.reload) hooks_.reload();
}
