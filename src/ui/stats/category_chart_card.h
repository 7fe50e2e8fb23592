#pragma once

#include "core/stats/stats_period.h"
#include "core/stats/stats_series.h"

#include <QColor>
#include <QWidget>

class Card;
class CategoryBarList;
class CategoryPieChart;
class QLabel;

// The category chart card of one side: the title, then for the bar chart type the category bars
// (under the identity "cat_chart_" + revision, filling the card's height) and for any other type
// the pie with its legend. Empty totals show nothing.
class CategoryChartCard : public QWidget {
    Q_OBJECT
public:
    CategoryChartCard(QColor color, bool isExpense, QWidget* parent = nullptr);

    // Shows `totals` as `type` wants them; the same data changes nothing.
    void setData(const QString& title, const QList<CategoryTotal>& totals, ChartType type, int revision);
    bool isEmpty() const { return empty_; }
    bool isExpense() const { return isExpense_; }
    QString title() const;
    // The pie and the bars, made when first shown; null before.
    CategoryPieChart* pie() const { return pie_; }
    CategoryBarList* bars() const { return bars_; }

signals:
    // A bar's single tap, for the full-amount dialog.
    void fullAmountRequested(const QString& category, Money total);
    // A bar's double tap, for the category's records.
    void detailRequested(const QString& category, bool isExpense);

private:
    QColor color_;
    bool isExpense_;
    bool empty_ = true;
    Card* card_;
    QLabel* title_;
    CategoryPieChart* pie_ = nullptr;
    CategoryBarList* bars_ = nullptr;
};
