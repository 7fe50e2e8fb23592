/*
 * Turns a frame into a button: mouse and keyboard handlers both end in click(), which emits
 * tapped() while the row is enabled.
 */
#include "ui/acct/acct_tap_row.h"

#include "ui/acct/acct_page_parts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

AcctTapRow::AcctTapRow(QWidget* parent) : QFrame(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void AcctTapRow::click() {
    if (isEnabled()) emit tapped();
}

void AcctTapRow::mousePressEvent(QMouseEvent* event) {
    // A press of another button while the left one is held also clears the flag and so cancels the
    // tap.
    pressed_ = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void AcctTapRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the tap, as on a push button.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QFrame::mouseReleaseEvent(event);
    if (tap) click();
}

void AcctTapRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        click();
        return;
    }
    QFrame::keyPressEvent(event);
}

QLabel* acctTapRowLabel(const QString& text, const char* role, const QString& objectName) {
    QLabel* label = role ? acct_parts::roleLabel(text, role, objectName) : acct_parts::label(text);
    if (!role) label->setObjectName(objectName);
    // Without this the label, not the row, would be the target of presses on the text.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
