/*
 * Uploads picked files to records, references library attachments from them, and keeps the
 * attachments of offline saves in a sealed file until they can be sent. A queued save passes
 * through three steps: keep copies its files and stores an entry, assignRecordId gives the entry
 * its record id, and uploadReady sends its items one by one and removes each from the store. Reads
 * and changes of the store take turns at one gate, which is not held during uploads. Two more
 * pieces of state last for the whole process: the recently assigned ids and the flag that admits
 * one upload run at a time.
 */
#include "core/attachment/record_attachments.h"

#include "core/attachment/queued_record_attachments.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/money.h"
#include "base/result_codes.h"
#include "base/serial_gate.h"
#include "base/test_reset.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/net/upload_content_guard.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/security/keys/local_key_tables.h"
#include "core/ui/failure_text.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

const QString kStoreName = u"offline_record_attachments.json"_s;
// Shared by the direct upload, the queued upload and the queued reference, so that these replies
// are read by the same options.
constexpr ServiceReadOptions kRecordAttachmentsCodeOnly{.successFlagCounts = false};

// textsFor fills these by position, so the order of the fields and of its two lists must change
// together.
struct UploadTexts {
    QString tooLarge;
    QString added;
    QString transport;
    QString unreadable;
    QString otherFailure;
};

// uploadRecordAttachment picks from these: tooLarge for HTTP 413, transport for a NetworkError,
// unreadable for a reply that is neither success nor refusal, and otherFailure for timeouts and
// the remaining exceptions.
UploadTexts textsFor(RecordUploadKind kind) {
    if (kind == RecordUploadKind::voice)
        return {u"语音文件过大，无法上传"_s, u"语音已添加"_s, u"语音上传失败：文件可能过大，或网络连接中断"_s,
                u"语音上传失败，请稍后重试"_s, u"语音上传失败，请检查网络"_s};
    return {u"文件超过上传大小上限，请压缩后重试"_s, u"附件已添加"_s,
            u"上传失败：文件可能过大，或网络连接中断"_s, u"上传失败，请稍后重试"_s,
            kCheckNetworkFailures.network};
}

// Voice uploads get one text whatever the code; other uploads get the text that belongs to the
// code.
QString recordAttachmentsRefusalText(RecordUploadKind kind, qint64 code) {
    if (kind == RecordUploadKind::voice) return u"语音上传失败，请重试"_s;
    // The table's text for 3303 speaks of avatars.
    if (code == codes::kAvatarTooLarge) return u"附件文件大小超过限制"_s;
    return refusalCodeText(code);
}

// A function-local static gives all users of the store the same gate, created at first use.
SerialGate& storeGate() {
    static SerialGate gate;
    return gate;
}

bool& uploadRunning() {
    static bool running = false;
    return running;
}

// Record ids given to queued saves of this run, newest last. A queue walk can store a save in the
// moment between its queuing and the keeping of its attachments; the entry kept after that takes
// its record id from here, or it would wait for an id that never comes.
struct AssignedIds {
    // The 65th id pushes out the oldest, so the list stays small in a long run; an entry kept
    // after its id was pushed out does not find it here.
    static constexpr qsizetype kKept = 64;
    QList<std::pair<QString, qint64>> ids;

    void add(const QString& requestId, qint64 recordId) {
        ids.append({requestId, recordId});
        if (ids.size() > kKept) ids.removeFirst();
    }
    // Searches from the oldest, so the first id given to a request wins if it was added twice.
    std::optional<qint64> of(const QString& requestId) const {
        for (const auto& [request, record] : ids)
            if (request == requestId) return record;
        return std::nullopt;
    }
};

AssignedIds& assignedIds() {
    static AssignedIds assigned;
    return assigned;
}

// Clears both pieces of process-wide state, so that neither remembered ids nor a set running flag
// carry over.
void resetAssignedIds() {
    assignedIds() = AssignedIds();
    uploadRunning() = false;
}

// The whole store; a missing file is empty. Throws when the file cannot be read, or cannot be
// decoded because the local key cannot be used (the file is then left as it is). A file that
// cannot be decoded with a usable key is damaged: it is moved aside, bytes unchanged, with one
// warning, and the store starts empty, so that new entries are not refused for good.
QCoro::Task<QList<Json>> readStore() {
    QFile file(QueuedRecordAttachments::filePath());
    if (!file.exists()) co_return QList<Json>{};
    if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    std::optional<Json> value;
    QString damage;
    try {
        value = co_await EncryptedLocalStore::decode(text);
    } catch (const std::exception& e) {
        // The key decides what a failed decode means. Without a usable key the file may be
        // perfectly good, so the error is passed on and the file stays in place; with one, the
        // content itself is taken as damaged.
        if (!localKeyUsable()) throw AppError(errorText(e));
        damage = errorText(e);
    }
    if (!damage.isEmpty()) {
        // The time down to milliseconds keeps several damaged files apart, for example a name
        // ending in ".damaged-20250131-094500-123".
        const QString aside = QueuedRecordAttachments::filePath() + u".damaged-"_s +
                              Clock::instance().now().toString(u"yyyyMMdd-HHmmss-zzz"_s);
        // If the file cannot be moved, the read must fail: an empty list returned here would let
        // the next write replace the damaged bytes.
        if (!QFile::rename(QueuedRecordAttachments::filePath(), aside)) throw AppError(damage);
        Logger::logWarn(
            u"⚠️ 离线记录附件文件无法解码，已另存为 %1：%2"_s.arg(aside, damage),
            {.logger = log_names::kAttachment});
        co_return QList<Json>{};
    }
    QList<Json> entries;
    // Only objects are let through, because the code that follows looks up members in each entry.
    // A decoded value that is no array counts as an empty store.
    if (value && value->is_array())
        for (const Json& entry : *value)
            if (entry.is_object()) entries.append(entry);
    co_return entries;
}

QCoro::Task<> writeStore(QList<Json> entries) {
    // An empty store is no file at all. That lets hasReady, assignRecordId and uploadReady stop at
    // a plain existence test without decoding anything.
    if (entries.isEmpty()) {
        QFile::remove(QueuedRecordAttachments::filePath());
        co_return;
    }
    Json list = Json::array();
    for (Json& entry : entries) list.push_back(std::move(entry));
    const QString text = co_await EncryptedLocalStore::encode(std::move(list));
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failed write
    // leaves the old store intact. An error in write also makes commit return false, which is why
    // only commit is checked.
    QSaveFile file(QueuedRecordAttachments::filePath());
    if (!file.open(QIODevice::WriteOnly)) throw AppError(file.errorString());
    file.write(text.toUtf8());
    if (!file.commit()) throw AppError(file.errorString());
}

// Changes the store under the gate; false (logged) when it could not be read or written.
QCoro::Task<bool> changeStore(std::function<void(QList<Json>&)> change) {
    auto turn = storeGate().acquire();
    // The hold must live until the write is done. If it covered only the read, two changes could
    // start from the same list and the later write would lose the earlier change.
    const SerialGate::Hold hold = co_await turn;
    QString failure;
    try {
        QList<Json> entries = co_await readStore();
        change(entries);
        co_await writeStore(std::move(entries));
        co_return true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    Logger::logError(u"❌ 离线记录附件保存失败: "_s + failure, {.logger = log_names::kAttachment});
    co_return false;
}

// A failed read looks like an empty store to the caller: hasReady then answers false and
// uploadReady ends its run. The file is not changed by that, so a later call can try again.
QCoro::Task<QList<Json>> readStoreQuietly() {
    auto turn = storeGate().acquire();
    const SerialGate::Hold hold = co_await turn;
    try {
        co_return co_await readStore();
    } catch (const std::exception& e) {
        Logger::logError(u"❌ 离线记录附件读取失败: "_s + errorText(e), {.logger = log_names::kAttachment});
    }
    co_return QList<Json>{};
}

// Canonical paths resolve links and "..", so a path that merely looks as if it were in the folder
// does not pass. They are empty for something that does not exist, which gives false. The added
// "/" keeps a sibling folder whose name starts the same way from matching.
bool isInsidePickedFiles(const QString& path) {
    const QString folder = QDir(pickedFilesDir()).canonicalPath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && file.startsWith(folder + u'/');
}

// Copies the picked files into the picked-files folder on a worker: the paths of the copies in
// order (a file already there keeps its path), or nothing when one failed (copies made are gone).
std::optional<QStringList> copyIntoPickedFiles(const QString& folder, const QString& requestId,
                                               const QList<PickedAttachmentFile>& files) {
    QStringList kept;
    QStringList made;
    const QString tag = safeTempFileName(requestId, u"record"_s);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString source = files[i].path;
        // The index keeps two picked files of the same base name apart: both may be "a.jpg", but
        // one target carries _0_ and the other _1_ after the tag.
        const QString target =
            QDir(folder).filePath(u"queued_%1_%2_"_s.arg(tag).arg(i) +
                                  safeTempFileName(baseNameOfPath(source), QString::number(i)));
        // QFile::copy does not overwrite, so a copy left from an earlier attempt with the same
        // request id would make this one fail.
        QFile::remove(target);
        if (!QFileInfo(source).isFile() || !QFile::copy(source, target)) {
            for (const QString& path : made) QFile::remove(path);
            return std::nullopt;
        }
        // QFile::copy brings the permissions of the source along. The copy is set to owner read
        // and write, so it can be read for the upload and deleted later even if the source was
        // read-only.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        made << target;
        kept << target;
    }
    return kept;
}

Json entryFor(const QString& phone, const QString& requestId, const QList<PickedAttachmentFile>& files,
              const QList<qint64>& libraryIds) {
    Json entry = Json::object();
    entry["phone"] = json::str(phone);
    entry["client_request_id"] = json::str(requestId);
    // Null marks the entry as waiting: firstPendingOf passes over entries without an integer here.
    entry["record_id"] = nullptr;
    Json list = Json::array();
    for (const PickedAttachmentFile& file : files) {
        Json item = Json::object();
        item["name"] = json::str(file.name);
        item["path"] = json::str(file.path);
        list.push_back(std::move(item));
    }
    entry["files"] = std::move(list);
    Json ids = Json::array();
    for (const qint64 id : libraryIds) ids.push_back(id);
    entry["library_ids"] = std::move(ids);
    return entry;
}

// One thing still to be attached to a ready entry.
struct PendingItem {
    QString requestId;
    qint64 recordId = 0;
    bool isFile = true;
    PickedAttachmentFile file;
    qint64 libraryId = 0;
};

// New entries are appended, so walking from the front gives the oldest first. Within an entry the
// files come before the library ids, the same order in which dropFirst is told to remove them.
// Entries of other phones are skipped and stay stored.
std::optional<PendingItem> firstPendingOf(const QList<Json>& entries, const QString& phone) {
    for (const Json& entry : entries) {
        const std::optional<qint64> recordId = json::integer(json::member(entry, "record_id"));
        if (json::text(entry, "phone") != phone || !recordId) continue;
        PendingItem item{.requestId = json::text(entry, "client_request_id"), .recordId = *recordId};
        const Json& files = json::member(entry, "files");
        if (files.is_array() && !files.empty()) {
            item.file = {json::text(files.front(), "name"), json::text(files.front(), "path")};
            return item;
        }
        const Json& ids = json::member(entry, "library_ids");
        if (ids.is_array() && !ids.empty()) {
            item.isFile = false;
            item.libraryId = json::integer(ids.front()).value_or(0);
            return item;
        }
    }
    return std::nullopt;
}

// Drops the first file (or library id) of the entry of `requestId`, and the entry once it is empty.
void dropFirst(QList<Json>& entries, const QString& requestId, bool isFile) {
    // With two files and one library id, an entry takes three calls: the first two shorten
    // "files", the third empties "library_ids" and removes the entry.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Json& entry = entries[i];
        if (json::text(entry, "client_request_id") != requestId) continue;
        Json& list = entry[isFile ? "files" : "library_ids"];
        if (list.is_array() && !list.empty()) list.erase(list.begin());
        const Json& files = json::member(entry, "files");
        const Json& ids = json::member(entry, "library_ids");
        // `entry`, `files` and `ids` refer into the list and are no longer valid after removeAt,
        // so the function returns straight away.
        if ((!files.is_array() || files.empty()) && (!ids.is_array() || ids.empty())) entries.removeAt(i);
        return;
    }
}

}  // namespace

MOSS_TEST_RESET(resetAssignedIds)

QString attachmentSizeText(qint64 bytes) {
    // 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB"; the unit changes at
    // exactly 1024 and 1048576.
    if (bytes < 1024) return QString::number(bytes) + u" B"_s;
    if (bytes > 1048575) return formatFixed(double(bytes) / 1048576.0, 1) + u" MB"_s;
    return formatFixed(double(bytes) / 1024.0, 1) + u" KB"_s;
}

// Failures that arrive as std::exception become an outcome with a text for the user, so the caller
// has one result to show. The technical cause goes to the log only.
QCoro::Task<RecordUploadOutcome> uploadRecordAttachment(RecordUploadKind kind, QString filePath, QString name,
                                                        qint64 recordId,
                                                        std::function<void(qint64, qint64)> onProgress) {
    const UploadTexts texts = textsFor(kind);
    QString failure;
    try {
        const HttpReply reply = co_await HttpService::uploadFile(
            kAttachmentUploadPath, {{u"record_id"_s, QString::number(recordId)}, {u"name"_s, name}},
            u"file"_s, filePath, {.onProgress = std::move(onProgress)});
        // Tested before the body is read, so the size text appears whatever body comes with a 413.
        if (reply.statusCode == 413) co_return RecordUploadOutcome{false, texts.tooLarge};
        const ServiceResult result =
            readServiceReply(reply.statusCode, reply.body, kRecordAttachmentsCodeOnly);
        if (result.isOk()) co_return RecordUploadOutcome{true, texts.added};
        if (result.isRefused())
            co_return RecordUploadOutcome{false, recordAttachmentsRefusalText(kind, result.code)};
        Logger::logError(u"附件上传答复无法读取"_s,
                         {.error = result.error, .logger = log_names::kAttachment});
        co_return RecordUploadOutcome{false, texts.unreadable};
    } catch (const TimeoutError& e) {
        failure = e.message();
    } catch (const NetworkError& e) {
        Logger::logError(u"附件上传失败"_s, {.error = e.message(), .logger = log_names::kAttachment});
        co_return RecordUploadOutcome{false, texts.transport};
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    Logger::logError(u"附件上传失败"_s, {.error = failure, .logger = log_names::kAttachment});
    co_return RecordUploadOutcome{false, texts.otherFailure};
}

// The record is already saved, so nothing here may fail the caller: each item has its own try
// block, and one that throws is logged while the rest go on.
QCoro::Task<> attachToSavedRecord(qint64 recordId, NewRecordAttachments attachments) {
    for (const PickedAttachmentFile& file : attachments.files) {
        try {
            co_await HttpService::uploadFile(
                kAttachmentUploadPath, {{u"record_id"_s, QString::number(recordId)}, {u"name"_s, file.name}},
                u"file"_s, file.path);
        } catch (const std::exception& e) {
            Logger::logWarn(u"记账附件上传失败（已忽略）："_s + errorText(e),
                            {.logger = log_names::kAttachment});
        }
        // Runs after a failed upload as well. The file is not kept for another attempt on this
        // path, unlike the queued one.
        co_await deletePickedFile(file.path);
    }
    for (const qint64 id : attachments.libraryIds) {
        Json body = Json::object();
        body["attachment_id"] = id;
        body["record_id"] = recordId;
        try {
            co_await HttpService::post(kAttachmentReferencePath, std::move(body));
        } catch (const std::exception& e) {
            Logger::logWarn(u"记账附件引用失败（已忽略）："_s + errorText(e),
                            {.logger = log_names::kAttachment});
        }
    }
}

// Library ids need no step here: they name entries of the library, not local files.
QCoro::Task<> discardPickedFiles(NewRecordAttachments attachments) {
    for (const PickedAttachmentFile& file : attachments.files) co_await deletePickedFile(file.path);
}

QString QueuedRecordAttachments::filePath() {
    return AppPaths::instance().documentsDir() + u'/' + kStoreName;
}

QCoro::Task<bool> QueuedRecordAttachments::keep(QString phone, QString requestId,
                                                NewRecordAttachments attachments) {
    if (attachments.isEmpty()) co_return true;
    // An entry is found again only by its request id, so one without it could never receive a
    // record id.
    if (requestId.isEmpty()) co_return false;
    QList<PickedAttachmentFile> files = attachments.files;
    QList<PickedAttachmentFile> toCopy;
    QList<qsizetype> copyAt;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Files already in the folder keep their path and are not copied. copyAt remembers where
        // the others stood: with files 1 and 3 outside the folder it holds [1, 3], and the second
        // copy's path goes back to files[3].
        if (isInsidePickedFiles(files[i].path)) continue;
        toCopy << files[i];
        copyAt << i;
    }
    QStringList copies;
    if (!toCopy.isEmpty()) {
        QString folder;
        try {
            folder = ensurePickedFilesDir();
        } catch (const std::exception& e) {
            Logger::logError(u"❌ 离线记录附件保存失败: "_s + errorText(e),
                             {.logger = log_names::kAttachment});
            co_return false;
        }
        // Copying can take long for large files, so it runs on a worker thread while this
        // coroutine waits.
        const std::optional<QStringList> made =
            co_await QtConcurrent::run(copyIntoPickedFiles, folder, requestId, toCopy);
        if (!made) {
            Logger::logError(u"❌ 离线记录附件保存失败: 无法复制所选文件"_s,
                             {.logger = log_names::kAttachment});
            co_return false;
        }
        copies = *made;
        for (qsizetype k = 0; k < copyAt.size(); ++k) files[copyAt[k]].path = copies[k];
    }
    Json entry = entryFor(phone, requestId, files, attachments.libraryIds);
    const bool stored = co_await changeStore([&entry, &requestId](QList<Json>& entries) {
        // The id is looked up inside the change, while the gate is held, and not when the entry is
        // built: the save may have been stored while the files were being copied.
        if (const std::optional<qint64> recordId = assignedIds().of(requestId))
            entry["record_id"] = *recordId;
        entries.append(entry);
    });
    if (!stored) {
        // Only the copies made here are removed. Files that lay in the folder before are not in
        // `copies` and remain with the caller.
        for (const QString& copy : copies) QFile::remove(copy);
        co_return false;
    }
    Logger::logInfo(u"📦 离线记录附件已保留：%1 个文件，%2 个现有附件"_s.arg(files.size())
                        .arg(attachments.libraryIds.size()),
                    {.logger = log_names::kAttachment});
    co_return true;
}

QCoro::Task<> QueuedRecordAttachments::assignRecordId(QString requestId, qint64 recordId) {
    if (requestId.isEmpty()) co_return;
    // Remembered before the store is looked at, because the entry may not have been kept yet; a
    // later keep then finds the id.
    assignedIds().add(requestId, recordId);
    if (!QFile::exists(filePath())) co_return;
    co_await changeStore([&](QList<Json>& entries) {
        for (Json& entry : entries)
            if (json::text(entry, "client_request_id") == requestId) entry["record_id"] = recordId;
    });
}

QCoro::Task<bool> QueuedRecordAttachments::hasReady(QString phone) {
    if (!QFile::exists(filePath())) co_return false;
    co_return firstPendingOf(co_await readStoreQuietly(), phone).has_value();
}

QCoro::Task<int> QueuedRecordAttachments::uploadReady(QString phone) {
    if (uploadRunning() || !QFile::exists(filePath())) co_return 0;
    // Nothing is awaited between the test of the flag and this line, so two runs on the same
    // thread cannot both get past the test.
    uploadRunning() = true;
    int taken = 0;
    try {
        for (;;) {
            // The store is read afresh in each round, because keep and assignRecordId may change
            // it while an upload is awaited. A ready entry with two files and one library id takes
            // three rounds, and a fourth finds nothing and ends the loop.
            const QList<Json> stored = co_await readStoreQuietly();
            const std::optional<PendingItem> item = firstPendingOf(stored, phone);
            if (!item) break;
            bool answered = false;
            if (item->isFile) {
                if (!QFileInfo(item->file.path).isFile()) {
                    Logger::logWarn(u"离线记录附件文件已不存在（已跳过）："_s + item->file.name,
                                    {.logger = log_names::kAttachment});
                    // A missing file can never be sent, so it counts as done without adding to
                    // `taken`; otherwise it would stay first and block the items behind it.
                    answered = true;
                } else {
                    try {
                        const HttpReply reply = co_await uploadAttachmentWithRetry(
                            item->file.path, std::nullopt, item->file.name, item->recordId);
                        const ServiceResult result =
                            readServiceReply(reply.statusCode, reply.body, kRecordAttachmentsCodeOnly);
                        if (result.isOk())
                            ++taken;
                        else
                            Logger::logWarn(u"离线记录附件上传被拒绝："_s + item->file.name + u" "_s +
                                                QString::number(result.code),
                                            {.logger = log_names::kAttachment});
                        answered = true;
                    } catch (const std::exception& e) {
                        // `answered` stays false here, so the run ends below with the item still
                        // in the store.
                        Logger::logWarn(u"离线记录附件上传失败，下次再试："_s + errorText(e),
                                        {.logger = log_names::kAttachment});
                    }
                }
            } else {
                Json body = Json::object();
                body["attachment_id"] = item->libraryId;
                body["record_id"] = item->recordId;
                const ServiceResult result =
                    co_await callService(ServiceMethod::post, kAttachmentReferencePath, body,
                                         {.reading = kRecordAttachmentsCodeOnly});
                if (result.isOk()) ++taken;
                answered = result.answered();
                if (!answered)
                    Logger::logWarn(u"离线记录附件引用失败，下次再试："_s + result.error,
                                    {.logger = log_names::kAttachment});
            }
            // Must come before the deletion and the drop: an item without an answer keeps its file
            // and its place for the next run.
            if (!answered) break;
            // The copy goes before the store entry. If the store then cannot be written, the next
            // run finds the file gone and skips the item instead of uploading it a second time.
            if (item->isFile) co_await deletePickedFile(item->file.path);
            const QString requestId = item->requestId;
            const bool isFile = item->isFile;
            // An item that could not be dropped would come first again in the next round, so the
            // run stops instead of repeating it.
            if (!co_await changeStore([&](QList<Json>& entries) { dropFirst(entries, requestId, isFile); }))
                break;
        }
    } catch (...) {
        // Each step above logs its own failure.
    }
    // All ways out of the loop have to reach this line; a co_return inside it would leave the flag
    // set and turn later runs away.
    uploadRunning() = false;
    co_return taken;
}

// An unreadable store gives an empty list too, with the cause in the log.
QCoro::Task<QList<Json>> QueuedRecordAttachments::entries() {
    co_return co_await readStoreQuietly();
}
