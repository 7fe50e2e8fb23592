#pragma once

#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <vector>

// A document's printed total as read: its figure and its capitals (what they settle on is the rule of
// evidence's, document_evidence.h). Pure.

namespace document_reading {

// The amount in capitals that `text` prints: a run of capital numerals and their units, whole, that
// ends as a printed amount ends (整, 角 or 分). A run with one character misread is no amount,
// rather than the amount its readable part would make.
std::optional<qint64> capitalAmountIn(const QString& text);

// The label of a total's figure: 小写, or in brackets with its second character misread ("（小号）").
inline const QString kSmall = QStringLiteral("(?:小写|\\(小[^)\\d]?\\))");

bool saysSmall(const QString& text);

// The amounts that the capitals' own line, read again (with nothing but capital numerals and their
// units allowed, or as it is, the characters like them taken for them), gives whole: one per line
// that holds one.
std::vector<qint64> capitalsReadAgain(const QStringList& lines);

// The first amount in `text`, as a total prints it; none when a misread mark may hide a digit.
std::optional<qint64> firstTotalAmount(const QString& text);

// The total after `label`, from its line and, when the figures went to the next lines (a row
// split in two by the recognition), up to two lines more; its capitals wherever 大写 stands.
PrintedTotal printedTotal(const QStringList& lines, const QRegularExpression& label);

void addTotals(Seen* seen, const PrintedTotal& printed, const std::vector<Witness>& witnesses);

}  // namespace document_reading
