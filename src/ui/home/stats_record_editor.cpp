#include "ui/home/stats_record_editor.h"

#include "base/app_error.h"
#include "base/ledger_categories.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ui/failure_text.h"
#include "ui/kit/page_factories.h"
#include "ui/kit/page_guard.h"

#include <QWidget>

namespace {

const QString kWhere = QStringLiteral("首页");
const QString kUpdatePath = QStringLiteral("/mosstally/record/update");

void logOptionalFailure(const QString& error) {
    Logger::logWarn(QStringLiteral("首页可选数据操作失败（已忽略）：") + error);
}

// Adds a name once: one already there keeps its place.
void addOnce(QStringList& names, const QString& name) {
    if (!names.contains(name)) names.append(name);
}

// A member read as text: absent or null is "", anything but a string makes the list unreadable.
QString textMember(const Json& item, const char* key) {
    const Json& value = json::member(item, key);
    if (value.is_null()) return QString();
    if (!value.is_string()) throw FormatError(QStringLiteral("列表项的 %1 不是文本").arg(QLatin1String(key)));
    return json::text(value);
}

// The items of a list reply's "data" (absent counts as empty); each must be an object.
QList<Json> listItems(const Json& data) {
    if (data.is_null()) return {};
    if (!data.is_array()) throw FormatError(QStringLiteral("列表不是数组"));
    QList<Json> items;
    for (const Json& item : data) {
        if (!item.is_object()) throw FormatError(QStringLiteral("列表项不是对象"));
        items.append(item);
    }
    return items;
}

QString failureText(const ServiceResult& result) {
    return result.error.isEmpty() ? QStringLiteral("code %1").arg(result.code) : result.error;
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
    spawn(showDetailEditDialog(std::move(record)), kWhere);
}

QCoro::Task<QStringList> StatsRecordEditor::categoryChoices(bool isExpense) {
    const PageGuard page = guardPage(context_);
    QStringList expense = allPresetExpenseLabels();
    QStringList income = allPresetIncomeLabels();
    if (!phone_.isEmpty()) {
        const auto& session = loginManager_.session();
        const QueryParams query =
            session ? ledgerRecordQueryParams(session->currentLedgerShared, session->currentLedgerId,
                                              session->currentLedger)
                    : ledgerRecordQueryParams(false, std::nullopt, ledger_names::kPersonal);
        const ServiceResult reply =
            co_await page(callService(ServiceMethod::get, ApiConfig::categoryListPath(phone_), nullptr,
                                      {.reading = {.successFlagCounts = false}, .query = query}));
        if (reply.isOk()) {
            try {
                for (const Json& item : listItems(reply.data)) {
                    const QString name = textMember(item, "name");
                    if (name.isEmpty()) continue;
                    const QString type = textMember(item, "type");
                    if (type == QLatin1String("expense")) addOnce(expense, name);
                    if (type == QLatin1String("income")) addOnce(income, name);
                }
            } catch (const FormatError& e) {
                logOptionalFailure(errorText(e));
            }
        } else if (!reply.isRefused()) {
            logOptionalFailure(failureText(reply));
        }
    }
    co_return isExpense ? expense : income;
}

QCoro::Task<QStringList> StatsRecordEditor::ledgerChoices() {
    const PageGuard page = guardPage(context_);
    QStringList names{ledger_names::kPersonal, ledger_names::kBusiness};
    if (phone_.isEmpty()) co_return names;
    const ServiceResult reply =
        (co_await page(LedgerDirectory::read(
             phone_, {.reading = {.successFlagCounts = false}, .sharing = LedgerListSharing::fresh})))
            .result;
    if (reply.isOk()) {
        try {
            QStringList listed = names;
            for (const Json& item : listItems(reply.data)) {
                const QString name = textMember(item, "name");
                if (!name.isEmpty()) addOnce(listed, name);
            }
            names = listed;
        } catch (const FormatError& e) {
            logOptionalFailure(errorText(e));
        }
    } else if (!reply.isRefused()) {
        logOptionalFailure(failureText(reply));
    }
    co_return names;
}

QCoro::Task<> StatsRecordEditor::showDetailEditDialog(RecordEntry record) {
    const PageGuard page = guardPage(context_);
    const QStringList categories = co_await page(categoryChoices(record.isExpense));
    const QStringList ledgers = co_await page(ledgerChoices());
    const std::optional<RecordEditResult> result = co_await page(
        PageFactories::recordEditDialog(context_, categories, record, ledgers, bool(hooks_.openAttachments)));
    if (!result) co_return;
    if (result->attachmentRecordId) {
        const bool changed = co_await page(hooks_.openAttachments(*result->attachmentRecordId));
        if (changed && hooks_.reload) hooks_.reload();
        co_return;
    }
    if (result->updated) spawn(updateDetailRecord(*result->updated), kWhere);
}

QCoro::Task<> StatsRecordEditor::updateDetailRecord(RecordEntry record) {
    if (!record.id) co_return;
    const PageGuard page = guardPage(context_);
    const ServiceResult reply =
        co_await page(callService(ServiceMethod::post, kUpdatePath,
                                  recordUpdateBody(record, loginManager_.sharedLedgerIdOf(record.ledger)),
                                  {.reading = {.successFlagCounts = false}}));
    if (reply.isRefused() && reply.code == codes::kLedgerReadOnly) co_return;
    if (reply.isFailed()) {
        logOptionalFailure(failureText(reply));
    } else if (!reply.isOk() && hooks_.showToast) {
        // An unreadable reply has no message and the missing code's text.
        hooks_.showToast(refusalText(reply.code, reply.message, kRecordWriteFailures));
    }
    if (hooks_.reload) hooks_.reload();
}
