#pragma once

#include "base/json_util.h"
#include "core/recognition/recognized_info.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The batch of the chat's manual send mode: the items sent to "/mosstally/ai/batch" in one request,
// the service's answer entries per item, and the texts the chat makes of them. Pure.

// One item sent: "m" + its 1-based place in the queue, its kind and text (typed, or a recording's
// transcript). The source file and length stay on this side.
struct AiBatchMessage {
    QString id;
    AiPendingKind kind = AiPendingKind::text;
    QString text;
    QStringList lines;
    QString sourcePath;
    int durationSeconds = 0;
};

// One answer entry: kind "record" (the whole answer object in `record`), "reply" (its text and the
// block objects) or "error" (its message).
struct AiBatchEntry {
    QString kind;
    Json record = Json::object();
    QString reply;
    Json blocks = Json::array();
    QString message;
};

// The entries of one sent item, in answer order.
struct AiBatchItemResult {
    QList<AiBatchEntry> entries;

    QList<AiBatchEntry> records() const;
    // The reply texts that are not blank, joined by a blank line.
    QString replyText() const;
    bool isError() const;
    // The first error message that is not blank (untrimmed); "" when none.
    QString errorMessage() const;
};

// The request body, keys in their order: phone, ledger, ledger_type, items [{id, type, text, lines
// only when there are some}], and ledger_id last for a ledger shared with the user. Paths and
// lengths are never sent.
Json acctBatchRequestBody(const QString& ledger, const QString& ledgerType,
                          const QList<AiBatchMessage>& items, const QString& phone,
                          std::optional<qint64> sharedLedgerId = std::nullopt);

// Exactly one result per sent item, paired by position: a "results" that is no list counts as
// empty; an element that is missing or no list gives no entries; non-object entries are skipped.
// Throws FormatError for "blocks" that is neither a list nor null.
QList<AiBatchItemResult> acctParseBatchItemResults(const Json& results, const QList<AiBatchMessage>& sent);

// One answer object as an entry: "kind" (trimmed, any case) "record", or no kind with a category and
// an amount, is a record; "error", or no kind with a message, is an error ("这条消息处理失败，请单独重发"
// when the message is empty); everything else is a reply.
AiBatchEntry aiBatchEntryOf(const Json& object);

// A record entry's expense flag: anything but JSON false is an expense.
bool aiBatchIsExpense(const Json& record);
// A record entry's amount; 0 for null or missing. Throws FormatError for a value that is no number.
double aiBatchAmount(const Json& record);

// "识别到 2 笔：\n1. 支出 餐饮 ¥12.00（早餐）\n2. …\n\n请在弹窗中确认记账。"
QString aiBatchRecordText(const QList<AiBatchEntry>& records);
// The confirm-table rows of an item's record entries: those with a category and an amount above 0,
// each with a fresh request id; the source is the item's file and text.
QList<RecognizedInfo> aiBatchRecognizedRows(const QList<AiBatchEntry>& records, const AiBatchMessage& item);
// What failed item `position` (from 1) reports: its error message, or "第 N 条消息处理失败".
QString aiBatchFailureText(const AiBatchItemResult& result, int position);
// The toast for the failed items: none, the one text, or "有 N 条消息没有处理成功，可单独重发".
std::optional<QString> aiBatchFailureToast(const QStringList& failures);
// The answer to a refused batch: the trimmed message, else the code's table text, else
// "这批消息处理失败，请稍后重试".
QString aiBatchRefusalText(int code, const QString& message);

inline const QString kAiBatchFailedText = QStringLiteral("这批消息处理失败，请稍后重试");
