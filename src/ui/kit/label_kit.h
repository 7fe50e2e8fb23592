#pragma once

#include <QAnyStringView>
#include <QColor>
#include <QString>

class QLabel;

// A label that shows its text as plain text (never as rich text), named for the style sheet;
// wrapping unless told otherwise.
QLabel* plainLabel(const QString& text = QString(), const QString& objectName = QString(), bool wrap = true);

// A plainLabel drawn as a dialog's note (QLabel[dialogNote="true"] in the style sheet).
QLabel* noteLabel(const QString& text, const QString& objectName = QString());

// A square label showing the Material icon in `color`, `size` pixels wide and high.
QLabel* iconLabel(QAnyStringView icon, const QColor& color, int size);
// The icon, `size` pixels square, centred in a label that takes whatever room its layout gives it.
QLabel* centredIconLabel(QAnyStringView icon, const QColor& color, int size);
