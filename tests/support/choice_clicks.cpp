/*
 * Drives combo boxes and item views with synthetic keys and clicks, and reports through the return
 * value whether the widget followed. The text and list-item overloads just look up an index and
 * pass it on, so the checks sit in the index-based functions.
 */
#include "support/choice_clicks.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

bool chooseComboEntry(QComboBox* combo, int index) {
    if (!combo || !combo->isVisible() || !combo->isEnabled() || index < 0 || index >= combo->count())
        return false;
    QAbstractItemView* list = combo->view();
    QTest::keyClick(combo, Qt::Key_F4);
    if (!list->isVisible()) return false;
    // The list opens on the current entry (none when nothing is chosen yet).
    if (!list->currentIndex().isValid()) QTest::keyClick(list, Qt::Key_Home);
    // One key per entry is the budget, so the walk ends even if the arrow keys skip the wanted
    // entry, as they do a disabled one.
    for (int steps = combo->count(); steps > 0 && list->currentIndex().row() != index; --steps) {
        QTest::keyClick(list, list->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
    }
    if (list->currentIndex().row() != index) {
        QTest::keyClick(list, Qt::Key_Escape);
        return false;
    }
    QTest::keyClick(list, Qt::Key_Return);
    return !list->isVisible() && combo->currentIndex() == index;
}

bool chooseComboEntry(QComboBox* combo, const QString& text) {
    // Unknown text gives -1 here, which the index overload refuses.
    return combo && chooseComboEntry(combo, combo->findText(text));
}

bool clickItem(QAbstractItemView* view, const QModelIndex& index) {
    if (!view || !view->isVisible() || !index.isValid() || index.model() != view->model()) return false;
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    // The click lands on the centre, so a partly visible item is enough.
    if (rect.isEmpty() || !view->viewport()->rect().contains(rect.center())) return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
}

bool clickItem(QListWidget* list, const QListWidgetItem* item) {
    return list && item && clickItem(list, list->indexFromItem(item));
}
