#pragma once

#include "core/acct/vouchers/acct_voucher_attachment_lines.h"
#include "core/acct/vouchers/acct_voucher_editor.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The original documents of a voucher: the words of the editor's card, the batch of an upload, the
// library upload of one file, and how a bound document is opened. No widgets
// (acct_voucher_attachments_wire.h reads the replies).

// At most this many files go in one batch; the rest are left for another pick.
inline constexpr int kAcctVoucherAttachmentBatchLimit = 10;

// The kind of a bound attachment: "原始凭证（原件）" on an editable voucher; on a read-only one,
// when both times are there, "原始凭证（原件）" when it was bound at or before `postedAt` (text order)
// and "补充材料" after; otherwise "原始凭证（原件·随记账流水带入）" for source "record", else
// "凭证页上传的附件".
QString acctAttachmentKindText(const AcctBoundAttachment& attachment, bool readOnly, const QString& postedAt);
// "来自记账流水" or "凭证页上传", the kind, then the media type, joined by " · ".
QString acctAttachmentSubtitle(const AcctBoundAttachment& attachment, bool readOnly, const QString& postedAt);

// The card's line of one bound attachment.
AcctBoundAttachmentLine acctBoundAttachmentLine(const AcctBoundAttachment& attachment, bool readOnly,
                                                const QString& postedAt);
// What the card shows of the voucher: its bound attachments and the facts that choose its notes.
AcctVoucherAttachmentView acctVoucherAttachmentView(const AcctVoucherState& voucher, bool readOnly);

// The name of a picked file: the last segment of its path, whatever the separator ("/" or "\").
QString acctPickedFileName(const QString& path);
// The first kAcctVoucherAttachmentBatchLimit files.
QStringList acctVoucherAttachmentBatch(const QStringList& files);

// What is done with a fetched copy: pictures open in the application, documents of the allowed
// kinds (pdf, ofd, office documents, txt, csv, pictures) with the system's application, and
// anything else is only shown in its folder.
enum class AcctAttachmentOpening { inApp, systemApp, revealOnly };
AcctAttachmentOpening acctAttachmentOpening(const QString& localName, const QString& mime);

// What came of one library upload.
struct AcctLibraryUpload {
    enum class Kind {
        // Stored; `id` holds its id.
        stored,
        // Stored, but the reply carried no id.
        storedWithoutId,
        // The service refused it (`message`, possibly empty), or its reply could not be read.
        refused,
        // The request never got an answer (transport, time-out).
        failed,
    };
    Kind kind = Kind::failed;
    QString id;
    QString message;
};
// Multipart POST "/mosstally/attachment/library/upload" with the field "name" and the file under
// "file" (the upload's own name guard applies). A reply that is no JSON object counts as refused
// with no message. A transport failure is logged as "凭证附件上传失败". Never throws.
QCoro::Task<AcctLibraryUpload> acctUploadVoucherAttachment(QString path, QString name);
// The toast of an upload that was not stored with an id; "" for one that was.
QString acctLibraryUploadFailureText(const AcctLibraryUpload& upload);
// "正在上传 第 k/n 个…", and the closing toast of a batch.
QString acctBatchProgressText(int k, int n);
QString acctBatchDoneText(int uploaded, int n);
