#pragma once

#include "base/money.h"
#include "core/ledger/record_entry.h"
#include "ui/ledger/record_page.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <functional>

class QHBoxLayout;
class QLabel;
class QListView;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class RecordCategoryChip;
class RecordCategoryGroupModel;
class RecordDayModel;
class RecordFilterProxy;
class TileGridLayout;

// The halves of the records tab's two views of the shown day: expense (red, upward arrow) above
// income (green, downward arrow). Each half has its own posted-state filter, which it does not
// keep: choosing one reports it, and the half shows what the tab hands it next.

namespace record_colors {
inline const QColor kExpense{0xE5, 0x39, 0x35};
inline const QColor kIncome{0x43, 0xA0, 0x47};
inline const QColor kHeader{0x00, 0x79, 0x6B};
}  // namespace record_colors

// The head row of a half: the direction arrow and the title in the half's colour, the filter
// menu, room, and the total.
class RecordHalfHeader : public QWidget {
    Q_OBJECT
public:
    RecordHalfHeader(bool isExpense, const QString& objectPrefix, QWidget* parent = nullptr);

    // Called with the filter chosen from the menu (also when it is the current one).
    std::function<void(StatsFilter)> onFilterChosen;

    void setFilter(StatsFilter filter);
    void setTotal(Money total);
    // Adds a widget after the total.
    void addTrailing(QWidget* widget);

    QToolButton* filterButton() const { return filterButton_; }
    QLabel* totalLabel() const { return total_; }

private:
    void openFilterMenu();

    StatsFilter filter_ = StatsFilter::posted;
    QToolButton* filterButton_;
    QLabel* total_;
    QHBoxLayout* row_;
};

// One half of the record view: its head row with the add button, and the category tiles (presets,
// then custom ones) in a grid that scrolls.
class RecordEntrySection : public QFrame {
    Q_OBJECT
public:
    explicit RecordEntrySection(bool isExpense, QWidget* parent = nullptr);

    std::function<void(RecordCategory)> onTileTapped;
    std::function<void(RecordCategory)> onTileLongPressed;
    std::function<void()> onAddCategory;

    bool isExpense() const { return isExpense_; }
    RecordHalfHeader* header() const { return header_; }
    QToolButton* addButton() const { return addButton_; }
    // The tiles in grid order.
    QList<RecordCategoryChip*> chips() const;
    TileGridLayout* grid() const { return grid_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Preset tiles draw without border and take no long press; custom ones have both. The tiles
    // are made again only when the list differs.
    void setTiles(const QList<RecordCategory>& tiles);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isExpense_;
    QColor color_;
    RecordHalfHeader* header_;
    QToolButton* addButton_;
    QScrollArea* scroll_;
    QWidget* gridHost_;
    TileGridLayout* grid_;
    QList<RecordCategory> tiles_;
};

// One half of the data view: its head row, and the half's records of the day grouped into
// category cards with their subtotals, or "暂无记录".
class RecordDataSection : public QFrame {
    Q_OBJECT
public:
    RecordDataSection(bool isExpense, RecordDayModel* day, QWidget* parent = nullptr);

    bool isExpense() const;
    RecordHalfHeader* header() const { return header_; }
    RecordFilterProxy* proxy() const { return proxy_; }
    RecordCategoryGroupModel* cards() const { return cards_; }
    QListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }

    void setFilter(StatsFilter filter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    RecordHalfHeader* header_;
    RecordFilterProxy* proxy_;
    RecordCategoryGroupModel* cards_;
    QStackedLayout* stack_;
    QLabel* empty_;
    QListView* list_;
};
