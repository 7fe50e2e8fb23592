/*
 * Translates between the service's JSON for voucher attachments and the plain structs the editor
 * shows. Bound attachments and library rows carry their id under different members, so each kind
 * has its own key function; the trimmed texts these give are what decides whether a library row is
 * already on the voucher. Display lines and the toast after a bind are built from the same small
 * readers, which put a default text or 0 where a member is of no use. The pick list is fetched as
 * JSON first and turned into lines in a separate step that needs the bound attachments.
 */
#include "core/acct/vouchers/acct_voucher_attachments_wire.h"

#include "core/acct/acct_download.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/net/service_result.h"

namespace {

// `second` is read only when `first` is null. A first member that is present but blank gives ""
// without trying the other, so {"attachment_id": null, "id": " 7 "} yields "7" while
// {"attachment_id": " ", "id": "7"} yields "".
QString acctVoucherAttachmentsKeyOf(const Json& object, const char* first, const char* second) {
    const Json& value = json::member(object, first);
    return json::text(value.is_null() ? json::member(object, second) : value).trimmed();
}

// A count sent as text, such as "3", is not parsed and reads as 0, as does a number that
// json::integer cannot turn into an integer.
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

// Each count adds its own part, and zero or negative counts add none. With voucher_ref_count 2,
// register_ref_count 0 and ref_count 1 the text is "已被 2 张凭证引用 · 已绑定 1 条记账记录".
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
    // An empty key must not be compared: a library row without an id would otherwise match a bound
    // attachment that has none either.
    if (key.isEmpty()) return false;
    for (const AcctBoundAttachment& bound : attachments)
        if (bound.key == key) return true;
    return false;
}

QString acctAttachmentFailReason(const Json& entry) {
    // Anything but an object gives the default text, which lets acctAttachmentChangeText pass a
    // null entry when the reply lists no failures.
    const QString reason = entry.is_object() ? json::text(entry, "reason").trimmed() : QString();
    return reason.isEmpty() ? QStringLiteral("该附件不可用于本凭证") : reason;
}

// Three outcomes are told apart: something bound and nothing failed, something bound and something
// failed, and nothing bound. For a bind with bound 2 and one failed entry the text is "已挂接 2
// 个原始凭证；1 个未处理：" followed by the reason. Only the first failed entry's reason is shown, however
// many there are.
QString acctAttachmentChangeText(bool bind, const Json& data) {
    const qint64 bound = json::integer(json::member(data, "bound")).value_or(0);
    const Json& failedValue = json::member(data, "failed");
    // Replacing a non-array with an empty array keeps empty(), size() and front() below
    // meaningful; front() is reached only when the array has an entry.
    const Json failed = failedValue.is_array() ? failedValue : Json::array();
    const QString verb = bind ? QStringLiteral("已挂接") : QStringLiteral("已解除绑定");
    if (bound > 0 && failed.empty()) return verb + QStringLiteral("原始凭证");
    if (bound > 0)
        return verb + QStringLiteral(" %1 个原始凭证；%2 个未处理：").arg(bound).arg(failed.size()) +
               acctAttachmentFailReason(failed.front());
    // Nothing was bound, so this counts as a failure even if the failed list is empty; the default
    // reason then stands in.
    return (bind ? QStringLiteral("挂接") : QStringLiteral("解除绑定")) + QStringLiteral("失败：") +
           acctAttachmentFailReason(failed.empty() ? Json() : failed.front());
}

AcctBoundAttachment acctBoundAttachmentOf(const Json& attachment) {
    AcctBoundAttachment out;
    out.key = acctBoundAttachmentKey(attachment);
    const Json& name = json::member(attachment, "name");
    // Only a null name falls back to the id here, whereas acctAttachmentLocalName also replaces an
    // empty name.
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
    // Entries that are not objects are skipped, so a stray value does not become an attachment
    // without a key.
    for (const Json& item : attachments)
        if (item.is_object()) out.append(acctBoundAttachmentOf(item));
    return out;
}

AcctLibraryAttachmentLine acctLibraryAttachmentLine(const Json& libraryAttachment,
                                                    const QList<AcctBoundAttachment>& boundAttachments) {
    AcctLibraryAttachmentLine line;
    line.key = acctLibraryAttachmentKey(libraryAttachment);
    line.currentName = json::text(libraryAttachment, "name");
    if (line.currentName.isEmpty()) line.currentName = json::text(libraryAttachment, "file_name");
    line.bound = acctIsBoundToThisVoucher(libraryAttachment, boundAttachments);
    // The title shows the first text that is not empty of "name", "file_name" and the key, so a
    // nameless row can still be told apart. The suffix goes only into the title; currentName keeps
    // the bare name.
    line.title = (line.currentName.isEmpty() ? line.key : line.currentName) +
                 (line.bound ? QStringLiteral("（已挂接到本凭证）") : QString());
    const Json& id = json::member(libraryAttachment, "id");
    // The same two members as for the key, in the same order, but read as an integer. The optional
    // stays empty when the id is not one, while `key` still holds its text.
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
    // No row is filtered out here; acctFetchVoucherPickList has already dropped the rows that are
    // not objects.
    for (const Json& attachment : list) lines.append(acctLibraryAttachmentLine(attachment, boundAttachments));
    return lines;
}

QString acctAttachmentLocalName(const Json& attachment) {
    QString name = json::text(attachment, "name");
    if (name.isEmpty()) name = json::text(attachment, "attachment_id");
    if (name.isEmpty()) name = QStringLiteral("attachment");
    static const QString kUnsafe = QStringLiteral("<>:/\\|?*\"");
    // Runs after the fallbacks, so an id used as the name is cleaned too. Each character is
    // replaced by exactly one: "a/b?.pdf" becomes "a_b_.pdf".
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

Json acctVoucherAttachmentBindBody(const QString& phone, qint64 ledgerId, qint64 voucherId,
                                   const QString& attachmentId, bool bind) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["voucher_id"] = voucherId;
    // The request takes a list of ids; this one always sends a list of one, with the id as text.
    body["attachment_ids"] = Json::array({json::str(attachmentId)});
    body["action"] = bind ? "bind" : "unbind";
    return body;
}

QCoro::Task<std::optional<Json>> acctFetchVoucherPickList() {
    const ServiceResult result = co_await callService(ServiceMethod::get, kAttachmentAllPath, nullptr,
                                                      {.reading = {.successFlagCounts = false}});
    // Tested before the general failure, so that a refusal shows an empty library and not a read
    // error.
    if (result.isRefused()) co_return Json::array();
    if (!result.isOk()) co_return std::nullopt;
    // Null data is a valid empty library, but any other value that is not an array means the reply
    // could not be read.
    if (!result.data.is_null() && !result.data.is_array()) co_return std::nullopt;
    Json list = Json::array();
    if (result.data.is_array())
        for (const Json& row : result.data)
            if (row.is_object()) list.push_back(row);
    co_return sortAttachmentsNewestFirst(list);
}
