#pragma once

#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

// Where every popup of the application goes: beside what opened it, never past the edge of the
// area it may take, so that no entry ends up outside the window or off the screen.

// `box` moved the least to lie inside `area`, and cut to `area`'s size when it is larger.
QRect keepInside(QRect box, QRect area);

// A popup of `size` for `anchor` (both in `area`'s coordinates): below the anchor with `gap`
// between them and its right edge on the anchor's right edge; above the anchor when there is no
// room below; then kept inside `area`.
QRect placePopup(QRect anchor, QSize size, QRect area, int gap = 4);

// The area, in global coordinates, that a popup window opened from `context` may take: the part
// of `context`'s window that lies on the window's screen, less `margin` at each side. The window's
// screen alone when the window is not known.
QRect popupArea(const QWidget* context, int margin = 8);

// Opens `menu` for `anchor` (global coordinates) as placePopup says, inside popupArea(context);
// a menu taller or wider than that area keeps to the window's screen instead.
void popupMenuBeside(QMenu* menu, QRect anchor, const QWidget* context);
