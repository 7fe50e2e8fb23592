#pragma once

#include "core/threshold/expense_thresholds.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// How one upload of thresholds ended for the values a caller handed in.
enum class ThresholdUploadOutcome {
    confirmed,  // the service answered HTTP 200 with code 1000
    refused,    // the service answered something else
    noReply,    // a time-out or a transport failure
};

// The monthly expense thresholds of each account, kept locally and on the service.
//
// Locally each phone has its own two files in the documents directory, named with the phone's
// digits only: "expense_thresholds_<phone>.json" (the encrypted local envelope around
// {category: threshold}) and the flag "thresholds_pending_<phone>.flag" ("pending"), whose
// existence says that the service may lack what the thresholds file holds. An empty phone has no
// files: nothing is read or written for it.
//
// Uploads go one at a time per phone and the latest values win: values handed in while an upload
// is in flight wait, and newer ones replace them before they are sent, so a later upload can never
// be overtaken by an older one. The flag is set before each upload and removed only when the
// service confirmed the newest values (HTTP 200, code 1000) and nothing newer waits.
class ThresholdSync {
public:
    ThresholdSync() = delete;

    static QString thresholdsFilePath(const QString& phone);
    static QString pendingFlagPath(const QString& phone);

    // The phone's local thresholds; none when there is no file, it is blank or holds no JSON
    // object, or the phone is empty. Throws when the file cannot be read, fails its integrity check
    // or holds a value that is not a number.
    static QCoro::Task<std::optional<ExpenseThresholds>> readLocal(QString phone);
    // Overwrites the phone's thresholds file with the whole map; writes happen one at a time, in
    // the order of the calls. Throws when the file cannot be written; nothing for an empty phone.
    static QCoro::Task<> writeLocal(QString phone, ExpenseThresholds thresholds);

    // POSTs {"phone", "thresholds"} to "/mosstally/threshold/save" in the phone's upload line (see
    // above). Completes with the outcome of the upload that carried these values or, when newer
    // ones replaced them before they went, of the one that carried those. Never throws.
    static QCoro::Task<ThresholdUploadOutcome> upload(QString phone, ExpenseThresholds thresholds);

    // Uploads the local thresholds when the phone's flag is set. A missing thresholds file, or one
    // without a JSON object, only removes the flag. Logs "📦 阈值同步成功：已上传至服务器" when the
    // service confirmed them, and the warning "📦 阈值同步失败：网络不可用，稍后重试" when the file
    // could not be read or no reply came; the flag then stays. Never throws.
    static QCoro::Task<> syncToServer(QString phone);

    // Write and remove the phone's flag; a failure is logged as the warning
    // "阈值同步本地操作失败（已忽略）：" with the error. Nothing for an empty phone.
    static QCoro::Task<> markPending(QString phone);
    static QCoro::Task<> clearPending(QString phone);
    // Whether the phone's flag exists; false when that cannot be told.
    static QCoro::Task<bool> hasPending(QString phone);

    // The thresholds file and the flag of `from` become those of `to` (renamed, not re-sealed);
    // files `to` already has are replaced. Throws when a rename fails.
    static QCoro::Task<> rekeyPhone(QString from, QString to);

    // Forgets the upload lines (uploads still running finish on their own).
    static void resetForTesting();
};
