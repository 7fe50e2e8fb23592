#pragma once

#include "base/json_util.h"
#include "core/recognition/recognized_info.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// One saved record and the picture or file it was read from ("" when none).
struct AiSourcePair {
    QString attachmentPath;
    qint64 recordId = 0;
};

// The saved records grouped by their trimmed source path, paths in the order first seen and ids in
// save order; pairs without a path or with an id of 0 or less are left out.
QList<QPair<QString, QList<qint64>>> acctGroupRecordIdsBySourceAttachment(const QList<AiSourcePair>& pairs);

// The first row's non-blank source path, trimmed; nothing when no row has one.
std::optional<QString> aiFirstAttachmentPathOf(const QList<RecognizedInfo>& rows);

// A reply of "/mosstally/ai/recognize" (bill form) as the chat reads it.
struct AiRecognizeReply {
    qint64 code = 0;
    // "message" of a refusal, trimmed; "" when absent.
    QString message;
    // Code 1000: the rows with a category and an amount above 0, in the reply's order, each with
    // the picture as its source.
    QList<RecognizedInfo> rows;
    bool isAi = false;
};
// Reads the reply body. Throws FormatError for a body that is not an object, a "data" or "items"
// of the wrong kind, an item that is not an object or a member of another JSON type than stated.
AiRecognizeReply aiReadRecognizeReply(const Json& body, const QString& picturePath);

// The assistant's text for the kept rows of one picture: the one-row or several-rows form, ending
// with "\n请在弹窗中确认记账。\n".
QString aiRecognizedChatText(const QList<RecognizedInfo>& rows);

// The result message of a confirmed save: when nothing was saved, "❌ 记账失败：" and the texts the
// service refused the rows with (`refusals`, each once), or "❌ 记账失败，请重试" when it refused none;
// else the count, the lines and, with drafts, the draft note (with the period text when one is
// known).
QString aiSaveResultText(int savedCount, const QStringList& lines, int draftCount, const QString& periodText,
                         const QStringList& refusals = {});
// The line of a row the service refused: "❌ " + category + " 记账失败：" + the refusal's text.
QString aiRefusedRowLine(const QString& category, const QString& refusal);
