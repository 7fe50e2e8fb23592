#pragma once

#include "base/json_util.h"
#include "core/acct/vouchers/acct_voucher_attachment_lines.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The original documents of a voucher on the wire: its bound attachments as the detail sends them,
// the library's rows, the bind request and its answer.

// A bound attachment of the detail's "attachments".
AcctBoundAttachment acctBoundAttachmentOf(const Json& attachment);
// The objects of the detail's "attachments", in order; none for anything but an array.
QList<AcctBoundAttachment> acctBoundAttachmentsOf(const Json& attachments);

// The text of a bound attachment's id: "attachment_id", else "id"; "" when neither.
QString acctBoundAttachmentKey(const Json& attachment);
// The text of a library attachment's id: "id", else "attachment_id"; "" when neither.
QString acctLibraryAttachmentKey(const Json& libraryAttachment);

// "已被 N 张凭证引用", "已被 N 条台账记录引用" and "已绑定 N 条记账记录" for counts above 0, joined
// by " · "; "未绑定（可引用到凭证）" for none.
QString acctAttachmentUsageText(const Json& libraryAttachment);
// The library attachment is among the bound ones (ids compared as trimmed texts).
bool acctIsBoundToThisVoucher(const Json& libraryAttachment, const QList<AcctBoundAttachment>& attachments);
// The trimmed "reason" of a failed entry, or "该附件不可用于本凭证".
QString acctAttachmentFailReason(const Json& entry);
// The toast after a bind (`bind`) or unbind answered with `data` {bound, failed}.
QString acctAttachmentChangeText(bool bind, const Json& data);

// The pick sheet's line of one library attachment of a reply.
AcctLibraryAttachmentLine acctLibraryAttachmentLine(const Json& libraryAttachment,
                                                    const QList<AcctBoundAttachment>& boundAttachments);
// The lines of every library attachment of `list` (none for anything but an array), in order.
QList<AcctLibraryAttachmentLine> acctLibraryAttachmentLines(
    const Json& list, const QList<AcctBoundAttachment>& boundAttachments);

// The name a bound attachment is previewed under: "name", else "attachment_id", else "attachment",
// each of < > : / \ | ? * and " made "_".
QString acctAttachmentLocalName(const Json& attachment);
// The address of a bound attachment ("url", else "file_path") reduced to a path on the configured
// service: a web address keeps only its path, so the session's token never goes to another host.
// "" when there is none.
QString acctAttachmentServicePath(const Json& attachment);

// The body of voucher/attachment/bind for one id.
Json acctVoucherAttachmentBindBody(const QString& phone, qint64 ledgerId, qint64 voucherId,
                                   const QString& attachmentId, bool bind);

// The library, newest first; nothing when the list could not be read (request or reply), an
// empty list for a reply with another code.
QCoro::Task<std::optional<Json>> acctFetchVoucherPickList();
