/*
 * Factory functions for the labels, rows and line edits of the accounting pages, plus the font
 * helpers for painted lists. The label variants build on label(), which fixes plain text and
 * wrapping, and then add an object name or the "acctText" property that the style sheet selects
 * by. Widgets come back without a parent, so the caller must put them in a layout or parent them.
 */
#include "ui/acct/acct_page_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace acct_parts {

QLabel* label(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QLabel* namedLabel(const QString& text, const QString& objectName) {
    QLabel* l = label(text);
    l->setObjectName(objectName);
    return l;
}

QWidget* keyed(QWidget* card, const QString& key) {
    auto* holder = new QWidget();
    holder->setObjectName(key);
    auto* layout = new QVBoxLayout(holder);
    // Zero margins keep the holder from shifting the card; adding the card to the layout makes the
    // holder its parent.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    return holder;
}

QWidget* figureRow(const QString& objectName, const QString& title, const QString& note,
                   const QString& amount) {
    using namespace Qt::StringLiterals;
    auto* widget = new QWidget();
    widget->setObjectName(objectName);
    widget->setProperty("acctFigureRow", true);
    widget->setAttribute(Qt::WA_StyledBackground, true);
    auto* rowLayout = new QHBoxLayout(widget);
    rowLayout->setContentsMargins(16, 10, 16, 10);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(roleLabel(title, "figureTitle", u"title"_s));
    if (!note.isEmpty()) texts->addWidget(roleLabel(note, "figureNote", u"note"_s));
    rowLayout->addLayout(texts, 1);
    // No stretch and no wrapping: the amount keeps its width on one line while the texts take the
    // rest.
    rowLayout->addWidget(roleLabel(amount, "figureAmount", u"amount"_s, false), 0,
                         Qt::AlignRight | Qt::AlignVCenter);
    return widget;
}

QLabel* roleLabel(const QString& text, const char* role) {
    QLabel* l = label(text);
    l->setProperty("acctText", QString::fromLatin1(role));
    return l;
}

void styleLink(QWidget* button) {
    button->setProperty("acctLink", true);
}

}  // namespace acct_parts

#include <QLineEdit>

namespace acct_parts {

QFont pixelFont(int pixels, bool bold) {
    // A temporary widget supplies the font set for widgets, so the application object must exist
    // by then.
    QFont font = QWidget().font();
    font.setPixelSize(pixels);
    if (bold) font.setWeight(QFont::Bold);
    return font;
}

int wrappedHeight(const QFont& font, int width, const QString& text) {
    // Widths under 40 are measured as 40, which also covers zero or negative ones; the 100000
    // height just leaves room for the wrapped lines.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(width, 40), 100000), Qt::TextWordWrap, text)
        .height();
}

QLineEdit* lineEdit(const QString& name, const QString& text, const QString& placeholder, bool number) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    if (number) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

}  // namespace acct_parts

namespace acct_parts {

QLabel* roleLabel(const QString& text, const char* role, const QString& objectName, bool wrap) {
    QLabel* l = roleLabel(text, role);
    l->setObjectName(objectName);
    // Must follow the shorter overload, which has already switched wrapping on.
    l->setWordWrap(wrap);
    return l;
}

}  // namespace acct_parts
