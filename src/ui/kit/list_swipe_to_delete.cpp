/*
 * Lets the user drag a list row sideways and, beyond a set distance, asks whether to delete it. An
 * event filter on the view's viewport tells taps, vertical drags and horizontal drags apart and
 * keeps the horizontal ones from the view. offsetOf and paintStrip give the code that paints the
 * rows what it needs, while setOffset asks for the repaint. row_ must stay set until the row has
 * slid back and the dialog has been answered, whichever comes last. Nothing is deleted here:
 * deleteConfirmed tells the receiver to do it.
 */
#include "ui/kit/list_swipe_to_delete.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

constexpr qreal kListSwipeToDeleteStripRadius = 12;
constexpr qreal kListSwipeToDeleteStripInset = 6;
constexpr qreal kListSwipeToDeleteIconSize = 26;
constexpr qreal kListSwipeToDeleteIconGap = 16;

// The page that holds the view: the dialog belongs there, so that it outlives a row that goes.
QWidget* listSwipeToDeletePageOf(QWidget* widget) {
    // Climbs until the parent is a Navigator or there is no parent left.
    QWidget* page = widget;
    while (page->parentWidget() && !qobject_cast<Navigator*>(page->parentWidget())) page = page->parentWidget();
    return page;
}

}  // namespace

ListSwipeToDelete::ListSwipeToDelete(QAbstractItemView* view, QString confirmTitle, QString confirmMessage)
    : QObject(view),
      view_(view),
      viewport_(view->viewport()),
      confirmTitle_(std::move(confirmTitle)),
      confirmMessage_(std::move(confirmMessage)),
      animation_(new QVariantAnimation(this)) {
    animation_->setDuration(kSnapBackMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(value.toReal()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // Before row_ is cleared, because setOffset repaints nothing without a valid row.
        setOffset(0);
        if (!confirming_) row_ = QPersistentModelIndex();
    });
    // An item view gets its mouse events through the viewport, not through the view itself.
    viewport_->installEventFilter(this);
}

// Switching off in the middle of a drag lets the row slide back; the release that follows is then
// passed on to the view.
void ListSwipeToDelete::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled && drag_ != Drag::none) {
        drag_ = Drag::none;
        snapBack();
    }
}

qreal ListSwipeToDelete::offsetOf(const QModelIndex& index) const {
    return row_.isValid() && index == row_ ? offset_ : 0;
}

bool ListSwipeToDelete::isSnappingBack() const {
    return animation_->state() == QAbstractAnimation::Running;
}

// The strip reaches one corner radius further than the row has moved. In a row 300 wide at offset
// -80 it spans 208 to 300, with the icon at 258 to 284.
void ListSwipeToDelete::paintStrip(QPainter& painter, const QRect& rect, qreal offset) {
    if (offset == 0) return;
    const QRectF row =
        QRectF(rect).adjusted(0, kListSwipeToDeleteStripInset, 0, -kListSwipeToDeleteStripInset);
    const QRectF strip =
        offset < 0 ? QRectF(row.right() + offset - kListSwipeToDeleteStripRadius, row.top(),
                            -offset + kListSwipeToDeleteStripRadius, row.height())
                   : QRectF(row.left(), row.top(), offset + kListSwipeToDeleteStripRadius, row.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(strip, kListSwipeToDeleteStripRadius, kListSwipeToDeleteStripRadius);
    painter.fillPath(path, AppColors::kExpenseRed);
    // Clips the icon to the strip, so a short drag uncovers it bit by bit: at offset -10 the strip
    // starts at 278 and only the icon's last 6 pixels can show.
    painter.setClipPath(path);
    const qreal x = offset < 0 ? strip.right() - kListSwipeToDeleteIconGap - kListSwipeToDeleteIconSize
                               : strip.left() + kListSwipeToDeleteIconGap;
    material_icons::paint(painter,
                          QRectF(x, strip.center().y() - kListSwipeToDeleteIconSize / 2,
                                 kListSwipeToDeleteIconSize, kListSwipeToDeleteIconSize),
                          u"delete", Qt::white);
    painter.restore();
}

void ListSwipeToDelete::setOffset(qreal offset) {
    offset_ = offset;
    if (row_.isValid()) view_->viewport()->update(view_->visualRect(row_));
}

void ListSwipeToDelete::snapBack() {
    animation_->stop();
    // No animation runs from 0 to 0, so its finished handler cannot clear the row; it is done
    // here.
    if (offset_ == 0) {
        if (!confirming_) row_ = QPersistentModelIndex();
        return;
    }
    animation_->setStartValue(offset_);
    animation_->setEndValue(qreal(0));
    animation_->start();
}

bool ListSwipeToDelete::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !enabled_) return false;
        const QModelIndex index = view_->indexAt(mouse->position().toPoint());
        if (!index.isValid()) return false;
        drag_ = Drag::undecided;
        pressAt_ = mouse->position();
        // A drag that starts while a row slides back or the dialog asks moves nothing; it is still
        // told from a tap, so that it does not reach the view as one.
        ignoring_ = confirming_ || isSnappingBack();
        if (!ignoring_) row_ = index;
        // The view gets the press too, so that taps and scrolling keep working.
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (drag_ == Drag::none || drag_ == Drag::vertical || !(mouse->buttons() & Qt::LeftButton)) return false;
        const QPointF delta = mouse->position() - pressAt_;
        if (drag_ == Drag::undecided) {
            // Until the pointer has moved this far the view still receives the moves, and a
            // release counts as a tap.
            if (std::max(std::abs(delta.x()), std::abs(delta.y())) < kDecideDistance) return false;
            // A tie counts as vertical and is left to the view.
            drag_ = std::abs(delta.x()) > std::abs(delta.y()) ? Drag::horizontal : Drag::vertical;
            if (drag_ == Drag::vertical) {
                if (!ignoring_) row_ = QPersistentModelIndex();
                return false;
            }
        }
        // The offset follows the distance from the press, not from the last move. An ignored drag
        // is swallowed without moving the row.
        if (!ignoring_) setOffset(delta.x());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const Drag drag = drag_;
        drag_ = Drag::none;
        if (drag != Drag::horizontal) {
            if (drag == Drag::undecided && !ignoring_) row_ = QPersistentModelIndex();
            return false;
        }
        if (ignoring_) return true;
        // Either direction counts. The row may have left the model during the drag; then there is
        // nothing to ask about.
        if (std::abs(offset_) > kConfirmDistance && row_.isValid())
            spawn(confirmDelete(row_), QStringLiteral("左滑删除"));
        else
            snapBack();
        // A drag is no tap.
        return true;
    }
    default:
        return false;
    }
}

// Takes its own persistent index, which follows the row through changes of the model and does not
// depend on row_.
QCoro::Task<> ListSwipeToDelete::confirmDelete(QPersistentModelIndex row) {
    if (confirming_) co_return;
    // Set before snapBack, so that neither it nor the end of the animation clears row_ while the
    // dialog is open.
    confirming_ = true;
    snapBack();
    const LifeGuard alive = lifeGuard(this);
    const bool confirmed =
        co_await showConfirmDialog(listSwipeToDeletePageOf(view_),
                                   {.title = confirmTitle_,
                                    .message = confirmMessage_,
                                    .confirmText = QStringLiteral("删除"),
                                    .destructive = true,
                                    .dismiss = {.dismissOnOutsideClick = false, .escapeDismisses = true}});
    // The view, and this object with it, may be gone by the time the dialog is answered.
    if (alive.gone()) co_return;
    confirming_ = false;
    // If the slide ended during the dialog, its handler left row_ in place and it is cleared now;
    // if it still runs, the handler will do it.
    if (!isSnappingBack()) row_ = QPersistentModelIndex();
    // A row that vanished while the dialog was open is not reported.
    if (confirmed && row.isValid()) emit deleteConfirmed(row);
}
