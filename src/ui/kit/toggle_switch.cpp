/*
 * Paints the whole switch from the focus, checked and enabled states, leaving input and state
 * changes to QCheckBox.
 */
#include "ui/kit/toggle_switch.h"

#include "ui/kit/app_colors.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the focus ring. At 44 by 26 the track is 40 by 22, with radius 11.
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    const qreal radius = track.height() / 2;
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::kFocusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius + 1, radius + 1);
    }
    QColor fill = isChecked() ? QColor(0x00, 0x79, 0x6B) : QColor(0xCF, 0xD8, 0xDC);
    if (!isEnabled()) fill.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At that size the knob is 18 wide and starts at 4 when off, at 42 - 2 - 18 = 22 when on.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
