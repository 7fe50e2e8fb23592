#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"
#include "ui/kit/app_colors.h"
#include "ui/ledger/record_page.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPersistentModelIndex>
#include <chrono>
#include <functional>

class QHBoxLayout;
class QLabel;
class QListView;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class RecordCategoryGrid;
class RecordCategoryGroupModel;
class RecordDayModel;
class RecordFilterProxy;
class Ticker;

// The halves of the records tab's two views of the shown day: expense (red, upward arrow) above
// income (green, downward arrow). Each half has its own posted-state filter, which it does not
// keep: choosing one reports it, and the half shows what the tab hands it next.

namespace record_colors {
inline const QColor kExpense = AppColors::kExpenseRed;
inline const QColor kIncome = AppColors::kIncomeGreen;
inline const QColor kHeader = AppColors::kTeal;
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
    // The tiles, in the order given.
    RecordCategoryGrid* grid() const { return grid_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Preset tiles draw without border and take no long press; custom ones have both. The same
    // list again changes nothing.
    void setTiles(const QList<RecordCategory>& tiles);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isExpense_;
    QColor color_;
    RecordHalfHeader* header_;
    QToolButton* addButton_;
    QScrollArea* scroll_;
    RecordCategoryGrid* grid_;
    QList<RecordCategory> tiles_;
};

// One half of the data view: its head row, and the half's records of the day grouped into
// category cards with their subtotals, or "暂无记录".
//
// A record row takes a tap (a click released on the row it was pressed on) and a long press
// (holding the row for kLongPressDelay, or its context menu: a right click or the menu key); a tap
// on the voucher marker or the paper-clip is that mark's and not the row's.
class RecordDataSection : public QFrame {
    Q_OBJECT
public:
    enum class RowPart { row, voucher, attachment };
    static constexpr std::chrono::milliseconds kLongPressDelay{500};

    RecordDataSection(bool isExpense, RecordDayModel* day, QWidget* parent = nullptr);

    std::function<void(RecordEntry)> onRecordTapped;
    std::function<void(RecordEntry)> onRecordLongPressed;
    std::function<void(RecordEntry)> onVoucherTapped;
    std::function<void(RecordEntry)> onAttachmentTapped;

    // Where a part of the record row at `index` (of cards()) lies in the list's viewport; an empty
    // rectangle for a heading or a mark the row does not show.
    QRect partRect(const QModelIndex& index, RowPart part) const;

    bool isExpense() const;
    RecordHalfHeader* header() const { return header_; }
    RecordFilterProxy* proxy() const { return proxy_; }
    RecordCategoryGroupModel* cards() const { return cards_; }
    QListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }

    void setFilter(StatsFilter filter);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    // The record row and its part under a point of the viewport; an invalid index off the records.
    std::pair<QPersistentModelIndex, RowPart> hitAt(const QPoint& point) const;
    void longPress();
    void run(const std::function<void(RecordEntry)>& action, const QModelIndex& index);

    RecordHalfHeader* header_;
    RecordFilterProxy* proxy_;
    RecordCategoryGroupModel* cards_;
    QStackedLayout* stack_;
    QLabel* empty_;
    QListView* list_;
    Ticker* longPressTimer_;
    // The record row a press began on, until it is released, leaves the row or is held.
    QPersistentModelIndex pressed_;
    RowPart pressedPart_ = RowPart::row;
};
