/*
 * Draws one row's slice of a card by filling a shape that may reach beyond the row while the
 * painter is clipped to it.
 */
#include "ui/kit/card_rows.h"

#include <QPainter>
#include <QPainterPath>

void paintCardRowBackground(QPainter* painter, const QRect& part, bool heading, bool last,
                            const CardRowStyle& style) {
    QRectF shape(part);
    // With a radius of 12 the heading's shape grows 24 px downwards, which puts its lower rounded
    // corners outside the clip.
    if (heading) shape.setBottom(shape.bottom() + style.radius * 2);
    if (last) shape.setTop(shape.top() - style.radius * 2);
    painter->save();
    painter->setClipRect(part);
    QPainterPath path;
    if (heading || last)
        path.addRoundedRect(shape, style.radius, style.radius);
    else
        path.addRect(shape);
    painter->fillPath(path, style.fill);
    painter->restore();
    if (!heading) {
        painter->save();
        painter->setPen(QPen(style.divider, 1));
        painter->drawLine(QPointF(part.left() + style.padding, part.top() + 0.5),
                          QPointF(part.right() - style.padding, part.top() + 0.5));
        painter->restore();
    }
}
