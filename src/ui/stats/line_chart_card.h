#pragma once

#include "core/stats/line_chart_math.h"
#include "ui/kit/app_colors.h"

#include <QColor>
#include <QWidget>
#include <optional>

class Card;
class QLabel;
class LineChartLegendItem;
class LineChartView;

// The colour of comparison curves and their legend dot.
inline const QColor kLineChartComparisonColor = AppColors::kChartComparison;

// What one line chart card shows; the statistics tab fills it from its state.
struct LineChartCardData {
    QString title;
    LineChartPeriod period;
    QList<double> values;                     // one value per x position
    std::optional<QList<double>> comparison;  // the comparison period's values; none or empty: no curve
    QString navTitle;                         // legend text of the values' curve (with a comparison)
    QString compareNavTitle;                  // legend text of the comparison curve
    int revision = 0;                         // of the values
    int compareRevision = 0;                  // of the comparison values
    QColor lineColor;
    QColor areaTopColor;     // the fill under the curve fades from this at the top …
    QColor areaBottomColor;  // … to this at the bottom
    bool operator==(const LineChartCardData&) const = default;
};

// A card with a title, a legend while a comparison is drawn, and a line chart: the values as a
// smooth curve with a dot on every point and a fading fill below, optionally the comparison curve
// in indigo, horizontal grid lines with value labels on the left and date labels at the chosen
// positions below. Hovering or pressing near a point shows the chart tooltip; releasing, leaving,
// scrolling and new data hide it. With no values the card shows nothing.
class LineChartCard : public QWidget {
    Q_OBJECT
public:
    explicit LineChartCard(QWidget* parent = nullptr);
    ~LineChartCard() override;

    // Shows `data`; new data replaces the curves (their entry animates), the same data changes
    // nothing.
    void setData(const LineChartCardData& data);
    const LineChartCardData& data() const { return data_; }

    bool isEmpty() const { return data_.values.isEmpty(); }
    // Whether the comparison curve and the legend are shown.
    bool comparisonShown() const;
    // "chart_" + revision, and "_cmp" + the compare revision while a comparison is shown.
    QString chartIdentity() const;
    LineChartScale scale() const { return scale_; }
    // The x positions that carry a bottom label.
    QList<int> labelIndices() const { return labelIndices_; }
    // The chart's box (the widget that takes the pointer), for positions on screen.
    QWidget* chartBox() const;
    // Where the point at position x of a curve (0: the values, 1: the comparison) is drawn, in
    // chartBox coordinates; none when that curve has no such point.
    std::optional<QPointF> pointPosition(int curve, int x) const;

    // The curves have drawn in and their dots are shown (at once while animations are off).
    bool curvesDrawnIn() const;

    // Whether new curves animate in (on by default; screenshots turn it off). Process-wide.
    static void setAnimationsEnabled(bool enabled);
    static void resetForTesting();

private:
    void rebuild();

    LineChartCardData data_;
    LineChartScale scale_;
    QList<int> labelIndices_;
    Card* card_;
    QLabel* title_;
    QWidget* legend_;
    LineChartLegendItem* legendValues_;
    LineChartLegendItem* legendComparison_;
    LineChartView* view_;
};
