#pragma once

#include "core/attachment/acct_attachment_pick.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The pages of the attachment area that other areas open; filled by the shell, emptied between
// tests. Each gives a new page owned by the caller.
struct AttachmentPages {
    // "现有附件", the attachment library: picking for a record being entered (`draftActionLabel`),
    // referencing to the saved record `recordId`, or managing with `multiSelect`. Its result is an
    // ExistingAttachmentSelection (core/attachment/attachment_record.h) or nothing.
    static inline std::function<QWidget*(const QString& phone, std::optional<qint64> recordId,
                                         const QString& draftActionLabel, bool multiSelect)>
        existingAttachments;
    // "附件管理": the attachments of the saved record `recordId` of `phone`. Its result is a bool:
    // true when the record's attachments were changed there.
    static inline std::function<QWidget*(const QString& phone, qint64 recordId)> attachmentPage;
    // Not a page: the names of new attachments settled against the library before they are saved
    // (content-corrected, stored form, a clash confirmed by the user in the conflict dialog over
    // `context`). The final names in input order; nothing when the library could not be read or
    // the user cancelled (each told in a toast on `toastSurface`): nothing may be uploaded then.
    static inline std::function<QCoro::Task<std::optional<QStringList>>(
        QWidget* context, QWidget* toastSurface, QStringList names, QStringList paths)>
        attachmentNamesBeforeSave;
    // Not a page: an attachment for an accounting screen over `context`, uploaded or taken from the
    // library; nothing when dismissed or failed (told in a toast on `messenger`).
    static inline std::function<QCoro::Task<std::optional<AcctAttachmentPick>>(QWidget* context, QWidget* messenger)>
        pickAcctAttachment;
    // Not a page: "上传附件" over `context`, asked before a batch of `files` files with `pictures`
    // pictures: true to name the pictures from their content, false to keep the files' names,
    // nothing when cancelled.
    static inline std::function<QCoro::Task<std::optional<bool>>(QWidget* context, int files, int pictures)>
        aiNamingOption;
    // Not a page: renames the library attachment `attachmentId` through the rename dialog over
    // `context`; the new name when the service renamed it, nothing otherwise (told in a toast).
    static inline std::function<QCoro::Task<std::optional<QString>>(
        QWidget* context, QString currentName, qint64 attachmentId, qint64 recordRefCount,
        qint64 voucherRefCount)>
        renameAttachment;
    // Not a page: shows the library attachment `attachmentId`; failures in a toast on `messenger`.
    static inline std::function<QCoro::Task<>(qint64 attachmentId, QWidget* context, QWidget* messenger)>
        previewAcctLibraryAttachment;
};
