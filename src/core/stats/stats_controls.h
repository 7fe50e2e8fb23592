#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"
#include "core/stats/stats_period.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class HomeStats;

// Which sides a split view shows: the category bar view keeps one, the day view another.
enum class DayViewMode { both, expenseOnly, incomeOnly };

// both → expenseOnly → incomeOnly → both.
DayViewMode nextDayViewMode(DayViewMode mode);

// The chart type that follows `type`: data → line → bar → pie → data in day mode; elsewhere data
// is skipped (line → bar → pie → line, and data goes to line).
ChartType nextChartType(ChartMode mode, ChartType type);

// The texts of the controls: "按日" … "全部", "数据" … "饼状图", "单" / "双".
QString chartModeLabel(ChartMode mode);
QString chartTypeLabel(ChartType type);
QString curveModeLabel(CurveMode mode);

// The word the chart titles start with: "今日", "本周", "本月", "今年" for the current period,
// "历史日", "历史周", "历史月", "历史年" for another, "全部" in all mode.
QString chartTitle(const StatsPeriod& period);

// A compact amount: in ten thousands with two decimals and "W" from 10000 (by absolute value), in
// thousands with "K" from 1000, else with two decimals; the sign is kept (-10000 is "-1.00W").
QString formatNumber(double value);

// Whether a totals card or a category bar of this amount opens the full-amount dialog: from 1000
// by absolute value.
bool opensFullAmount(Money value);

// One totals card: its label and its value.
struct StatTotal {
    QString label;
    Money value;
    bool operator==(const StatTotal&) const = default;
};

// The three totals cards, left to right. With `failure` set their figures could not be read: the
// cards show that text and no figure.
struct StatTotals {
    StatTotal income;
    StatTotal expense;
    StatTotal summary;
    QString failure;
    bool operator==(const StatTotals&) const = default;
};

// The statistics tab's own state besides HomeStats, and the rules that keep the chart mode, the
// chart type and the comparison curves consistent when one of them changes: the cumulative
// switch, what a stay in all mode remembers of the comparison, the category bar view's sides and
// the open category detail. The tab's controls call these; the tab redraws on changed().
//
// Everything runs on the user-interface thread; HomeStats must outlive it.
class StatsControls : public QObject {
    Q_OBJECT
public:
    explicit StatsControls(HomeStats& stats, QObject* parent = nullptr);

    HomeStats& stats() const { return stats_; }

    // ---- the top control row ----

    // The totals cards show cumulative totals; flipping it reloads nothing.
    bool cumulativeMode() const { return cumulativeMode_; }
    void toggleCumulativeMode();

    // The comparison switch: single ↔ dual. Dual points the comparison at the period before the
    // shown one and reloads; single forgets what a stay in all mode remembered and reloads nothing.
    void toggleCurveMode();
    // The comparison button is shown: the line chart outside day and all mode.
    bool curveSwitchShown() const;

    // The chart type button's new type: the detail closes and the type is set (the caller has
    // loaded its data first).
    void applyChartType(ChartType type);

    // ---- the mode and filter row ----

    // The mode menu's choice, also the mode already shown: closes the category detail, sets the
    // mode, leaves the data type outside day mode, switches the comparison off on the way into all
    // mode (remembering it) and back on for the next week, month or year mode with the line chart,
    // points a comparison at the period before, and reloads. The period fields stay as they are.
    void selectMode(ChartMode mode);
    // True while the comparison was on when the mode went to all; consumed by the next other mode.
    bool dualBeforeAll() const { return dualBeforeAll_; }

    // The filter menus: set the filter and reload.
    void selectExpenseFilter(StatsFilter filter);
    void selectIncomeFilter(StatsFilter filter);

    // ---- the totals cards ----

    // Income, expense and their difference: the cumulative totals while cumulativeMode; in day
    // mode the shown day's records of the shared list through the ledger and the posted filters;
    // otherwise the period's totals. When the read those come from failed, its failure text and
    // zeros instead.
    StatTotals statTotals() const;
    // The sum of one side of the shared list's records that lie in the current ledger, pass their
    // filter and fall on the shown day (midnight to midnight); 0 for an empty list.
    Money computeFilteredTotal(bool expense) const;

    // ---- the category bar view and the category detail ----

    DayViewMode categoryViewMode() const { return categoryViewMode_; }
    // both → expenseOnly → incomeOnly → both.
    void cycleCategoryViewMode();

    // The open category detail, held by HomeStats (see there).
    const std::optional<QString>& detailCategory() const;
    bool detailIsExpense() const;
    const QList<RecordEntry>& detailEntries() const;
    bool detailLoading() const;
    // Opens the detail of a category: its records empty and loading while HomeStats fetches them.
    void showCategoryDetail(QString category, bool isExpense);
    void hideCategoryDetail();

signals:
    void changed();

private:
    void closeDetail(bool stopLoading);

    HomeStats& stats_;
    bool cumulativeMode_ = false;
    bool dualBeforeAll_ = false;
    DayViewMode categoryViewMode_ = DayViewMode::both;
};
