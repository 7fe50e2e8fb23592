/*
 * Copies the sheet in a single pass, swapping each number cell's value for the next given text.
 */
#include "base/xlsx_exact_numbers.h"

#include <QByteArrayView>

std::optional<QByteArray> xlsxWithExactNumbers(const QByteArray& xml, const QList<QByteArray>& numbers) {
    QByteArray out;
    out.reserve(xml.size());
    qsizetype at = 0;
    qsizetype next = 0;
    // The trailing space keeps the cols element from matching.
    for (qsizetype open = xml.indexOf("<c ", at); open >= 0; open = xml.indexOf("<c ", at)) {
        const qsizetype tagEnd = xml.indexOf('>', open);
        if (tagEnd < 0) return std::nullopt;
        const QByteArrayView tag(xml.constData() + open, tagEnd - open);
        // A self-closing cell has no value, so it uses up no number.
        if (tag.contains(" t=\"") || tag.endsWith('/')) {
            out.append(xml.constData() + at, tagEnd + 1 - at);
            at = tagEnd + 1;
            continue;
        }
        const qsizetype value = tagEnd + 1;
        const qsizetype valueEnd = xml.indexOf("</v>", value);
        if (!QByteArrayView(xml.constData() + value, xml.size() - value).startsWith("<v>") || valueEnd < 0 ||
            next >= numbers.size())
            return std::nullopt;
        out.append(xml.constData() + at, value + 3 - at);
        out.append(numbers.at(next++));
        // Resuming at the closing tag lets the next append copy it.
        at = valueEnd;
    }
    // Numbers left over mean the sheet had fewer number cells.
    if (next != numbers.size()) return std::nullopt;
    out.append(xml.constData() + at, xml.size() - at);
    return out;
}
