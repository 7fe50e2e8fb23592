#pragma once

#include <QString>

class QLabel;
class QWidget;

// Small pieces the accounting pages build their cards from.
namespace acct_parts {

// A plain-text label that wraps.
QLabel* label(const QString& text);
// label() named `objectName`.
QLabel* namedLabel(const QString& text, const QString& objectName);
// The card keeps its own object name (the style sheet draws cards by it); the key goes on a
// margin-less holder around it.
QWidget* keyed(QWidget* card, const QString& key);

// One white figure row: the title over an optional grey note on the left, the amount bold on the
// right. Its labels are named "title", "note" and "amount".
QWidget* figureRow(const QString& objectName, const QString& title, const QString& note,
                   const QString& amount);

// A plain-text label that wraps, drawn by the style sheet's rule for its role
// (QLabel[acctText="<role>"] in screens.qss): "body", "body14", "title", "title14", "heading",
// "muted", "hint", "note", "note13", "tagDone", "tagTodo".
QLabel* roleLabel(const QString& text, const char* role);

// Marks a flat button as the accounting pages' teal text link (QPushButton[acctLink="true"]).
void styleLink(QWidget* button);

}  // namespace acct_parts

class QFont;
class QLineEdit;

namespace acct_parts {

// The widget font at `pixels`, demi-bold when `bold`: the painted rows of the book and subject lists.
QFont pixelFont(int pixels, bool bold = false);
// The height of `text` wrapped at words in `width` (at least 40) with `font`.
int wrappedHeight(const QFont& font, int width, const QString& text);
// A form's line edit named `name` holding `text`, with a placeholder; `number` asks for a number pad.
QLineEdit* lineEdit(const QString& name, const QString& text, const QString& placeholder = QString(),
                    bool number = false);

}  // namespace acct_parts

namespace acct_parts {

// roleLabel() named `objectName`, wrapping only when `wrap`.
QLabel* roleLabel(const QString& text, const char* role, const QString& objectName, bool wrap = true);

}  // namespace acct_parts
