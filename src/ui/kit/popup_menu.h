#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

// One entry of a popup menu.
struct PopupMenuEntry {
    // What the menu resolves with when the entry is chosen.
    QString value;
    QString label;
    // Drawn in red: deleting and other steps that cannot be undone.
    bool destructive = false;
    // The entry button's object name (for tests and accessibility tools); none when empty.
    QString objectName;
    // A Material icon before the label, in `iconColor`; none when empty.
    QString icon;
    QColor iconColor;
    // The entry of the current choice: its label in the accent colour and semibold.
    bool selected = false;
    // Marked with a check: the value in force where the menu picks one of several. The check
    // stands before the label, or at the row's right end when the entry has an icon.
    bool checked = false;
};

// A small menu drawn inside the window of `anchor`, over everything else, beside `anchorRect` (in
// `anchor`'s coordinates): below it and aligned to its right edge, or above it when there is no
// room below. Resolves with the value of the chosen entry; nothing when it is dismissed (a click
// beside it, Esc, a resize of the window) or when the anchor goes away first.
QCoro::Task<std::optional<QString>> showPopupMenu(QWidget* anchor, QRect anchorRect,
                                                  QList<PopupMenuEntry> entries);
