#pragma once

#include "core/ai/content/ai_rich_content.h"

#include <QList>
#include <QString>

// The value rules of the assistant's charts: the value axis and the hover text of a line chart.

struct AcctChartAxis {
    double step = 1;
    double top = 2;
    bool operator==(const AcctChartAxis&) const = default;
};

// The value axis for a largest value: a step of 1, 2, 5 or 10 times a power of ten that is at
// least a quarter of the value, and a top that is a whole multiple of it and above the value. A
// value of 0 or less counts as 1.
AcctChartAxis acctChartAxis(double max);

// The largest value of all series, at least 0; 1 when that is 0.
double aiChartMaxValue(const AiChartBlock& chart);

// A point of a line chart under the pointer.
struct AiChartPoint {
    int seriesIndex = 0;
    int categoryIndex = 0;
    double value = 0;
};

// One line per point: the series name first when the chart has several series, the category, the
// value with two decimals and the unit, and the weekday when the category reads as a date.
QString aiLineTooltipText(const AiChartBlock& chart, const QList<AiChartPoint>& points);
