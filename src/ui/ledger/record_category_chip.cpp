/*
 * Paints a tile with an icon in a tinted circle above a one-line label, and tells a tap from a
 * long press. A left press starts longPressTimer_; a release stops it and leaves it to
 * QAbstractButton to decide on a click. The long press and the context menu both lift the button
 * before they call onLongPress_, so a release that follows is no tap. resizeEvent prepares the
 * shortened label that paintEvent draws, and glyph() keeps the icon as a pixmap between paints.
 */
#include "ui/ledger/record_category_chip.h"

#include "base/ticker.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr int kRecordCategoryChipCircle = 40;
constexpr int kRecordCategoryChipIconSize = 22;
constexpr int kRecordCategoryChipRadius = 12;
constexpr int kLabelGap = 6;
constexpr int kLabelPadding = 4;
const QColor kLabelGrey = AppColors::kLabelGrey;

// The colour at a share of full opacity.
QColor withOpacity(QColor color, double opacity) {
    // Replaces the colour's own alpha and does not multiply it.
    color.setAlphaF(float(opacity));
    return color;
}

// Measuring, shortening and painting the label all use this font; with different ones the text
// could overrun its space.
QFont recordCategoryChipLabelFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    return font;
}

}  // namespace

RecordCategoryChip::RecordCategoryChip(QString icon, QString label, QColor color, bool isCustom,
                                       std::function<void()> onTap, std::function<void()> onLongPress,
                                       QWidget* parent)
    : QAbstractButton(parent),
      icon_(std::move(icon)),
      label_(std::move(label)),
      color_(color),
      isCustom_(isCustom),
      onTap_(std::move(onTap)),
      onLongPress_(std::move(onLongPress)) {
    setText(label_);
    setAccessibleName(label_);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves no focus ring on the tile behind the sheet it opens.
    setFocusPolicy(Qt::TabFocus);
    // Has the tile repainted when the pointer enters or leaves, which the hover tint needs.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
    // The timer exists only together with the callback, so a test of either one stands for both.
    if (onLongPress_) {
        longPressTimer_ = TickerFactory::instance().create(this);
        connect(longPressTimer_, &Ticker::ticked, this, &RecordCategoryChip::longPress);
    }
}

QSize RecordCategoryChip::sizeHint() const {
    return QSize(96, 87);
}

QSize RecordCategoryChip::minimumSizeHint() const {
    return QSize(
        kRecordCategoryChipCircle + 2 * kLabelPadding,
        kRecordCategoryChipCircle + kLabelGap + QFontMetrics(recordCategoryChipLabelFont(font())).height());
}

void RecordCategoryChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that a one-pixel outline falls on whole pixels and is not cut at
    // the edge.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(tile, kRecordCategoryChipRadius, kRecordCategoryChipRadius);
    painter.fillPath(shape, AppColors::frost(217));
    if (isDown())
        painter.fillPath(shape, withOpacity(color_, 0.12));
    else if (underMouse())
        painter.fillPath(shape, withOpacity(color_, 0.06));
    // The focus ring takes the place of a custom tile's fainter outline; the two are not drawn
    // together.
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(color_, 0.6), 1.5));
        painter.drawPath(shape);
    } else if (isCustom_) {
        painter.setPen(QPen(withOpacity(color_, 0.25), 1.0));
        painter.drawPath(shape);
    }

    const QFont font = recordCategoryChipLabelFont(this->font());
    const QFontMetrics metrics(font);
    // The circle and the label as one block, centred; a short tile closes the gap first.
    const int gap = std::clamp(height() - kRecordCategoryChipCircle - metrics.height(), 0, kLabelGap);
    // With a label 15 high, a tile of 87 leaves 32 and the gap is capped at 6: the block is 61 and
    // starts at 13. A tile of 58 gets a gap of 3 and starts at 0.
    const int block = kRecordCategoryChipCircle + gap + metrics.height();
    const int top = std::max(0, (height() - block) / 2);
    const QRectF circle((width() - kRecordCategoryChipCircle) / 2.0, top, kRecordCategoryChipCircle,
                        kRecordCategoryChipCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color_, 0.10));
    painter.drawEllipse(circle);
    painter.drawPixmap(
        circle.center() - QPointF(kRecordCategoryChipIconSize / 2.0, kRecordCategoryChipIconSize / 2.0),
        glyph());

    painter.setFont(font);
    painter.setPen(kLabelGrey);
    painter.drawText(QRect(kLabelPadding, top + kRecordCategoryChipCircle + gap,
                           std::max(0, width() - 2 * kLabelPadding), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, shownLabel_);
}

// Redraws the icon only when the screen's pixel ratio changes: at 1.5 the pixmap is 33 pixels wide
// but still painted as 22. A later change to icon_ or color_ would have to reset glyph_ as well.
const QPixmap& RecordCategoryChip::glyph() {
    const qreal ratio = devicePixelRatioF();
    if (glyph_.isNull() || glyph_.devicePixelRatio() != ratio) {
        glyph_ = QPixmap(QSize(kRecordCategoryChipIconSize, kRecordCategoryChipIconSize) * ratio);
        glyph_.setDevicePixelRatio(ratio);
        glyph_.fill(Qt::transparent);
        QPainter painter(&glyph_);
        material_icons::paint(painter, QRectF(0, 0, kRecordCategoryChipIconSize, kRecordCategoryChipIconSize),
                              icon_, color_);
    }
    return glyph_;
}

void RecordCategoryChip::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, because it sets the down state tested next.
    QAbstractButton::mousePressEvent(event);
    if (longPressTimer_ && event->button() == Qt::LeftButton && isDown())
        longPressTimer_->start(kLongPressDelay);
}

void RecordCategoryChip::mouseReleaseEvent(QMouseEvent* event) {
    // Stopped before the base class, whose click runs onTap_, so the timer cannot fire during that
    // callback.
    if (longPressTimer_) longPressTimer_->stop();
    QAbstractButton::mouseReleaseEvent(event);
}

void RecordCategoryChip::contextMenuEvent(QContextMenuEvent* event) {
    if (!onLongPress_) {
        event->ignore();
        return;
    }
    event->accept();
    // Ends a hold in progress, which would otherwise call onLongPress_ a second time.
    longPressTimer_->stop();
    setDown(false);
    onLongPress_();
}

void RecordCategoryChip::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // A tile 96 wide leaves 88 for the text; one narrower than the padding leaves 0, not a
    // negative width.
    const int labelWidth = std::max(0, width() - 2 * kLabelPadding);
    shownLabel_ =
        QFontMetrics(recordCategoryChipLabelFont(font())).elidedText(label_, Qt::ElideRight, labelWidth);
    // The whole name where the tile cuts it.
    setToolTip(shownLabel_ != label_ ? label_ : QString());
}

void RecordCategoryChip::longPress() {
    // Stopped on the first tick, so one hold gives at most one long press.
    longPressTimer_->stop();
    // Moved off the tile while holding: neither a tap nor a long press.
    if (!isDown()) return;
    // Up, so that the release that follows is no tap.
    setDown(false);
    onLongPress_();
}
