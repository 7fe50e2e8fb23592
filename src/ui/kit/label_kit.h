#pragma once

#include <QAnyStringView>
#include <QColor>
#include <QString>

class QLabel;

// A label that shows its text as plain text (never as rich text), named for the style sheet;
// wrapping unless told otherwise.
QLabel* plainLabel(const QString& text = QString(), const QString& objectName = QString(), bool wrap = true);
// A plainLabel with a style sheet of its own, for a look the application's style sheet does not
// give by name yet.
QLabel* styledPlainLabel(const QString& text, const QString& objectName, const QString& style,
                         bool wrap = true);

// A square label showing the Material icon in `color`, `size` pixels wide and high.
QLabel* iconLabel(QAnyStringView icon, const QColor& color, int size);
