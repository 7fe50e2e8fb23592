/*
 * Keeps each phone's thresholds in a local file and sends them to the service, with a flag file
 * recording that an upload is still owed. upload puts values into the phone's UploadLine, and
 * runUploadLine sends them one after the other through sendOnce, which sets the flag before the
 * request and clears it on confirmation. After a failure syncToServer starts again from flag and
 * file, so an edit has to be written locally before it is uploaded. The upload lines live in a
 * static hash without a lock, so their users must share one thread.
 */
#include "core/threshold/threshold_sync.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/logger.h"
#include "base/serial_gate.h"
#include "base/spawn.h"
#include "base/test_reset.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/session/phone_rekey.h"
#include "core/threshold/expense_thresholds_wire.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSaveFile>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kThresholdSyncSavePath = u"/mosstally/threshold/save"_s;
const QString kLocalFailure = u"阈值同步本地操作失败（已忽略）："_s;
const QString kSyncFailed = u"📦 阈值同步失败：网络不可用，稍后重试"_s;
const QString kSyncDone = u"📦 阈值同步成功：已上传至服务器"_s;

// The phone as it appears in file names: its ASCII digits, nothing else, so that no phone can
// name a path of its own.
QString fileKeyOf(const QString& phone) {
    // "12-34" becomes "1234". Phones with equal digits share their files and upload line, and a
    // phone without digits gives an empty key, which the coroutines below treat as no phone.
    QString digits;
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9') digits += c;
    return digits;
}

// Holds every write of a thresholds file, so that two writes never interleave.
SerialGate& fileGate() {
    static SerialGate gate;
    return gate;
}

// One phone's uploads: the values waiting to go next, and the promise of their outcome, shared
// by every caller whose values they are or replaced.
struct UploadLine {
    std::optional<ExpenseThresholds> waiting;
    // Set and taken together with `waiting`. If B and C arrive while A is being sent, both callers
    // share this promise, C replaces B, and B's caller gets the outcome of C.
    std::shared_ptr<QPromise<ThresholdUploadOutcome>> waitingOutcome;
    // Keeps its value after the promise has left the line, until upload creates the next promise.
    QFuture<ThresholdUploadOutcome> waitingDone;
    bool sending = false;
};

QHash<QString, std::shared_ptr<UploadLine>>& uploadLines() {
    static QHash<QString, std::shared_ptr<UploadLine>> lines;
    return lines;
}

// `line` is a plain reference; the shared_ptr in runUploadLine, which awaits this call, keeps it
// alive.
QCoro::Task<ThresholdUploadOutcome> sendOnce(QString phone, ExpenseThresholds values, UploadLine& line) {
    // Until the service confirms them, it may lack what the file holds.
    co_await ThresholdSync::markPending(phone);
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["thresholds"] = expenseThresholdsToJson(values);
    const ServiceResult result =
        co_await callService(ServiceMethod::post, kThresholdSyncSavePath, std::move(body),
                             {.reading = {.successFlagCounts = false}});
    if (result.isOk() && result.httpStatus == 200) {
        // Tested after the reply: values that arrived during the request are not on the service
        // yet, so the flag has to stay for them.
        if (!line.waiting) co_await ThresholdSync::clearPending(phone);
        co_return ThresholdUploadOutcome::confirmed;
    }
    // In both cases the flag stays set, so a later syncToServer sends again.
    co_return result.isFailed() ? ThresholdUploadOutcome::noReply : ThresholdUploadOutcome::refused;
}

QCoro::Task<> runUploadLine(QString phone, std::shared_ptr<UploadLine> line) {
    while (line->waiting) {
        ExpenseThresholds values = std::move(*line->waiting);
        // A moved-from optional still counts as filled, so it is emptied by hand before the wait.
        // Otherwise the loop would not end, and sendOnce would take the values in flight for newer
        // ones and leave the flag set.
        line->waiting.reset();
        const std::shared_ptr<QPromise<ThresholdUploadOutcome>> outcome = std::move(line->waitingOutcome);
        line->waitingOutcome.reset();
        const ThresholdUploadOutcome sent = co_await sendOnce(phone, std::move(values), *line);
        outcome->addResult(sent);
        outcome->finish();
    }
    // No suspension lies between the last test of `waiting` and this line, so new values are
    // either seen by the loop or find `sending` false and start a new run.
    line->sending = false;
}

}  // namespace

QString ThresholdSync::thresholdsFilePath(const QString& phone) {
    return AppPaths::instance().documentsDir() + u"/expense_thresholds_"_s + fileKeyOf(phone) + u".json"_s;
}

QString ThresholdSync::pendingFlagPath(const QString& phone) {
    return AppPaths::instance().documentsDir() + u"/thresholds_pending_"_s + fileKeyOf(phone) + u".flag"_s;
}

QCoro::Task<std::optional<ExpenseThresholds>> ThresholdSync::readLocal(QString phone) {
    if (fileKeyOf(phone).isEmpty()) co_return std::nullopt;
    QFile file(thresholdsFilePath(phone));
    if (!file.exists()) co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const std::optional<Json> value = co_await EncryptedLocalStore::decode(text);
    if (!value || !value->is_object()) co_return std::nullopt;
    std::optional<ExpenseThresholds> thresholds = expenseThresholdsFromJson(*value);
    // Throws instead of returning nothing, because syncToServer removes the flag when it gets
    // nothing; a damaged file must leave the flag set.
    if (!thresholds) throw FormatError(u"阈值文件中有不是有效数字的阈值"_s);
    co_return thresholds;
}

QCoro::Task<> ThresholdSync::writeLocal(QString phone, ExpenseThresholds thresholds) {
    if (fileKeyOf(phone).isEmpty()) co_return;
    auto turn = fileGate().acquire();
    // The hold lasts until the coroutine ends, so a second write cannot start while encode is
    // suspended.
    const SerialGate::Hold hold = co_await turn;
    const QString text = co_await EncryptedLocalStore::encode(expenseThresholdsToJson(thresholds));
    QSaveFile file(thresholdsFilePath(phone));
    if (!file.open(QIODevice::WriteOnly)) throw AppError(file.errorString());
    file.write(text.toUtf8());
    // QSaveFile writes to a temporary file and puts it in place here; after a failed write, commit
    // returns false and the old file stays. So readLocal, which takes no turn at the gate, finds
    // the old content or the new, not a mixture.
    if (!file.commit()) throw AppError(file.errorString());
}

QCoro::Task<> ThresholdSync::rekeyPhone(QString from, QString to) {
    // Equal keys have to stop here: source and target would be the same file, and the loop would
    // remove it before the rename.
    if (fileKeyOf(from).isEmpty() || fileKeyOf(to).isEmpty() || fileKeyOf(from) == fileKeyOf(to)) co_return;
    auto turn = fileGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    for (const auto& pathOf : {&ThresholdSync::thresholdsFilePath, &ThresholdSync::pendingFlagPath}) {
        const QString source = pathOf(from);
        // Where `from` lacks a file, the one that `to` has stays in place.
        if (!QFile::exists(source)) continue;
        const QString target = pathOf(to);
        // QFile::rename does not overwrite, so an existing target has to go first.
        if (QFile::exists(target) && !QFile::remove(target)) throw AppError(u"无法替换 "_s + target);
        if (!QFile::rename(source, target)) throw AppError(u"无法移动 "_s + source);
    }
}

MOSS_PHONE_REKEY("支出阈值", ThresholdSync::rekeyPhone)

QCoro::Task<ThresholdUploadOutcome> ThresholdSync::upload(QString phone, ExpenseThresholds thresholds) {
    if (fileKeyOf(phone).isEmpty()) co_return ThresholdUploadOutcome::refused;
    std::shared_ptr<UploadLine>& slot = uploadLines()[fileKeyOf(phone)];
    if (!slot) slot = std::make_shared<UploadLine>();
    // A copy of the pointer, since `slot` refers into the hash and can become invalid when another
    // phone is inserted.
    const std::shared_ptr<UploadLine> line = slot;
    // An existing promise means that values are already waiting; the new ones replace them and
    // share their outcome.
    if (!line->waitingOutcome) {
        line->waitingOutcome = std::make_shared<QPromise<ThresholdUploadOutcome>>();
        line->waitingOutcome->start();
        line->waitingDone = line->waitingOutcome->future();
    }
    line->waiting = std::move(thresholds);
    // Copied before the line runs and before the wait, as a later call may put the next promise's
    // future into waitingDone.
    const QFuture<ThresholdUploadOutcome> done = line->waitingDone;
    // A running line picks the values up in its next pass; a second run would let two requests for
    // one phone overlap.
    if (!line->sending) {
        line->sending = true;
        spawn(runUploadLine(phone, line), u"阈值同步"_s);
    }
    co_return co_await done;
}

QCoro::Task<> ThresholdSync::syncToServer(QString phone) {
    if (fileKeyOf(phone).isEmpty() || !co_await hasPending(phone)) co_return;
    std::optional<ExpenseThresholds> local;
    try {
        local = co_await readLocal(phone);
    } catch (const std::exception& e) {
        Logger::logWarn(kSyncFailed, {.error = errorText(e)});
        co_return;
    }
    if (!local) {
        co_await clearPending(phone);
        co_return;
    }
    switch (co_await upload(phone, std::move(*local))) {
        case ThresholdUploadOutcome::confirmed:
            Logger::logInfo(kSyncDone);
            break;
        case ThresholdUploadOutcome::noReply:
            Logger::logWarn(kSyncFailed);
            break;
        // Not logged here. The flag stays, as sendOnce removes it only on confirmation.
        case ThresholdUploadOutcome::refused:
            break;
    }
}

QCoro::Task<> ThresholdSync::markPending(QString phone) {
    if (fileKeyOf(phone).isEmpty()) co_return;
    // The file's existence is what counts; hasPending does not read the content. A failure is
    // logged and not thrown, so sendOnce goes on with the request.
    QSaveFile file(pendingFlagPath(phone));
    if (!file.open(QIODevice::WriteOnly) || file.write("pending") < 0 || !file.commit())
        Logger::logWarn(kLocalFailure + file.errorString());
}

QCoro::Task<> ThresholdSync::clearPending(QString phone) {
    if (fileKeyOf(phone).isEmpty()) co_return;
    QFile file(pendingFlagPath(phone));
    if (file.exists() && !file.remove()) Logger::logWarn(kLocalFailure + file.errorString());
}

QCoro::Task<bool> ThresholdSync::hasPending(QString phone) {
    if (fileKeyOf(phone).isEmpty()) co_return false;
    co_return QFile::exists(pendingFlagPath(phone));
}

void ThresholdSync::resetForTesting() {
    // A running runUploadLine holds its own shared_ptr, so its line outlives the clear.
    uploadLines().clear();
}

MOSS_TEST_RESET(ThresholdSync::resetForTesting)
