/*
 * Measures the widest line first, since the image needs its size before anything is painted, then
 * draws the lines at a fixed pitch. Without lines only the margins remain.
 */
#include "support/text_pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

QImage printedTextPicture(const QStringList& lines, int pixelSize) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const int margin = pixelSize;
    const int lineHeight = metrics.height() + pixelSize / 2;
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    QImage image(width + 2 * margin, int(lines.size()) * lineHeight + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent puts the first line's top at the margin.
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(margin, margin + int(i) * lineHeight + metrics.ascent(), lines[i]);
    painter.end();
    return image;
}

bool writePrintedTextPng(const QString& path, const QStringList& lines, int pixelSize) {
    return printedTextPicture(lines, pixelSize).save(path, "PNG");
}
