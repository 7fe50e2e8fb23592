#pragma once

// The statistics tab of the home screen and what only it shows: the control rows and period bar,
// the line and category charts, the day view, the category detail and the record editor they open.

#include "core/stats/stats_series.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class Ticker;

// The category totals of one side as rows of bars, in the totals' order.
class CategoryBarModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Qt::DisplayRole is the category.
        TotalRole = Qt::UserRole + 1,  // Money
        TotalTextRole,                 // formatNumber of the total
        FractionRole,                  // total / the largest total, 0 when that is not above 0
    };

    explicit CategoryBarModel(QObject* parent = nullptr);

    // Replaces the rows; the same totals change nothing.
    void setTotals(const QList<CategoryTotal>& totals);
    const QList<CategoryTotal>& totals() const { return totals_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CategoryTotal> totals_;
    Money max_;
};

// Paints one row: the category right-aligned in the left column (one line, cut with an ellipsis),
// then a track in a light tint of the colour holding a bar from its left end as long as the row's
// share of the largest total, and the compact total right-aligned at the track's right end.
class CategoryBarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CategoryBarDelegate(QColor color, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The category column and the track of a row of `width`, in row coordinates.
    static QRect categoryRect(const QRect& row);
    static QRect trackRect(const QRect& row);

private:
    QColor color_;
};

// The bar list of one side: scrolls vertically and fills the height it is given. A tap on a row
// of 1000 or more (by absolute value) asks for its full amount once the double-tap time has passed
// without a second tap; a double tap on any row (or Enter on the current one) asks for the
// category's records instead.
class CategoryBarList : public QListView {
    Q_OBJECT
public:
    CategoryBarList(QColor color, bool isExpense, QWidget* parent = nullptr);

    void setTotals(const QList<CategoryTotal>& totals);
    CategoryBarModel* barModel() const { return model_; }
    bool isExpense() const { return isExpense_; }
    // The ticker that waits for a second tap; running while a single tap is pending.
    Ticker* tapTicker() const { return tapTicker_; }

signals:
    void fullAmountRequested(const QString& category, Money total);
    void detailRequested(const QString& category, bool isExpense);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tapped(const QModelIndex& index);
    void doubleTapped(const QModelIndex& index);
    void tapTimeUp();

    CategoryBarModel* model_;
    bool isExpense_;
    Ticker* tapTicker_;
    QPersistentModelIndex pendingTap_;
};
