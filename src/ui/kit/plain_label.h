#pragma once

#include <QString>

class QLabel;

// A label that shows `text` as plain text (never as rich text), named `objectName` for the style
// sheet and tests, wrapping at word boundaries unless `wrap` is false.
QLabel* plainLabel(const QString& text = QString(), const QString& objectName = QString(), bool wrap = true);
// A plainLabel with a style sheet of its own, for a look the application's style sheet does not
// give by name yet.
QLabel* styledPlainLabel(const QString& text, const QString& objectName, const QString& style,
                         bool wrap = true);
