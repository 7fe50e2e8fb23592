#pragma once

// The screens of the attachment library: the library screen in its three modes with the records
// that use an attachment, the pick of an attachment for the accounting screens, the question about
// AI names before a batch upload, the checks of new attachment names against the library before a
// save with the dialog that settles a clash, and the dialog through which the user renames a
// library attachment.

#include "core/attachment/attachment_naming.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// Settles the names of new attachments before `context` (the screen that saves them) uploads
// them. Each name is trimmed ("附件" when blank), corrected by the content of the file at the same
// position of `paths` (when there is one) and put into stored form; the library's names are read
// once; a name that clashes with the library or with an earlier name of the batch gets the counter
// suggestion, confirmed by the user in the conflict dialog (or taken silently, and logged, when
// `context` is no longer shown). The final names in input order; nothing when the library could not
// be read or the user cancelled a clash (each with its toast on `toastSurface`, or on `context`
// when that is null): nothing must be uploaded then.
QCoro::Task<std::optional<QStringList>> resolveAttachmentNamesBeforeSave(QWidget* context,
                                                                         QWidget* toastSurface,
                                                                         QStringList names,
                                                                         QStringList paths);

// The conflict dialog ("附件名称重复"): a field filled with `suggestedName` that must pass the
// typed-name check and stay out of `taken`. The confirmed name, trimmed; nothing when cancelled or
// dismissed.
QCoro::Task<std::optional<QString>> showAttachmentNameConflictDialog(QWidget* context, QString suggestedName,
                                                                     AttachmentTakenSet taken);

// The rename dialog ("重命名附件"), with notes on the records and vouchers that will show the new
// name. The confirmed name, trimmed; nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showAttachmentRenameDialog(QWidget* context, QString currentName,
                                                               qint64 recordRefCount,
                                                               AttachmentTakenSet taken,
                                                               qint64 voucherRefCount);

// Lets the user rename the attachment `attachmentId` through the rename dialog, checked against
// the rest of the library, and asks the service to rename it; tells the outcome in a toast. The new
// name when the service renamed it; nothing otherwise (library unreadable, dialog cancelled or left
// unchanged, refusal, failure). The confirmed text is sent as typed.
QCoro::Task<std::optional<QString>> promptAndRenameAttachment(QWidget* context, QString currentName,
                                                              qint64 attachmentId, qint64 recordRefCount,
                                                              qint64 voucherRefCount = 0);
