/*
 * Turns the service's reply to a picture recognition into record rows, and words the chat messages
 * shown before and after those rows are saved. aiReadRecognizeReply checks the JSON and fills
 * RecognizedInfo rows, which aiRecognizedChatText lists for the user to confirm. Once saving is
 * done, aiSaveResultText words the outcome from counts and lines its caller supplies. Two further
 * helpers work on source attachments, grouping record ids by picture path and finding the first
 * path among rows. The functions keep no state between calls, so a result depends on the arguments
 * alone.
 */
#include "core/ai/chat/ai_recognize_batch.h"

#include "base/app_error.h"
#include "base/money.h"

namespace {

// A member that must have one JSON type when present and not null.
const Json* aiRecognizeBatchTyped(const Json& item, const char* key, bool (Json::*isType)() const) {
    // Absent and null are treated alike: the caller gets nullptr and picks its own default, while
    // a value of another type throws. The pointer refers to the parsed JSON rather than a copy, so
    // use it only while the item lives.
    const Json& value = json::member(item, key);
    if (value.is_null()) return nullptr;
    if (!(value.*isType)())
        throw FormatError(QStringLiteral("识别结果字段 %1 类型不对").arg(QString::fromUtf8(key)));
    return &value;
}

// Unlike anyText, this keeps surrounding spaces and throws on a non-string value.
QString aiRecognizeBatchTextOf(const Json& item, const char* key) {
    const Json* value = aiRecognizeBatchTyped(item, key, &Json::is_string);
    return value ? json::toQ(value->get<std::string>()) : QString();
}

// "attachment_name", "category_private", "category_business": any value, as trimmed text.
QString anyText(const Json& item, const char* key) {
    return json::text(json::member(item, key)).trimmed();
}

QString directionText(const RecognizedInfo& row) {
    return row.isExpense ? QStringLiteral("支出") : QStringLiteral("收入");
}

}  // namespace

// Groups keep the order in which their paths first appear, and ids keep input order, repeats
// included. Pairs (a, 1), (b, 2), (a, 3) give a: [1, 3], then b: [2].
QList<QPair<QString, QList<qint64>>> acctGroupRecordIdsBySourceAttachment(const QList<AiSourcePair>& pairs) {
    QList<QPair<QString, QList<qint64>>> groups;
    for (const AiSourcePair& pair : pairs) {
        const QString path = pair.attachmentPath.trimmed();
        // A blank path or an id of 0 or below drops the pair, so no group is ever empty.
        if (path.isEmpty() || pair.recordId <= 0) continue;
        auto it =
            std::find_if(groups.begin(), groups.end(), [&path](const auto& g) { return g.first == path; });
        if (it == groups.end())
            groups.append({path, {pair.recordId}});
        else
            it->second.append(pair.recordId);
    }
    return groups;
}

std::optional<QString> aiFirstAttachmentPathOf(const QList<RecognizedInfo>& rows) {
    for (const RecognizedInfo& row : rows) {
        const QString path = row.sourceAttachmentPath.value_or(QString()).trimmed();
        if (!path.isEmpty()) return path;
    }
    return std::nullopt;
}

// There are three outcomes: a malformed reply throws FormatError, a refusal comes back with its
// code and message but no rows, and a success carries the usable rows, possibly none.
AiRecognizeReply aiReadRecognizeReply(const Json& body, const QString& picturePath) {
    if (!body.is_object()) throw FormatError(QStringLiteral("识别回复不是 JSON 对象"));
    AiRecognizeReply reply;
    // A reply without a code becomes -1 and so takes the refusal path below instead of passing as
    // a success.
    reply.code = json::integer(body, "code").value_or(-1);
    if (reply.code != 1000) {
        reply.message = json::text(json::member(body, "message")).trimmed();
        return reply;
    }
    const Json& data = json::member(body, "data");
    if (!data.is_null() && !data.is_object()) throw FormatError(QStringLiteral("识别结果 data 不是对象"));
    reply.isAi = json::isTrue(data, "is_ai");
    const Json& items = json::member(data, "items");
    if (!items.is_null() && !items.is_array()) throw FormatError(QStringLiteral("识别结果 items 不是列表"));
    // isAi is already set at this point, so a reply without items still reports it.
    if (items.is_null()) return reply;
    // Every item is read before any is kept: one mistyped item fails the whole reply.
    QList<RecognizedInfo> read;
    for (const Json& item : items) {
        if (!item.is_object()) throw FormatError(QStringLiteral("识别结果条目不是对象"));
        RecognizedInfo row;
        row.category = aiRecognizeBatchTextOf(item, "category");
        const Json* amount = aiRecognizeBatchTyped(item, "amount", &Json::is_number);
        // A missing amount becomes 0, which the filter at the end drops. An amount sent as text,
        // such as "12.5", throws instead.
        row.amount = amount ? amount->get<double>() : 0;
        row.description = aiRecognizeBatchTextOf(item, "description");
        const Json* expense = aiRecognizeBatchTyped(item, "is_expense", &Json::is_boolean);
        row.isExpense = expense ? expense->get<bool>() : true;
        row.date = aiRecognizeBatchTextOf(item, "record_date");
        row.time = aiRecognizeBatchTextOf(item, "record_time");
        row.sourceAttachmentPath = picturePath;
        row.attachmentName = anyText(item, "attachment_name");
        row.sourceKind = AiPendingKind::image;
        row.categoryPrivate = anyText(item, "category_private");
        row.categoryBusiness = anyText(item, "category_business");
        read.append(std::move(row));
    }
    // Incomplete rows are dropped quietly, unlike mistyped ones. Of three rows with amounts 12.5,
    // 0 and -3, only the first is kept, provided it has a category.
    for (RecognizedInfo& row : read)
        if (!row.category.isEmpty() && row.amount > 0) reply.rows.append(std::move(row));
    return reply;
}

QString aiRecognizedChatText(const QList<RecognizedInfo>& rows) {
    QString text;
    if (rows.size() == 1) {
        const RecognizedInfo& row = rows.first();
        text = QStringLiteral("识别到一笔") + directionText(row) + QStringLiteral("：\n类别：") +
               row.category + QStringLiteral("\n金额：¥") + formatFixed(row.amount, 2) +
               QStringLiteral("\n备注：") +
               (row.description.isEmpty() ? QStringLiteral("无") : row.description) + u'\n';
    } else {
        // An empty list also lands here and gives a heading with the count 0. The extra line break
        // leaves a blank line before the numbered rows.
        text = QStringLiteral("识别到%1笔消费：\n").arg(rows.size()) + u'\n';
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const RecognizedInfo& row = rows.at(i);
            text +=
                QString::number(i + 1) + QStringLiteral(". ") + directionText(row) + u' ' + row.category +
                QStringLiteral(" ¥") + formatFixed(row.amount, 2) +
                (row.description.isEmpty() ? QString()
                                           : QStringLiteral("（") + row.description + QStringLiteral("）")) +
                u'\n';
        }
    }
    return text + QStringLiteral("\n请在弹窗中确认记账。") + u'\n';
}

QString aiSaveResultText(int savedCount, const QStringList& lines, int draftCount, const QString& periodText,
                         const QStringList& refusals) {
    if (savedCount == 0) {
        // What the service said is the reason; "请重试" would only be refused again.
        QStringList reasons;
        // Equal refusals are shown once, in the order they first came: "A", "", "B", "A" becomes
        // "A" and "B" on separate lines.
        for (const QString& refusal : refusals)
            if (!refusal.isEmpty() && !reasons.contains(refusal)) reasons.append(refusal);
        return reasons.isEmpty() ? QStringLiteral("❌ 记账失败，请重试")
                                 : QStringLiteral("❌ 记账失败：") + reasons.join(u'\n');
    }
    // From here on refusals is not read, so a row refused in a partly saved batch shows only if
    // the caller put it in lines. Numbers are filled in before other text is appended, so a "%1"
    // inside a line stays as it is.
    QString text = QStringLiteral("✅ 记账成功！已记录 %1 笔\n").arg(savedCount);
    for (const QString& line : lines) text += line + u'\n';
    if (draftCount > 0) {
        text += QStringLiteral("\n\n📒 已生成 %1 张凭证草稿").arg(draftCount);
        if (!periodText.isEmpty()) text += QStringLiteral("（所属期 ") + periodText + QStringLiteral("）");
        text += QStringLiteral(
            "：请在「记账凭证」页把期间切到该月查看（草稿按流水日期归月，默认打开的是当前月）。");
    }
    return text;
}

// Ends without a line break, since aiSaveResultText adds one after each of its lines.
QString aiRefusedRowLine(const QString& category, const QString& refusal) {
    return QStringLiteral("❌ ") + category + QStringLiteral(" 记账失败：") + refusal;
}
