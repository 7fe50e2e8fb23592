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
