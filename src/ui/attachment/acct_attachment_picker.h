#pragma once

#include "core/attachment/acct_attachment_pick.h"
#include "core/foundation/startup/ui_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// The source sheet of an attachment pick: one button per source of acctAttachmentSources(). The
// chosen source; nothing when it was dismissed.
QCoro::Task<std::optional<AcctAttachmentSource>> showAttachmentSourceSheet(QWidget* context);

// The pick of an attachment for an accounting screen (`context`): a source sheet with one button
// per source of acctAttachmentSources() ("文件", "现有附件" on this build); a file is checked
// against the library's names, uploaded into it (the picker's own copy of it deleted afterwards)
// and handed back, or an attachment is chosen from the library. Nothing when dismissed, cancelled,
// failed (with a toast on `messenger`, or on `context` when that is null) or when `context` went
// away meanwhile.
QCoro::Task<std::optional<AcctAttachmentPick>> pickAcctAttachment(QWidget* context, QWidget* messenger);

// Uploads the file at `path` into the library under `name` (see uploadAcctAttachmentToLibrary) and
// tells a failure in a toast on `messenger`.
QCoro::Task<std::optional<AcctAttachmentPick>> uploadAcctAttachmentFile(QWidget* messenger, QString name,
                                                                        QString path);

// Shows the library attachment `attachmentId`: a picture in the in-app preview, any other file
// with the system's application. Its file is fetched from the service into the private temporary
// folder, only from the service itself and only when the service answers it with 200. Every
// failure ends in one toast on `messenger`; nothing is shown once `context` went away.
QCoro::Task<> previewAcctLibraryAttachment(qint64 attachmentId, QWidget* context, QWidget* messenger);
