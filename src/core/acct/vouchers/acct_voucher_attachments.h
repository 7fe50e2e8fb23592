#pragma once

#include "base/json_util.h"
#include "core/acct/vouchers/acct_voucher_attachment_lines.h"
#include "core/acct/vouchers/acct_voucher_editor.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The original documents of a voucher: the words of the editor's card and pick sheet, the batch of
// an upload, the bind and unbind request with the toast of its answer, the library upload of one
// file, and how a bound document is fetched and opened. No widgets.

// At most this many files go in one batch; the rest are left for another pick.
inline constexpr int kAcctVoucherAttachmentBatchLimit = 10;

// The text of a bound attachment's id: "attachment_id", else "id"; "" when neither.
QString acctBoundAttachmentKey(const Json& attachment);
// The text of a library attachment's id: "id", else "attachment_id"; "" when neither.
QString acctLibraryAttachmentKey(const Json& libraryAttachment);

// The kind of a bound attachment: "原始凭证（原件）" on an editable voucher; on a read-only one,
// when both times are there, "原始凭证（原件）" when it was bound at or before `postedAt` (text order)
// and "补充材料" after; otherwise "原始凭证（原件·随记账流水带入）" for source "record", else
// "凭证页上传的附件".
QString acctAttachmentKindText(const Json& attachment, bool readOnly, const QString& postedAt);
// "来自记账流水" or "凭证页上传", the kind, then the media type, joined by " · ".
QString acctAttachmentSubtitle(const Json& attachment, bool readOnly, const QString& postedAt);
// "已被 N 张凭证引用", "已被 N 条台账记录引用" and "已绑定 N 条记账记录" for counts above 0, joined
// by " · "; "未绑定（可引用到凭证）" for none.
QString acctAttachmentUsageText(const Json& libraryAttachment);
// The library attachment is among the bound ones (ids compared as trimmed texts).
bool acctIsBoundToThisVoucher(const Json& libraryAttachment, const Json& attachments);
// The trimmed "reason" of a failed entry, or "该附件不可用于本凭证".
QString acctAttachmentFailReason(const Json& entry);
// The toast after a bind (`bind`) or unbind answered with `data` {bound, failed}.
QString acctAttachmentChangeText(bool bind, const Json& data);

// The card's line of one bound attachment of a reply.
AcctBoundAttachmentLine acctBoundAttachmentLine(const Json& attachment, bool readOnly,
                                                const QString& postedAt);
// What the card shows of the voucher: its bound attachments (none for anything but an array) and
// the facts that choose its notes.
AcctVoucherAttachmentView acctVoucherAttachmentView(const AcctVoucherState& voucher, bool readOnly);

// The pick sheet's line of one library attachment of a reply.
AcctLibraryAttachmentLine acctLibraryAttachmentLine(const Json& libraryAttachment,
                                                    const Json& boundAttachments);
// The lines of every library attachment of `list` (none for anything but an array), in order.
QList<AcctLibraryAttachmentLine> acctLibraryAttachmentLines(const Json& list, const Json& boundAttachments);

// The name of a picked file: the last segment of its path, whatever the separator ("/" or "\").
QString acctPickedFileName(const QString& path);
// The first kAcctVoucherAttachmentBatchLimit files.
QStringList acctVoucherAttachmentBatch(const QStringList& files);

// The name a bound attachment is previewed under: "name", else "attachment_id", else "attachment",
// each of < > : / \ | ? * and " made "_".
QString acctAttachmentLocalName(const Json& attachment);
// The address of a bound attachment ("url", else "file_path") reduced to a path on the configured
// service: a web address keeps only its path, so the session's token never goes to another host.
// "" when there is none.
QString acctAttachmentServicePath(const Json& attachment);
// What is done with a fetched copy: pictures open in the application, documents of the allowed
// kinds (pdf, ofd, office documents, txt, csv, pictures) with the system's application, and
// anything else is only shown in its folder.
enum class AcctAttachmentOpening { inApp, systemApp, revealOnly };
AcctAttachmentOpening acctAttachmentOpening(const QString& localName, const QString& mime);

// The body of voucher/attachment/bind for one id.
Json acctVoucherAttachmentBindBody(const QString& phone, qint64 ledgerId, qint64 voucherId,
                                   const QString& attachmentId, bool bind);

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

// The library, newest first; nothing when the list could not be read (request or reply), an
// empty list for a reply with another code.
QCoro::Task<std::optional<Json>> acctFetchVoucherPickList();
