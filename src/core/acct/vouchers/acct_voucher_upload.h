#pragma once

#include "core/acct/vouchers/acct_voucher_attachments.h"
#include "core/attachment/attachment_ai_naming.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The upload of a batch of original documents for a saved voucher: the batch limit, the offer to
// name pictures from what they show, the names settled against the library, then each file
// uploaded and bound one after another. No widgets: what it asks of the editor comes through
// AcctVoucherUploadHost.

// What the batch asks of the editor that started it.
struct AcctVoucherUploadHost {
    // The editor is still shown: progress, failures and binds happen only then.
    std::function<bool()> shown;
    std::function<void(const QString&)> toast;
    // Asked before a batch of `files` files with `pictures` pictures: true to name the pictures
    // from their content, false to keep the files' names, nothing to stop. Not set: not asked.
    std::function<QCoro::Task<std::optional<bool>>(int files, int pictures)> askAiNaming;
    // The final names, in input order, settled against the library; nothing stops the batch. Not
    // set: nothing is uploaded.
    std::function<QCoro::Task<std::optional<QStringList>>(QStringList names, QStringList paths)> settleNames;
    // Binds the stored attachment (its id as text) to the voucher and reads the voucher again.
    std::function<QCoro::Task<>(QString attachmentId)> bind;
};

// The work itself; the service's unless a test gives its own.
struct AcctVoucherUploadWork {
    std::function<QCoro::Task<bool>(QString path, QString displayName)> isPicture = acctIsImageFile;
    std::function<QCoro::Task<QList<std::optional<QString>>>(QList<AcctNameSuggestInput> inputs,
                                                             QString phone)>
        suggestNames = suggestAttachmentDefaultNames;
    std::function<QCoro::Task<AcctLibraryUpload>(QString path, QString name)> upload =
        acctUploadVoucherAttachment;
};

// Runs the batch of the first kAcctVoucherAttachmentBatchLimit `files` to its end: once the editor
// is no longer shown it goes on uploading silently and binds nothing (the files stay in the
// library). The number of files stored.
QCoro::Task<int> acctUploadAndBindVoucherBatch(QStringList files, QString phone, AcctVoucherUploadHost host,
                                               AcctVoucherUploadWork work = {});
