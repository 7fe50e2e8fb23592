/*
 * Creates parentless labels, which the caller's layout or parent must take over, and replaces
 * QLabel's default AutoText so that markup in `text` shows as typed.
 */
#include "ui/kit/plain_label.h"

#include <QLabel>

QLabel* plainLabel(const QString& text, const QString& objectName, bool wrap) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    return label;
}

QLabel* styledPlainLabel(const QString& text, const QString& objectName, const QString& style, bool wrap) {
    QLabel* label = plainLabel(text, objectName, wrap);
    label->setStyleSheet(style);
    return label;
}
