/*
 * Wraps one child in a layout without margins and hands the orientation policy a single measured
 * side. Showing, resizing and, once the native window exists, a change of screen all lead to
 * measure(); after the first usable value applied_ turns later calls away.
 */
#include "ui/shell/orientation_policy_host.h"

#include "base/spawn.h"
#include "core/foundation/startup/orientation_policy.h"
#include "platform/display_provider.h"

#include <QVBoxLayout>
#include <QWindow>

OrientationPolicyHost::OrientationPolicyHost(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

void OrientationPolicyHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchScreen();
    measure();
}

void OrientationPolicyHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure();
}

void OrientationPolicyHost::watchScreen() {
    if (screenWatched_) return;
    if (QWindow* handle = window()->windowHandle()) {
        screenWatched_ = true;
        connect(handle, &QWindow::screenChanged, this, [this] { measure(); });
    }
}

void OrientationPolicyHost::measure() {
    if (applied_) return;
    const QWidget* win = window();
    const QSize logical = win->size();
    double chosen = displaySizeToShortestSideDp(logical.width(), logical.height(), 1.0);
    const auto display = DisplayProvider::instance().displayOf(win ? win->screen() : nullptr);
    if (display) {
        const double displaySide = displayShortestSideDp(*display);
        // The display's side wins over the window's: with 420 from the window and 800 from the
        // display, 800 is applied.
        if (displaySide > 0) chosen = displaySide;
    }
    // The negated test refuses a NaN too; applied_ stays false, so a later resize or screen change
    // tries again.
    if (!(chosen > 0)) return;
    applied_ = true;
    logFirstFrameMeasurement(display, logical, chosen);
    spawn(applyOrientationPolicy(chosen), QStringLiteral("屏幕方向策略"));
}
