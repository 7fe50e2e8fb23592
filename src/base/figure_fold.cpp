/*
 * Folds a text one character at a time, keeping its length.
 */
#include "base/figure_fold.h"

QString foldFigures(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) out += foldedFigureChar(c);
    return out;
}
