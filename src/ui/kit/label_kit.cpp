#include "ui/kit/label_kit.h"

#include "ui/kit/material_icons.h"

#include <QLabel>

QLabel* plainLabel(const QString& text, const QString& objectName, bool wrap) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QLabel* styledPlainLabel(const QString& text, const QString& objectName, const QString& style, bool wrap) {
    QLabel* label = plainLabel(text, objectName, wrap);
    // The style comes from the caller.
    label->setStyleSheet(style);
    return label;
}

QLabel* iconLabel(QAnyStringView icon, const QColor& color, int size) {
    auto* label = new QLabel();
    label->setPixmap(material_icons::icon(icon, color).pixmap(QSize(size, size)));
    label->setFixedSize(size, size);
    return label;
}
