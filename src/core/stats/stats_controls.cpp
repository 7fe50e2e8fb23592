/*
 * Applies the choices made in the statistics controls to HomeStats and its period, and supplies
 * the labels and figures those controls show. StatsControls edits the period through the reference
 * HomeStats hands out, so a change is in place at once. The methods that need new data first bring
 * mode, chart type and comparison into agreement, then emit changed(), then call refreshData().
 * Changes of display alone stop at changed(). The totals are worked out on request from what
 * HomeStats holds at that moment.
 */
#include "core/stats/stats_controls.h"

#include "core/stats/home_stats.h"

#include <cmath>

DayViewMode nextDayViewMode(DayViewMode mode) {
    switch (mode) {
        case DayViewMode::both:
            return DayViewMode::expenseOnly;
        case DayViewMode::expenseOnly:
            return DayViewMode::incomeOnly;
        case DayViewMode::incomeOnly:
            // The last value leaves the switch and shares the final return, so the function has a
            // result on every path. The label functions below are built the same way.
            break;
    }
    return DayViewMode::both;
}

ChartType nextChartType(ChartMode mode, ChartType type) {
    switch (type) {
        case ChartType::data:
            return ChartType::line;
        case ChartType::line:
            return ChartType::bar;
        case ChartType::bar:
            return ChartType::pie;
        case ChartType::pie:
            break;
    }
    // The wrap-around is where the mode matters: the data type belongs to day mode, so elsewhere
    // the cycle restarts at line.
    return mode == ChartMode::day ? ChartType::data : ChartType::line;
}

QString chartModeLabel(ChartMode mode) {
    switch (mode) {
        case ChartMode::day:
            return QStringLiteral("按日");
        case ChartMode::week:
            return QStringLiteral("按周");
        case ChartMode::month:
            return QStringLiteral("按月");
        case ChartMode::year:
            return QStringLiteral("按年");
        case ChartMode::all:
            break;
    }
    return QStringLiteral("全部");
}

QString chartTypeLabel(ChartType type) {
    switch (type) {
        case ChartType::data:
            return QStringLiteral("数据");
        case ChartType::line:
            return QStringLiteral("曲线图");
        case ChartType::bar:
            return QStringLiteral("条形图");
        case ChartType::pie:
            break;
    }
    return QStringLiteral("饼状图");
}

QString curveModeLabel(CurveMode mode) {
    return mode == CurveMode::dual ? QStringLiteral("双") : QStringLiteral("单");
}

QString chartTitle(const StatsPeriod& period) {
    const bool current = period.isCurrentPeriod();
    switch (period.chartMode) {
        case ChartMode::day:
            return current ? QStringLiteral("今日") : QStringLiteral("历史日");
        case ChartMode::week:
            return current ? QStringLiteral("本周") : QStringLiteral("历史周");
        case ChartMode::month:
            return current ? QStringLiteral("本月") : QStringLiteral("历史月");
        case ChartMode::year:
            return current ? QStringLiteral("今年") : QStringLiteral("历史年");
        case ChartMode::all:
            break;
    }
    return QStringLiteral("全部");
}

QString formatNumber(double value) {
    const double magnitude = std::abs(value);
    // The size picks the unit while the signed value is divided, so negative amounts shorten like
    // positive ones: -12500 gives "-1.25W" and 1500 gives "1.50K". The larger limit has to be
    // tested first, since 10000 also passes the test for 1000.
    if (magnitude >= 10000) return formatFixed(value / 10000, 2) + QStringLiteral("W");
    if (magnitude >= 1000) return formatFixed(value / 1000, 2) + QStringLiteral("K");
    return formatFixed(value, 2);
}

bool opensFullAmount(Money value) {
    // The same limit at which formatNumber starts to shorten, so the full amount is on offer where
    // the compact text may drop digits.
    return value.abs() >= Money::fromYuan(1000);
}

// ---- StatsControls ----

StatsControls::StatsControls(HomeStats& stats, QObject* parent) : QObject(parent), stats_(stats) {}

void StatsControls::toggleCumulativeMode() {
    cumulativeMode_ = !cumulativeMode_;
    emit changed();
}

// The modes left out are those for which StatsPeriod has no compare range.
bool StatsControls::curveSwitchShown() const {
    const ChartMode mode = stats_.period().chartMode;
    return stats_.chartType() == ChartType::line && mode != ChartMode::day && mode != ChartMode::all;
}

void StatsControls::toggleCurveMode() {
    StatsPeriod& period = stats_.period();
    const bool dual = period.curveMode != CurveMode::dual;
    period.curveMode = dual ? CurveMode::dual : CurveMode::single;
    // Any earlier comparison is discarded here, so each switch to dual starts from the period
    // before the shown one. This happens before changed() so that listeners see the new compare
    // period.
    if (dual)
        period.resetDualToPreviousPeriod();
    else
        dualBeforeAll_ = false;
    emit changed();
    // Switching off reloads nothing: the comparison curves are simply no longer drawn.
    if (dual) stats_.refreshData();
}

// Neither reloads nor touches the comparison: a dual curveMode survives a change to another chart
// type.
void StatsControls::applyChartType(ChartType type) {
    closeDetail(false);
    stats_.setChartType(type);
    emit changed();
}

void StatsControls::selectMode(ChartMode mode) {
    StatsPeriod& period = stats_.period();
    // `period` is a reference, so the old mode has to be saved before the assignment below
    // overwrites it.
    const ChartMode before = period.chartMode;
    closeDetail(true);
    period.chartMode = mode;
    // Must come before the test for the line chart further down: a change from data to line made
    // here counts there.
    if (mode != ChartMode::day && stats_.chartType() == ChartType::data) stats_.setChartType(ChartType::line);

    if (mode == ChartMode::all) {
        // Choosing all again must not store a second time: curveMode is single by then, and the
        // remembered comparison would be lost.
        if (before != ChartMode::all) {
            dualBeforeAll_ = period.curveMode == CurveMode::dual;
            period.curveMode = CurveMode::single;
        }
    } else {
        // Going from a dual week to all and then to month brings dual back. Going from all to day
        // does not, and the line below forgets it, so a later week mode stays single.
        if (dualBeforeAll_ && stats_.chartType() == ChartType::line && mode != ChartMode::day)
            period.curveMode = CurveMode::dual;
        dualBeforeAll_ = false;
    }
    // Needs the new chartMode in place, because resetDualToPreviousPeriod() acts on it: an offset
    // of -1 is a month in month mode and a year in year mode.
    if (period.curveMode == CurveMode::dual && mode != ChartMode::day && mode != ChartMode::all)
        period.resetDualToPreviousPeriod();
    emit changed();
    stats_.refreshData();
}

void StatsControls::selectExpenseFilter(StatsFilter filter) {
    stats_.setExpenseFilter(filter);
    emit changed();
    stats_.refreshData();
}

void StatsControls::selectIncomeFilter(StatsFilter filter) {
    stats_.setIncomeFilter(filter);
    emit changed();
    stats_.refreshData();
}

Money StatsControls::computeFilteredTotal(bool expense) const {
    if (stats_.entries().isEmpty()) return Money();
    const QDateTime start(stats_.period().dayTarget, QTime(0, 0));
    // The end is exclusive, so a record at 00:00 of the next day counts for that day and not for
    // this one.
    const QDateTime end = start.addSecs(86400);
    QList<Money> amounts;
    for (const RecordEntry& entry : stats_.filteredEntries())
        if (entry.isExpense == expense && entry.date >= start && entry.date < end)
            amounts.append(entry.amount);
    return sumOf(amounts);
}

StatTotals StatsControls::statTotals() const {
    Money income;
    Money expense;
    QString failure;
    // The cumulative switch is asked first and therefore wins over day mode.
    if (cumulativeMode_) {
        income = stats_.cumulativeIncome();
        expense = stats_.cumulativeExpense();
        failure = stats_.cumulativeFailure();
    } else if (stats_.period().chartMode == ChartMode::day) {
        income = computeFilteredTotal(false);
        expense = computeFilteredTotal(true);
        failure = stats_.dayFailure();
    } else {
        income = stats_.periodIncome();
        expense = stats_.periodExpense();
        failure = stats_.periodFailure();
    }
    // A figure of a failed read would be one summed from what was held before: none is shown.
    if (!failure.isEmpty()) income = expense = Money();
    // Both sides are sums of amounts, never negative, so their difference stays in range.
    const Money summary = income.trySubtract(expense).value_or(Money());
    if (cumulativeMode_)
        return {{QStringLiteral("累计收入"), income},
                {QStringLiteral("累计支出"), expense},
                {QStringLiteral("累计汇总"), summary},
                failure};
    return {{QStringLiteral("收入"), income},
            {QStringLiteral("支出"), expense},
            {QStringLiteral("汇总"), summary},
            failure};
}

void StatsControls::cycleCategoryViewMode() {
    categoryViewMode_ = nextDayViewMode(categoryViewMode_);
    emit changed();
}

// The detail's state is kept in HomeStats alone; these methods pass through to it, so there is no
// second copy to keep in step.
const std::optional<QString>& StatsControls::detailCategory() const {
    return stats_.detailCategory();
}

bool StatsControls::detailIsExpense() const {
    return stats_.detailIsExpense();
}

const QList<RecordEntry>& StatsControls::detailEntries() const {
    return stats_.detailRecords();
}

bool StatsControls::detailLoading() const {
    return stats_.detailLoading();
}

// Emits no changed() of its own; the call is handed on to HomeStats.
void StatsControls::showCategoryDetail(QString category, bool isExpense) {
    stats_.showCategoryDetail(std::move(category), isExpense);
}

void StatsControls::hideCategoryDetail() {
    stats_.hideCategoryDetail();
}

void StatsControls::closeDetail(bool stopLoading) {
    // Without stopLoading the call is made only while a detail is open. With it the call goes
    // through even when none is open, as selectMode asks before it changes the mode.
    if (stats_.detailCategory() || stopLoading) stats_.hideCategoryDetail(stopLoading);
}
