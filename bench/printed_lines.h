#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

// A text as a drawing placed it: the start of its baseline and its width, in the drawing's units.
struct DrawnText {
    double x = 0, y = 0, width = 0;
    QString text;
};

// The lines a drawing prints, as a reader of the page sees them: the texts whose baselines lie
// within `sameLine` of a line's first are one line, joined from left to right with a blank, or with
// three where more than `gap` lies between two (a column left empty).
inline QStringList printedLines(std::vector<DrawnText> texts, double sameLine, double gap) {
    std::stable_sort(texts.begin(), texts.end(),
                     [](const DrawnText& a, const DrawnText& b) { return a.y < b.y; });
    QStringList lines;
    for (size_t first = 0; first < texts.size();) {
        size_t end = first;
        while (end < texts.size() && texts[end].y - texts[first].y <= sameLine) ++end;
        std::vector<DrawnText> line(texts.begin() + qsizetype(first), texts.begin() + qsizetype(end));
        std::stable_sort(line.begin(), line.end(),
                         [](const DrawnText& a, const DrawnText& b) { return a.x < b.x; });
        QString text;
        double reached = 0;
        for (const DrawnText& piece : line) {
            if (!text.isEmpty())
                text += piece.x - reached > gap ? QStringLiteral("   ") : QStringLiteral(" ");
            text += piece.text;
            reached = piece.x + piece.width;
        }
        lines << text;
        first = end;
    }
    return lines;
}
