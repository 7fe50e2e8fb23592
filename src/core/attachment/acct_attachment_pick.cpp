#include "core/attachment/acct_attachment_pick.h"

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
