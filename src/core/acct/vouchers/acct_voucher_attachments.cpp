/*
 * Prepares what the voucher's attachment card displays and uploads a picked file to the attachment
 * library. The card view is composed from the voucher's state, with each attachment's subtitle
 * built from its source, its kind and its type. An upload ends in one of four kinds instead of an
 * exception, and a separate function words each kind for the user, so a batch can carry on after a
 * file that failed. Apart from the upload, the functions only compute from their arguments.
 */
#include "core/acct/vouchers/acct_voucher_attachments.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "base/logger.h"
#include "core/attachment/attachment_library.h"
#include "core/attachment/attachment_record_wire.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"

#include <QFileInfo>
#include <QSet>

// While the voucher can be edited, every attachment counts as an original. Once it is read-only,
// one bound no later than the posting stays an original and a later one is supplementary; when
// either time is empty, the source decides the wording.
QString acctAttachmentKindText(const AcctBoundAttachment& attachment, bool readOnly,
                               const QString& postedAt) {
    if (!readOnly) return QStringLiteral("原始凭证（原件）");
    const QString posted = postedAt.trimmed();
    // The times are compared as text, which gives the order in time only if both are written in
    // the same layout with the largest unit first. Equal times count as an original.
    if (!attachment.boundAt.isEmpty() && !posted.isEmpty())
        return attachment.boundAt <= posted ? QStringLiteral("原始凭证（原件）") : QStringLiteral("补充材料");
    return attachment.source == u"record" ? QStringLiteral("原始凭证（原件·随记账流水带入）")
                                          : QStringLiteral("凭证页上传的附件");
}

// An editable voucher's PNG from a bookkeeping record reads "来自记账流水 · 原始凭证（原件） · image/png".
QString acctAttachmentSubtitle(const AcctBoundAttachment& attachment, bool readOnly,
                               const QString& postedAt) {
    return (attachment.source == u"record" ? QStringLiteral("来自记账流水") : QStringLiteral("凭证页上传")) +
           QStringLiteral(" · ") + acctAttachmentKindText(attachment, readOnly, postedAt) +
           QStringLiteral(" · ") + attachment.mime;
}

QString acctAttachmentRuleText(bool anyBound, bool submitWithoutAttachmentAllowed) {
    if (anyBound || submitWithoutAttachmentAllowed)
        return QStringLiteral("法规要求每笔业务都应有原始凭证；可上传新附件或引用已有附件后绑定到本凭证。");
    return QStringLiteral(
        "法规要求每笔业务都应有原始凭证：提交审核前必须先绑定至少 1 "
        "个原始凭证附件（可上传新附件或引用已有附件）。");
}

AcctBoundAttachmentLine acctBoundAttachmentLine(const AcctBoundAttachment& attachment, bool readOnly,
                                                const QString& postedAt) {
    return {.key = attachment.key,
            .title = attachment.title,
            .subtitle = acctAttachmentSubtitle(attachment, readOnly, postedAt),
            .mime = attachment.mime};
}

// The lines are added after the flags, each worded with the voucher's own posting time, so the
// view must be rebuilt when that time or the read-only state changes.
AcctVoucherAttachmentView acctVoucherAttachmentView(const AcctVoucherState& voucher, bool readOnly) {
    AcctVoucherAttachmentView view{
        .reversal = acctVoucherIsReversal(voucher),
        .reversed = voucher.status == u"REVERSED",
        .depreciation = voucher.source == u"depreciation",
        .submitWithoutAttachmentAllowed = acctVoucherSubmitWithoutAttachmentAllowed(voucher)};
    for (const AcctBoundAttachment& attachment : voucher.attachments)
        view.lines.append(acctBoundAttachmentLine(attachment, readOnly, voucher.postedAt));
    return view;
}

// Accepts both separators on any platform. Without one, lastIndexOf gives -1 and the cut starts at
// 0, so a bare name comes back whole; a path ending in a separator gives an empty name.
QString acctPickedFileName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// Keeps the first files in the order picked and drops the rest without notice, so a caller that
// wants to mention the limit has to compare the counts itself.
QStringList acctVoucherAttachmentBatch(const QStringList& files) {
    return files.mid(0, kAcctVoucherAttachmentBatchLimit);
}

// Either the type or the suffix is enough for a picture, and that test comes first: a file sent as
// image/tiff opens in the app although "tiff" is also in the document list. The type is not used
// for documents, so a PDF without its suffix is only revealed.
AcctAttachmentOpening acctAttachmentOpening(const QString& localName, const QString& mime) {
    const QString type = mime.trimmed().toLower();
    const QString suffix = QFileInfo(localName).suffix().toLower();
    static const QSet<QString> kPictures{QStringLiteral("png"),  QStringLiteral("jpg"),
                                         QStringLiteral("jpeg"), QStringLiteral("gif"),
                                         QStringLiteral("webp"), QStringLiteral("bmp")};
    if (type.startsWith(u"image/") || kPictures.contains(suffix)) return AcctAttachmentOpening::inApp;
    static const QSet<QString> kDocuments{
        QStringLiteral("pdf"), QStringLiteral("ofd"),  QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),  QStringLiteral("xlsx"),
        QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("wps"),  QStringLiteral("et"),
        QStringLiteral("dps"), QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),
        QStringLiteral("txt"), QStringLiteral("csv"),  QStringLiteral("tif"),  QStringLiteral("tiff")};
    return kDocuments.contains(suffix) ? AcctAttachmentOpening::systemApp : AcctAttachmentOpening::revealOnly;
}

// The checks run from transport to content: an exception is failed, an unreadable body or a code
// other than 1000 is refused, and only then is the id looked at. Callers must read the kind, since
// a standard exception from the request is logged and not passed on.
QCoro::Task<AcctLibraryUpload> acctUploadVoucherAttachment(QString path, QString name) {
    AcctLibraryUpload upload;
    HttpReply reply;
    try {
        reply = co_await HttpService::uploadFile(
            kAttachmentLibraryUploadPath, {{QStringLiteral("name"), name}}, QStringLiteral("file"), path);
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("凭证附件上传失败"),
                         {.error = errorText(e), .logger = QStringLiteral("acct")});
        upload.kind = AcctLibraryUpload::Kind::failed;
        co_return upload;
    }
    const std::optional<Json> body = json::parse(reply.body);
    // A reply that is no JSON object is a failed upload; the batch goes on.
    if (!body || !body->is_object()) {
        upload.kind = AcctLibraryUpload::Kind::refused;
        co_return upload;
    }
    // Read before the code is checked so that a refusal carries the service's own words. A body
    // that is no object leaves the message empty, and the failure text then uses its general
    // advice.
    upload.message = json::text(*body, "message").trimmed();
    if (json::integer(json::member(*body, "code")) != 1000) {
        upload.kind = AcctLibraryUpload::Kind::refused;
        co_return upload;
    }
    const Json& id = json::member(json::member(*body, "data"), "id");
    // A null id is turned into an empty string here so that it ends as storedWithoutId: the file
    // has been accepted, but there is no id to bind it by.
    upload.id = id.is_null() ? QString() : json::text(id).trimmed();
    upload.kind =
        upload.id.isEmpty() ? AcctLibraryUpload::Kind::storedWithoutId : AcctLibraryUpload::Kind::stored;
    co_return upload;
}

// An empty result means there is nothing to report. The case stored without an id sends the user
// to the attachment page rather than suggesting a retry, which would upload the file a second
// time.
QString acctLibraryUploadFailureText(const AcctLibraryUpload& upload) {
    switch (upload.kind) {
        case AcctLibraryUpload::Kind::stored:
            return QString();
        case AcctLibraryUpload::Kind::storedWithoutId:
            return QStringLiteral("附件上传成功，但未取到附件编号，请到「附件」页引用");
        case AcctLibraryUpload::Kind::refused:
            return QStringLiteral("附件上传失败：") +
                   (upload.message.isEmpty() ? QStringLiteral("请稍后重试") : upload.message);
        case AcctLibraryUpload::Kind::failed:
            break;
    }
    return QStringLiteral("附件上传失败，请检查网络");
}

QString acctBatchProgressText(int k, int n) {
    return QStringLiteral("正在上传 第 %1/%2 个…").arg(k).arg(n);
}

// Full success needs the two counts to be equal; 3 of 5 gives "已上传 3 / 5 个附件，其余失败请重试".
QString acctBatchDoneText(int uploaded, int n) {
    if (uploaded == n) return QStringLiteral("已上传并绑定 %1 个附件").arg(uploaded);
    return QStringLiteral("已上传 %1 / %2 个附件，其余失败请重试").arg(uploaded).arg(n);
}
