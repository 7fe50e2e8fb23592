#pragma once

#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QComboBox;
class QListWidget;
class QListWidgetItem;

// Chooses entry `index` of a shown, enabled combo box as a user does from the keyboard: F4 opens
// its list, the arrow keys walk to the entry and Return takes it, so the box reports the choice
// as activated even when the entry was already the current one. False when the box cannot be
// opened or the entry cannot be reached.
[[nodiscard]] bool chooseComboEntry(QComboBox* combo, int index);

// The same, for the entry with that text.
[[nodiscard]] bool chooseComboEntry(QComboBox* combo, const QString& text);

// A left click on the middle of `index` as the view draws it, scrolled into view first. False
// when the view does not show the item.
[[nodiscard]] bool clickItem(QAbstractItemView* view, const QModelIndex& index);

// The same for an item of a list widget.
[[nodiscard]] bool clickItem(QListWidget* list, const QListWidgetItem* item);
