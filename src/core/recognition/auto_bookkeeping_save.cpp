// Saving confirmed screenshot entries: the rows of the host's table (or the native side's
// confirmation) become posted records, their screenshots attachments, and their business ledgers'
// records voucher drafts.

#include "base/app_error.h"
#include "base/clock.h"
#include "base/ledger_categories.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/money.h"
#include "base/serial_gate.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/attachment/attachment_library.h"
#include "core/attachment/attachment_naming.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/offline/record_request_id_wire.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/ui/failure_text.h"

#include <QFileInfo>

namespace {

const QString& kAutoBookkeepingSaveLogger = log_names::kAuto;
const QString kAutoBookkeepingSaveRecordSavePath = QStringLiteral("/mosstally/record/save");
const QString kReferencePath = QStringLiteral("/mosstally/attachment/reference");

// The row's value under `key` as text; absent is "". Anything but text fails the confirmation.
QString autoBookkeepingSaveRowText(const QVariantMap& row, const QString& key) {
    const auto it = row.constFind(key);
    // An invalid or null variant counts as absent. A number is refused rather than converted, so
    // the host has to pass an amount as the text "12.5", not as a double.
    if (it == row.constEnd() || !it->isValid() || it->isNull()) return QString();
    if (it->typeId() != QMetaType::QString)
        throw FormatError(QStringLiteral("确认行的 %1 不是文本").arg(key));
    return it->toString();
}

// Returns a copy, which lets callers pass the awaited reply as a temporary and keep the parsed
// object afterwards.
Json parsedObject(const HttpReply& reply) {
    const std::optional<Json> body = json::parse(reply.body);
    if (!body || !body->is_object()) throw FormatError(QStringLiteral("回复不是 JSON 对象"));
    return *body;
}

// Gives log lines something to show when the service sends a blank message: the code as text.
QString messageOrCode(const Json& body) {
    const QString message = json::text(body, "message").trimmed();
    return message.isEmpty() ? json::text(body, "code") : message;
}

// An attachment id from "data": an integer as it is, another number truncated; none otherwise.
std::optional<qint64> attachmentIdOf(const Json& data) {
    if (!data.is_object()) return std::nullopt;
    // The key that is present decides, with "id" first; if "id" is there but is not a number,
    // "attachment_id" is not tried. A value of 12.9 becomes 12. The contains checks are needed
    // because reading a missing key from a const Json is undefined.
    const Json* id = data.contains("id")
                         ? &data["id"]
                         : (data.contains("attachment_id") ? &data["attachment_id"] : nullptr);
    if (!id || !id->is_number()) return std::nullopt;
    return id->is_number_integer() ? id->get<qint64>() : qint64(id->get<double>());
}

QString ownFileName(const QString& path) {
    // Accepts both separators, whichever comes last. Without one the position is -1 and mid(0)
    // returns the whole text.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace

// confirmDirect puts this key in its answer only when at least one refusal text was collected, so
// readers must expect it to be absent.
const QString AutoBookkeepingManager::kRefusalsKey = QStringLiteral("refusals");

QList<QPair<QString, QList<qint64>>> AutoBookkeepingManager::groupSavedRecordsByScreenshot(
    const QList<qint64>& recordIds, const QStringList& paths) {
    QList<QPair<QString, QList<qint64>>> groups;
    // Record i belongs to path i. Ids 7, 8, 9 with paths a, b, a give (a: 7, 9) and (b: 8).
    // Records with a blank path, or beyond the end of paths, join no group. The order of ids is
    // kept, which matters because uploadScreenshotAndBindRecords uploads under the first one.
    for (qsizetype i = 0; i < recordIds.size(); ++i) {
        const QString key = paths.value(i).trimmed();
        if (key.isEmpty()) continue;
        auto it =
            std::find_if(groups.begin(), groups.end(), [&key](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {recordIds[i]}});
        else
            it->second << recordIds[i];
    }
    return groups;
}

// ---- the category check ----

QCoro::Task<QPair<QStringList, QStringList>> AutoBookkeepingManager::categoriesOfLedger(
    QString phone, QString ledger, std::optional<qint64> sharedId) {
    // The id is part of the key, so an own ledger and a shared one of the same name are cached
    // apart.
    QString key = phone + u'#' + ledger;
    if (sharedId) key += u'#' + QString::number(*sharedId);
    if (const auto it = categoryCache_.constFind(key); it != categoryCache_.constEnd()) co_return *it;
    // The store has to be loaded before isBusiness is asked, since the answer selects the presets.
    // An empty phone skips the loading and gets the presets alone, uncached.
    if (!phone.isEmpty()) co_await LedgerTypeStore::ensureLoaded(phone);
    const bool business = LedgerTypeStore::isBusiness(phone, ledger);
    QStringList expense, income;
    for (const LedgerCategory& c : presetCategories(business, true)) expense << c.name.toString();
    for (const LedgerCategory& c : presetCategories(business, false)) income << c.name.toString();
    if (phone.isEmpty()) co_return qMakePair(expense, income);
    bool read = false;
    try {
        // A shared ledger's own categories are asked by its id.
        const HttpReply reply = co_await HttpService::get(
            ApiConfig::categoryListPath(phone),
            {.queryParams = ledgerRecordQueryParams(sharedId.has_value(), sharedId, ledger)});
        const Json body = parsedObject(reply);
        if (json::integerOr(body, "code", -1) == 1000) {
            const Json& data = json::member(body, "data");
            // Data that is not a list is treated as an empty one, which leaves just the presets.
            // Names from the service are added behind them, without duplicates within the same
            // type.
            for (const Json& row : data.is_array() ? data : Json::array()) {
                const QString name = json::text(row, "name");
                const QString type = json::text(row, "type");
                if (name.isEmpty()) continue;
                if (type == u"expense" && !expense.contains(name)) expense << name;
                if (type == u"income" && !income.contains(name)) income << name;
            }
        }
        read = true;
    } catch (const std::exception& e) {
        Logger::logWarn(
            QStringLiteral("自动记账类别加载失败（") + ledger + QStringLiteral("）：") + errorText(e),
            {.logger = kAutoBookkeepingSaveLogger});
    }
    // A failed read is not kept: the next save asks again.
    if (read) categoryCache_.insert(key, qMakePair(expense, income));
    co_return qMakePair(expense, income);
}

QCoro::Task<bool> AutoBookkeepingManager::isCategoryAllowedForLedger(QString category, bool isExpense,
                                                                     QString ledger, QString phone,
                                                                     std::optional<qint64> sharedId) {
    // Leans towards allowing: an empty list or an exception lets the category pass, so a check
    // that cannot be made does not block the save.
    try {
        const QPair<QStringList, QStringList> lists = co_await categoriesOfLedger(phone, ledger, sharedId);
        const QStringList& names = isExpense ? lists.first : lists.second;
        if (names.isEmpty()) co_return true;
        // For a phone that is not empty the store is loaded by now, either by categoriesOfLedger
        // in this call or by the earlier call that filled the cache.
        const bool business = LedgerTypeStore::isBusiness(phone, ledger);
        QStringList presets;
        for (const LedgerCategory& c : presetCategories(business, isExpense)) presets << c.name.toString();
        // categoriesOfLedger returns presets and the ledger's own names in one list, so the own
        // ones are found by taking the presets out again: presets A, B and names A, B, C leave C.
        // After a failed read this list is empty.
        QStringList own;
        for (const QString& n : names)
            if (!presets.contains(n)) own << n;
        co_return isCategoryAllowed(category, own, business, isExpense);
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("类别校验失败（跳过校验）：") + errorText(e),
                        {.logger = kAutoBookkeepingSaveLogger});
    }
    co_return true;
}

// ---- one entry ----

QCoro::Task<AutoBookkeepingManager::EntrySave> AutoBookkeepingManager::saveTriggerDirectly(
    AutoBookkeepingTrigger entry, std::optional<QVariantMap> row, std::optional<QString> ledgerArg,
    std::optional<qint64> ledgerId) {
    // Settles the values first (the row over the entry), then ledger, category and the category
    // check, and only then posts. Screenshot and voucher draft follow because both need the
    // record's id. A default EntrySave means not saved, one with a refusal carries the service's
    // reason, and a saved one may still lack an id.
    if (!isSignedIn()) co_return EntrySave{};
    LoginManager* login = session_;
    const QString phone = login->session()->phone;
    bool isExpense = entry.isExpense;
    double amount = entry.amount;
    QString description = entry.merchant;
    QDateTime time = entry.occurredAt;
    QString category;
    QString requestId = entry.extraText("client_request_id");
    QString filePath = entry.extraText("file_path");
    QString attachmentName = entry.extraText("attachment_name");
    if (row) {
        // Only the exact text 收入 makes an income; an empty or different type counts as an expense.
        isExpense = autoBookkeepingSaveRowText(*row, QStringLiteral("type")) != u"收入";
        category = autoBookkeepingSaveRowText(*row, QStringLiteral("category")).trimmed();
        QString amountText = autoBookkeepingSaveRowText(*row, QStringLiteral("amount"));
        amountText.remove(u',');
        bool ok = false;
        const double parsed = amountText.trimmed().toDouble(&ok);
        if (ok) amount = parsed;
        // Unlike the amount, an empty description does replace the recognized one, so clearing the
        // cell clears it in the record.
        description = autoBookkeepingSaveRowText(*row, QStringLiteral("desc")).trimmed();
        // The entry's own time is the fallback, so a row with both fields empty keeps the
        // recognized day, hour and minute.
        time = resolveItemTime(autoBookkeepingSaveRowText(*row, QStringLiteral("date")),
                               autoBookkeepingSaveRowText(*row, QStringLiteral("time")), entry.occurredAt);
        // The row's own screenshot, name and request id come first.
        if (const QString own = autoBookkeepingSaveRowText(*row, QStringLiteral("file_path")).trimmed();
            !own.isEmpty())
            filePath = own;
        if (const QString own = autoBookkeepingSaveRowText(*row, QStringLiteral("attachment_name")).trimmed();
            !own.isEmpty())
            attachmentName = own;
        if (const QString own =
                autoBookkeepingSaveRowText(*row, QStringLiteral("client_request_id")).trimmed();
            !own.isEmpty())
            requestId = own;
    }
    QString ledger = ledgerArg.value_or(QString()).trimmed();
    // The caller's id goes with the name it was given for, never with a fallback name.
    if (ledger.isEmpty()) ledgerId.reset();
    if (ledger.isEmpty()) ledger = login->session()->currentLedger.trimmed();
    // 全部 is not accepted as the name of a ledger to save into; it gives way to the default ledger
    // just as an empty name does. This comes before the shared id is looked up, so the lookup uses
    // the final name.
    if (ledger.isEmpty() || ledger == u"全部") ledger = LoginSession::kDefaultLedger;
    // A ledger shared with the user is addressed by its id (a name alone is an own ledger, and the
    // service answers 3507 for a shared one): the caller's, else the session's current one's.
    const std::optional<qint64> sharedId =
        ledgerId && *ledgerId > 0 ? ledgerId : login->sharedLedgerIdOf(ledger);
    // The row's category wins, then the recognized suggestion, then a guess from the description.
    // The guess depends on whether the ledger is a business one, hence the loading just before it.
    if (category.isEmpty()) {
        if (entry.suggestedCategory && !entry.suggestedCategory->trimmed().isEmpty()) {
            category = entry.suggestedCategory->trimmed();
        } else {
            co_await LedgerTypeStore::ensureLoaded(phone);
            category = guessRecordCategory(description, LedgerTypeStore::isBusiness(phone, ledger), isExpense)
                           .value_or(QString());
        }
    }
    // Written as a negation so that NaN is stopped along with zero and negative amounts.
    if (category.isEmpty() || !(amount > 0)) co_return EntrySave{};
    // Nothing has been posted at this point. The result has no refusal text, so the confirmation
    // just counts the row as failed and, if it is still pending, defers it.
    if (!co_await isCategoryAllowedForLedger(category, isExpense, ledger, phone, sharedId)) {
        Logger::logWarn(QStringLiteral("类别「%1」不属于账本「%2」的可用类别集，转人工确认（不自动入账）")
                            .arg(category, ledger),
                        {.logger = kAutoBookkeepingSaveLogger});
        co_return EntrySave{};
    }
    try {
        const std::optional<Money> money = Money::fromDouble(amount);
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["category"] = json::str(category);
        // If the amount has no Money form, the plain number is sent; the voucher draft below then
        // falls back to a default Money.
        body["amount"] = money ? money->toJson() : Json(amount);
        body["description"] = json::str(description);
        body["is_expense"] = isExpense;
        body["is_posted"] = true;
        body["ledger"] = json::str(ledger);
        body["record_date"] = json::str(time.toString(QStringLiteral("yyyy-MM-dd")));
        body["record_time"] = json::str(time.toString(QStringLiteral("HH:mm")));
        // An id from the row or the entry is sent unchanged, so the service sees the same one when
        // a save is repeated. The other branch is for rows that brought none.
        body["client_request_id"] =
            json::str(requestId.isEmpty() ? recordRequestIdOf(Json::object()) : requestId);
        // Sent only for a shared ledger; an own one is addressed by its name alone.
        if (sharedId) body["ledger_id"] = *sharedId;
        const HttpReply reply = co_await HttpService::post(kAutoBookkeepingSaveRecordSavePath, body);
        // Read as the assistant's table reads the reply of the same save.
        ServiceReadOptions reading;
        reading.successFlagCounts = false;
        const ServiceResult result = readServiceReply(reply.statusCode, reply.body, reading);
        if (result.isUnreadable()) throw FormatError(QStringLiteral("回复不是 JSON 对象"));
        if (!result.isOk()) {
            Logger::logWarn(QStringLiteral("自动记账直接保存失败：") + messageOrCode(result.body),
                            {.logger = kAutoBookkeepingSaveLogger});
            // The service's own words (a share withdrawn or turned read-only meanwhile) for the
            // user, who could not otherwise tell why the row was not booked.
            co_return EntrySave{.refusal = failureText(result, kRecordWriteFailures)};
        }
        // Stored: a reply without a usable id still counts as saved, since a retry under a new
        // request id would store it twice.
        const std::optional<qint64> id = json::integer(json::member(result.data, "id"));
        Logger::logInfo(QStringLiteral("自动记账直接保存成功：%1 ¥%2（%3）id=%4")
                            .arg(isExpense ? QStringLiteral("支出") : QStringLiteral("收入"),
                                 QString::number(amount, 'f', 2), category,
                                 id ? QString::number(*id) : QStringLiteral("null")),
                        {.logger = kAutoBookkeepingSaveLogger});
        // Without a positive id there is no record to attach a screenshot to or to draft a voucher
        // for, so both steps are skipped while the row still counts as saved.
        if (!id || *id <= 0) co_return EntrySave{true, std::nullopt};
        if (!filePath.isEmpty()) {
            // Set by confirmDirect for confirmations that are not of the screenshot kind. Those of
            // the screenshot kind upload after all rows, so that a file shared by several records
            // is uploaded once.
            if (uploadPerRecord_) {
                co_await uploadScreenshotAndBindRecords(filePath, {*id}, entry.occurredAt, attachmentName);
            } else {
                Logger::logInfo(QStringLiteral("悬浮球记账：按确认卡选择不上传截图（record=%1）").arg(*id),
                                {.logger = kAutoBookkeepingSaveLogger});
            }
        }
        co_await LedgerTypeStore::ensureLoaded(phone);
        if (acctEntryLedgerOf(ledger, phone).isBusiness()) {
            AcctRecordDraftRequest draft;
            draft.amount = money.value_or(Money());
            draft.category = category;
            draft.description = description;
            // Read after several awaits, yet still the value of this confirmation, because
            // confirmDirectInTurn lets no second one in before the first has ended.
            draft.fundSubjectCode = pendingFundSubjectCode_;
            draft.isExpense = isExpense;
            draft.ledgerId = sharedId;
            draft.ledgerName = ledger;
            draft.phone = phone;
            draft.recordId = *id;
            draft.voucherDate = time.toString(QStringLiteral("yyyy-MM-dd"));
            // In a batch with uploads the draft is only collected, and confirmDirect generates it
            // once the screenshots are attached. Otherwise it is triggered here and its result is
            // not waited for.
            if (uploadAfterBatch_) {
                pendingVoucherDrafts_ << draft;
                Logger::logInfo(
                    QStringLiteral("悬浮球批量确认：凭证草稿延后到截图上传后生成（record=%1）").arg(*id),
                    {.logger = kAutoBookkeepingSaveLogger});
            } else {
                AcctRecordDraftService::triggerForLedgerName(draft);
            }
        }
        co_return EntrySave{true, id};
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账直接保存异常：") + errorText(e),
                        {.logger = kAutoBookkeepingSaveLogger});
    }
    co_return EntrySave{};
}

// Keeps one pending entry from being submitted twice at the same time. The entry is not removed
// here: the caller does that after a successful save, looking its position up anew.
QCoro::Task<AutoBookkeepingManager::EntrySave> AutoBookkeepingManager::savePendingAt(
    qsizetype index, std::optional<QVariantMap> row, std::optional<QString> ledger,
    std::optional<qint64> ledgerId) {
    if (index < 0 || index >= state_.pending.size()) co_return EntrySave{};
    // A copy, since pending may shift or shrink while the save is suspended and a reference into
    // it would dangle.
    const AutoBookkeepingTrigger entry = state_.pending[index];
    if (submittingIds_.contains(entry.id)) {
        Logger::logWarn(QStringLiteral("该条目正在提交，已忽略重复确认：") + entry.id,
                        {.logger = kAutoBookkeepingSaveLogger});
        co_return EntrySave{};
    }
    submittingIds_.insert(entry.id);
    // Frees the id on each way out, also when a row field of the wrong type throws. Otherwise the
    // entry could not be confirmed again.
    struct Release {
        QSet<QString>& ids;
        QString id;
        ~Release() { ids.remove(id); }
    } release{submittingIds_, entry.id};
    // The save has to be awaited here: handing its task on unawaited would end this scope and free
    // the id while the save was still running.
    co_return co_await saveTriggerDirectly(entry, std::move(row), std::move(ledger), ledgerId);
}

// ---- a confirmation ----

QCoro::Task<QVariantMap> AutoBookkeepingManager::saveScreenshotRowsForConfirm(
    QList<QVariantMap> rows, QString ledger, QString fundSubjectCode, std::optional<QString> screenshotPath,
    bool uploadScreenshot, std::optional<qint64> ledgerId) {
    ConfirmDirectRequest request;
    request.kind = QStringLiteral("screenshot");
    // Rows without an id are left out of triggerIds but stay in rows, which is what confirmDirect
    // goes through for this kind.
    for (const QVariantMap& row : rows)
        if (const QString id = autoBookkeepingSaveRowText(row, QStringLiteral("id")); !id.isEmpty())
            request.triggerIds << id;
    request.rows = std::move(rows);
    request.ledger = ledger;
    request.ledgerId = ledgerId;
    request.uploadScreenshot = uploadScreenshot;
    request.fundSubjectCode = fundSubjectCode;
    co_return co_await confirmDirectInTurn(std::move(request), std::move(screenshotPath));
}

QCoro::Task<QVariantMap> AutoBookkeepingManager::confirmDirectInTurn(ConfirmDirectRequest request,
                                                                     std::optional<QString> screenshotPath) {
    // The confirmation's choices live in the manager: a second one waits for the first.
    const std::shared_ptr<SerialGate> gate = confirmations_;
    const SerialGate::Hold turn = co_await gate->acquire();
    co_return co_await confirmDirect(std::move(request), std::move(screenshotPath));
}

QCoro::Task<QVariantMap> AutoBookkeepingManager::confirmDirect(ConfirmDirectRequest request,
                                                               std::optional<QString> screenshotPath) {
    const bool screenshotKind = request.kind == u"screenshot";
    // These members pass the confirmation's choices to saveTriggerDirectly and are set anew each
    // time. At most one upload flag is true: a screenshot confirmation with upload sets
    // uploadAfterBatch_, another kind with upload sets uploadPerRecord_, and without upload both
    // are false.
    pendingFundSubjectCode_ = request.fundSubjectCode.trimmed();
    uploadAfterBatch_ = screenshotKind && request.uploadScreenshot;
    uploadPerRecord_ = !screenshotKind && request.uploadScreenshot;
    pendingVoucherDrafts_.clear();
    QStringList refusals;
    // The same wording is kept once, so five rows refused for one reason give a single message.
    const auto noteRefusal = [&refusals](const EntrySave& done) {
        if (!done.refusal.isEmpty() && !refusals.contains(done.refusal)) refusals << done.refusal;
    };
    const auto result = [&refusals](bool success, int saved, int failed) {
        QVariantMap answer{{QStringLiteral("success"), success},
                           {QStringLiteral("saved"), saved},
                           {QStringLiteral("failed"), failed}};
        if (!refusals.isEmpty()) answer.insert(kRefusalsKey, refusals);
        return answer;
    };
    // Rows the user added carry no id; they are still saved row by row.
    const bool rowWay = screenshotKind && !request.rows.isEmpty();
    if (request.triggerIds.isEmpty() && !rowWay) {
        uploadAfterBatch_ = false;
        co_return result(false, 0, 0);
    }
    // Used when saving goes by trigger ids, to find the edited row of an entry. If two rows share
    // an id, the later one wins.
    QHash<QString, QVariantMap> rowsById;
    for (const QVariantMap& row : request.rows)
        if (const QString id = autoBookkeepingSaveRowText(row, QStringLiteral("id")); !id.isEmpty())
            rowsById.insert(id, row);
    QHash<QString, QString> pathOfId;
    QString firstPath;
    QHash<QString, QPair<QString, QDateTime>> nameOfPath;
    // Paths and names are collected before the first save, because saved entries leave pending and
    // could not be asked afterwards. The first name found for a path is kept.
    for (const AutoBookkeepingTrigger& entry : state_.pending) {
        if (!request.triggerIds.contains(entry.id)) continue;
        const QString path = entry.extraText("file_path");
        if (path.isEmpty()) continue;
        pathOfId.insert(entry.id, path);
        if (firstPath.isEmpty()) firstPath = path;
        const QString name = entry.extraText("attachment_name");
        if (!name.isEmpty() && !nameOfPath.contains(path)) nameOfPath.insert(path, {name, entry.occurredAt});
    }
    // A blank ledger is passed as no value, which lets saveTriggerDirectly use the session's
    // current one.
    const std::optional<QString> ledger =
        request.ledger.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(request.ledger);
    QList<qint64> savedIds;
    QStringList savedPaths;
    int saved = 0;
    QStringList failedIds;
    if (rowWay) {
        for (const QVariantMap& row : request.rows) {
            const QString id = autoBookkeepingSaveRowText(row, QStringLiteral("id"));
            const qsizetype at = id.isEmpty() ? -1 : pendingIndexOf(id);
            EntrySave done;
            if (at >= 0) {
                done = co_await savePendingAt(at, row, ledger, request.ledgerId);
            } else {
                // The row is new, or its entry has left pending already, as it does when
                // processQueue hands over a batch. The values then come from the row, and the
                // present moment only fills in a missing date or time.
                AutoBookkeepingTrigger added;
                added.id = id.isEmpty() ? QStringLiteral("added") : id;
                added.occurredAt = Clock::instance().now();
                done = co_await saveTriggerDirectly(added, row, ledger, request.ledgerId);
            }
            if (!done.saved) {
                failedIds << id;
                noteRefusal(done);
                continue;
            }
            if (at >= 0) {
                // Searched again by id: the position from before the save may be stale after the
                // awaits. The state is saved after each row, so a booked entry is out of pending
                // before the next row is tried.
                const qsizetype now = pendingIndexOf(id);
                if (now >= 0) state_.pending.removeAt(now);
                co_await saveState();
            }
            ++saved;
            if (!done.recordId) continue;
            // The nearest source wins: the row's own file, its pending entry's, the one passed for
            // the whole confirmation, then the first found among the chosen entries.
            QString path = autoBookkeepingSaveRowText(row, QStringLiteral("file_path")).trimmed();
            if (path.isEmpty()) path = pathOfId.value(id);
            if (path.isEmpty()) path = screenshotPath.value_or(QString()).trimmed();
            if (path.isEmpty()) path = firstPath;
            // A name already known from the pending entries is kept; a row supplies one only for a
            // path that has none yet.
            if (!nameOfPath.contains(path)) {
                const QString name =
                    autoBookkeepingSaveRowText(row, QStringLiteral("attachment_name")).trimmed();
                if (!name.isEmpty()) nameOfPath.insert(path, {name, Clock::instance().now()});
            }
            // The two lists are filled together, because groupSavedRecordsByScreenshot matches
            // them by position.
            savedIds << *done.recordId;
            savedPaths << path;
        }
    } else {
        for (const QString& id : request.triggerIds) {
            const qsizetype at = pendingIndexOf(id);
            // An id that is no longer pending counts neither as saved nor as failed. This also
            // covers an id listed twice whose first save succeeded.
            if (at < 0) continue;
            std::optional<QVariantMap> row;
            if (rowsById.contains(id)) row = rowsById.value(id);
            const EntrySave done = co_await savePendingAt(at, row, ledger, request.ledgerId);
            if (!done.saved) {
                failedIds << id;
                noteRefusal(done);
                continue;
            }
            const qsizetype now = pendingIndexOf(id);
            if (now >= 0) state_.pending.removeAt(now);
            co_await saveState();
            ++saved;
            if (!done.recordId) continue;
            savedIds << *done.recordId;
            savedPaths << pathOfId.value(id);
        }
    }
    // Marked as deferred so that processQueue treats them as waiting entries and not as leftovers
    // to drop. Rows without a pending entry are not found and are only counted.
    for (const QString& id : failedIds)
        if (const qsizetype at = pendingIndexOf(id); at >= 0)
            state_.pending[at] = state_.pending[at].markedDeferred();
    co_await saveState();
    // With no record saved there is nothing to attach or draft, so the collected state is cleared
    // and the answer carries the number of failures.
    if (saved == 0) {
        uploadAfterBatch_ = false;
        pendingVoucherDrafts_.clear();
        co_return result(false, 0, int(failedIds.size()));
    }
    // Stays true when no upload after the batch was asked for, so true in the answer does not by
    // itself mean that a file was sent.
    bool attachmentResult = true;
    if (uploadAfterBatch_) {
        const QList<QPair<QString, QList<qint64>>> groups =
            groupSavedRecordsByScreenshot(savedIds, savedPaths);
        // Records were saved but none has both an id and a path, which counts as a failed upload.
        if (groups.isEmpty()) attachmentResult = false;
        for (const auto& [path, ids] : groups) {
            std::optional<QDateTime> time;
            std::optional<QString> name;
            if (nameOfPath.contains(path)) {
                name = nameOfPath.value(path).first;
                time = nameOfPath.value(path).second;
            }
            const ScreenshotBinding binding = co_await uploadScreenshotAndBindRecords(path, ids, time, name);
            // Only the upload itself is judged. A file that was uploaded but not bound to all of
            // its records does not trigger the notice.
            if (!binding.uploaded) attachmentResult = false;
        }
        if (!attachmentResult)
            notifyUserMessage(QStringLiteral("截图未上传"),
                              QStringLiteral("账单已保存，但截图附件上传失败，可在记录详情中手动补传附件"));
    }
    // Taken only now, after the uploads, so that the drafts come after the attachments. The
    // exchange empties the member before the awaits below.
    const QList<AcctRecordDraftRequest> drafts = std::exchange(pendingVoucherDrafts_, {});
    uploadAfterBatch_ = false;
    for (const AcctRecordDraftRequest& draft : drafts) {
        // The drafts are generated one after another. Their outcome is only logged and does not
        // change the answer, since the records are already stored.
        const std::optional<AcctRecordDraftOutcome> outcome =
            co_await AcctRecordDraftService::generateForLedgerName(draft);
        Logger::logInfo(
            QStringLiteral("悬浮球批量确认：截图上传后生成凭证草稿（record=%1，status=%2，voucher_id=%3）")
                .arg(draft.recordId)
                .arg(outcome ? QString::number(int(outcome->status)) : QStringLiteral("null"),
                     outcome && outcome->voucherId ? QString::number(*outcome->voucherId)
                                                   : QStringLiteral("null")),
            {.logger = kAutoBookkeepingSaveLogger});
    }
    // One saved row is enough for success: 3 rows with 2 failures answer true, saved 1, failed 2.
    // Callers have to look at failed as well.
    QVariantMap answer = result(true, saved, int(failedIds.size()));
    answer.insert(QStringLiteral("attachment_uploaded"), attachmentResult);
    co_return answer;
}

// Handles only discard and defer; another action or an empty list of ids returns false and changes
// nothing. Ids that are not pending are ignored, and the answer is still true.
QCoro::Task<bool> AutoBookkeepingManager::handleCardDecision(CardDecisionRequest request) {
    if (request.triggerIds.isEmpty()) co_return false;
    if (request.action == u"discard") {
        state_.pending.removeIf(
            [&](const AutoBookkeepingTrigger& e) { return request.triggerIds.contains(e.id); });
        co_await saveState();
        co_return true;
    }
    if (request.action == u"defer") {
        // The ledger chosen on the card is kept with the deferred entry; an empty one is passed as
        // no choice.
        const std::optional<QString> ledger =
            request.ledger.isEmpty() ? std::nullopt : std::optional<QString>(request.ledger);
        for (AutoBookkeepingTrigger& e : state_.pending)
            if (request.triggerIds.contains(e.id)) e = e.markedDeferred(ledger);
        co_await saveState();
        co_return true;
    }
    co_return false;
}

// ---- screenshots as attachments ----

QCoro::Task<AutoBookkeepingManager::ScreenshotBinding> AutoBookkeepingManager::uploadScreenshotAndBindRecords(
    QString filePath, QList<qint64> recordIds, std::optional<QDateTime> time,
    std::optional<QString> attachmentName) {
    // The file is uploaded once, under the first record, and the attachment is then referenced
    // from the others. The result holds the number of bound records, the total, and whether the
    // upload succeeded.
    const int total = int(recordIds.size());
    if (recordIds.isEmpty()) co_return ScreenshotBinding{};
    try {
        const std::optional<QStringList> names = co_await fetchAttachmentLibraryNames();
        const std::optional<QString> uploadName = acctResolveUploadAttachmentName(
            names, filePath, time, ownFileName(filePath), attachmentName.value_or(QString()));
        // Nothing is uploaded until a name has been settled. The records stay saved, and the
        // result reports the screenshot as not uploaded.
        if (!uploadName) {
            Logger::logWarn(QStringLiteral("识别截图附件未保存：附件名查重未完成"),
                            {.logger = kAutoBookkeepingSaveLogger});
            co_return ScreenshotBinding{0, total, false};
        }
        const HttpReply reply =
            co_await uploadAttachmentWithRetry(filePath, time, *uploadName, recordIds.first());
        const Json body = parsedObject(reply);
        if (json::integerOr(body, "code", -1) != 1000) {
            Logger::logWarn(QStringLiteral("识别截图附件上传失败：") + messageOrCode(body),
                            {.logger = kAutoBookkeepingSaveLogger});
            co_return ScreenshotBinding{0, total, false};
        }
        const Json& data = json::member(body, "data");
        std::optional<qint64> attachmentId = attachmentIdOf(data);
        const QString serviceName = data.is_object() ? json::text(data, "name").trimmed() : QString();
        // The reply may lack the id although the upload succeeded; the attachment list of the
        // record it was uploaded under is then asked.
        if (!attachmentId) attachmentId = co_await fetchFirstRecordAttachmentId(recordIds.first());
        const QString wanted = attachmentNameStem(*uploadName).toLower();
        // Renames only if the service stored the file under another stem. Case is ignored, so
        // "Lunch" and "lunch" count as equal.
        if (attachmentId && !wanted.isEmpty() && wanted != attachmentNameStem(serviceName).toLower())
            co_await acctRenameAttachmentBySuggestion(
                *attachmentId, serviceName.isEmpty() ? ownFileName(filePath) : serviceName, time,
                *uploadName);
        // Without the id no further record can refer to the attachment. The upload still counts,
        // with just the first record bound.
        if (!attachmentId) {
            Logger::logWarn(QStringLiteral("识别截图上传后未取到附件 ID（仅第一条记录已绑定）"),
                            {.logger = kAutoBookkeepingSaveLogger});
            co_return ScreenshotBinding{1, total, true};
        }
        // Starts at 1 because the upload already bound the first record, which is also why the
        // loop begins at index 1.
        int bound = 1;
        QStringList unbound;
        for (qsizetype i = 1; i < recordIds.size(); ++i) {
            // The second call runs only if the first returned false, giving each record one retry.
            // A record that fails twice is listed in the log and does not stop the rest.
            if (co_await bindAttachmentToRecord(*attachmentId, recordIds[i]) ||
                co_await bindAttachmentToRecord(*attachmentId, recordIds[i]))
                ++bound;
            else
                unbound << QString::number(recordIds[i]);
        }
        QString line = QStringLiteral("识别截图附件绑定完成：附件=%1，逐条绑定 %2/%3 条")
                           .arg(*attachmentId)
                           .arg(bound)
                           .arg(total);
        if (!unbound.isEmpty())
            line += QStringLiteral("，未绑定记录=[") + unbound.join(QStringLiteral(", ")) + u']';
        Logger::logInfo(line, {.logger = kAutoBookkeepingSaveLogger});
        co_return ScreenshotBinding{bound, total, true};
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("识别截图附件绑定异常：") + errorText(e),
                        {.logger = kAutoBookkeepingSaveLogger});
    }
    co_return ScreenshotBinding{0, total, false};
}

QCoro::Task<bool> AutoBookkeepingManager::bindAttachmentToRecord(qint64 attachmentId, qint64 recordId) {
    try {
        Json body = Json::object();
        body["attachment_id"] = attachmentId;
        body["record_id"] = recordId;
        const Json reply = parsedObject(co_await HttpService::post(kReferencePath, body));
        if (json::integerOr(reply, "code", -1) != 1000) co_return false;
        // A code of 1000 alone is not enough: the record's list is read back and must contain the
        // attachment. If that read fails the set is empty and the result is false, so the caller
        // tries again.
        co_return (co_await attachmentIdsOfRecord(recordId)).contains(attachmentId);
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("识别截图引用到记录 %1 失败：").arg(recordId) + errorText(e),
                        {.logger = kAutoBookkeepingSaveLogger});
    }
    co_return false;
}

// A failed request is logged and gives an empty set, so callers cannot tell it from a record
// without attachments.
QCoro::Task<QSet<qint64>> AutoBookkeepingManager::attachmentIdsOfRecord(qint64 recordId) {
    QSet<qint64> ids;
    try {
        const Json reply = parsedObject(co_await HttpService::get(
            QStringLiteral("/mosstally/attachment/list/") + QString::number(recordId)));
        const Json& data = json::member(reply, "data");
        for (const Json& item : data.is_array() ? data : Json::array()) {
            if (!item.is_object()) continue;
            // Takes "id" when the key is present, else "attachment_id". Items that are not objects
            // and ids that are not positive are left out.
            const std::optional<qint64> id =
                json::integer(item.contains("id") ? item["id"] : json::member(item, "attachment_id"));
            if (id && *id > 0) ids.insert(*id);
        }
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("查询记录 %1 附件列表失败：").arg(recordId) + errorText(e),
                        {.logger = kAutoBookkeepingSaveLogger});
    }
    co_return ids;
}

QCoro::Task<std::optional<qint64>> AutoBookkeepingManager::fetchFirstRecordAttachmentId(qint64 recordId) {
    try {
        const Json reply = parsedObject(co_await HttpService::get(
            QStringLiteral("/mosstally/attachment/list/") + QString::number(recordId)));
        const Json& data = json::member(reply, "data");
        // Only the first listed item is considered, and it must be an object with a numeric id;
        // otherwise there is no result. As in attachmentIdOf, a number that is not an integer is
        // truncated.
        if (json::integerOr(reply, "code", -1) == 1000 && data.is_array() && !data.empty() &&
            data[0].is_object() && json::member(data[0], "id").is_number()) {
            const Json& id = data[0]["id"];
            co_return id.is_number_integer() ? id.get<qint64>() : qint64(id.get<double>());
        }
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账截图附件 ID 回查失败：") + errorText(e),
                        {.logger = kAutoBookkeepingSaveLogger});
    }
    co_return std::nullopt;
}
