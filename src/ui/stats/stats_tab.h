#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class CategoryDetailView;
class HomeStats;
class StatCards;
class StatsChartSection;
class StatsControls;
class StatsDayChartSection;
class StatsDayDataView;
class StatsModeFilterRow;
class StatsPeriodBar;
class StatsTopControlRow;

// What the statistics tab asks of the screen that hosts it.
struct StatsTabCallbacks {
    // The leaderboard entry's tap (the entry shows while setRankingAuthorized(true)).
    std::function<void()> openRanking;
    // A tap on a record of the day view or of the category detail: edit it.
    std::function<void(const RecordEntry&)> editRecord;
};

// The content of the statistics tab ("可视化") over the home screen's HomeStats: the top control
// row, the three totals cards, the mode and filter row, and the chart area with the period bar
// pinned over the chart section, which hosts its own day views and category detail view. The
// controls change the statistics through StatsControls and reload them; the tab redraws whenever
// the statistics or the controls change. The home screen makes it, keeps HomeStats alive for as
// long, and hosts it in its stack. The day views are made when day mode first shows, and the
// category detail view when a category detail first opens (or when either is asked for), not with
// the tab: the home's first frame does without them.
class StatsTab : public QWidget {
    Q_OBJECT
public:
    StatsTab(HomeStats& stats, StatsTabCallbacks callbacks, QWidget* parent = nullptr);
    ~StatsTab() override;

    HomeStats& stats() const { return stats_; }
    StatsControls& controls() const { return *controls_; }

    // Shows or hides the leaderboard entry.
    void setRankingAuthorized(bool authorized);

    // Widgets that the chart area hosts (owned from then on): the period navigation bar, pinned
    // over the chart section (the tab makes its own StatsPeriodBar; another replaces it); the
    // category detail view, shown while a category detail is open; the day data view and the day
    // chart section of day mode.
    void setPeriodBar(QWidget* bar);
    void setCategoryDetailView(QWidget* view);
    void setDayViews(QWidget* dataView, QWidget* chartView);

    // The chart type button: loads what the next type needs, then (while the screen is shown)
    // closes the category detail and shows that type; the chart on screen stays meanwhile.
    QCoro::Task<> switchChartType();

    // The double tap on a category bar: opens that category's detail while a detail view is
    // hosted; otherwise nothing.
    void openCategoryDetail(const QString& category, bool isExpense);

    StatsTopControlRow* topControlRow() const { return topRow_; }
    StatCards* statCards() const { return cards_; }
    StatsModeFilterRow* modeFilterRow() const { return modeRow_; }
    StatsChartSection* chartSection() const { return section_; }
    // The tab's own period bar; null once another bar replaced it.
    StatsPeriodBar* periodBar() const;
    // The tab's own category detail view, made now when it has not been yet.
    CategoryDetailView* categoryDetailView();
    // The tab's own day views, made now when they have not been yet.
    StatsDayDataView* dayDataView();
    StatsDayChartSection* dayChartSection();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placePeriodBar();
    void showFullAmountOf(const QString& title, Money value);
    void editRecord(const RecordEntry& entry);
    // Makes and hosts the day data view and the day chart section, once.
    void ensureDayViews();
    // Makes and hosts the category detail view, once.
    void ensureDetailView();

    HomeStats& stats_;
    StatsTabCallbacks callbacks_;
    StatsControls* controls_;
    bool rankingAuthorized_ = false;
    StatsTopControlRow* topRow_;
    StatCards* cards_;
    StatsModeFilterRow* modeRow_;
    QWidget* chartArea_;
    StatsChartSection* section_;
    QWidget* periodBar_ = nullptr;
    QPointer<StatsPeriodBar> ownPeriodBar_;
    CategoryDetailView* detailView_ = nullptr;
    StatsDayDataView* dayDataView_ = nullptr;
    StatsDayChartSection* dayChartView_ = nullptr;
};
