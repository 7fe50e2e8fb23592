/*
 * Small factories for text and icon labels; each returns a label without a parent, which the
 * caller has to place in a layout or give an owner.
 */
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

QLabel* noteLabel(const QString& text, const QString& objectName) {
    QLabel* label = plainLabel(text, objectName);
    // Set before the label is first shown, so the style sheet's property selector already matches
    // when it is polished.
    label->setProperty("dialogNote", true);
    return label;
}

QLabel* iconLabel(QAnyStringView icon, const QColor& color, int size) {
    auto* label = new QLabel();
    label->setPixmap(material_icons::icon(icon, color).pixmap(QSize(size, size)));
    label->setFixedSize(size, size);
    return label;
}

QLabel* centredIconLabel(QAnyStringView icon, const QColor& color, int size) {
    auto* label = new QLabel();
    label->setPixmap(material_icons::icon(icon, color).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}
