/*
 * Works out the figures and texts of a fixed asset's card and depreciation chart from its JSON.
 * Small local readers supply defaults for missing numbers, so the amounts, card lines and chart
 * rest on the same assumptions. Remaining months are derived from the monthly amount, which is
 * itself capped by what is left to depreciate. The chart model prefers recorded months, then a
 * loading state, then a straight-line plan, and its horizontal positions are fractions rather than
 * pixels. No state is kept between calls; the clock is read only for the last-depreciation text.
 */
#include "core/acct/assets/acct_fixed_asset_figures.h"

#include "base/clock.h"
#include "base/money.h"
#include "core/acct/assets/acct_fixed_asset_form.h"

#include <algorithm>
#include <cmath>

namespace {

// Used by both the calculation and the rate text, so an asset without a rate is shown with the 5%
// it is calculated with.
constexpr double kDefaultRate = 0.05;

double acctFixedAssetFiguresNumberOr(const Json& asset, const char* key, double fallback) {
    return json::number(json::member(asset, key)).value_or(fallback);
}

double originalOf(const Json& asset) {
    return acctFixedAssetFiguresNumberOr(asset, "original_value", 0);
}
double accumulatedOf(const Json& asset) {
    return acctFixedAssetFiguresNumberOr(asset, "accumulated", 0);
}
double rateOf(const Json& asset) {
    return acctFixedAssetFiguresNumberOr(asset, "residual_rate", kDefaultRate);
}

// "useful_life" without its fraction, 5 when absent.
int acctFixedAssetFiguresLifeOf(const Json& asset) {
    const std::optional<double> life = json::number(json::member(asset, "useful_life"));
    return life ? int(std::trunc(*life)) : 5;
}

// Halves away from zero.
double roundAway(double value) {
    return std::round(value);
}

}  // namespace

// An original value of 12000 at the default rate gives 12000 * 0.95 = 11400.
double acctFixedAssetDepreciableAmount(const Json& asset) {
    return originalOf(asset) * (1 - rateOf(asset));
}

// The straight-line amount for one month, never more than what is left. With 11400 over 5 years it
// is 11400 / 5 / 12 = 190; once 11300 is accumulated, only the last 100 is returned.
double acctFixedAssetMonthlyDepreciation(const Json& asset) {
    const double depreciable = acctFixedAssetDepreciableAmount(asset);
    // Written as "not greater" so that a NaN also ends in 0.
    if (!(depreciable > 0)) return 0;
    const int life = acctFixedAssetFiguresLifeOf(asset);
    const double left = depreciable - accumulatedOf(asset);
    if (!(left > 0)) return 0;
    // A life of 0 or less counts as one year, which also keeps the division from hitting zero.
    const double monthly = depreciable / (life > 0 ? life : 1) / 12;
    return monthly > left ? left : monthly;
}

// Counts a started month as a whole one: with 11400 to depreciate, 190 a month and 1950
// accumulated, 9450 / 190 is about 49.7, so 50 months remain.
int acctFixedAssetRemainingMonths(const Json& asset) {
    const double monthly = acctFixedAssetMonthlyDepreciation(asset);
    if (!(monthly > 0)) return 0;
    const double left = acctFixedAssetDepreciableAmount(asset) - accumulatedOf(asset);
    if (!(left > 0)) return 0;
    const double q = left / monthly;
    const double r = roundAway(q);
    // Takes a quotient that is whole but for floating-point noise as whole; otherwise 50.0000001
    // would be rounded up to 51.
    if (std::abs(q - r) < 0.001) return r > 0 ? int(r) : 0;
    return int(std::ceil(q));
}

double acctFixedAssetNetValue(const Json& asset) {
    // The service's own net value wins over the subtraction, even if the two differ.
    if (const std::optional<double> net = json::number(json::member(asset, "net_value"))) return *net;
    return originalOf(asset) - accumulatedOf(asset);
}

// Turns a fraction into a percentage without its sign: 0.05 gives "5" and 0.035 gives "3.50".
QString acctFixedAssetResidualRateText(const Json& rate) {
    const double p = json::number(rate).value_or(kDefaultRate) * 100;
    if (p == std::round(p)) return QString::number(qint64(std::round(p)));
    return formatFixed(p, 2);
}

QString acctFixedAssetLastDepreciationText(const Json& asset) {
    const QString last = json::text(json::member(asset, "last_period")).trimmed();
    if (last.isEmpty()) return QStringLiteral("尚未计提折旧（点下方「计提折旧」按月计提）");
    const QDate today = Clock::instance().now().date();
    // The month is padded to two digits, as in "2024-03", because it is compared with last_period
    // as text.
    const QString current =
        QStringLiteral("%1-%2").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("最近计提：") + last +
           (last == current ? QStringLiteral("（本月已计提，无需重复计提）")
                            : QStringLiteral("（本月尚未计提）"));
}

// Any one sign is enough: true, the number 1, or a dispose_date that is not blank, even when the
// flag itself says false.
bool acctFixedAssetIsDisposed(const Json& asset) {
    const Json& disposed = json::member(asset, "disposed");
    if (disposed.is_boolean() && disposed.get<bool>()) return true;
    if (disposed.is_number() && disposed.get<double>() == 1) return true;
    return !json::text(json::member(asset, "dispose_date")).trimmed().isEmpty();
}

AcctFixedAssetCardTexts acctFixedAssetCardTexts(const Json& asset) {
    AcctFixedAssetCardTexts texts;
    texts.name = json::text(json::member(asset, "name"));
    texts.idText = json::text(json::member(asset, "id"));
    const Json& life = json::member(asset, "useful_life");
    const QString rate = acctFixedAssetResidualRateText(json::member(asset, "residual_rate"));
    texts.lines << QStringLiteral("原值 ¥") + formatFixed(originalOf(asset), 2) + QStringLiteral("　年限 ") +
                       (life.is_null() ? QString() : json::text(life)) + QStringLiteral(" 年　残值率 ") +
                       rate + QStringLiteral("%");
    if (acctFixedAssetIsDisposed(asset)) {
        // A disposed asset has no plan left: its disposal and the depreciation it had.
        const QString day = json::text(json::member(asset, "dispose_date")).trimmed();
        texts.lines << QStringLiteral("已处置：") +
                           acctFixedAssetDisposeTypeText(json::text(json::member(asset, "dispose_type"))) +
                           (day.isEmpty() ? QString() : QStringLiteral("（") + day + QStringLiteral("）")) +
                           QStringLiteral("，不再计提折旧");
        texts.lines << QStringLiteral("处置前累计折旧 ¥") + formatFixed(accumulatedOf(asset), 2) +
                           QStringLiteral("　处置时净值 ¥") + formatFixed(acctFixedAssetNetValue(asset), 2);
        const QString last = json::text(json::member(asset, "last_period")).trimmed();
        texts.lastDepreciation =
            last.isEmpty() ? QStringLiteral("处置前未计提折旧") : QStringLiteral("最近计提：") + last;
    } else {
        texts.lines << QStringLiteral("月折旧额 ¥") +
                           formatFixed(acctFixedAssetMonthlyDepreciation(asset), 2) +
                           QStringLiteral("　剩余可提 ") +
                           QString::number(acctFixedAssetRemainingMonths(asset)) + QStringLiteral(" 个月");
        texts.lines << QStringLiteral("累计折旧 ¥") + formatFixed(accumulatedOf(asset), 2) +
                           QStringLiteral("　净值 ¥") + formatFixed(acctFixedAssetNetValue(asset), 2);
        texts.lastDepreciation = acctFixedAssetLastDepreciationText(asset);
    }
    // Falls back to the same 5 years the depreciation assumes, while the card line above leaves a
    // missing life blank.
    texts.lifeStart = life.is_null() ? QStringLiteral("5") : json::text(life);
    texts.rateStart = rate;
    return texts;
}

// Keeps the order of the records; the positions and the caption's range take the first and last
// points as the two ends.
QList<AcctDepreciationPoint> acctFixedAssetSeriesPoints(const Json& records, double original) {
    QList<AcctDepreciationPoint> points;
    if (!records.is_array()) return points;
    for (const Json& record : records) {
        AcctDepreciationPoint point;
        point.period = json::text(json::member(record, "period"));
        point.accumulated = acctFixedAssetFiguresNumberOr(record, "accumulated", 0);
        const std::optional<double> net = json::number(json::member(record, "net_value"));
        // A missing net value is filled in from the original: 12000 with 190 accumulated gives
        // 11810.
        point.netValue = net ? *net : original - point.accumulated;
        points.append(point);
    }
    return points;
}

// Numbers months continuously so that subtraction gives their distance across years: "2024-12" is
// 24299 and "2025-01" is 24300. Parts after the month are ignored, so "2024-12-31" gives 24299 as
// well.
std::optional<int> acctPeriodMonthIndex(const QString& period) {
    const QStringList parts = period.trimmed().split(u'-');
    if (parts.size() < 2) return std::nullopt;
    bool yearOk = false;
    bool monthOk = false;
    const int year = parts[0].toInt(&yearOk);
    const int month = parts[1].toInt(&monthOk);
    if (!yearOk || !monthOk || month < 1 || month > 12) return std::nullopt;
    return year * 12 + month - 1;
}

// Places points by calendar distance, so skipped months leave a gap: "2024-01", "2024-02" and
// "2024-05" give 0, 0.25 and 1. Where that cannot be done, the points are spread evenly, here 0,
// 0.5 and 1.
QList<double> acctFixedAssetPointXs(const QList<AcctDepreciationPoint>& points) {
    const qsizetype n = points.size();
    if (n == 0) return {};
    if (n == 1) return {0.5};
    QList<int> indexes;
    for (const AcctDepreciationPoint& point : points) {
        const std::optional<int> index = acctPeriodMonthIndex(point.period);
        // Stopping early leaves `indexes` shorter than `points`, which the size test below turns
        // into even spacing.
        if (!index) break;
        indexes.append(*index);
    }
    QList<double> xs;
    // The positive span rules out dividing by zero when both ends are the same month, and series
    // whose last month is before the first.
    if (indexes.size() == n && indexes.last() - indexes.first() > 0) {
        const double span = indexes.last() - indexes.first();
        for (const int index : indexes) xs.append((index - indexes.first()) / span);
        return xs;
    }
    for (qsizetype i = 0; i < n; ++i) xs.append(double(i) / double(n - 1));
    return xs;
}

QList<AcctAxisTick> acctFixedAssetPeriodTicks(const QList<AcctDepreciationPoint>& points,
                                              const QList<double>& xs) {
    const qsizetype n = points.size();
    // A tick takes its position and its text from the same index, so the two lists must match in
    // length.
    if (n == 0 || xs.size() != n) return {};
    if (n == 1) return {{xs[0], points[0].period}};
    const qsizetype k = std::min<qsizetype>(n, 5);
    QList<AcctAxisTick> ticks;
    QList<qsizetype> taken;
    for (qsizetype i = 0; i < k; ++i) {
        // Spreads up to five ticks over the points, both ends included: 8 points give indexes 0,
        // 2, 4, 5 and 7. `k` is at least 2 here, as a single point has returned above.
        const qsizetype index = qsizetype(roundAway(double(i) * double(n - 1) / double(k - 1)));
        if (taken.contains(index)) continue;
        taken.append(index);
        ticks.append({xs[index], points[index].period});
    }
    return ticks;
}

// Marks the start, middle and end of the plan: 60 months are labelled at 0, 0.5 and 1, the middle
// one as 30.
QList<AcctAxisTick> acctFixedAssetPlanTicks(int months) {
    return {{0, QStringLiteral("启用")},
            {0.5, QString::number(qint64(roundAway(months / 2.0))) + QStringLiteral("月")},
            {1, QString::number(months) + QStringLiteral("月")}};
}

QRectF acctDepreciationPlotRect(const QSizeF& size) {
    // These are two corners, not a corner and a size: a 300 by 120 canvas gives x from 44 to 292
    // and y from 6 to 105.
    return QRectF(QPointF(44, 6), QPointF(size.width() - 8, size.height() - 15));
}

QString acctFixedAssetTrimNumber(double value) {
    QString text = formatFixed(value, 2);
    // Tested first, since the next test would take only one zero: "12.00" becomes "12", and
    // "12.50" becomes "12.5".
    if (text.endsWith(QStringLiteral(".00"))) return text.chopped(3);
    if (text.endsWith(u'0') && text.contains(u'.')) return text.chopped(1);
    return text;
}

QStringList acctFixedAssetYAxisLabels(double max) {
    const auto label = [max](double value) {
        if (std::abs(value) < 0.005) return QStringLiteral("0");
        // The unit follows the maximum, not the value, so the labels of one axis agree: a maximum
        // of 12000 gives 0, 0.6万 and 1.2万.
        if (max >= 10000) return acctFixedAssetTrimNumber(value / 10000) + QStringLiteral("万");
        return acctFixedAssetTrimNumber(value);
    };
    return {QStringLiteral("0"), label(max / 2), label(max)};
}

// Turns an anchor into the label's top-left corner. A right-aligned label ends at the anchor and
// skips the horizontal limits; for the others, a plotLeft or canvasWidth of 0 switches that limit
// off.
QPointF acctChartLabelOrigin(QPointF anchor, double width, double height, const AcctChartLabelOptions& o) {
    double x = anchor.x();
    if (o.rightAligned) {
        x -= width;
    } else {
        if (o.centered) x -= width / 2;
        if (o.plotLeft > 0) x = std::max(x, o.plotLeft - 40);
        // Applied last, so the right edge wins over the left limit. On a canvas 300 wide, a label
        // 40 wide starting at 270 moves to 259.
        if (o.canvasWidth > 0 && x + width > o.canvasWidth - 1) x = o.canvasWidth - 1 - width;
    }
    return {x, o.verticalCenter ? anchor.y() - height / 2 : anchor.y()};
}

// The order of the cases matters: recorded points are drawn even while loading, and the plan is
// reached only when loading is over and nothing was recorded.
AcctDepreciationChartModel acctDepreciationChartModel(const Json& asset, const Json& records, bool truncated,
                                                      bool loading) {
    AcctDepreciationChartModel model;
    model.original = originalOf(asset);
    // Without a positive original value the model goes back with its default kind and no points.
    if (!(model.original > 0)) return model;
    model.points = acctFixedAssetSeriesPoints(records, model.original);
    if (!model.points.isEmpty()) {
        model.kind = AcctDepreciationChartModel::Kind::actual;
        model.xs = acctFixedAssetPointXs(model.points);
        model.ticks = acctFixedAssetPeriodTicks(model.points, model.xs);
        const QString range = model.points.size() == 1 ? model.points.first().period
                                                       : model.points.first().period + QStringLiteral(" ~ ") +
                                                             model.points.last().period;
        model.caption =
            QStringLiteral("实际计提（按月）：绿=累计折旧，灰=净值（") + range + QStringLiteral("）");
        if (truncated) model.caption += QStringLiteral("　仅显示最近 600 个月");
        return model;
    }
    if (loading) {
        model.kind = AcctDepreciationChartModel::Kind::axis;
        model.caption = QStringLiteral("正在读取实际计提记录…");
        return model;
    }
    // A disposed asset without recorded months has no plan to draw.
    if (acctFixedAssetIsDisposed(asset)) return model;
    model.kind = AcctDepreciationChartModel::Kind::plan;
    model.caption = QStringLiteral("折旧计划（直线法测算）：绿=累计折旧，灰=净值");
    model.residual = rateOf(asset) * model.original;
    model.monthly = acctFixedAssetMonthlyDepreciation(asset);
    const int life = acctFixedAssetFiguresLifeOf(asset);
    // Uses the same one-year minimum as the monthly amount; a life of 5 gives 60 months.
    model.months = (life > 0 ? life : 1) * 12;
    model.mark = accumulatedOf(asset);
    return model;
}
