// The recognition queue of the screenshot-bookkeeping manager: captured files are uploaded for
// recognition one at a time, their bills become pending entries, and the entries go to the host
// screen's batch handler (or wait, deferred, for the foreground).

#include "base/app_error.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/session/login_manager.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/recognition/ocr_service.h"

#include <QSet>

namespace {

const QString& kAutoBookkeepingQueueLogger = log_names::kAuto;
const QString kAutoBookkeepingQueueRecognizePath = QStringLiteral("/mosstally/ai/recognize");
// Applied at the end of each successful recognition, not when entries are shown. The notice about
// a full list spells the number out as text, so a new limit has to be changed in both places.
constexpr qsizetype kAutoBookkeepingQueueMaxPending = 12;

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A member of the reply item that must have one JSON type when present.
const Json* autoBookkeepingQueueTyped(const Json& item, const char* key, bool (Json::*isType)() const,
                                      const char* expected) {
    // A missing key and a JSON null both give nullptr, which leaves the default to the caller. A
    // wrong type throws, and recognizeScreenshotAndEnqueue turns that into a failed recognition.
    // The returned pointer points into item, so it must not outlive the parsed reply.
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return nullptr;
    if (!((*it).*isType)())
        throw FormatError(QStringLiteral("识别结果字段 %1 不是%2")
                              .arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
    return &*it;
}

// Absent or null text becomes an empty string, but a number is not converted: a category of 5
// throws instead of reading as "5".
QString autoBookkeepingQueueStringMember(const Json& item, const char* key) {
    const Json* v = autoBookkeepingQueueTyped(item, key, &Json::is_string, "文本");
    return v ? json::toQ(v->get<std::string>()) : QString();
}

}  // namespace

// The index holds only until pending next changes. Code that suspends after the lookup has to
// search again by id, as confirmDirect does after each save.
qsizetype AutoBookkeepingManager::pendingIndexOf(const QString& id) const {
    for (qsizetype i = 0; i < state_.pending.size(); ++i)
        if (state_.pending[i].id == id) return i;
    return -1;
}

qint64 AutoBookkeepingManager::nextRecognitionMicros() {
    // Two recognitions in one millisecond (or under a clock that stands still) still get their own ids.
    lastRecognitionMicros_ = std::max(lastRecognitionMicros_ + 1, Clock::instance().nowMs() * 1000);
    return lastRecognitionMicros_;
}

// The day comes from date and the hour and minute from time, and whatever is missing is taken from
// the fallback, or from now without one. An empty date keeps the base day, while a date that
// cannot be parsed returns the base unchanged and time is not looked at.
QDateTime AutoBookkeepingManager::resolveItemTime(const QString& date, const QString& time,
                                                  std::optional<QDateTime> fallback) {
    const QDateTime base = fallback.value_or(Clock::instance().now());
    QDate day = base.date();
    if (!date.trimmed().isEmpty()) {
        const std::optional<QDateTime> parsed = parseOccurredAt(date.trimmed());
        if (!parsed) return base;
        day = parsed->date();
    }
    int hour = base.time().hour();
    int minute = base.time().minute();
    // Hour and minute are judged separately: "9:xx" gives hour 9 with the base's minute. Text
    // without a colon changes neither, and a third part such as seconds is ignored.
    if (time.contains(u':')) {
        const QStringList parts = time.split(u':');
        bool ok = false;
        const int h = parts.value(0).trimmed().toInt(&ok);
        if (ok) hour = h;
        const int m = parts.value(1).trimmed().toInt(&ok);
        if (ok) minute = m;
    }
    // Calendar arithmetic: minute 60 is the next hour, hour 25 is 01:00 of the next day.
    return QDateTime(day, QTime(0, 0)).addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
}

// Runs in three steps: recognize the queued files, hand the new entries over as one batch, then
// work through what is left in pending. A call during a run returns at once; files queued
// meanwhile are picked up as long as the first loop is still going.
QCoro::Task<> AutoBookkeepingManager::processQueue() {
    if (processing_ || !isSignedIn()) co_return;
    processing_ = true;
    // The destructor resets the flag on each way out, exceptions included. Without it a throwing
    // step would leave processing_ set and later calls would return immediately.
    struct ClearOnExit {
        bool& flag;
        ~ClearOnExit() { flag = false; }
    } clear{processing_};

    QStringList newIds;
    // Sign-in is checked again before each file because the awaits below leave time for a
    // sign-out. The remaining files then stay queued.
    while (!state_.screenshotFiles.isEmpty() && isSignedIn()) {
        // Out of the queue before its recognition: a failed recognition is not retried.
        const QString path = state_.screenshotFiles.takeFirst();
        co_await saveState();
        const RecognizeOutcome outcome = co_await recognizeScreenshotAndEnqueue(path);
        newIds += outcome.ids;
    }

    if (!newIds.isEmpty()) {
        // newIds can name entries that the limit has already cut, so they are counted against
        // pending. With 10 entries waiting and 4 recognized, newIds holds 4 ids but showable is 2.
        const QSet<QString> fresh(newIds.begin(), newIds.end());
        int showable = 0;
        for (const AutoBookkeepingTrigger& entry : state_.pending)
            if (fresh.contains(entry.id)) ++showable;
        if (showable > 0) {
            Logger::logInfo(
                QStringLiteral("截图识别完成，准备展示：识别 %1 条，可展示 %2 条，前台=%3，批量处理器=%4")
                    .arg(newIds.size())
                    .arg(showable)
                    .arg(boolText(foreground_), boolText(bool(batchShowHandler_))),
                {.logger = kAutoBookkeepingQueueLogger});
            // foreground_ is not read again after this for the new batch, unlike in the loop over
            // the remaining entries further down.
            if (!foreground_) co_await showMainWindow();
            Logger::logInfo(QStringLiteral("截图识别前台展示：走应用内整批表格确认（批量处理器=%1）")
                                .arg(boolText(bool(batchShowHandler_))),
                            {.logger = kAutoBookkeepingQueueLogger});
            if (!batchShowHandler_) {
                for (AutoBookkeepingTrigger& entry : state_.pending)
                    if (fresh.contains(entry.id)) entry = entry.markedDeferred();
                co_await saveState();
            } else {
                QList<AutoBookkeepingTrigger> batch;
                // The batch keeps the order of recognition and skips ids that were cut. Its
                // entries leave pending, and the state is saved, before the handler runs, so the
                // loop below does not hand them over a second time.
                for (const QString& id : newIds) {
                    const qsizetype at = pendingIndexOf(id);
                    if (at >= 0) batch << state_.pending.takeAt(at);
                }
                if (!batch.isEmpty()) {
                    co_await saveState();
                    try {
                        // A copy: the host may clear its handler while the batch is shown.
                        const BatchShowHandler handler = batchShowHandler_;
                        if (handler) co_await handler(batch);
                    } catch (const std::exception& e) {
                        Logger::logWarn(QStringLiteral("悬浮记账球前台补捞确认表格异常：") + errorText(e),
                                        {.logger = kAutoBookkeepingQueueLogger});
                    }
                }
            }
        }
    }

    // Works from the front, and each pass either stops or removes at least one entry. In the
    // foreground, deferred A and B, undeferred C and deferred D give the batch A, B, then C is
    // dropped, then the batch D. In the background the first entry ends the loop. foreground_ is
    // read anew in each pass since the awaits may have changed it.
    while (!state_.pending.isEmpty()) {
        if (!state_.pending.first().isDeferred()) {
            if (!foreground_) break;
            // Left by an interrupted run and never shown: it goes unseen.
            state_.pending.removeFirst();
            co_await saveState();
            continue;
        }
        if (!foreground_) break;
        QList<AutoBookkeepingTrigger> batch;
        while (!state_.pending.isEmpty() && state_.pending.first().isDeferred())
            batch << state_.pending.takeFirst();
        co_await saveState();
        const BatchShowHandler handler = batchShowHandler_;
        if (!handler) continue;
        try {
            co_await handler(batch);
        } catch (const std::exception& e) {
            Logger::logWarn(QStringLiteral("悬浮记账球批量确认表格异常：") + errorText(e),
                            {.logger = kAutoBookkeepingQueueLogger});
        }
    }
}

QCoro::Task<AutoBookkeepingManager::RecognizeOutcome> AutoBookkeepingManager::recognizeScreenshotAndEnqueue(
    QString path) {
    // Without a phone nothing is uploaded and no notice appears. The other failures in this method
    // notify the user and also come back as an empty outcome, so processQueue simply goes on to
    // the next file.
    const QString phone = session_ && session_->session() ? session_->session()->phone : QString();
    if (phone.isEmpty()) co_return RecognizeOutcome{};
    const QString failedTitle = QStringLiteral("截图识别失败");
    try {
        // The OCR result decides only whether the log line is written; the image is uploaded in
        // either case.
        const OcrResult ocr = co_await OcrService::recognize(path);
        if (ocr.hasText())
            Logger::logInfo(QStringLiteral("截图 OCR 结果疑似乱码，回退上传原图由后端识别"),
                            {.logger = kAutoBookkeepingQueueLogger});
        const HttpReply reply = co_await HttpService::uploadFile(kAutoBookkeepingQueueRecognizePath,
                                                                 {{QStringLiteral("phone"), phone}},
                                                                 QStringLiteral("image"), path);
        const std::optional<Json> body = json::parse(reply.body);
        if (!body || !body->is_object()) throw FormatError(QStringLiteral("识别回复不是 JSON 对象"));
        // A reply without a code reads as -1 and so counts as refused.
        const qint64 code = json::integerOr(*body, "code", -1);
        if (code != 1000) {
            const Json& message = json::member(*body, "message");
            // The user sees the service's own message if it is not blank, else the known text for
            // the code, else the general title. A message of spaces only is trimmed to nothing and
            // falls through to the code.
            QString text = message.is_string() ? json::toQ(message.get<std::string>()).trimmed() : QString();
            if (text.isEmpty())
                text = ErrorCode::contains(int(code)) ? ErrorCode::getMessage(int(code)) : failedTitle;
            notifyUserMessage(failedTitle, text);
            co_return RecognizeOutcome{};
        }
        const Json& data = json::member(*body, "data");
        if (!data.is_null() && !data.is_object()) throw FormatError(QStringLiteral("识别结果 data 不是对象"));
        const Json& items = json::member(data, "items");
        if (!items.is_null() && !items.is_array())
            throw FormatError(QStringLiteral("识别结果 items 不是列表"));
        // Nothing recognized is a normal answer with its own notice. Data or items of a wrong type
        // has already thrown above and ends in the general failure notice instead.
        if (items.is_null() || items.empty()) {
            notifyUserMessage(
                QStringLiteral("未识别到消费信息"),
                QStringLiteral("截图中未识别到金额/消费信息，可能当前页面禁止截屏，请手动记账或稍后重试"));
            co_return RecognizeOutcome{};
        }
        // One number serves the whole reply; the item's position in it tells its entries apart.
        const qint64 micros = nextRecognitionMicros();
        // Read every item before anything is appended: a wrongly typed one fails the whole reply.
        QList<AutoBookkeepingTrigger> made;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Json& item = items[i];
            if (!item.is_object()) throw FormatError(QStringLiteral("识别结果条目不是对象"));
            const QString category = autoBookkeepingQueueStringMember(item, "category").trimmed();
            const Json* amount = autoBookkeepingQueueTyped(item, "amount", &Json::is_number, "数字");
            const Json* isExpense =
                autoBookkeepingQueueTyped(item, "is_expense", &Json::is_boolean, "布尔值");
            const QString description = autoBookkeepingQueueStringMember(item, "description");
            const QString date = autoBookkeepingQueueStringMember(item, "record_date");
            const QString time = autoBookkeepingQueueStringMember(item, "record_time");
            const double value = amount ? amount->get<double>() : 0;
            // An incomplete item is passed over without failing the others. A missing amount was
            // read as 0 and is dropped here too.
            if (category.isEmpty() || !(value > 0)) continue;
            AutoBookkeepingTrigger entry;
            // The position counts skipped items as well: if the second of three is passed over,
            // the ids end in _0 and _2.
            entry.id = QStringLiteral("screenshot_%1_%2").arg(micros).arg(i);
            entry.amount = value;
            entry.merchant = description;
            // An item that does not say which it is counts as an expense.
            entry.isExpense = isExpense ? isExpense->get<bool>() : true;
            entry.suggestedCategory = category;
            // No fallback is given, so an item without a date or time gets the moment of
            // recognition.
            entry.occurredAt = resolveItemTime(date, time);
            Json extras = Json::object();
            extras["file_path"] = json::str(path);
            // The request id is fixed here, once for each entry, and travels in extras.
            // saveTriggerDirectly sends it with the record, so a second attempt at the same entry
            // repeats the same id.
            extras["client_request_id"] = json::str(newRecordRequestId());
            extras["attachment_name"] = json::str(json::text(item, "attachment_name").trimmed());
            extras["category_private"] = json::str(json::text(item, "category_private").trimmed());
            extras["category_business"] = json::str(json::text(item, "category_business").trimmed());
            entry.extras = std::move(extras);
            made << entry;
        }
        RecognizeOutcome outcome;
        for (const AutoBookkeepingTrigger& entry : made) {
            state_.pending << entry;
            outcome.ids << entry.id;
            ++outcome.count;
        }
        if (state_.pending.size() > kAutoBookkeepingQueueMaxPending) {
            // The twelve oldest stay, even when the newest were just made.
            bool cutFresh = false;
            // New entries sit at the end, so they are the first to go. With 11 waiting and 3 new,
            // the first new one stays and two are cut. The notice appears only if one of this
            // reply's entries is among those cut; outcome.ids still lists them, which processQueue
            // allows for.
            for (qsizetype i = kAutoBookkeepingQueueMaxPending; i < state_.pending.size(); ++i)
                if (outcome.ids.contains(state_.pending[i].id)) cutFresh = true;
            state_.pending.resize(kAutoBookkeepingQueueMaxPending);
            if (cutFresh)
                notifyUserMessage(
                    QStringLiteral("待确认账单已满"),
                    QStringLiteral("待确认的账单已有 12 笔，本次识别的账单未加入，请先处理后再截图"));
        }
        co_await saveState();
        co_return outcome;
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账截图识别失败：") + errorText(e),
                        {.logger = kAutoBookkeepingQueueLogger});
        notifyUserMessage(failedTitle, QStringLiteral("截图识别失败，请稍后重试或手动记账"));
    }
    co_return RecognizeOutcome{};
}
