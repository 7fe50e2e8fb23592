#pragma once

#include <QColor>

class QPainter;
class QRect;

// How a card drawn as rows of a list looks: its corner radius, the inset of its divider lines, its
// fill and the colour of those lines.
struct CardRowStyle {
    int radius = 12;
    int padding = 12;
    QColor fill;
    QColor divider;
};

// Paints the card's part behind one row of a card drawn row by row in a list view (a heading row,
// then record rows): rounded at the top of the heading and at the bottom of the last row, square
// between, with a thin line above every row that is not the heading, short of both edges.
void paintCardRowBackground(QPainter* painter, const QRect& part, bool heading, bool last,
                            const CardRowStyle& style);
