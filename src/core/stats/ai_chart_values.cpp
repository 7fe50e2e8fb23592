/*
 * Computes a value axis, a chart's largest value and the tooltip text for picked points, each from
 * its arguments alone.
 */
#include "core/stats/ai_chart_values.h"

#include "base/money.h"
#include "core/stats/chart_axis_labels.h"

#include <cmath>

AcctChartAxis acctChartAxis(double max) {
    // Written as a negation so that NaN falls back too.
    if (!(max > 0) || !std::isfinite(max)) max = 1;
    const double target = max / 4;
    double m = 1;
    while (target > 10 * m) m *= 10;
    // Starts at the next power of ten in case no factor fits: max 230 gives target 57.5 and m 10,
    // 50 is too small, so step is 100 and top 300.
    double step = 10 * m;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * m >= target) {
            step = factor * m;
            break;
        }
    }
    double top = std::ceil(max / step) * step;
    // Keeps room above the highest value: max 100 gives step 50 and top 100, raised to 150.
    if (top <= max) top += step;
    return {step, top};
}

double aiChartMaxValue(const AiChartBlock& chart) {
    double max = 0;
    for (const AiChartSeries& series : chart.series)
        for (double value : series.values) max = std::max(max, value);
    return max > 0 ? max : 1;
}

QString aiLineTooltipText(const AiChartBlock& chart, const QList<AiChartPoint>& points) {
    QStringList lines;
    const QString title = chart.title.value_or(QString());
    for (const AiChartPoint& point : points) {
        // A point with no category is dropped, but one with an unknown series keeps its line,
        // without a name.
        if (point.categoryIndex < 0 || point.categoryIndex >= chart.categories.size()) continue;
        const QString category = chart.categories.at(point.categoryIndex);
        const QString name = point.seriesIndex >= 0 && point.seriesIndex < chart.series.size()
                                 ? chart.series.at(point.seriesIndex).name
                                 : QString();
        QString line = category + u' ' + formatFixed(point.value, 2) + chart.unit;
        if (chart.series.size() > 1 && !name.isEmpty()) line = name + u' ' + line;
        const QString weekday = acctChartCategoryWeekday(category, title);
        if (!weekday.isEmpty()) line += u' ' + weekday;
        lines.append(line);
    }
    return lines.join(u'\n');
}
