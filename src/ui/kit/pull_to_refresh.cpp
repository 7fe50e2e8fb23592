/*
 * Funnels the refresh key, a context menu entry and upward wheel movement into one QAction, whose
 * trigger runs the callback. The attach methods install this object as an event filter;
 * eventFilter finds out whether the view stands at its top, and pull adds up the distance. That
 * sum is shared by all attached views, and running the action resets it.
 */
#include "ui/kit/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

PullToRefresh::PullToRefresh(QWidget* scope, std::function<void()> refresh, const QString& actionName)
    : QObject(scope), refresh_(std::move(refresh)), action_(new QAction(QStringLiteral("刷新"), scope)) {
    action_->setObjectName(actionName);
    action_->setShortcut(QKeySequence::Refresh);
    // The shortcut answers while the focus is in a widget holding the action or in one of its
    // children, so pages with their own refresh action do not compete for the key.
    action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    scope->addAction(action_);
    connect(action_, &QAction::triggered, this, [this] {
        pulled_ = 0;
        if (refresh_) refresh_();
    });
}

void PullToRefresh::attach(QAbstractScrollArea* area) {
    areas_ << area;
    area->viewport()->installEventFilter(this);
    area->setContextMenuPolicy(Qt::ActionsContextMenu);
    area->addAction(action_);
}

void PullToRefresh::attachStatic(QWidget* widget) {
    widget->installEventFilter(this);
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    widget->addAction(action_);
}

void PullToRefresh::setEnabled(bool enabled) {
    action_->setEnabled(enabled);
    if (!enabled) pulled_ = 0;
}

bool PullToRefresh::isEnabled() const {
    return action_->isEnabled();
}

void PullToRefresh::pull(int dy, bool atTop) {
    // Three notches of 120 reach 360 and trigger on the third. A downward step, or an upward one
    // away from the top, starts the count again, while a purely sideways wheel event (dy 0) leaves
    // it alone.
    if (dy > 0 && atTop) {
        pulled_ += dy;
        if (pulled_ >= kPullDistance) {
            pulled_ = 0;
            if (action_->isEnabled()) action_->trigger();
        }
    } else if (dy != 0) {
        pulled_ = 0;
    }
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        bool atTop = true;
        for (const QPointer<QAbstractScrollArea>& area : areas_) {
            // The filter sits on the viewport and runs before the view scrolls, so the notch that
            // brings a list to its top does not count yet. A static widget matches no area and
            // keeps atTop true.
            if (area && area->viewport() == watched) {
                const QScrollBar* bar = area->verticalScrollBar();
                atTop = bar->value() == bar->minimum();
            }
        }
        pull(dy, atTop);
    }
    return QObject::eventFilter(watched, event);
}
