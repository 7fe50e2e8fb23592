#pragma once

#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

// The arithmetic and texts of the statistics tab's line charts, without widgets: the value scale,
// the axis labels, which x positions are labelled, and the tooltip lines.

// The period granularities that have line charts (day mode has none).
enum class LineChartMode { week, month, year, all };

// What the x positions of the line charts stand for; the statistics tab fills it from its period.
struct LineChartPeriod {
    LineChartMode mode = LineChartMode::week;
    QStringList labels;         // the x label of each position
    int displayCount = 0;       // how many positions count for labelling (lineChartDisplayCount)
    QDate firstDay;             // week and month: the day of position 0
    QDate compareFirstDay;      // week and month: the day of position 0 of the comparison period
    QStringList compareLabels;  // year: the comparison period's labels
    bool operator==(const LineChartPeriod&) const = default;
};

// The axis step for values between min and max: a quarter of the range rounded to a nice number,
// 10 when the range is empty.
double calcInterval(double min, double max);

// x rounded to 1, 2 or 5 times the power of ten of its integer part's leading digit, or the next
// power of ten; never below 10.
double roundToNice(double x);

// An axis value: as written below 1000, in thousands with two decimals and "k" up to 9999, in ten
// thousands with two decimals and "w" above.
QString formatAxisValue(qint64 v);

// The value scale of one chart: the y range, never empty, and the step of its grid lines and labels.
struct LineChartScale {
    double lo = 0;
    double hi = 0;
    double interval = 10;
    bool operator==(const LineChartScale&) const = default;
};

// The scale for a chart of `values` and, when present and not empty, the comparison values (only
// as many as there are values: the rest is not drawn, so it does not set the scale). Values that
// are not finite count as 0.
LineChartScale lineChartScale(const QList<double>& values, const std::optional<QList<double>>& comparison);

// The left-axis labels of a scale, as (value, text): at every multiple of its interval within
// lo … hi, none below 0.
QList<std::pair<double, QString>> lineChartValueLabels(const LineChartScale& scale);

// The x label step of a mode: 1 in week mode, 3 in year and all mode, 4 in month mode.
int lineChartLabelStep(LineChartMode mode);

// The positions that carry a bottom label: chartLabelIndices of the display count and the mode's
// step, kept to the positions that exist (below `pointCount`) and have a label.
QList<int> lineChartLabelIndices(const LineChartPeriod& period, int pointCount);

// How many positions of the shown period count: a week to its last day, or to today while it is
// the current week; the days of a month (today's day number in the current month); 12 months (the
// current month's number in the current year); in all mode the years from minDate's to today's.
int lineChartDisplayCount(LineChartMode mode, bool currentPeriod, const QDate& today, const QDate& firstDay,
                          const QDate& lastDay, const QDate& minDate);

// A touched point of one of the two curves.
struct LineChartSpot {
    int x = 0;
    double value = 0;
    bool comparison = false;
};

// The label of a comparison position: week: month/day of the comparison day; month: its day and
// "日"; year: the comparison label; otherwise "".
QString lineChartCompareLabelAt(const LineChartPeriod& period, int x);

// The tooltip text for the touched spots, one line per spot in their order: "对比 " for a
// comparison spot, the label, a space, the value with two decimals, and in week and month mode a
// space and the weekday of the spot's day.
QString lineChartTooltipText(const LineChartPeriod& period, const QList<LineChartSpot>& spots);

// The identity of a chart's data: "chart_" + revision, and "_cmp" + compare revision when a
// comparison is drawn. New data under a new identity replaces the chart.
QString lineChartIdentity(int revision, bool comparison, int compareRevision);

// The index of the x pixel nearest to `pointerX`, when it lies within `limit` pixels; else none.
std::optional<int> nearestInX(const QList<double>& pixelXs, double pointerX, double limit);

// A smooth curve through `points` (in increasing x) that never overshoots: between two points it
// stays within their values, so a curve of amounts never dips below 0. `samples` points per segment
// after the first; the given points are among the result.
QList<QPointF> smoothCurve(const QList<QPointF>& points, int samples);
