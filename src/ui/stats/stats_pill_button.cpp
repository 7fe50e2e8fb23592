/*
 * Draws a pill-shaped button from an optional icon, a text and an optional drop-down arrow, and
 * works out the width these need. The setters store the state and ask for a repaint; those that
 * alter the width also tell the layout. widthFor() and paintEvent() add up the same paddings, gap
 * and icon sizes, so a change to one must be made in the other.
 */
#include "ui/stats/stats_pill_button.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"

#include <QEvent>
#include <QPainter>

namespace {

constexpr int kHeight = 32;
constexpr int kPadding = 12;
constexpr int kCompactPadding = 6;
constexpr int kIcon = 18;
constexpr int kStatsPillButtonGap = 4;
constexpr int kArrow = 18;
const QColor kStatsPillButtonFocusRing = AppColors::kFocusRing;

}  // namespace

StatsPillButton::StatsPillButton(QWidget* parent) : QAbstractButton(parent) {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The layout gives the button exactly its hinted size, which is why each change of width has
    // to call updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without this attribute Qt sends no HoverEnter and HoverLeave events, and event() would not
    // see the pointer.
    setAttribute(Qt::WA_Hover);
}

void StatsPillButton::set(const QString& iconName, const QString& text, const QColor& color) {
    if (iconName == iconName_ && text == this->text() && color == color_) return;
    iconName_ = iconName;
    color_ = color;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void StatsPillButton::setFilled(bool filled) {
    filled_ = filled;
    update();
}

void StatsPillButton::setDropDownArrow(bool arrow) {
    arrow_ = arrow;
    updateGeometry();
    update();
}

void StatsPillButton::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    updateGeometry();
    update();
}

// Takes the margin as an argument so that a row can measure both variants without switching the
// button. With an icon, a 40 pixel text and the arrow, the full width is 24 + 40 + 22 + 18 = 104
// and the compact one 92.
int StatsPillButton::widthFor(bool compact) const {
    int width = (compact ? kCompactPadding : kPadding) * 2 + fontMetrics().horizontalAdvance(text());
    if (!iconName_.isEmpty()) width += kIcon + (text().isEmpty() ? 0 : kStatsPillButtonGap);
    if (arrow_) width += kArrow;
    return width;
}

QSize StatsPillButton::sizeHint() const {
    return {widthFor(compact_), kHeight};
}

QSize StatsPillButton::minimumSizeHint() const {
    return sizeHint();
}

bool StatsPillButton::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        hovered_ = event->type() == QEvent::HoverEnter;
        update();
    }
    // Hover events are only observed here; the base class still handles them like the others.
    return QAbstractButton::event(event);
}

void StatsPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // At the fixed height of 32 the box is 30 high and the radius 15, so both ends are half
    // circles.
    const double radius = box.height() / 2;
    QColor fill = color_;
    if (filled_)
        fill.setAlpha(isDown() ? 60 : hovered_ ? 44 : 28);
    else
        fill.setAlpha(isDown() ? 40 : hovered_ ? 24 : 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    // The ring marks keyboard focus only, as everywhere in the application.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kStatsPillButtonFocusRing, 2));
        painter.drawRoundedRect(box, radius, radius);
    }

    double x = compact_ ? kCompactPadding : kPadding;
    const double cy = height() / 2.0;
    if (!iconName_.isEmpty()) {
        material_icons::paint(painter, QRectF(x, cy - kIcon / 2.0, kIcon, kIcon), iconName_, color_);
        x += kIcon + (text().isEmpty() ? 0 : kStatsPillButtonGap);
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.setPen(color_);
    painter.setFont(font());
    // The extra pixel gives the text a little room against clipping; it is not added to x, so the
    // arrow stays where widthFor() expects it.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textWidth;
    if (arrow_)
        material_icons::paint(painter, QRectF(x, cy - kArrow / 2.0, kArrow, kArrow), u"arrow_drop_down",
                              color_);
}
