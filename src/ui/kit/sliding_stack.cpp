/*
 * Switches between stacked pages by sliding the old one out while the new one comes in. During a
 * slide the stack's current index is still the old page, and `target_` holds the new one;
 * finishSlide makes the real switch, whether the animation ran out or slideTo cut it short.
 */
#include "ui/kit/sliding_stack.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {

QPropertyAnimation* slidingStackMove(QWidget* page, QPoint from, QPoint to, QObject* parent) {
    auto* move = new QPropertyAnimation(page, "pos", parent);
    move->setDuration(SlidingStack::kSlideMs);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setStartValue(from);
    move->setEndValue(to);
    return move;
}

}  // namespace

int SlidingStack::targetIndex() const {
    return slide_ ? target_ : currentIndex();
}

void SlidingStack::slideTo(int index) {
    // Compared with the target, so repeating a request during its slide does not restart it, while
    // asking for the page being left slides back.
    if (index < 0 || index >= count() || index == targetIndex()) return;
    finishSlide();
    QWidget* from = currentWidget();
    QWidget* to = widget(index);
    if (!from || !isVisible() || width() <= 0) {
        setCurrentIndex(index);
        return;
    }
    // At a width of 400, a higher index enters from x = 400 as the old page leaves to -400; a
    // lower index mirrors this.
    const int side = index > currentIndex() ? width() : -width();
    to->setGeometry(rect().translated(side, 0));
    to->show();
    to->raise();
    auto* group = new QParallelAnimationGroup(this);
    group->addAnimation(slidingStackMove(from, QPoint(0, 0), QPoint(-side, 0), group));
    group->addAnimation(slidingStackMove(to, QPoint(side, 0), QPoint(0, 0), group));
    slide_ = group;
    target_ = index;
    connect(group, &QAbstractAnimation::finished, this, &SlidingStack::finishSlide);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlidingStack::finishSlide() {
    if (!slide_) return;
    QParallelAnimationGroup* group = slide_;
    // Cleared before the switch, so a nested call, say from a currentChanged handler, returns at
    // once.
    slide_ = nullptr;
    // The stack's own switch hides the page that went out; both pages are back in their place.
    QWidget* from = currentWidget();
    setCurrentIndex(target_);
    for (QWidget* page : {from, currentWidget()})
        if (page) page->setGeometry(contentsRect());
    // After a natural end the group has already stopped; when cut short, stopping it also lets
    // DeleteWhenStopped free it.
    if (group->state() != QAbstractAnimation::Stopped) group->stop();
}
