#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// Types `text` into `widget` one character at a time as key presses with that text, Chinese and
// other non-ASCII characters included (QTest::keyClicks takes ASCII only). A surrogate pair goes
// as one key press.
inline void typeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// Replaces the whole text of an edit field as a user does: Ctrl+A selects it, then the new text
// is typed over it (or Delete clears it).
inline void retypeText(QWidget* widget, const QString& text) {
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(widget, Qt::Key_Delete);
    else
        typeText(widget, text);
}
