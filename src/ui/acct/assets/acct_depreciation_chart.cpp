/*
 * Draws an asset's net value and accumulated depreciation as two lines over a shared grid with
 * labelled axes. setModel() stores the model, updates the caption and visibility and requests a
 * repaint; the canvas then chooses a painter by the model's kind. The plan and the recorded
 * drawing both paint the axes first and place their points through the same mapping, which keeps
 * them inside the plot rectangle. The canvas holds a reference to the widget's model, so the model
 * is replaced in place and no second copy has to be kept in step.
 */
#include "ui/acct/assets/acct_depreciation_chart.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor kGrid(0xEC, 0xEF, 0xF1);
const QColor kAxis(0xB0, 0xBE, 0xC5);
const QColor kLabel(0x90, 0xA4, 0xAE);
const QColor kNetLine(0x90, 0xA4, 0xAE);
const QColor kAccumulatedLine(0x00, 0x89, 0x7B);
const QColor kNetDot(0x60, 0x7D, 0x8B);
const QColor kAccumulatedDot(0x00, 0x69, 0x5C);
const QColor kAcctDepreciationChartMark(0x00, 0x4D, 0x40);
constexpr int kCanvasHeight = 132;

QFont acctDepreciationChartLabelFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    // Nine logical pixels leave CJK glyphs unreadable on a desktop; ten still fit under the axis.
    font.setPixelSize(10);
    return font;
}

// Measures the text in the font it is drawn with and lets acctChartLabelOrigin() turn the anchor
// and options into the top left corner.
void paintChartLabel(QPainter& painter, const QString& text, QPointF anchor,
                     const AcctChartLabelOptions& options) {
    if (text.isEmpty()) return;
    const QFont font = acctDepreciationChartLabelFont();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const QPointF origin = acctChartLabelOrigin(anchor, width, metrics.height(), options);
    painter.setFont(font);
    painter.setPen(kLabel);
    // The extra unit of width leaves room for rounding of the measured advance, so the last glyph
    // is not cut off.
    painter.drawText(QRectF(origin, QSizeF(width + 1, metrics.height())), Qt::AlignLeft | Qt::AlignTop, text);
}

double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Maps a fraction of the width and an amount to painter coordinates. Painter y grows downwards, so
// the height is subtracted from the bottom: with a plot 100 high and a max of 12000, an amount of
// 3000 lies 25 above the bottom. Values outside the range stick to the edge, and a max of zero
// puts each point on the bottom line.
struct Plot {
    QRectF rect;
    double max;
    QPointF at(double position, double value) const {
        return {rect.left() + clamp01(position) * rect.width(),
                rect.bottom() - clamp01(max > 0 ? value / max : 0) * rect.height()};
    }
};

void stroke(QPainter& painter, const QPolygonF& line, const QColor& color, bool roundCaps) {
    QPen pen(color, 1.6);
    if (roundCaps) pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Set on each call because dot() leaves the painter without a pen.
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
}

void dot(QPainter& painter, QPointF at, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
}

}  // namespace

void paintAcctDepreciationAxis(QPainter& painter, const QSizeF& size, const QList<AcctAxisTick>& ticks,
                               double max) {
    const QRectF plot = acctDepreciationPlotRect(size);
    // The negated comparisons also turn away NaN, which a plain "<= 0" would let through.
    if (!(plot.width() > 0) || !(plot.height() > 0)) return;
    const QStringList labels = acctFixedAssetYAxisLabels(max);
    for (int i = 0; i < 3; ++i) {
        // Runs from the bottom up: 0, half and full height for i = 0, 1, 2. The divisor must stay
        // a double, since integer division would put the middle line on the bottom one. The labels
        // must come in the same order, lowest first.
        const double y = plot.bottom() - (i / 2.0) * plot.height();
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        paintChartLabel(painter, labels[i], {plot.left() - 4, y},
                        {.rightAligned = true, .verticalCenter = true});
    }
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(plot.topLeft(), plot.bottomLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    for (const AcctAxisTick& tick : ticks) {
        const double x = plot.left() + clamp01(tick.position) * plot.width();
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        paintChartLabel(painter, tick.label, {x, plot.bottom() + 3},
                        {.canvasWidth = size.width(), .centered = true, .plotLeft = plot.left()});
    }
}

// Draws the straight-line plan from month 0 to month n. With an original of 12000, a residual of
// 600, 190 a month and 60 months, month 30 gives 5700 accumulated and 6300 net, and month 60 gives
// 11400 and 600.
void paintAcctDepreciationPlan(QPainter& painter, const QSizeF& size, const AcctDepreciationChartModel& m) {
    const double a = m.original;
    const int n = m.months;
    const QRectF rect = acctDepreciationPlotRect(size);
    if (n <= 0 || !(a > 0) || !(size.width() > 0) || rect.isEmpty()) return;
    paintAcctDepreciationAxis(painter, size, acctFixedAssetPlanTicks(n), a);
    const Plot plot{rect, a};
    const double cap = a - m.residual;
    QPolygonF accumulated;
    QPolygonF net;
    for (int i = 0; i <= n; ++i) {
        // The cap stops the accumulated amount at original minus residual, so a monthly figure
        // that was rounded up cannot push the net value below the residual.
        const double c = std::min(i * m.monthly, cap);
        accumulated << plot.at(double(i) / n, c);
        net << plot.at(double(i) / n, a - c);
    }
    stroke(painter, net, kNetLine, false);
    stroke(painter, accumulated, kAccumulatedLine, false);
    // The mark is an amount, not a month, so its place on the x axis is found by division: 1900 at
    // 190 a month is month 10, or 10/60 of the width in a 60-month plan. The check on the monthly
    // amount guards that division.
    if (m.mark && *m.mark > 0 && m.monthly > 0) {
        const double months = std::clamp(*m.mark / m.monthly, 0.0, double(n));
        dot(painter, plot.at(months / n, std::clamp(*m.mark, 0.0, cap)), 3, kAcctDepreciationChartMark);
    }
}

void paintAcctDepreciationActual(QPainter& painter, const QSizeF& size, const AcctDepreciationChartModel& m) {
    const double a = m.original;
    const QRectF rect = acctDepreciationPlotRect(size);
    if (!(a > 0) || !(size.width() > 0) || rect.isEmpty()) return;
    paintAcctDepreciationAxis(painter, size, m.ticks, a);
    // The axes stay visible when there is nothing to plot. Points and xs are read by the same
    // index, so lists of different length are not drawn at all.
    if (m.points.isEmpty() || m.points.size() != m.xs.size()) return;
    const Plot plot{rect, a};
    QPolygonF accumulated;
    QPolygonF net;
    for (qsizetype i = 0; i < m.points.size(); ++i) {
        net << plot.at(m.xs[i], m.points[i].netValue);
        accumulated << plot.at(m.xs[i], m.points[i].accumulated);
    }
    stroke(painter, net, kNetLine, true);
    stroke(painter, accumulated, kAccumulatedLine, true);
    // Dots come after both lines so that they lie on top of them.
    for (qsizetype i = 0; i < m.points.size(); ++i) {
        dot(painter, net[i], 2, kNetDot);
        dot(painter, accumulated[i], 2, kAccumulatedDot);
    }
    // The larger mark covers the small dot of the latest month; last() needs the non-empty list
    // checked above.
    dot(painter, accumulated.last(), 3, kAcctDepreciationChartMark);
}

class AcctFixedAssetDepreciationChart::Canvas : public QWidget {
public:
    explicit Canvas(const AcctDepreciationChartModel& model, QWidget* parent)
        : QWidget(parent), model_(model) {
        setFixedHeight(kCanvasHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF area = size();
        switch (model_.kind) {
            case AcctDepreciationChartModel::Kind::axis:
                if (model_.original > 0 && area.width() > 0)
                    paintAcctDepreciationAxis(painter, area, {}, model_.original);
                break;
            case AcctDepreciationChartModel::Kind::plan:
                paintAcctDepreciationPlan(painter, area, model_);
                break;
            case AcctDepreciationChartModel::Kind::actual:
                paintAcctDepreciationActual(painter, area, model_);
                break;
            case AcctDepreciationChartModel::Kind::none:
                break;
        }
    }

private:
    // Refers to the owning chart's member, so an assignment in setModel() is seen at the next
    // paint.
    const AcctDepreciationChartModel& model_;
};

AcctFixedAssetDepreciationChart::AcctFixedAssetDepreciationChart(QWidget* parent)
    : QWidget(parent), canvas_(new Canvas(model_, this)), caption_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(canvas_);
    layout->addWidget(caption_);
    QFont font = caption_->font();
    font.setPixelSize(11);
    caption_->setFont(font);
    caption_->setObjectName(QStringLiteral("fixed_asset_chart_caption"));
    caption_->setWordWrap(true);
    setVisible(false);
}

QString AcctFixedAssetDepreciationChart::caption() const {
    return caption_->text();
}

void AcctFixedAssetDepreciationChart::setModel(AcctDepreciationChartModel next) {
    // Compares the model field by field. A new model field that affects the drawing must be added
    // here, or a change in it alone would be dropped without a repaint.
    const bool same = next.kind == model_.kind && next.caption == model_.caption &&
                      next.original == model_.original && next.residual == model_.residual &&
                      next.monthly == model_.monthly && next.months == model_.months &&
                      next.mark == model_.mark && next.points == model_.points && next.xs == model_.xs &&
                      next.ticks == model_.ticks;
    if (same) return;
    // Must precede the lines below, which read the caption and kind from the stored model; `next`
    // is moved from after this.
    model_ = std::move(next);
    caption_->setText(model_.caption);
    setVisible(model_.kind != AcctDepreciationChartModel::Kind::none);
    canvas_->update();
}
