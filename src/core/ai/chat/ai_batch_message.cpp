/*
 * Turns chat items into the JSON of one batch request, and the answer back into entries, chat
 * texts and confirm-table rows. An answer enters through acctParseBatchItemResults, which lines
 * results up with the sent items and hands each object to aiBatchEntryOf; the later functions rely
 * on the kind string set there. A record keeps its whole JSON object, so the type of its amount is
 * checked when a text or a row is made from it, not when the answer is parsed.
 */
#include "core/ai/chat/ai_batch_message.h"

#include "base/app_error.h"
#include "base/error_code.h"
#include "base/money.h"
#include "core/foundation/offline/record_request_id.h"

namespace {

QString typeOf(AiPendingKind kind) {
    switch (kind) {
        case AiPendingKind::image:
            return QStringLiteral("image_text");
        case AiPendingKind::voice:
            return QStringLiteral("voice_text");
        case AiPendingKind::text:
            break;
    }
    return QStringLiteral("text");
}

}  // namespace

QList<AiBatchEntry> AiBatchItemResult::records() const {
    QList<AiBatchEntry> out;
    for (const AiBatchEntry& e : entries)
        if (e.kind == u"record") out << e;
    return out;
}

QString AiBatchItemResult::replyText() const {
    QStringList texts;
    for (const AiBatchEntry& e : entries)
        if (e.kind == u"reply" && !e.reply.trimmed().isEmpty()) texts << e.reply;
    return texts.join(QStringLiteral("\n\n"));
}

// One error entry is enough, whatever else the item holds: an item with a record and an error
// counts as failed and still yields its record.
bool AiBatchItemResult::isError() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const AiBatchEntry& e) { return e.kind == u"error"; });
}

QString AiBatchItemResult::errorMessage() const {
    for (const AiBatchEntry& e : entries)
        if (e.kind == u"error" && !e.message.trimmed().isEmpty()) return e.message;
    return QString();
}

Json acctBatchRequestBody(const QString& ledger, const QString& ledgerType,
                          const QList<AiBatchMessage>& items, const QString& phone,
                          std::optional<qint64> sharedLedgerId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger"] = json::str(ledger);
    body["ledger_type"] = json::str(ledgerType);
    Json list = Json::array();
    for (const AiBatchMessage& item : items) {
        Json entry = Json::object();
        entry["id"] = json::str(item.id);
        entry["type"] = json::str(typeOf(item.kind));
        entry["text"] = json::str(item.text);
        if (!item.lines.isEmpty()) {
            Json lines = Json::array();
            for (const QString& line : item.lines) lines.push_back(json::str(line));
            entry["lines"] = std::move(lines);
        }
        list.push_back(std::move(entry));
    }
    body["items"] = std::move(list);
    // The key is left out rather than sent as null when the ledger is not a shared one.
    if (sharedLedgerId) body["ledger_id"] = *sharedLedgerId;
    return body;
}

// The tests run in order, record before error before reply, and the guesses from the shape apply
// only when no kind is given. An object with category "餐饮", amount 12 and a message but no kind is
// thus a record; the same object with an unknown kind such as "note" is a reply, with whatever
// reply text it carries.
AiBatchEntry aiBatchEntryOf(const Json& object) {
    const QString kind = json::text(object, "kind").trimmed().toLower();
    const QString reply = json::text(object, "reply");
    const QString message = json::text(object, "message");
    Json blocks = Json::array();
    const Json& given = json::member(object, "blocks");
    // Checked before the kind is looked at, so malformed blocks throw even in a record or error
    // entry, and the exception ends the parsing of the whole answer.
    if (!given.is_null() && !given.is_array()) throw FormatError(QStringLiteral("blocks 不是列表"));
    if (given.is_array())
        for (const Json& block : given)
            if (block.is_object()) blocks.push_back(block);
    const Json& amount = json::member(object, "amount");
    // The amount need only be present here; a string such as "12" still makes a record and throws
    // later, in aiBatchAmount.
    const bool recordShape = !json::text(object, "category").trimmed().isEmpty() && !amount.is_null();

    AiBatchEntry entry;
    if (kind == u"record" || (kind.isEmpty() && recordShape)) {
        entry.kind = QStringLiteral("record");
        entry.record = object;
    } else if (kind == u"error" || (kind.isEmpty() && !message.isEmpty())) {
        entry.kind = QStringLiteral("error");
        entry.message = message.isEmpty() ? QStringLiteral("这条消息处理失败，请单独重发") : message;
    } else {
        entry.kind = QStringLiteral("reply");
        entry.reply = reply;
        entry.blocks = std::move(blocks);
    }
    return entry;
}

// Walks the sent items, not the results, so a caller may use one index for both lists. With three
// items sent and two results returned, the third gets an empty result; surplus results are
// ignored.
QList<AiBatchItemResult> acctParseBatchItemResults(const Json& results, const QList<AiBatchMessage>& sent) {
    QList<AiBatchItemResult> out;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        AiBatchItemResult result;
        if (results.is_array() && size_t(i) < results.size() && results[size_t(i)].is_array()) {
            for (const Json& entry : results[size_t(i)])
                if (entry.is_object()) result.entries << aiBatchEntryOf(entry);
        }
        out << std::move(result);
    }
    return out;
}

bool aiBatchIsExpense(const Json& record) {
    const Json& flag = json::member(record, "is_expense");
    return !(flag.is_boolean() && !flag.get<bool>());
}

double aiBatchAmount(const Json& record) {
    const Json& amount = json::member(record, "amount");
    if (amount.is_null()) return 0;
    if (!amount.is_number()) throw FormatError(QStringLiteral("amount 不是数字"));
    return amount.get<double>();
}

// Lists each record it is given, including those with an amount of 0 that aiBatchRecognizedRows
// leaves out, so the count in the text can exceed the rows in the table.
QString aiBatchRecordText(const QList<AiBatchEntry>& records) {
    QString text = QStringLiteral("识别到 %1 笔：\n").arg(records.size());
    for (qsizetype k = 0; k < records.size(); ++k) {
        const Json& r = records.at(k).record;
        const QString description = json::text(r, "description");
        // The number is filled in first, then the other three in a single pass, so a category that
        // contains "%4" is not taken for a placeholder.
        text += QStringLiteral("%1. %2 %3 ¥%4")
                    .arg(k + 1)
                    .arg(aiBatchIsExpense(r) ? QStringLiteral("支出") : QStringLiteral("收入"),
                         json::text(r, "category"), formatFixed(aiBatchAmount(r), 2));
        if (!description.isEmpty()) text += QStringLiteral("（") + description + QStringLiteral("）");
        text += u'\n';
    }
    return text + QStringLiteral("\n请在弹窗中确认记账。");
}

QList<RecognizedInfo> aiBatchRecognizedRows(const QList<AiBatchEntry>& records, const AiBatchMessage& item) {
    QList<RecognizedInfo> rows;
    for (const AiBatchEntry& entry : records) {
        const Json& r = entry.record;
        const QString category = json::text(r, "category");
        const double amount = aiBatchAmount(r);
        // Written as a negated comparison so that an amount that is not a number is dropped along
        // with zero and negative ones.
        if (category.trimmed().isEmpty() || !(amount > 0)) continue;
        RecognizedInfo row;
        row.category = category;
        row.amount = amount;
        row.description = json::text(r, "description");
        row.isExpense = aiBatchIsExpense(r);
        row.date = json::text(r, "record_date");
        row.time = json::text(r, "record_time");
        row.sourceAttachmentPath = item.sourcePath;
        row.attachmentName = json::text(r, "attachment_name").trimmed();
        row.sourceKind = item.kind;
        row.sourceText = item.text.trimmed();
        row.categoryPrivate = json::text(r, "category_private").trimmed();
        row.categoryBusiness = json::text(r, "category_business").trimmed();
        // The confirm table's rows are matched and removed by this id, so two rows must not share
        // one, even when they come from the same item.
        row.clientRequestId = newRecordRequestId();
        rows << row;
    }
    return rows;
}

// A blank error message is skipped by errorMessage, so it ends up as the text with the position,
// for example "第 3 条消息处理失败".
QString aiBatchFailureText(const AiBatchItemResult& result, int position) {
    const QString message = result.errorMessage();
    return message.isEmpty() ? QStringLiteral("第 %1 条消息处理失败").arg(position) : message;
}

std::optional<QString> aiBatchFailureToast(const QStringList& failures) {
    if (failures.isEmpty()) return std::nullopt;
    if (failures.size() == 1) return failures.first();
    return QStringLiteral("有 %1 条消息没有处理成功，可单独重发").arg(failures.size());
}

// The code is looked up in the table only after a blank message, and only when the table knows it;
// otherwise the fixed text stands in.
QString aiBatchRefusalText(int code, const QString& message) {
    if (!message.trimmed().isEmpty()) return message.trimmed();
    if (ErrorCode::contains(code)) return ErrorCode::getMessage(code);
    return kAiBatchFailedText;
}
