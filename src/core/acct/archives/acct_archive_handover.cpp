/*
 * Sends the archive handover requests and prepares the texts around them: the form check, the
 * receipt's file name and the lines that show a record. The form check trims its own copies and
 * reports one message, while the create request sends the values it is given, so neither changes
 * the caller's texts. How long things are kept is not decided here but taken from the archive keep
 * texts. No state is shared between the functions.
 */
#include "core/acct/archives/acct_archive_handover.h"

#include "base/clock.h"
#include "core/acct/archives/acct_archive_keep.h"
#include "core/acct/assets/acct_fixed_asset_form.h"

// Parameters are taken by value because a coroutine may outlive the caller's expression: the
// copies live in its frame across co_await, where a reference to a temporary would dangle.
QCoro::Task<AcctResult> acctFetchArchiveHandovers(qint64 ledgerId, QString phone) {
    co_return co_await AcctService::rawGet(
        QStringLiteral("/mosstally/api/acct/archive/handovers"),
        {{QStringLiteral("phone"), phone}, {QStringLiteral("ledger_id"), QString::number(ledgerId)}});
}

QCoro::Task<AcctResult> acctCreateArchiveHandover(QList<qint64> archiveIds, QString handoverDate,
                                                  QString handoverPerson, QString handoverUnit,
                                                  qint64 ledgerId, QString phone, QString receiver,
                                                  QString receiverUnit, QString remark, QString supervisor) {
    // Starting from an explicit array makes an empty selection go out as [] and not as null.
    Json ids = Json::array();
    for (const qint64 id : archiveIds) ids.push_back(id);
    Json body = Json::object();
    body["phone"] = json::toStd(phone);
    body["ledger_id"] = ledgerId;
    body["handover_date"] = json::toStd(handoverDate);
    body["handover_person"] = json::toStd(handoverPerson);
    body["receiver"] = json::toStd(receiver);
    body["supervisor"] = json::toStd(supervisor);
    body["handover_unit"] = json::toStd(handoverUnit);
    body["receiver_unit"] = json::toStd(receiverUnit);
    body["remark"] = json::toStd(remark);
    // ids is moved, so it must not be read after this line.
    body["archive_ids"] = std::move(ids);
    co_return co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/archive/handover"),
                                            std::move(body));
}

QCoro::Task<AcctResult> acctRegenerateHandoverReceipt(qint64 handoverId, qint64 ledgerId, QString phone) {
    Json body = Json::object();
    body["phone"] = json::toStd(phone);
    body["ledger_id"] = ledgerId;
    body["handover_id"] = handoverId;
    co_return co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/archive/handover/receipt"),
                                            std::move(body));
}

// A blank receipt number still gives a usable name: " 7 " yields "会计档案移交清册_7.pdf", while "" yields
// "会计档案移交清册_未编号.pdf".
QString acctHandoverReceiptFileName(const Json& data, const QString& receiptNo) {
    const QString fileName = json::text(json::member(data, "file_name")).trimmed();
    if (!fileName.isEmpty()) return fileName;
    const QString number = receiptNo.trimmed();
    return QStringLiteral("会计档案移交清册_") + (number.isEmpty() ? QStringLiteral("未编号") : number) +
           QStringLiteral(".pdf");
}

// The line order is the display order. Date, persons and supervisor keep their line even when the
// value is empty, so a gap in the record stays visible. The blank tests for units and remark trim,
// but the line shows the value untrimmed.
QStringList acctHandoverRecordLines(const Json& record) {
    const auto value = [&record](const char* key) { return json::text(json::member(record, key)); };
    QStringList lines;
    const QString receiptNo = value("receipt_no").trimmed();
    lines << QStringLiteral("清册编号：") + (receiptNo.isEmpty() ? QStringLiteral("未编号") : receiptNo);
    if (!value("receiver_unit").trimmed().isEmpty())
        lines << QStringLiteral("接收单位：") + value("receiver_unit");
    lines << QStringLiteral("移交日期：") + value("handover_date");
    lines << QStringLiteral("移交人：") + value("handover_person");
    lines << QStringLiteral("接收人：") + value("receiver");
    lines << QStringLiteral("监督人：") + value("supervisor");
    if (!value("handover_unit").trimmed().isEmpty())
        lines << QStringLiteral("移交单位：") + value("handover_unit");
    // Read as text and not as a number, so a missing count can be told from a given one and shows
    // as 0.
    const Json& count = json::member(record, "archive_count");
    const QString countText = json::text(count);
    lines << QStringLiteral("移交档案：") + (countText.isEmpty() ? QStringLiteral("0") : countText) +
                 QStringLiteral(" 份");
    // Two different terms meet in this line: the record's own keep-until value, and in brackets
    // the general term for the HANDOVER kind. A record kept until 2055-06-30 reads
    // "保管至：2055-06-30（移交清册 30 年）".
    lines << QStringLiteral("保管至：") + acctArchiveKeepUntilText(value("keep_until")) +
                 QStringLiteral("（移交清册 ") + acctArchiveKindKeepText(QStringLiteral("HANDOVER")) +
                 QStringLiteral("）");
    if (!value("remark").trimmed().isEmpty()) lines << QStringLiteral("备注：") + value("remark");
    return lines;
}

// The checks run in a fixed order and the first failure is returned, so the user sees one message
// at a time. Changing the order changes which message appears when several fields are wrong.
std::optional<QString> acctHandoverFormError(const QList<qint64>& archiveIds, const QString& handoverDate,
                                             const QString& handoverPerson, const QString& handoverUnit,
                                             const QString& receiver, const QString& receiverUnit,
                                             const QString& remark, const QString& supervisor) {
    const QString date = handoverDate.trimmed();
    if (date.isEmpty()) return QStringLiteral("请选择移交日期");
    if (!acctStrictIsoDate(date)) return QStringLiteral("移交日期格式不正确，请按 yyyy-MM-dd 填写");
    // This compares texts, which follows the calendar just for zero-padded yyyy-MM-dd, so the
    // format check has to come first: "2025-9-30" would sort after "2025-10-01". Today itself is
    // accepted.
    if (date > Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd")))
        return QStringLiteral("移交日期不能晚于今天");
    const QString person = handoverPerson.trimmed();
    const QString receiving = receiver.trimmed();
    const QString watching = supervisor.trimmed();
    if (person.isEmpty() || receiving.isEmpty() || watching.isEmpty())
        return QStringLiteral("请填写移交人、接收人与监督人");
    // Each name is paired with its label so the message can say which one is too long. 50 units
    // pass and 51 fail; a character outside the basic plane counts as two, so 26 of those are
    // already too many.
    const QList<QPair<QString, QString>> names = {{QStringLiteral("移交人"), person},
                                                  {QStringLiteral("接收人"), receiving},
                                                  {QStringLiteral("监督人"), watching}};
    for (const auto& [label, name] : names)
        if (name.size() > 50) return label + QStringLiteral("不能超过 50 字");
    // Units and remark are optional: a blank one has length 0 and passes.
    if (handoverUnit.trimmed().size() > 100 || receiverUnit.trimmed().size() > 100)
        return QStringLiteral("单位名称不能超过 100 字");
    if (remark.trimmed().size() > 200) return QStringLiteral("备注不能超过 200 字");
    if (archiveIds.isEmpty()) return QStringLiteral("请选择要移交的会计档案");
    return std::nullopt;
}
