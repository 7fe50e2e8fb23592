#pragma once

#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <vector>

// A document's printed total: its figure, its capitals, and the amount they settle on with what the
// rest of the page adds up to. Pure.

namespace document_reading {

// The amount in capitals that `text` prints: a run of capital numerals and their units, whole, that
// ends as a printed amount ends (整, 角 or 分). A run with one character misread is no amount,
// rather than the amount its readable part would make.
std::optional<qint64> capitalAmountIn(const QString& text);

// What a document prints as its total: the figure after its label (after "小写" when the label
// carries one) and the capital numerals (on a line that says 大写 or on the label's own line).
struct PrintedTotal {
    std::optional<qint64> figure;
    std::optional<qint64> capitals;
};

// The label of a total's figure: 小写, or in brackets with its second character misread ("（小号）").
inline const QString kSmall = QStringLiteral("(?:小写|\\(小[^)\\d]?\\))");

bool saysSmall(const QString& text);

// The first amount in `text`, as a total prints it; none when a misread mark may hide a digit.
std::optional<qint64> firstTotalAmount(const QString& text);

// The total after `label`, from its line and, when the figures went to the next lines (a row
// split in two by the recognition), up to two lines more; its capitals wherever 大写 stands.
PrintedTotal printedTotal(const QStringList& lines, const QRegularExpression& label);

// A printed field whose value may confirm a total: the total row, every row added up, a marked
// figure whose label was misread.
struct Witness {
    qint64 cents;
    Printed field;
};

// What a total settles on and the two printed fields it rests on.
struct Settled {
    qint64 cents;
    Printed first;
    Printed second;
};

// The amount a total settles on, only where a second printed field confirms it. Capitals read whole
// decide: they stand when the figure or a witness gives them too, and a figure they contradict is
// not read, whatever agrees with it. Without capitals, the figure stands when a witness gives it.
// Figure and capitals that agree stand, unless they give the tail of a witness's amount and no
// witness gives theirs (a stain took the heads off both).
// A figure or capitals alone, or figure and capitals each with a witness of its own, settle
// nothing: the user reads it, for a wrong amount is worse than none.
std::optional<Settled> settledTotal(const PrintedTotal& total, const std::vector<Witness>& witnesses);

void addTotals(Seen* seen, const PrintedTotal& printed, const std::vector<Witness>& witnesses);

}  // namespace document_reading
