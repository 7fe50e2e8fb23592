#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

// What the fixed-assets screen shows of an asset card and the arithmetic of its depreciation
// charts; acct_fixed_asset_wire.h works them out from the service's records. Display figures only:
// the service posts the real depreciation. Pure.

// What an asset card shows: its name, "id" as received (text), the three figure lines, the
// last-depreciation line, and the correction dialog's starting texts (life "5" when absent, the
// rate text).
struct AcctFixedAssetCardTexts {
    QString name;
    QString idText;
    QStringList lines;
    QString lastDepreciation;
    QString lifeStart;
    QString rateStart;
};

// ---- charts ----

struct AcctDepreciationPoint {
    QString period;
    double accumulated = 0;
    double netValue = 0;
    bool operator==(const AcctDepreciationPoint&) const = default;
};

struct AcctAxisTick {
    double position = 0;
    QString label;
    bool operator==(const AcctAxisTick&) const = default;
};

// year × 12 + month − 1 of "yyyy-MM…"; none when it does not read or the month is not 1–12.
std::optional<int> acctPeriodMonthIndex(const QString& period);
// 0..1 along the axis by month (gaps show), evenly when a period does not read or the months do
// not increase; one point sits at 0.5.
QList<double> acctFixedAssetPointXs(const QList<AcctDepreciationPoint>& points);
// Up to five ticks at the first, the last and points evenly between.
QList<AcctAxisTick> acctFixedAssetPeriodTicks(const QList<AcctDepreciationPoint>& points,
                                              const QList<double>& xs);
// "启用", round(n ÷ 2) + "月", n + "月".
QList<AcctAxisTick> acctFixedAssetPlanTicks(int months);
// Left 44, top 6, right width − 8, bottom height − 15.
QRectF acctDepreciationPlotRect(const QSizeF& size);
// "0", max ÷ 2 and max, in 万 when max is 10 000 or more.
QStringList acctFixedAssetYAxisLabels(double max);
// Two decimals without trailing zeros after the point ("12", "0.6", "0.75").
QString acctFixedAssetTrimNumber(double value);
// Where a label of `width` × `height` starts (top left), by the options of the chart's labels.
struct AcctChartLabelOptions {
    double canvasWidth = 0;
    bool centered = false;
    double plotLeft = 0;
    bool rightAligned = false;
    bool verticalCenter = false;
};
QPointF acctChartLabelOrigin(QPointF anchor, double width, double height,
                             const AcctChartLabelOptions& options);

// What a card's chart shows: its caption, and which drawing with which inputs.
struct AcctDepreciationChartModel {
    enum class Kind { none, axis, plan, actual };
    Kind kind = Kind::none;
    QString caption;
    double original = 0;
    // plan
    double residual = 0;
    double monthly = 0;
    int months = 0;
    std::optional<double> mark;
    // actual
    QList<AcctDepreciationPoint> points;
    QList<double> xs;
    QList<AcctAxisTick> ticks;
};
