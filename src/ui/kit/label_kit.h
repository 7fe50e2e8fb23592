#pragma once

#include <QAnyStringView>
#include <QColor>
#include <QString>

class QLabel;

// A label that shows its text as plain text (never as rich text), named for the style sheet;
// wrapping unless told otherwise.
QLabel* plainLabel(const QString& text, const QString& objectName, bool wrap = true);

// A square label showing the Material icon in `color`, `size` pixels wide and high.
QLabel* iconLabel(QAnyStringView icon, const QColor& color, int size);
