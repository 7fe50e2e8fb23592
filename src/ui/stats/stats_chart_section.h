#pragma once

#include "base/money.h"
#include "ui/stats/line_chart_card.h"

#include <QPointer>
#include <QWidget>

class CategoryChartCard;
class HomeStats;
class LoadStateStack;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class StatsControls;

enum class StatsSide { expense, income };

// What the line chart card of one side shows for the statistics as they stand: the title
// (chartTitle + "支出变化" or "收入变化"), the side's series over the period's labels, the
// comparison series while the dual curve is on, the two period titles for the legend, the
// revisions, and the side's colours (light red or green, fading to transparent).
LineChartCardData buildChartCard(const HomeStats& stats, StatsSide side);

// The chart area of the statistics tab, first matching rule wins: the category detail view while a
// category detail is open; the failure of the read its figures come from, with a retry, in day
// mode (the day's records) and for the pies and bars (the period's records), never sums of what
// could not be read; in day mode the day data view (type data) or the day chart section;
// otherwise by chart type the two line chart cards, the two category pies (both scrolling
// together) or the category bar view (the shown sides' bar cards sharing the height, with the side
// switch between them). The detail and day views are other screens' widgets, hosted here once
// given; until then their place stays empty. The pie and bar columns are made the first time they
// are shown or asked for: a start shows the lines.
class StatsChartSection : public QWidget {
    Q_OBJECT
public:
    enum class Content { empty, detail, failed, dayData, dayChart, line, pie, bar };

    explicit StatsChartSection(StatsControls& controls, QWidget* parent = nullptr);

    // Shows what the statistics and the controls now call for.
    void refresh();
    Content content() const { return content_; }

    // Takes the widgets of the category detail and of the day views (owned from then on).
    void setCategoryDetailView(QWidget* view);
    void setDayViews(QWidget* dataView, QWidget* chartView);
    bool hasCategoryDetailView() const { return !detailView_.isNull(); }

    LineChartCard* lineCard(StatsSide side) const;
    // The pie and bar cards and their columns, made here if not yet.
    CategoryChartCard* pieCard(StatsSide side);
    CategoryChartCard* barCard(StatsSide side);
    // The icon between the two bar cards that steps the shown sides.
    QToolButton* sideSwitch();
    QScrollArea* lineColumn() const { return lineColumn_; }
    QScrollArea* pieColumn();
    // The failure in place of the charts, with its retry button.
    LoadStateStack* failurePane() const { return failed_; }

signals:
    void fullAmountRequested(const QString& category, Money total);
    void detailRequested(const QString& category, bool isExpense);

private:
    QWidget* page(Content content);
    void makePieColumn();
    void makeBarColumn();
    void refreshLine();
    void refreshPie();
    void refreshBar();
    void hostIn(QWidget* holder, QWidget* view);

    StatsControls& controls_;
    Content content_ = Content::empty;
    QStackedWidget* stack_;
    QWidget* emptyPage_;
    QWidget* detailPage_;
    LoadStateStack* failed_;
    QWidget* dayDataPage_;
    QWidget* dayChartPage_;
    QScrollArea* lineColumn_;
    QScrollArea* pieColumn_ = nullptr;
    QWidget* barColumn_ = nullptr;
    LineChartCard* expenseLine_;
    LineChartCard* incomeLine_;
    CategoryChartCard* expensePie_ = nullptr;
    CategoryChartCard* incomePie_ = nullptr;
    CategoryChartCard* expenseBars_ = nullptr;
    CategoryChartCard* incomeBars_ = nullptr;
    QToolButton* sideSwitch_ = nullptr;
    QPointer<QWidget> detailView_;
    QPointer<QWidget> dayDataView_;
    QPointer<QWidget> dayChartView_;
};
