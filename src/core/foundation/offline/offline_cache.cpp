#include "core/foundation/offline/offline_cache.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/serial_gate.h"
#include "base/test_reset.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/security/keys/local_key_tables.h"
#include "core/foundation/session/phone_rekey.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <memory>

namespace {

const QString kFileName = QStringLiteral("offline_records.json");
const QString kOfflineCacheRecordSavePath = QStringLiteral("/mosstally/record/save");
const QString& kHttpLogger = log_names::kHttp;
const char* const kBookkeepingKeys[] = {"inflight", "attempts", "last_error", "maybe_saved",
                                        "last_attempt_at"};

// Held by every operation on the queue file, so that no two read-modify-writes interleave.
SerialGate& queueGate() {
    static SerialGate gate;
    return gate;
}

QString requestIdOf(const Json& entry) {
    return json::text(entry, "client_request_id");
}

// The entry an operation means: the one at `index` while it still carries `requestId`; else the
// one that carries it elsewhere (an entry without an id is only ever taken at its own index).
int locate(const QList<Json>& entries, int index, const std::optional<QString>& requestId) {
    const bool inRange = index >= 0 && index < entries.size();
    if (!requestId) return inRange ? index : -1;
    if (inRange && requestIdOf(entries[index]) == *requestId) return index;
    if (requestId->isEmpty()) return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (requestIdOf(entries[i]) == *requestId) return i;
    return -1;
}

// The stored number of failed uploads: a number made an integer, else 0.
qint64 attemptsOf(const Json& entry) {
    const Json& value = json::member(entry, "attempts");
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) return static_cast<qint64>(value.get<double>());
    return 0;
}

// The queue file exists but cannot be decoded (a failed tag check, bad JSON).
class DamagedQueueError : public AppError {
public:
    using AppError::AppError;
};

// Moves a damaged queue file aside, bytes unchanged, so that new offline saves are not refused
// for good; gives the new path, or nothing when the move failed.
std::optional<QString> setAsideDamagedQueue() {
    const QString aside = OfflineCache::filePath() + QStringLiteral(".damaged-") +
                          Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!QFile::rename(OfflineCache::filePath(), aside)) return std::nullopt;
    return aside;
}

// Reads and decodes the whole queue. A missing or blank file, or a value that is not a list, is an
// empty queue; a file that cannot be read or decoded throws.
QCoro::Task<QList<Json>> readAll() {
    QFile file(OfflineCache::filePath());
    if (!file.exists()) co_return QList<Json>{};
    if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    std::optional<Json> value;
    try {
        value = co_await EncryptedLocalStore::decode(text);
    } catch (const std::exception& e) {
        // A key that cannot be used says nothing about the queue: it stays where it is.
        if (!localKeyUsable()) throw AppError(errorText(e));
        throw DamagedQueueError(errorText(e));
    }
    QList<Json> entries;
    if (value && value->is_array())
        for (const Json& entry : *value) entries.append(entry);
    co_return entries;
}

// Encodes and writes the whole queue; the file is replaced at once, so a crash mid-write leaves the
// previous queue rather than half of one. An empty queue is no file at all: nothing waits, and no
// sealed empty list is left behind.
QCoro::Task<> writeAll(QList<Json> entries) {
    if (entries.isEmpty()) {
        QFile file(OfflineCache::filePath());
        if (file.exists() && !file.remove()) throw AppError(file.errorString());
        co_return;
    }
    Json list = Json::array();
    for (Json& entry : entries) list.push_back(std::move(entry));
    const QString text = co_await EncryptedLocalStore::encode(std::move(list));
    QSaveFile file(OfflineCache::filePath());
    if (!file.open(QIODevice::WriteOnly)) throw AppError(file.errorString());
    file.write(text.toUtf8());
    if (!file.commit()) throw AppError(file.errorString());
}

QString errorTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// Changes one entry in place; nothing for an entry that is not there.
QCoro::Task<> updateEntry(int index, std::optional<QString> requestId, std::function<void(Json&)> change) {
    auto turn = queueGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    std::exception_ptr error;
    try {
        QList<Json> entries = co_await readAll();
        const int at = locate(entries, index, requestId);
        if (at < 0 || !entries[at].is_object()) co_return;
        change(entries[at]);
        co_await writeAll(std::move(entries));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) Logger::logWarn(QStringLiteral("离线缓存标记更新失败（已忽略）：") + errorTextOf(error));
}

}  // namespace

QCoro::Task<> OfflineCache::rekeyPhone(QString from, QString to) {
    auto turn = queueGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    QList<Json> entries = co_await readAll();
    bool changed = false;
    for (Json& entry : entries) {
        if (!entry.is_object() || json::text(entry, "phone") != from) continue;
        entry["phone"] = json::str(to);
        changed = true;
    }
    if (changed) co_await writeAll(std::move(entries));
}

MOSS_PHONE_REKEY("离线记账队列", OfflineCache::rekeyPhone)

namespace {

struct RunningWalk {
    QString phone;
    OfflineUploadSummary summary;  // set before `done` finishes
    QFuture<void> done;
};

std::shared_ptr<RunningWalk>& runningWalk() {
    static std::shared_ptr<RunningWalk> walk;
    return walk;
}

QCoro::Task<OfflineUploadSummary> walkQueue(QString phone, OfflineEntrySavedCallback onSaved,
                                            std::function<QCoro::Task<bool>()> serviceAnswers) {
    OfflineUploadSummary summary;
    const QList<Json> entries = co_await OfflineCache::getAll();
    QList<int> mine;
    for (int i = 0; i < entries.size(); ++i) {
        // The session's token may only carry its own phone's records.
        if (!phone.isEmpty() && json::text(entries[i], "phone") == phone)
            mine.append(i);
        else
            ++summary.otherPhones;
    }
    if (mine.isEmpty()) co_return summary;
    if (serviceAnswers) {
        bool answers = false;
        try {
            answers = co_await serviceAnswers();
        } catch (...) {
            answers = false;
        }
        if (!answers) co_return summary;
    }
    // Last first: removing a saved entry never moves one still to be sent.
    for (int k = mine.size() - 1; k >= 0; --k) {
        const int index = mine[k];
        OfflineSavedCallback savedHere;
        if (onSaved) {
            savedHere = [onSaved, entry = entries[index]](const Json& reply) {
                return onSaved(entry, reply);
            };
        }
        switch (co_await syncOfflineRecord(entries[index], index, std::move(savedHere))) {
            case OfflineSyncOutcome::saved:
                ++summary.saved;
                break;
            case OfflineSyncOutcome::explicitFailure:
                ++summary.refused;
                break;
            case OfflineSyncOutcome::ambiguous:
                ++summary.ambiguous;
                break;
        }
    }
    // Saved entries were removed one by one; the file is not cleared, since a save that failed
    // during the walk may have appended an entry that must stay.
    if (summary.refused == 0 && summary.ambiguous == 0)
        Logger::logInfo(QStringLiteral("📦 离线缓存同步完成：所有记录已上传至服务器"));
    co_return summary;
}

}  // namespace

QString OfflineCache::filePath() {
    return AppPaths::instance().documentsDir() + u'/' + kFileName;
}

QCoro::Task<bool> OfflineCache::addRecord(Json entry) {
    auto turn = queueGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    std::exception_ptr error;
    try {
        QList<Json> entries;
        try {
            entries = co_await readAll();
        } catch (const DamagedQueueError& damaged) {
            // Refusing every later offline save would lose them: keep the damaged file for
            // recovery and start a new queue.
            const std::optional<QString> aside = setAsideDamagedQueue();
            if (!aside) throw;
            Logger::logWarn(
                QStringLiteral("⚠️ 离线缓存文件无法解码，已另存为 %1 并新建缓存：%2")
                    .arg(*aside, damaged.message()));
        }
        entries.append(std::move(entry));
        const qsizetype length = entries.size();
        co_await writeAll(std::move(entries));
        Logger::logInfo(QStringLiteral("📦 离线缓存：已保存 1 条记录，当前缓存共 %1 条").arg(length));
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    Logger::logError(QStringLiteral("❌ 离线缓存写入失败: ") + errorTextOf(error));
    co_return false;
}

QCoro::Task<QList<Json>> OfflineCache::getAll() {
    auto turn = queueGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    try {
        co_return co_await readAll();
    } catch (...) {
    }
    co_return QList<Json>{};
}

QCoro::Task<> OfflineCache::removeAt(int index, std::optional<QString> requestId) {
    auto turn = queueGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    std::exception_ptr error;
    try {
        QList<Json> entries = co_await readAll();
        const int at = locate(entries, index, requestId);
        if (at < 0) co_return;
        entries.removeAt(at);
        co_await writeAll(std::move(entries));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) Logger::logError(QStringLiteral("❌ 离线缓存删除记录失败: ") + errorTextOf(error));
}

QCoro::Task<> OfflineCache::markInFlight(int index, std::optional<QString> requestId) {
    const QString now =
        Clock::instance().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    co_await updateEntry(index, std::move(requestId), [now](Json& entry) {
        entry["inflight"] = true;
        entry["last_attempt_at"] = json::str(now);
    });
}

QCoro::Task<> OfflineCache::markFailed(int index, bool maybeSaved, QString lastError,
                                       std::optional<QString> requestId) {
    co_await updateEntry(index, std::move(requestId), [maybeSaved, lastError](Json& entry) {
        entry["inflight"] = false;
        entry["attempts"] = attemptsOf(entry) + 1;
        entry["last_error"] = json::str(lastError);
        entry["maybe_saved"] = maybeSaved;
    });
}

Json OfflineCache::payloadOf(const Json& entry) {
    Json payload = entry;
    if (payload.is_object())
        for (const char* key : kBookkeepingKeys) payload.erase(key);
    return payload;
}

QCoro::Task<> OfflineCache::clear() {
    auto turn = queueGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    QFile file(filePath());
    if (file.exists() && !file.remove()) {
        Logger::logError(QStringLiteral("❌ 离线缓存清除失败: ") + file.errorString());
        co_return;
    }
    Logger::logInfo(QStringLiteral("📦 离线缓存：已清空"));
}

void OfflineCache::resetForTesting() {
    runningWalk().reset();
}

QCoro::Task<OfflineSyncOutcome> syncOfflineRecord(Json entry, int index, OfflineSavedCallback onSaved) {
    const QString requestId = requestIdOf(entry);
    co_await OfflineCache::markInFlight(index, requestId);

    std::optional<QString> refusal;
    QString error;
    const ServiceResult result =
        co_await callService(ServiceMethod::post, kOfflineCacheRecordSavePath, OfflineCache::payloadOf(entry),
                             {.reading = {.missingCode = 0}});
    if (result.isOk()) {
        try {
            if (onSaved) co_await onSaved(result.body);
            co_await OfflineCache::removeAt(index, requestId);
            co_return OfflineSyncOutcome::saved;
        } catch (const std::exception& e) {
            error = errorText(e);
        }
    } else if (result.isRefused()) {
        refusal = result.message.isEmpty() ? json::text(result.body, "code") : result.message;
    } else {
        error = result.isUnreadable() ? QStringLiteral("服务端响应不是 JSON 对象") : result.error;
    }

    if (refusal) {
        const qint64 attempts = attemptsOf(entry) + 1;
        co_await OfflineCache::markFailed(index, false, *refusal, requestId);
        Logger::logWarn(
            QStringLiteral("离线补传被服务端拒绝（已保留待重试，第 %1 次）：").arg(attempts) + *refusal,
            {.ctx = {{QStringLiteral("event"), QStringLiteral("offline_sync_rejected")},
                     {QStringLiteral("attempts"), attempts}},
             .logger = kHttpLogger});
        co_return OfflineSyncOutcome::explicitFailure;
    }

    const QString text = error;
    co_await OfflineCache::markFailed(index, true, text, requestId);
    Logger::logWarn(QStringLiteral("离线补传结果不明（服务端可能已落库），保留缓存待下次重试：") + text,
                    {.ctx = {{QStringLiteral("event"), QStringLiteral("offline_sync_ambiguous")}},
                     .logger = kHttpLogger});
    co_return OfflineSyncOutcome::ambiguous;
}

QCoro::Task<OfflineUploadSummary> uploadOfflineQueue(QString phone, OfflineEntrySavedCallback onSaved,
                                                     std::function<QCoro::Task<bool>()> serviceAnswers) {
    // Only one walk at a time: two overlapping walks would send the same entries twice.
    while (const std::shared_ptr<RunningWalk> running = runningWalk()) {
        co_await QFuture<void>(running->done);
        if (running->phone == phone) co_return running->summary;
    }
    auto walk = std::make_shared<RunningWalk>();
    QPromise<void> promise;
    walk->phone = phone;
    walk->done = promise.future();
    promise.start();
    runningWalk() = walk;

    try {
        walk->summary = co_await walkQueue(std::move(phone), std::move(onSaved), std::move(serviceAnswers));
    } catch (...) {
        // walkQueue's steps never throw; nothing escapes a walk.
    }
    if (runningWalk() == walk) runningWalk().reset();
    promise.finish();
    co_return walk->summary;
}

MOSS_TEST_RESET(OfflineCache::resetForTesting)
