#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"
#include "core/stats/stats_controls.h"
#include "core/stats/stats_series.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QWidget>
#include <functional>

class CategoryChartCard;
class QLabel;
class QListView;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;
class StatsRecordCardModel;
class StatsRecordModel;
class StatsRecordProxy;

// The day mode of the statistics tab: the shown day's records as two lists by category (the data
// chart type) and the day's category totals as charts (the other types).

// One side of the day data view: a header (the direction arrow and title, the side's filter menu,
// the total), then the side's records of the day in one card per category, in the order the
// categories first occur, or "暂无记录".
class StatsDaySide : public QFrame {
    Q_OBJECT
public:
    StatsDaySide(bool isExpense, StatsRecordModel* day, QWidget* parent = nullptr);

    bool isExpense() const { return isExpense_; }
    // The records shown: this side's direction and filter, of `day` in `ledger`.
    void setSelection(QDate day, const QString& ledger, StatsFilter filter);

    QToolButton* filterButton() const { return filterButton_; }
    QLabel* totalLabel() const { return total_; }
    QListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    StatsRecordCardModel* cards() const { return cards_; }

    // A tap on a record row.
    std::function<void(const RecordEntry&)> onRecordTapped;

signals:
    // A filter chosen from the menu (also the current one).
    void filterChosen(StatsFilter filter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openFilterMenu();
    void follow();

    bool isExpense_;
    StatsFilter filter_ = StatsFilter::posted;
    StatsRecordProxy* proxy_;
    StatsRecordCardModel* cards_;
    QToolButton* filterButton_;
    QLabel* total_;
    QStackedLayout* stack_;
    QListView* list_;
    QLabel* empty_;
};

// The day data view: the expense side, the side switch, the income side, sharing the height. The
// switch steps which sides show (both → expense only → income only → both; a hidden side takes no
// space) and keeps that for as long as the view lives. A filter chosen on a side sets that side's
// filter and reloads, as the filter menus of the mode row do.
class StatsDayDataView : public QWidget {
    Q_OBJECT
public:
    explicit StatsDayDataView(StatsControls& controls, QWidget* parent = nullptr);

    // Shows the shown day's records as the statistics now stand.
    void refresh();

    DayViewMode viewMode() const { return viewMode_; }
    StatsDaySide* side(bool isExpense) const { return isExpense ? expense_ : income_; }
    QToolButton* sideSwitch() const { return switch_; }
    StatsRecordModel* dayModel() const { return day_; }

    // A tap on a record of either side.
    std::function<void(const RecordEntry&)> onRecordTapped;

private:
    void cycleViewMode();

    StatsControls& controls_;
    DayViewMode viewMode_ = DayViewMode::both;
    StatsRecordModel* day_;
    StatsDaySide* expense_;
    StatsDaySide* income_;
    QToolButton* switch_;
};

// The y scale of a line chart over categories: step := the integer part of calcInterval(min, max)
// clamped to 1 … 100000; from floor(min / step) × step to ceil(max / step) × step plus 15 % of the
// distance between those two. When both round to the same value, one step is added above first.
struct DayCategoryScale {
    double lo = 0;
    double hi = 0;
    double step = 10;
    bool operator==(const DayCategoryScale&) const = default;
};
DayCategoryScale dayCategoryScale(const QList<CategoryTotal>& totals);

// A line over categories: x the category's place in the list (from −0.5 to n − 0.5), y its total;
// a curve with a dot on every point and a fading fill below, value labels on the left every step,
// the category names below; no grid. It is n × 90 pixels wide (its scroll area scrolls sideways
// when that is wider). A hover near a point shows the category, two spaces, "¥" and the total. New
// totals grow in over 500 ms.
class DayCategoryLineChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCategoryWidth = 90;

    DayCategoryLineChart(QColor color, QWidget* parent = nullptr);

    void setTotals(const QList<CategoryTotal>& totals);
    const QList<CategoryTotal>& totals() const { return totals_; }
    DayCategoryScale scale() const { return scale_; }
    bool isAnimating() const;
    // Where the point of category i is drawn.
    QPointF pointAt(int i) const;
    // The tooltip text at a position: the nearest point within 10 pixels in x; "" elsewhere.
    QString tooltipAt(QPoint position) const;

    QSize sizeHint() const override;

    // Whether new totals grow in (on by default; screenshots turn it off). Process-wide.
    static void setAnimationsEnabled(bool enabled);
    static void resetForTesting();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF plotRect() const;
    double yOf(double value) const;
    void showTooltipAt(QPoint position);

    QColor color_;
    QList<CategoryTotal> totals_;
    DayCategoryScale scale_;
    double progress_ = 1;
    QVariantAnimation* animation_;
};

// The day chart section: the shown day's category totals (records of the current ledger that pass
// their side's filter), largest first. Line: the line charts of expense ("支出分布") and income
// ("收入分布") in a column that scrolls, each only with totals. Bar: the two bar cards sharing the
// height, each only with totals, or "暂无数据". Pie: the two pie cards in a column that scrolls.
class StatsDayChartSection : public QWidget {
    Q_OBJECT
public:
    explicit StatsDayChartSection(StatsControls& controls, QWidget* parent = nullptr);

    void refresh();

    const CategoryFigures& figures() const { return figures_; }
    QWidget* lineCard(bool isExpense) const { return isExpense ? expenseLineCard_ : incomeLineCard_; }
    DayCategoryLineChart* lineChart(bool isExpense) const { return isExpense ? expenseLine_ : incomeLine_; }
    CategoryChartCard* barCard(bool isExpense) const { return isExpense ? expenseBars_ : incomeBars_; }
    CategoryChartCard* pieCard(bool isExpense) const { return isExpense ? expensePie_ : incomePie_; }
    QLabel* noDataLabel() const { return noData_; }
    // The page shown: "line", "bar" or "pie".
    QString shownPage() const;

signals:
    void fullAmountRequested(const QString& category, Money total);
    void detailRequested(const QString& category, bool isExpense);

private:
    QWidget* lineChartCard(const QString& title, DayCategoryLineChart* chart, const QString& name);

    StatsControls& controls_;
    CategoryFigures figures_;
    QStackedLayout* stack_;
    QScrollArea* lineColumn_;
    QWidget* barColumn_;
    QScrollArea* pieColumn_;
    DayCategoryLineChart* expenseLine_;
    DayCategoryLineChart* incomeLine_;
    QWidget* expenseLineCard_;
    QWidget* incomeLineCard_;
    QWidget* lineGap_;
    CategoryChartCard* expenseBars_;
    CategoryChartCard* incomeBars_;
    QWidget* barGap_;
    QLabel* noData_;
    CategoryChartCard* expensePie_;
    CategoryChartCard* incomePie_;
    int revision_ = 0;
};
