/*
 * Turns lists of amounts into what a line chart draws: a value range with its grid step, axis and
 * tooltip texts, the labelled positions and a smoothed curve. lineChartScale chooses the range
 * through calcInterval and roundToNice, and lineChartValueLabels walks the scale it returns.
 * lineChartLabelIndices works from the display count already stored in the period, the number
 * lineChartDisplayCount computes. Nothing here keeps state between calls, and positions count from
 * 0.
 */
#include "core/stats/line_chart_math.h"

#include "base/money.h"
#include "core/stats/chart_axis_labels.h"

#include <algorithm>
#include <cmath>

namespace {

double finiteOrZero(double v) {
    return std::isfinite(v) ? v : 0;
}

}  // namespace

double roundToNice(double x) {
    // The negated test also catches NaN. Infinity has to leave here too, because the loop below
    // would never end for it.
    if (!(x > 0) || !std::isfinite(x)) return 10;
    const double whole = std::floor(x);
    double m = 1;
    while (m * 10 <= whole) m *= 10;
    // f is x in units of its leading power of ten: 250 gives m = 100 and f = 2.5, so 200; 80 gives
    // f = 8, so 100.
    const double f = x / m;
    double nice;
    if (f <= 1.5)
        nice = m;
    else if (f <= 3.5)
        nice = 2 * m;
    else if (f <= 7.5)
        nice = 5 * m;
    else
        nice = 10 * m;
    return std::max(nice, 10.0);
}

double calcInterval(double min, double max) {
    const double range = max - min;
    if (!(range > 0)) return 10;
    const double r = range / 4;
    const double nice = roundToNice(r);
    return nice > 0 ? nice : r;
}

QString formatAxisValue(qint64 v) {
    if (v > 9999) return formatFixed(double(v) / 10000, 2) + QStringLiteral("w");
    if (v < 1000) return QString::number(v);
    return formatFixed(double(v) / 1000, 2) + QStringLiteral("k");
}

LineChartScale lineChartScale(const QList<double>& values, const std::optional<QList<double>>& comparison) {
    QList<double> all;
    all.reserve(values.size() * 2);
    for (double v : values) all.append(finiteOrZero(v));
    // Position i of both curves shares one x, so comparison points past the last value are left
    // out.
    if (comparison)
        for (qsizetype i = 0; i < comparison->size() && i < values.size(); ++i)
            all.append(finiteOrZero(comparison->at(i)));
    // minmax_element on an empty list would return end iterators, which must not be dereferenced.
    if (all.isEmpty()) all.append(0);
    const auto [minIt, maxIt] = std::minmax_element(all.cbegin(), all.cend());
    const double min = *minIt;
    const double max = *maxIt;

    // The cap applies only to the rounding of the two bounds; the returned interval is computed
    // afresh from the final range and may be larger.
    const double step = std::clamp(std::trunc(calcInterval(min, max)), 1.0, 100000.0);
    double lo = std::floor(min / step);
    double hi = std::ceil(max / step);
    // All zeros give -1 to 10, which keeps the flat line just above the bottom edge.
    if (min == 0 && max == 0) {
        lo = -1;
        hi = step;
    } else {
        lo *= step;
        hi *= step;
        // Equal values on a multiple of the step would leave no height: all 50 gives 50 to 50,
        // widened here to 40 to 60.
        if (lo == hi) {
            hi += step;
            lo -= step;
        }
        // A small margin, so that the lowest point does not sit on the bottom edge.
        if (lo == min) lo -= (hi - lo) * 0.015;
    }
    // Values from 0 to 1000 use step 200, the margin moves lo to -15, and the interval for -15 to
    // 1000 is again 200.
    return {lo, hi, calcInterval(lo, hi)};
}

QList<std::pair<double, QString>> lineChartValueLabels(const LineChartScale& scale) {
    QList<std::pair<double, QString>> labels;
    // A zero interval would divide by zero and never advance the loop; the negated form rejects
    // NaN as well.
    if (!(scale.interval > 0) || !(scale.hi >= scale.lo)) return labels;
    const double first = std::ceil(std::max(scale.lo, 0.0) / scale.interval);
    // Multiplying a counter avoids the rounding drift of repeated addition. A lo of -15 still
    // starts at 0.
    for (double k = first; k * scale.interval <= scale.hi; k += 1) {
        const double value = k * scale.interval;
        labels.append({value, formatAxisValue(qint64(value))});
    }
    return labels;
}

int lineChartLabelStep(LineChartMode mode) {
    switch (mode) {
        case LineChartMode::week:
            return 1;
        case LineChartMode::year:
        case LineChartMode::all:
            return 3;
        case LineChartMode::month:
            break;
    }
    return 4;
}

QList<int> lineChartLabelIndices(const LineChartPeriod& period, int pointCount) {
    QList<int> indices;
    // The display count follows the calendar and may exceed the points or labels at hand, so both
    // bounds are checked.
    for (int x : chartLabelIndices(period.displayCount, lineChartLabelStep(period.mode)))
        if (x < pointCount && x < period.labels.size()) indices.append(x);
    return indices;
}

int lineChartDisplayCount(LineChartMode mode, bool currentPeriod, const QDate& today, const QDate& firstDay,
                          const QDate& lastDay, const QDate& minDate) {
    switch (mode) {
        case LineChartMode::week: {
            const QDate end = currentPeriod ? std::min(lastDay, today) : lastDay;
            // Both end days count: Monday to Wednesday is 2 days apart, so 3 positions. A today
            // before firstDay gives 0.
            return std::max<qint64>(0, firstDay.daysTo(end) + 1);
        }
        case LineChartMode::month:
            return currentPeriod ? today.day() : firstDay.daysInMonth();
        case LineChartMode::year:
            return currentPeriod ? today.month() : 12;
        case LineChartMode::all:
            return std::max(0, today.year() - minDate.year() + 1);
    }
    return 0;
}

QString lineChartCompareLabelAt(const LineChartPeriod& period, int x) {
    switch (period.mode) {
        case LineChartMode::week: {
            const QDate day = period.compareFirstDay.addDays(x);
            return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
        }
        case LineChartMode::month:
            return QString::number(period.compareFirstDay.addDays(x).day()) + QStringLiteral("日");
        case LineChartMode::year:
            return x >= 0 && x < period.compareLabels.size() ? period.compareLabels.at(x) : QString();
        case LineChartMode::all:
            break;
    }
    return {};
}

QString lineChartTooltipText(const LineChartPeriod& period, const QList<LineChartSpot>& spots) {
    const bool withWeekday = period.mode == LineChartMode::week || period.mode == LineChartMode::month;
    QStringList lines;
    lines.reserve(spots.size());
    for (const LineChartSpot& spot : spots) {
        QString line =
            spot.comparison
                ? QStringLiteral("对比 ") + lineChartCompareLabelAt(period, spot.x)
                : (spot.x >= 0 && spot.x < period.labels.size() ? period.labels.at(spot.x) : QString());
        line += QLatin1Char(' ') + formatFixed(spot.value, 2);
        if (withWeekday) {
            // Each spot takes its weekday from its own curve's first day, since the same x is a
            // different date in the comparison period.
            const QDate first = spot.comparison ? period.compareFirstDay : period.firstDay;
            const QString weekday = chartWeekdayName(first.addDays(spot.x));
            if (!weekday.isEmpty()) line += QLatin1Char(' ') + weekday;
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString lineChartIdentity(int revision, bool comparison, int compareRevision) {
    QString identity = QStringLiteral("chart_") + QString::number(revision);
    // The compare revision joins only while a comparison is drawn, so compare updates do not
    // change the identity of a chart without one.
    if (comparison) identity += QStringLiteral("_cmp") + QString::number(compareRevision);
    return identity;
}

std::optional<int> nearestInX(const QList<double>& pixelXs, double pointerX, double limit) {
    std::optional<int> best;
    double bestDistance = 0;
    for (qsizetype i = 0; i < pixelXs.size(); ++i) {
        const double distance = std::abs(pixelXs.at(i) - pointerX);
        // The strict comparison keeps the lower index on a tie, and a distance equal to the limit
        // still counts.
        if (distance <= limit && (!best || distance < bestDistance)) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

QList<QPointF> smoothCurve(const QList<QPointF>& points, int samples) {
    const qsizetype n = points.size();
    if (n < 3 || samples < 1) return points;
    // Monotone cubic Hermite interpolation (Fritsch–Carlson): the slopes are limited so that each
    // segment stays between its two end values.
    QList<double> secants(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double dx = points[i + 1].x() - points[i].x();
        secants[i] = dx != 0 ? (points[i + 1].y() - points[i].y()) / dx : 0;
    }
    QList<double> slopes(n);
    slopes[0] = secants[0];
    slopes[n - 1] = secants[n - 2];
    // Where neighbouring secants differ in sign or one is 0, the point is a peak, a dip or the
    // edge of a plateau; a zero slope stops the curve from passing it.
    for (qsizetype i = 1; i + 1 < n; ++i)
        slopes[i] = secants[i - 1] * secants[i] <= 0 ? 0 : (secants[i - 1] + secants[i]) / 2;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // A flat segment needs zero slopes at both ends to stay flat, and skipping it avoids
        // dividing by 0 below.
        if (secants[i] == 0) {
            slopes[i] = 0;
            slopes[i + 1] = 0;
            continue;
        }
        const double a = slopes[i] / secants[i];
        const double b = slopes[i + 1] / secants[i];
        const double h = a * a + b * b;
        // Keeps (a, b) within a circle of radius 3. With a = 1 and b = 5, h is 26 and t about
        // 0.59, so both slopes shrink by that factor. Slopes only ever shrink, so a later segment
        // cannot break the limit of an earlier one.
        if (h > 9) {
            const double t = 3 / std::sqrt(h);
            slopes[i] = t * a * secants[i];
            slopes[i + 1] = t * b * secants[i];
        }
    }
    QList<QPointF> curve;
    curve.reserve((n - 1) * samples + 1);
    curve.append(points[0]);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF p0 = points[i];
        const QPointF p1 = points[i + 1];
        const double dx = p1.x() - p0.x();
        for (int s = 1; s <= samples; ++s) {
            // The given point is appended as it is, so rounding in the polynomials cannot shift
            // it.
            if (s == samples) {
                curve.append(p1);
                break;
            }
            const double t = double(s) / samples;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double h00 = 2 * t3 - 3 * t2 + 1;
            const double h10 = t3 - 2 * t2 + t;
            const double h01 = -2 * t3 + 3 * t2;
            const double h11 = t3 - t2;
            // Slopes are per unit of x while t runs from 0 to 1, hence the factor dx on both slope
            // terms.
            curve.append({p0.x() + t * dx,
                          h00 * p0.y() + h10 * dx * slopes[i] + h01 * p1.y() + h11 * dx * slopes[i + 1]});
        }
    }
    return curve;
}
