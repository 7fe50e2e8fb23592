/*
 * Checks a typed amount, posts a new record and reduces whatever comes back to one
 * RecordSaveOutcome. In postRecordSave an answered reply goes through recordSaveOutcomeOf; a
 * FormatError thrown there joins the path of no answer at all and ends in the offline queue. A
 * refusal counts as an answer, so it is returned and not queued. entriesAfterSave then applies the
 * outcome to the caller's list.
 */
#include "core/record/record_save.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/park/game_settlement_wire.h"

#include <QRegularExpression>

namespace {

const QString kRecordSaveSavePath = QStringLiteral("/mosstally/record/save");

// Only code 1000 is success; a "code" that is there but no integer makes the reply unreadable.
const ServiceReadOptions kSaveReading{.missingCode = RecordSaveOutcome::kNoCode,
                                      .codeForm = CodeForm::integerOnly,
                                      .strictCode = true,
                                      .successFlagCounts = false};

// A member that is there and not null.
const Json* recordSavePresent(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    return value.is_null() ? nullptr : &value;
}

// The outcome of a reply that came as an envelope; FormatError for a member of the wrong type.
RecordSaveOutcome recordSaveOutcomeOf(const ServiceResult& reply) {
    RecordSaveOutcome outcome;
    // A refusal returns before data is looked at, so an odd data member there cannot send the body
    // to the queue.
    if (!reply.isOk()) {
        outcome.code = reply.code;
        outcome.message = reply.message.trimmed();
        outcome.readOnlyRejected = reply.code == codes::kLedgerReadOnly;
        return outcome;
    }
    outcome.ok = true;
    if (!reply.data.is_null() && !reply.data.is_object())
        throw FormatError(QStringLiteral("保存记录的 data 不是 JSON 对象"));
    if (const Json* id = reply.data.is_object() ? recordSavePresent(reply.data, "id") : nullptr) {
        if (!id->is_number_integer()) throw FormatError(QStringLiteral("保存记录的 id 不是整数"));
        outcome.id = json::integer(*id);
    }
    const Json* game = reply.data.is_object() ? recordSavePresent(reply.data, "gamification") : nullptr;
    // A null under data counts as missing and falls through to the top level, while an empty
    // object there is taken as found and stops the search.
    if (!game) game = recordSavePresent(reply.body, "gamification");
    if (game) outcome.gamification = nonEmptyGameSettlement(*game);
    return outcome;
}

}  // namespace

RecordAmountCheck checkRecordAmount(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {std::nullopt, QStringLiteral("请输入金额")};
    static const QRegularExpression plainDecimal(QStringLiteral(R"(^(\d+\.?\d*|\.\d+)$)"));
    if (plainDecimal.match(trimmed).hasMatch()) {
        const std::optional<Money> amount = Money::parse(trimmed);
        // "0.00" fits the pattern but is not above zero, so it ends in the same message as "-5" or
        // "1e3", which the pattern refuses.
        if (amount && *amount > Money()) return {amount, QString()};
    }
    return {std::nullopt, QStringLiteral("请输入有效金额")};
}

QCoro::Task<RecordSaveOutcome> postRecordSave(Json body) {
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, kRecordSaveSavePath, body, {.reading = kSaveReading});
    QString failure = reply.error;
    if (reply.answered()) {
        try {
            co_return recordSaveOutcomeOf(reply);
        } catch (const FormatError& e) {
            // C++ forbids co_await inside a catch handler, so only the text is kept here and the
            // queueing waits until after it.
            failure = e.message();
        }
    }
    RecordSaveOutcome outcome;
    Logger::logWarn(QStringLiteral("⚠️ 保存记录未得到可读的答复，转入离线队列：") +
                    failure);
    if (co_await OfflineCache::addRecord(std::move(body)))
        outcome.queuedOffline = true;
    else
        outcome.queueFailed = true;
    co_return outcome;
}

QList<RecordEntry> entriesAfterSave(QList<RecordEntry> entries, RecordEntry record,
                                    const RecordSaveOutcome& outcome) {
    if (!outcome.joinsList()) return entries;
    // Overwrites any id the record had, so a queued one ends with none.
    record.id = outcome.id;
    entries.append(std::move(record));
    return entries;
}
