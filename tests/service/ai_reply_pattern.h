#pragma once

#include <QString>
#include <QStringList>

// True when the assistant's reply `text` is `pattern`, where each "…" in the pattern stands for any
// text (the tables of the assistant's tests write replies so).
inline bool aiReplyMatches(const QString& text, const QString& pattern) {
    const QStringList pieces = pattern.split(QStringLiteral("…"));
    if (!text.startsWith(pieces.first())) return false;
    qsizetype at = pieces.first().size();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const qsizetype found =
            i + 1 == pieces.size() ? text.size() - pieces.at(i).size() : text.indexOf(pieces.at(i), at);
        if (found < at || text.mid(found, pieces.at(i).size()) != pieces.at(i)) return false;
        at = found + pieces.at(i).size();
    }
    return pieces.size() > 1 || text.size() == pattern.size();
}
