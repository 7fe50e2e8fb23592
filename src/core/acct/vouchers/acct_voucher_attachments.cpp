#include "core/acct/vouchers/acct_voucher_attachments.h"

#include "core/acct/vouchers/acct_voucher_attachments_wire.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "core/acct/acct_download.h"
#include "core/attachment/attachment_library.h"
#include "core/attachment/attachment_record_wire.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"

#include <QFileInfo>
#include <QSet>

namespace {

QString acctVoucherAttachmentsKeyOf(const Json& object, const char* first, const char* second) {
    const Json& value = json::member(object, first);
    return json::text(value.is_null() ? json::member(object, second) : value).trimmed();
}

qint64 acctVoucherAttachmentsCountOf(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    return value.is_number() ? json::integer(value).value_or(0) : 0;
}

}  // namespace

QString acctBoundAttachmentKey(const Json& attachment) {
    return acctVoucherAttachmentsKeyOf(attachment, "attachment_id", "id");
}

QString acctLibraryAttachmentKey(const Json& libraryAttachment) {
    return acctVoucherAttachmentsKeyOf(libraryAttachment, "id", "attachment_id");
}

QString acctAttachmentKindText(const AcctBoundAttachment& attachment, bool readOnly,
                               const QString& postedAt) {
    if (!readOnly) return QStringLiteral("原始凭证（原件）");
    const QString posted = postedAt.trimmed();
    if (!attachment.boundAt.isEmpty() && !posted.isEmpty())
        return attachment.boundAt <= posted ? QStringLiteral("原始凭证（原件）") : QStringLiteral("补充材料");
    return attachment.source == u"record" ? QStringLiteral("原始凭证（原件·随记账流水带入）")
                                          : QStringLiteral("凭证页上传的附件");
}

QString acctAttachmentSubtitle(const AcctBoundAttachment& attachment, bool readOnly,
                               const QString& postedAt) {
    return (attachment.source == u"record" ? QStringLiteral("来自记账流水") : QStringLiteral("凭证页上传")) +
           QStringLiteral(" · ") + acctAttachmentKindText(attachment, readOnly, postedAt) +
           QStringLiteral(" · ") + attachment.mime;
}

QString acctAttachmentUsageText(const Json& libraryAttachment) {
    QStringList parts;
    if (const qint64 vouchers = acctVoucherAttachmentsCountOf(libraryAttachment, "voucher_ref_count");
        vouchers > 0)
        parts.append(QStringLiteral("已被 %1 张凭证引用").arg(vouchers));
    if (const qint64 entries = acctVoucherAttachmentsCountOf(libraryAttachment, "register_ref_count");
        entries > 0)
        parts.append(QStringLiteral("已被 %1 条台账记录引用").arg(entries));
    if (const qint64 records = acctVoucherAttachmentsCountOf(libraryAttachment, "ref_count"); records > 0)
        parts.append(QStringLiteral("已绑定 %1 条记账记录").arg(records));
    return parts.isEmpty() ? QStringLiteral("未绑定（可引用到凭证）") : parts.join(QStringLiteral(" · "));
}

bool acctIsBoundToThisVoucher(const Json& libraryAttachment, const QList<AcctBoundAttachment>& attachments) {
    const QString key = acctLibraryAttachmentKey(libraryAttachment);
    if (key.isEmpty()) return false;
    for (const AcctBoundAttachment& bound : attachments)
        if (bound.key == key) return true;
    return false;
}

QString acctAttachmentFailReason(const Json& entry) {
    const QString reason = entry.is_object() ? json::text(entry, "reason").trimmed() : QString();
    return reason.isEmpty() ? QStringLiteral("该附件不可用于本凭证") : reason;
}

QString acctAttachmentChangeText(bool bind, const Json& data) {
    const qint64 bound = json::integer(json::member(data, "bound")).value_or(0);
    const Json& failedValue = json::member(data, "failed");
    const Json failed = failedValue.is_array() ? failedValue : Json::array();
    const QString verb = bind ? QStringLiteral("已挂接") : QStringLiteral("已解除绑定");
    if (bound > 0 && failed.empty()) return verb + QStringLiteral("原始凭证");
    if (bound > 0)
        return verb + QStringLiteral(" %1 个原始凭证；%2 个未处理：").arg(bound).arg(failed.size()) +
               acctAttachmentFailReason(failed.front());
    return (bind ? QStringLiteral("挂接") : QStringLiteral("解除绑定")) + QStringLiteral("失败：") +
           acctAttachmentFailReason(failed.empty() ? Json() : failed.front());
}

QString acctAttachmentRuleText(bool anyBound, bool submitWithoutAttachmentAllowed) {
    if (anyBound || submitWithoutAttachmentAllowed)
        return QStringLiteral("法规要求每笔业务都应有原始凭证；可上传新附件或引用已有附件后绑定到本凭证。");
    return QStringLiteral(
        "法规要求每笔业务都应有原始凭证：提交审核前必须先绑定至少 1 "
        "个原始凭证附件（可上传新附件或引用已有附件）。");
}

AcctBoundAttachment acctBoundAttachmentOf(const Json& attachment) {
    AcctBoundAttachment out;
    out.key = acctBoundAttachmentKey(attachment);
    const Json& name = json::member(attachment, "name");
    out.title = json::text(name.is_null() ? json::member(attachment, "attachment_id") : name);
    out.localName = acctAttachmentLocalName(attachment);
    out.source = json::text(attachment, "source");
    out.mime = json::text(attachment, "mime");
    out.boundAt = json::text(attachment, "bound_at").trimmed();
    out.servicePath = acctAttachmentServicePath(attachment);
    return out;
}

QList<AcctBoundAttachment> acctBoundAttachmentsOf(const Json& attachments) {
    QList<AcctBoundAttachment> out;
    if (!attachments.is_array()) return out;
    for (const Json& item : attachments)
        if (item.is_object()) out.append(acctBoundAttachmentOf(item));
    return out;
}

AcctBoundAttachmentLine acctBoundAttachmentLine(const AcctBoundAttachment& attachment, bool readOnly,
                                                const QString& postedAt) {
    return {.key = attachment.key,
            .title = attachment.title,
            .subtitle = acctAttachmentSubtitle(attachment, readOnly, postedAt),
            .mime = attachment.mime};
}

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

AcctLibraryAttachmentLine acctLibraryAttachmentLine(const Json& libraryAttachment,
                                                    const QList<AcctBoundAttachment>& boundAttachments) {
    AcctLibraryAttachmentLine line;
    line.key = acctLibraryAttachmentKey(libraryAttachment);
    line.currentName = json::text(libraryAttachment, "name");
    if (line.currentName.isEmpty()) line.currentName = json::text(libraryAttachment, "file_name");
    line.bound = acctIsBoundToThisVoucher(libraryAttachment, boundAttachments);
    line.title = (line.currentName.isEmpty() ? line.key : line.currentName) +
                 (line.bound ? QStringLiteral("（已挂接到本凭证）") : QString());
    const Json& id = json::member(libraryAttachment, "id");
    line.id = json::integer(id.is_null() ? json::member(libraryAttachment, "attachment_id") : id);
    line.refCount = acctVoucherAttachmentsCountOf(libraryAttachment, "ref_count");
    line.voucherRefCount = acctVoucherAttachmentsCountOf(libraryAttachment, "voucher_ref_count");
    line.usage = acctAttachmentUsageText(libraryAttachment);
    return line;
}

QList<AcctLibraryAttachmentLine> acctLibraryAttachmentLines(
    const Json& list, const QList<AcctBoundAttachment>& boundAttachments) {
    QList<AcctLibraryAttachmentLine> lines;
    if (!list.is_array()) return lines;
    for (const Json& attachment : list) lines.append(acctLibraryAttachmentLine(attachment, boundAttachments));
    return lines;
}

QString acctPickedFileName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QStringList acctVoucherAttachmentBatch(const QStringList& files) {
    return files.mid(0, kAcctVoucherAttachmentBatchLimit);
}

QString acctAttachmentLocalName(const Json& attachment) {
    QString name = json::text(attachment, "name");
    if (name.isEmpty()) name = json::text(attachment, "attachment_id");
    if (name.isEmpty()) name = QStringLiteral("attachment");
    static const QString kUnsafe = QStringLiteral("<>:/\\|?*\"");
    for (QChar& c : name)
        if (kUnsafe.contains(c)) c = u'_';
    return name;
}

QString acctAttachmentServicePath(const Json& attachment) {
    const Json& url = json::member(attachment, "url");
    const QString address = json::text(url.is_null() ? json::member(attachment, "file_path") : url).trimmed();
    if (address.isEmpty()) return QString();
    return acct_download::_apiPathOf(address);
}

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

Json acctVoucherAttachmentBindBody(const QString& phone, qint64 ledgerId, qint64 voucherId,
                                   const QString& attachmentId, bool bind) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["voucher_id"] = voucherId;
    body["attachment_ids"] = Json::array({json::str(attachmentId)});
    body["action"] = bind ? "bind" : "unbind";
    return body;
}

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
    upload.message = json::text(*body, "message").trimmed();
    if (json::integer(json::member(*body, "code")) != 1000) {
        upload.kind = AcctLibraryUpload::Kind::refused;
        co_return upload;
    }
    const Json& id = json::member(json::member(*body, "data"), "id");
    upload.id = id.is_null() ? QString() : json::text(id).trimmed();
    upload.kind =
        upload.id.isEmpty() ? AcctLibraryUpload::Kind::storedWithoutId : AcctLibraryUpload::Kind::stored;
    co_return upload;
}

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

QString acctBatchDoneText(int uploaded, int n) {
    if (uploaded == n) return QStringLiteral("已上传并绑定 %1 个附件").arg(uploaded);
    return QStringLiteral("已上传 %1 / %2 个附件，其余失败请重试").arg(uploaded).arg(n);
}

QCoro::Task<std::optional<Json>> acctFetchVoucherPickList() {
    const ServiceResult result = co_await callService(ServiceMethod::get, kAttachmentAllPath, nullptr,
                                                      {.reading = {.successFlagCounts = false}});
    if (result.isRefused()) co_return Json::array();
    if (!result.isOk()) co_return std::nullopt;
    if (!result.data.is_null() && !result.data.is_array()) co_return std::nullopt;
    Json list = Json::array();
    if (result.data.is_array())
        for (const Json& row : result.data)
            if (row.is_object()) list.push_back(row);
    co_return sortAttachmentsNewestFirst(list);
}
