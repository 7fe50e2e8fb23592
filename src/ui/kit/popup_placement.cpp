/*
 * Works out popup rectangles with plain QRect arithmetic and opens a QMenu at the result.
 * popupMenuBeside takes the menu's size hint, picks an area from popupArea or, for a menu too big
 * for it, from the bare screen, and hands both to placePopup, which ends in keepInside. An invalid
 * area means that no limit is applied.
 */
#include "ui/kit/popup_placement.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QRect screenArea(const QWidget* context, int margin) {
    const QScreen* screen = context ? context->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    return available.adjusted(margin, margin, -margin, -margin);
}

bool fits(QSize size, QRect area) {
    return size.width() <= area.width() && size.height() <= area.height();
}

}  // namespace

QRect keepInside(QRect box, QRect area) {
    if (!area.isValid()) return box;
    // Cutting the size first keeps the upper bounds from falling below the lower ones, which
    // std::clamp requires. QRect::right() is left + width - 1, hence the + 1: in an area from x 0
    // to 799, a box 100 wide starts at 700 at most.
    const QSize size = box.size().boundedTo(area.size());
    const int x = std::clamp(box.x(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(box.y(), area.top(), area.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

QRect placePopup(QRect anchor, QSize size, QRect area, int gap) {
    // With an anchor from y 300 to 319, a gap of 4 and a height of 200, the popup starts at 324.
    // In an area ending at 499 it would reach 524, past 500, so it goes to 300 - 4 - 200 = 96.
    QPoint at(anchor.right() + 1 - size.width(), anchor.bottom() + 1 + gap);
    if (area.isValid() && at.y() + size.height() > area.bottom() + 1)
        at.setY(anchor.top() - gap - size.height());
    return keepInside(QRect(at, size), area);
}

QRect popupArea(const QWidget* context, int margin) {
    const QRect screen = screenArea(context, margin);
    const QWidget* window = context ? context->window() : nullptr;
    if (!window) return screen;
    const QRect frame = window->frameGeometry().adjusted(margin, margin, -margin, -margin);
    const QRect onScreen = screen.isValid() ? frame.intersected(screen) : frame;
    return onScreen.isValid() ? onScreen : screen;
}

void popupMenuBeside(QMenu* menu, QRect anchor, const QWidget* context) {
    if (!menu) return;
    const QSize size = menu->sizeHint();
    QRect area = popupArea(context);
    if (!fits(size, area)) area = screenArea(context, 0);
    menu->popup(placePopup(anchor, size, area).topLeft());
}
