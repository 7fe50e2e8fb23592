/*
 * Serves the accounting screens in two directions: one file goes up into the library, and the
 * whole list comes down. The upload turns each outcome of the service call into either a pick or a
 * text for the user, logging only failures that are not refusals. The listing is split in two: one
 * function sends the request and logs, while the other only interprets a ServiceResult and does no
 * network work.
 */
#include "core/attachment/acct_attachment_pick.h"
#include "core/attachment/acct_attachment_pick_wire.h"

#include "base/logger.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/net/upload_content_guard.h"

QCoro::Task<AcctAttachmentUpload> uploadAcctAttachmentToLibrary(QString name, QString path) {
    QString displayName = name.trimmed();
    if (displayName.isEmpty()) displayName = baseNameOfPath(path);
    const ServiceResult result = co_await uploadLibraryAttachment(displayName, path);
    AcctAttachmentUpload upload;
    if (result.isOk()) {
        bool readable = false;
        // Text that is no integer, such as "abc", leaves `readable` false; the user then gets a
        // failure text although the service accepted the file.
        const qint64 id = json::text(json::member(result.data, "id")).toLongLong(&readable);
        if (readable)
            upload.pick = AcctAttachmentPick{.attachmentId = id, .name = displayName, .fromLibrary = false};
        else
            upload.failureText = QStringLiteral("附件上传成功，但没有取到附件编号，请稍后重试");
    } else if (result.isRefused()) {
        upload.failureText = QStringLiteral("附件上传失败：") +
                             (result.message.isEmpty() ? QStringLiteral("请稍后重试") : result.message);
    } else {
        Logger::logError(QStringLiteral("附件上传失败"), {.error = result.error});
        upload.failureText = QStringLiteral("附件上传失败，请检查网络后重试");
    }
    co_return upload;
}

std::optional<QList<AcctLibraryEntry>> acctLibraryEntriesOf(const ServiceResult& result) {
    if (result.isRefused()) return QList<AcctLibraryEntry>();
    // Null data passes this test and ends as an empty list below; an object or a string gives
    // nullopt.
    if (!result.isOk() || !(result.data.is_null() || result.data.is_array())) return std::nullopt;
    QList<AcctLibraryEntry> entries;
    if (!result.data.is_array()) return entries;
    for (const Json& object : result.data) {
        if (!object.is_object()) continue;
        AcctLibraryEntry entry;
        bool isInteger = false;
        entry.id = json::text(json::member(object, "id")).toLongLong(&isInteger);
        if (!isInteger) continue;
        entry.name = json::text(object, "name").trimmed();
        const Json& path = json::member(object, "file_path");
        // Only a null "file_path" falls back to "url"; a blank one is kept and ends as "".
        entry.filePath = json::text(path.is_null() ? json::member(object, "url") : path).trimmed();
        entry.mime = json::text(object, "mime");
        entries.append(std::move(entry));
    }
    return entries;
}

QCoro::Task<std::optional<QList<AcctLibraryEntry>>> fetchAcctLibraryEntries(QString logTitle) {
    const ServiceResult result = co_await callService(ServiceMethod::get, kAttachmentAllPath, nullptr,
                                                      {.reading = {.successFlagCounts = false}});
    std::optional<QList<AcctLibraryEntry>> entries = acctLibraryEntriesOf(result);
    // An ok result whose data has the wrong shape has no transport error to report, so it gets its
    // own text.
    if (!entries)
        Logger::logError(logTitle,
                         {.error = result.isOk() ? QStringLiteral("附件列表不是数组") : result.error});
    co_return entries;
}
