/*
 * Sends the attachment requests and turns their replies into results the callers can act on.
 * Naming is settled before a name is sent: library names are read, turned into a set of taken
 * keys, and the wanted name is varied until it is free. An unreadable library stays distinct from
 * an empty one throughout, because without the names a clash cannot be ruled out. Most requests go
 * through callService, while multipart uploads use HttpService directly and deal with its
 * exceptions themselves or pass them on.
 */
#include "core/attachment/attachment_library.h"

#include "base/app_error.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "core/attachment/attachment_record_wire.h"
#include "core/attachment/record_attachments.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/upload_content_guard.h"
#include "core/ui/failure_text.h"

#include <QUrl>

namespace {

// Success is code 1000 alone.
constexpr ServiceReadOptions kAttachmentLibraryCodeOnly{.successFlagCounts = false};

QCoro::Task<HttpReply> uploadToRecord(QString filePath, QString name, qint64 recordId) {
    co_return co_await HttpService::uploadFile(
        kAttachmentUploadPath,
        {{QStringLiteral("record_id"), QString::number(recordId)}, {QStringLiteral("name"), name}},
        QStringLiteral("file"), filePath);
}

}  // namespace

QCoro::Task<std::optional<QStringList>> fetchAttachmentLibraryNames(std::optional<qint64> excludeId) {
    const ServiceResult result = co_await callService(ServiceMethod::get, kAttachmentAllPath, nullptr,
                                                      {.reading = kAttachmentLibraryCodeOnly});
    if (result.isRefused()) co_return std::nullopt;
    if (result.isOk() && (result.data.is_null() || result.data.is_array())) {
        QStringList names;
        // Null data is read as an empty array, so the caller gets an empty list, meaning no names
        // are taken, rather than nullopt, meaning unknown.
        for (const Json& element : result.data.is_array() ? result.data : Json::array()) {
            if (!element.is_object()) continue;
            bool hasId = false;
            const qint64 id = json::text(element, "id").toLongLong(&hasId);
            // An entry is left out only when its id was parsed and matches; one with an unreadable
            // id keeps its name in the list and so still counts as taken.
            if (excludeId && hasId && id == *excludeId) continue;
            names.append(json::text(element, "name"));
        }
        co_return names;
    }
    const QString failure = result.isOk() ? QStringLiteral("附件列表不是数组") : result.error;
    Logger::logError(QStringLiteral("读取附件库名称失败"), {.error = failure});
    co_return std::nullopt;
}

QCoro::Task<HttpReply> uploadAttachmentWithRetry(QString filePath, std::optional<QDateTime> time,
                                                 QString name, qint64 recordId) {
    HttpReply reply = co_await uploadToRecord(filePath, name, recordId);
    // This reading serves only to spot the duplicate-name code; the caller receives the raw reply
    // and reads it by its own rules.
    const ServiceResult read = readServiceReply(reply.statusCode, reply.body,
                                                {.codeForm = CodeForm::integerOnly, .strictCode = true});
    // Anything but a clear duplicate answer goes back untouched, so an unreadable reply does not
    // cause a second upload.
    if (!read.answered() || !read.hasCode || read.code != codes::kAttachmentNameTaken) co_return reply;
    // The taken set holds just the refused name itself, which forces the time suffix without
    // reading the library: "a.png" with 2024-05-01 09:03:07 becomes "a_20240501-090307.png". The
    // new name is not compared with other library names, so the second upload may be refused too.
    const QString retryName = acctAvailableAttachmentName(name, time, {attachmentNameKey(name)});
    Logger::logInfo(
        QStringLiteral("截图附件名被服务端判为重复，改用「") + retryName + QStringLiteral("」重试上传"),
        {.logger = log_names::kAuto});
    co_return co_await uploadToRecord(filePath, retryName, recordId);
}

std::optional<QString> acctResolveUploadAttachmentName(const std::optional<QStringList>& libraryNames,
                                                       const QString& filePath,
                                                       const std::optional<QDateTime>& time,
                                                       const QString& fileOwnName,
                                                       const QString& suggestedName) {
    if (!libraryNames) return std::nullopt;
    QString name = acctAttachmentDisplayName(fileOwnName, suggestedName);
    // The content correction may change the name, so it has to come before the search for a free
    // one; otherwise the name checked would not be the name sent. An empty path has no content to
    // look at and skips it.
    if (!filePath.isEmpty()) name = resolveUploadDisplayNameSync(filePath, name);
    return acctAvailableAttachmentName(name, time, attachmentTakenSet(*libraryNames));
}

QCoro::Task<ServiceResult> requestAttachmentRename(qint64 attachmentId, QString name) {
    Json body = Json::object();
    body["id"] = attachmentId;
    body["name"] = json::str(name);
    co_return co_await callService(ServiceMethod::post, kAttachmentRenamePath, body,
                                   {.reading = kAttachmentLibraryCodeOnly});
}

QCoro::Task<bool> acctRenameAttachmentBySuggestion(qint64 attachmentId, QString currentName,
                                                   std::optional<QDateTime> time, QString suggestedName) {
    const QString& kLogger = log_names::kAuto;
    if (attachmentId <= 0) co_return false;
    QString name = acctAttachmentDisplayName(currentName, suggestedName);
    // No library read is made when the suggestion leaves the name as it is or gives a blank one.
    if (name == currentName || name.trimmed().isEmpty()) co_return false;
    // The attachment's own entry is excluded, or its present name would count as taken by itself.
    const std::optional<QStringList> names = co_await fetchAttachmentLibraryNames(attachmentId);
    if (!names) {
        Logger::logWarn(QStringLiteral("附件改名未执行：读不到附件库名称，无法核对是否重名"),
                        {.logger = kLogger});
        co_return false;
    }
    const AttachmentTakenSet taken = attachmentTakenSet(*names);
    if (isAttachmentNameTaken(name, taken)) {
        const QString replacement = acctAvailableAttachmentName(name, time, taken);
        Logger::logInfo(QStringLiteral("附件改名与已有附件重名，已按时间后缀自动改名：") + name +
                            QStringLiteral(" → ") + replacement,
                        {.logger = kLogger});
        name = replacement;
    }
    // The suffix can lead back to the present name. With "a_20240501.png" as current name, "a"
    // suggested, "a.png" taken and a time of midnight on 2024-05-01, the replacement is
    // "a_20240501.png" again, and no request is needed.
    if (name == currentName) co_return false;

    const ServiceResult result = co_await requestAttachmentRename(attachmentId, name);
    if (result.isOk()) {
        Logger::logInfo(QStringLiteral("附件已按识别内容重命名：") + name, {.logger = kLogger});
        co_return true;
    }
    if (result.isRefused()) {
        // A refusal without a message is logged by its code, so the line still tells what the
        // service answered.
        const QString reason = result.message.isEmpty() ? QString::number(result.code) : result.message;
        Logger::logWarn(QStringLiteral("附件自动重命名未成功：") + reason, {.logger = kLogger});
        co_return false;
    }
    Logger::logWarn(QStringLiteral("附件自动重命名失败（已忽略，保留原文件名）：") + result.error,
                    {.logger = kLogger});
    co_return false;
}

QCoro::Task<ServiceResult> uploadLibraryAttachment(QString name, QString filePath) {
    ServiceResult failed;
    try {
        const HttpReply reply = co_await HttpService::uploadFile(
            kAttachmentLibraryUploadPath, {{QStringLiteral("name"), name}}, QStringLiteral("file"), filePath);
        co_return readServiceReply(reply.statusCode, reply.body, kAttachmentLibraryCodeOnly);
    } catch (const TimeoutError& e) {
        // A time-out keeps a kind of its own; other standard exceptions count as network failures
        // in the next handler.
        failed.kind = ServiceResult::Kind::timedOut;
        failed.error = e.message();
    } catch (const std::exception& e) {
        failed.kind = ServiceResult::Kind::network;
        failed.error = errorText(e);
    }
    // Reached only from the two handlers, since a reply that arrived was already returned inside
    // the try block.
    failed.code = codes::kUnknown;
    co_return failed;
}

bool isServiceFilePath(const QString& filePath) {
    if (!filePath.startsWith(u'/')) return false;
    const QUrl base(ApiConfig::baseUrl());
    const QUrl built(ApiConfig::baseUrl() + filePath);
    if (!base.isValid() || base.host().isEmpty() || !built.isValid()) return false;
    const int defaultPort = base.scheme() == u"https" ? 443 : 80;
    return built.scheme() == base.scheme() && built.host() == base.host() &&
           built.port(defaultPort) == base.port(defaultPort) && built.userInfo().isEmpty();
}

QCoro::Task<BoundRecordsLoad> loadBoundRecords(qint64 attachmentId) {
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::attachmentRefsPath(attachmentId), nullptr,
                             {.reading = {.missingCode = codes::kUnknown, .successFlagCounts = false}});
    BoundRecordsLoad loaded;
    if (!reply.isOk()) {
        loaded.error = failureText(reply, kCheckNetworkFailures);
    } else if (std::optional<QList<BoundRecordItem>> records = readBoundRecordItems(reply.data)) {
        loaded.records = std::move(*records);
    } else {
        // The reply was ok but its records could not be read; an error is set here so that the
        // empty list is not taken for an attachment without records.
        loaded.error = kCheckNetworkFailures.network;
    }
    co_return loaded;
}

namespace {

// Success is code 1000 alone; a reply without a code counts as 5999.
constexpr ServiceReadOptions kAttachmentScreensCodeOnly{.missingCode = codes::kUnknown,
                                                        .successFlagCounts = false};

// Shared by the reference, unreference and delete requests, so they read their replies by the same
// rules.
QCoro::Task<ServiceResult> postAttachmentScreenRequest(QString path, Json body) {
    co_return co_await callService(ServiceMethod::post, path, std::move(body),
                                   {.reading = kAttachmentScreensCodeOnly});
}

}  // namespace

QCoro::Task<AttachmentListLoad<AttachmentRecord>> loadRecordAttachments(qint64 recordId) {
    AttachmentListLoad<AttachmentRecord> load;
    load.result = co_await callService(ServiceMethod::get, ApiConfig::attachmentListPath(recordId), nullptr,
                                       {.reading = kAttachmentScreensCodeOnly});
    // `rows` stays unset both for a failed reply and for an ok one whose rows cannot be read;
    // `result` tells the two apart.
    if (load.result.isOk()) load.rows = readAttachmentRecords(load.result.data, 1);
    co_return load;
}

QCoro::Task<AttachmentListLoad<ExistingAttachmentItem>> loadExistingAttachments(QString keyword) {
    ServiceCallOptions options{.reading = kAttachmentScreensCodeOnly};
    const QString trimmed = keyword.trimmed();
    if (!trimmed.isEmpty())
        options.query = QList<QPair<QString, QString>>{{QStringLiteral("keyword"), trimmed}};
    AttachmentListLoad<ExistingAttachmentItem> load;
    load.result = co_await callService(ServiceMethod::get, kAttachmentAllPath, nullptr, std::move(options));
    if (load.result.isOk()) load.rows = readExistingAttachmentItems(load.result.data);
    co_return load;
}

// Not a coroutine itself: it builds the body and hands on the helper's task. This works because
// the helper takes path and body by value, so its frame owns them after the local `body` is gone.
// A helper taking references would be left with dangling ones.
QCoro::Task<ServiceResult> requestAttachmentUnreference(qint64 attachmentId, qint64 recordId) {
    Json body = Json::object();
    body["attachment_id"] = attachmentId;
    body["record_id"] = recordId;
    return postAttachmentScreenRequest(kAttachmentUnreferencePath, std::move(body));
}

QCoro::Task<ServiceResult> requestAttachmentReference(qint64 attachmentId, qint64 recordId) {
    Json body = Json::object();
    body["attachment_id"] = attachmentId;
    body["record_id"] = recordId;
    return postAttachmentScreenRequest(kAttachmentReferencePath, std::move(body));
}

QCoro::Task<ServiceResult> requestAttachmentDelete(qint64 attachmentId) {
    Json body = Json::object();
    // The key here is "id", while the two requests above name the attachment "attachment_id".
    body["id"] = attachmentId;
    return postAttachmentScreenRequest(kAttachmentDeletePath, std::move(body));
}
