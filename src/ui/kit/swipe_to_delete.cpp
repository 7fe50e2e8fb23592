/*
 * Turns mouse drags and horizontal scrolls into one offset that moves the child and opens the
 * strip painted behind it. Both inputs go through dragUpdate while they last and dragEnd when they
 * stop; a mouse drag ends on release, a scroll on its end phase or, without phases, when the
 * ticker runs out. Passing the confirm distance starts the confirmDelete coroutine, which slides
 * the row back while the dialog is open. The snap-back animation and confirming_ both lock out
 * further dragging, so one drag cannot ask twice.
 */
#include "ui/kit/swipe_to_delete.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QColor kStripColor = AppColors::kExpenseRed;
constexpr qreal kSwipeToDeleteStripRadius = 16;
constexpr qreal kSwipeToDeleteStripInset = 4;
constexpr qreal kSwipeToDeleteIconSize = 28;
constexpr qreal kSwipeToDeleteIconGap = 16;
// The strip on the left starts this far beyond the row's left edge.
constexpr qreal kLeftOverhang = 16;
// A wheel notch (120) moves the entry this many pixels when the device gives no pixel distance.
constexpr qreal kPixelsPerNotch = 40;

// The standard ease-out curve: a cubic Bézier through (0.0, 0.0) and (0.58, 1.0).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A Bézier easing curve has to end at (1, 1), so the second control point is followed by that
    // end point.
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// The page that holds `widget` (the child of its navigator), or its window when it is on none:
// the confirm dialog belongs there, so that it outlives a row its list drops while it is open.
QWidget* swipeToDeletePageOf(QWidget* widget) {
    QWidget* page = widget;
    while (page->parentWidget() && !qobject_cast<Navigator*>(page->parentWidget()))
        page = page->parentWidget();
    return page;
}

}  // namespace

SwipeToDelete::SwipeToDelete(QWidget* child, std::function<void()> onDelete, QString confirmTitle,
                             QString confirmMessage, QWidget* parent)
    : QWidget(parent),
      child_(child),
      onDelete_(std::move(onDelete)),
      confirmTitle_(std::move(confirmTitle)),
      confirmMessage_(std::move(confirmMessage)),
      animation_(new QVariantAnimation(this)),
      scrollEnd_(TickerFactory::instance().create(this)) {
    // The row has no layout: the child is placed by resizeEvent and setOffset, and the size hints
    // and the policy are passed on from it, so that a list lays the row out as it would the bare
    // content.
    child_->setParent(this);
    setSizePolicy(child_->sizePolicy());
    animation_->setDuration(kSnapBackMs);
    animation_->setEasingCurve(easeOut());
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(value.toReal()); });
    connect(scrollEnd_, &Ticker::ticked, this, [this] {
        // Stopped first, so that one pause ends the drag once instead of ticking on.
        scrollEnd_->stop();
        dragEnd();
    });
}

bool SwipeToDelete::isSnappingBack() const {
    return animation_->state() == QAbstractAnimation::Running;
}

QSize SwipeToDelete::sizeHint() const {
    return child_->sizeHint();
}

QSize SwipeToDelete::minimumSizeHint() const {
    return child_->minimumSizeHint();
}

bool SwipeToDelete::hasHeightForWidth() const {
    return child_->hasHeightForWidth();
}

int SwipeToDelete::heightForWidth(int width) const {
    return child_->heightForWidth(width);
}

// Paints only the part the child has left free. In a row 300 px wide, an offset of -50 gives a
// strip from 250 to 300; an offset of 50 gives one from -16 to 50, whose rounded left corners fall
// outside the row and are cut off.
void SwipeToDelete::paintEvent(QPaintEvent*) {
    if (offset_ == 0) return;
    QRectF strip;
    if (offset_ < 0) {
        strip = QRectF(width() + offset_, kSwipeToDeleteStripInset, -offset_,
                       height() - 2 * kSwipeToDeleteStripInset);
    } else {
        strip = QRectF(-kLeftOverhang, kSwipeToDeleteStripInset, offset_ + kLeftOverhang,
                       height() - 2 * kSwipeToDeleteStripInset);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(strip, kSwipeToDeleteStripRadius, kSwipeToDeleteStripRadius);
    painter.fillPath(path, kStripColor);
    // The icon and its gap need 44 px from the strip's right edge. While the strip is narrower,
    // the clip shows just the part of the icon that fits, so it comes into view as the entry
    // moves.
    painter.setClipPath(path);
    const QRectF icon(strip.right() - kSwipeToDeleteIconGap - kSwipeToDeleteIconSize,
                      strip.center().y() - kSwipeToDeleteIconSize / 2, kSwipeToDeleteIconSize,
                      kSwipeToDeleteIconSize);
    material_icons::paint(painter, icon, u"delete", Qt::white);
}

void SwipeToDelete::resizeEvent(QResizeEvent*) {
    // Keeps the current offset, so a resize during a drag or a snap-back does not make the entry
    // jump home.
    child_->setGeometry(QRect(QPoint(qRound(offset_), 0), size()));
}

// Reached when the press is on no child that accepts it, since Qt passes ignored mouse events up
// to the parent. Accepting it here makes the row receive the moves that follow.
void SwipeToDelete::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    drag_ = Drag::undecided;
    pressAt_ = event->globalPosition();
    lastX_ = pressAt_.x();
    event->accept();
}

void SwipeToDelete::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::none || drag_ == Drag::vertical || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPointF moved = event->globalPosition() - pressAt_;
    if (drag_ == Drag::undecided) {
        // A move of (7, 3) is horizontal; (7, 7) is not, as x must be the larger, and counts as
        // vertical. Once decided, the direction holds until the button is released.
        if (std::abs(moved.x()) >= kDecideDistance && std::abs(moved.x()) > std::abs(moved.y())) {
            drag_ = Drag::horizontal;
        } else if (std::abs(moved.y()) >= kDecideDistance) {
            drag_ = Drag::vertical;
            event->ignore();
            return;
        } else {
            return;
        }
    }
    const qreal x = event->globalPosition().x();
    const qreal delta = x - lastX_;
    // Not updated while the direction is undecided, so the first horizontal step covers the whole
    // way from the press and the entry catches up with the pointer.
    lastX_ = x;
    dragUpdate(delta);
}

void SwipeToDelete::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool dragged = drag_ == Drag::horizontal;
    drag_ = Drag::none;
    if (dragged) dragEnd();
}

void SwipeToDelete::wheelEvent(QWheelEvent* event) {
    if (event->phase() == Qt::ScrollEnd) {
        scrollEnd_->stop();
        dragEnd();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // The pixel distance decides where the device gives one, the wheel angle otherwise. Equal
    // amounts count as vertical, which leaves the event to the list.
    const bool horizontal = pixels.isNull() ? std::abs(angle.x()) > std::abs(angle.y())
                                            : std::abs(pixels.x()) > std::abs(pixels.y());
    if (!horizontal) {
        // Vertical scrolling belongs to the list around the row.
        event->ignore();
        return;
    }
    // The glide after the fingers left the pad moves nothing.
    if (event->phase() == Qt::ScrollMomentum) return;
    // By angle, a full notch of 120 moves the entry 40 px and a step of 30 moves it 10 px.
    dragUpdate(pixels.isNull() ? angle.x() * kPixelsPerNotch / 120.0 : qreal(pixels.x()));
    // Devices without scroll phases say nothing when the fingers leave: a pause ends the drag.
    if (event->phase() == Qt::NoScrollPhase) scrollEnd_->start(std::chrono::milliseconds(kScrollEndMs));
}

void SwipeToDelete::dragUpdate(qreal delta) {
    // Steps that come during the slide back or while the dialog is open are dropped, or they would
    // pull against the animation.
    if (isSnappingBack() || confirming_) return;
    setOffset(offset_ + delta);
    // An offset of 60 does not ask yet, 61 does, on either side. The coroutine runs at once up to
    // its first wait, so confirming_ is set before the next move arrives.
    if (std::abs(offset_) > kConfirmDistance) spawn(confirmDelete(), QStringLiteral("左滑删除"));
}

void SwipeToDelete::dragEnd() {
    if (confirming_ || offset_ == 0) return;
    snapBack();
}

void SwipeToDelete::snapBack() {
    animation_->stop();
    animation_->setStartValue(offset_);
    // Both ends must be of the same type for Qt to interpolate between them, hence qreal(0) and
    // not a plain 0.
    animation_->setEndValue(qreal(0));
    animation_->start();
}

// The one place that changes offset_, for drags and animation alike, so the child's position and
// the strip stay in step.
void SwipeToDelete::setOffset(qreal offset) {
    offset_ = offset;
    child_->move(qRound(offset_), 0);
    update();
}

QCoro::Task<> SwipeToDelete::confirmDelete() {
    if (confirming_) co_return;
    confirming_ = true;
    snapBack();
    // The owner may drop the row while the dialog is open. After the wait no member may be touched
    // until the guard has been asked.
    const LifeGuard alive = lifeGuard(this);
    const bool confirmed = co_await showConfirmDialog(
        swipeToDeletePageOf(this), {.title = confirmTitle_,
                                    .message = confirmMessage_,
                                    .confirmText = QStringLiteral("删除"),
                                    .destructive = true,
                                    .dismiss = {.dismissOnOutsideClick = false, .escapeDismisses = true}});
    if (alive.gone()) co_return;
    // Cleared for either answer, so that a row whose deletion was declined can be dragged again.
    confirming_ = false;
    if (confirmed && onDelete_) onDelete_();
}
