#include "ui/stats/line_chart_card.h"

#include "base/test_reset.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/kit/ui_kit.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

bool lineChartCardAnimationsEnabled = true;

constexpr int kLineChartCardChartHeight = 220;
constexpr int kLineChartCardAnimationMs = 500;
constexpr double kTouchRadius = 10;  // pixels either side of a point, in x
constexpr int kSamplesPerSegment = 16;
const QColor kGridColor = AppColors::kChartGrid;
const QColor kAxisTextColor = AppColors::kChartAxisText;

QString colorCss(const QColor& color) {
    return color.name(QColor::HexRgb);
}

// A value that is not a number is drawn, scaled and shown as 0.
QList<double> finiteValues(QList<double> values) {
    for (double& v : values)
        if (!std::isfinite(v)) v = 0;
    return values;
}

}  // namespace

MOSS_TEST_RESET(LineChartCard::resetForTesting)

// A small filled circle and one line of text cut with an ellipsis when the room is short.
class LineChartLegendItem : public QWidget {
public:
    explicit LineChartLegendItem(QWidget* parent) : QWidget(parent) {
        QFont f = font();
        f.setPixelSize(12);
        setFont(f);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(const QColor& color, const QString& text) {
        color_ = color;
        // The whole text, also where the line cuts it.
        setProperty("text", text);
        setToolTip(text);
        updateGeometry();
        update();
    }
    QString text() const { return property("text").toString(); }
    QSize sizeHint() const override {
        return {kDot + kGap + fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {kDot + kGap, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(0, (height() - kDot) / 2.0, kDot, kDot));
        painter.setPen(AppColors::kMutedText);
        const QRect textRect(kDot + kGap, 0, width() - kDot - kGap, height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    static constexpr int kDot = 8;
    static constexpr int kGap = 6;
    QColor color_;
};

// The chart itself: the curves are Qt Charts series; the axis labels and the touch indicator are
// painted over them, so that the texts are exactly ours and never cut.
class LineChartView : public QChartView {
public:
    explicit LineChartView(QWidget* parent) : QChartView(new QChart(), parent) {
        setObjectName(QStringLiteral("lineChart"));
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setBackgroundBrush(Qt::white);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        setFixedHeight(kLineChartCardChartHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Only our own pointer handling: no rubber band, no drag.
        setRubberBand(QChartView::NoRubberBand);
        setDragMode(QGraphicsView::NoDrag);

        labelFont_ = font();
        labelFont_.setPixelSize(11);

        QChart* c = chart();
        c->legend()->hide();
        c->setBackgroundVisible(false);
        c->setPlotAreaBackgroundVisible(false);
        c->setDropShadowEnabled(false);
        c->setMargins(QMargins());
        c->setBackgroundRoundness(0);
        c->setAnimationDuration(kLineChartCardAnimationMs);
        c->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));

        axisX_ = new QValueAxis();
        axisX_->setVisible(false);
        // The grid lines are painted under the curves (drawBackground), at the multiples of the
        // scale's step.
        axisY_ = new QValueAxis();
        axisY_->setVisible(false);
        c->addAxis(axisX_, Qt::AlignBottom);
        c->addAxis(axisY_, Qt::AlignLeft);

        dotsTimer_.setSingleShot(true);
        dotsTimer_.setInterval(kLineChartCardAnimationMs);
        QObject::connect(&dotsTimer_, &QTimer::timeout, viewport(), [this] {
            dotsShown_ = true;
            viewport()->update();
        });
    }

    // Replaces the curves: curve 0 the values, curve 1 (when present) the comparison. They draw
    // in when `drawIn` is set, else they stand whole at once.
    void showCurves(const LineChartPeriod& period, const QList<QList<double>>& curves,
                    const QList<QColor>& lineColors, const QList<std::pair<QColor, QColor>>& areaColors,
                    const LineChartScale& scale, const QList<int>& labelIndices, bool drawIn) {
        clearTouch();
        period_ = period;
        curves_ = curves;
        colors_ = lineColors;
        scale_ = scale;
        labelIndices_ = labelIndices;
        valueLabels_ = lineChartValueLabels(scale);
        const qsizetype n = curves.isEmpty() ? 0 : curves.first().size();
        // One point stands in the middle; an x range of no width would have no scale.
        xMin_ = n > 1 ? 0 : -0.5;
        xMax_ = n > 1 ? double(n - 1) : 0.5;

        QChart* c = chart();
        removeCurveSeries();
        c->setAnimationOptions(drawIn ? QChart::SeriesAnimations : QChart::NoAnimation);
        axisX_->setRange(xMin_, xMax_);
        axisY_->setRange(scale.lo, scale.hi);
        // The dots join the curves once they have drawn in.
        dotsShown_ = !drawIn;
        if (drawIn)
            dotsTimer_.start();
        else
            dotsTimer_.stop();
        for (qsizetype i = 0; i < curves.size(); ++i)
            addCurve(curves.at(i), lineColors.at(i), areaColors.at(i).first, areaColors.at(i).second);
        layoutPlot();
        viewport()->update();
    }

    void clearCurves() {
        clearTouch();
        curves_.clear();
        removeCurveSeries();
        viewport()->update();
    }

    bool curvesDrawnIn() const { return dotsShown_; }

    // Where a point is drawn, in viewport coordinates.
    std::optional<QPointF> pointPosition(int curve, int x) const {
        if (curve < 0 || curve >= curves_.size() || x < 0 || x >= curves_.at(curve).size())
            return std::nullopt;
        return viewportTransform().map(toChart(QPointF(x, curves_.at(curve).at(x))));
    }

    void hideOwnTooltip() {
        if (tooltip_ && tooltip_ == currentChartTooltip()) hideChartTooltip();
        tooltip_.clear();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QChartView::resizeEvent(event);
        layoutPlot();
    }

    void drawBackground(QPainter* painter, const QRectF& rect) override {
        QChartView::drawBackground(painter, rect);
        if (curves_.isEmpty()) return;
        const QRectF plot = chart()->plotArea();
        painter->save();
        painter->setPen(QPen(kGridColor, 1));
        for (double k = std::ceil(scale_.lo / scale_.interval); k * scale_.interval <= scale_.hi; k += 1) {
            // On a pixel row, so that the line stays one pixel thin.
            const double y = std::floor(toChart(QPointF(xMin_, k * scale_.interval)).y()) + 0.5;
            painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter->restore();
    }

    void drawForeground(QPainter* painter, const QRectF& rect) override {
        QChartView::drawForeground(painter, rect);
        if (curves_.isEmpty()) return;
        const QRectF plot = chart()->plotArea();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setFont(labelFont_);
        painter->setPen(kAxisTextColor);
        const QFontMetricsF metrics(labelFont_);
        for (const auto& [value, text] : valueLabels_) {
            const double y = toChart(QPointF(xMin_, value)).y();
            const QRectF box(0, y - metrics.height() / 2, plot.left() - kLabelGap, metrics.height());
            painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
        }
        for (int x : labelIndices_) {
            const QString& text = period_.labels.at(x);
            const double width = metrics.horizontalAdvance(text);
            const double cx = toChart(QPointF(x, scale_.lo)).x();
            const QRectF box(cx - width / 2 - 1, plot.bottom() + kLabelGap, width + 2, metrics.height());
            painter->drawText(box, Qt::AlignCenter, text);
        }
        // A dot on every point, whole also on the chart's edges (the curves are clipped to it).
        if (dotsShown_) {
            painter->setPen(QPen(Qt::white, 1.5));
            for (qsizetype c = 0; c < curves_.size(); ++c) {
                painter->setBrush(colors_.at(c));
                for (qsizetype i = 0; i < curves_.at(c).size(); ++i)
                    painter->drawEllipse(toChart(QPointF(double(i), curves_.at(c).at(i))), 3.75, 3.75);
            }
        }
        // The touch indicator: a line from each touched point down to the bottom, and the point
        // drawn larger.
        for (const ChartTouchedSpot& spot : touched_) {
            const QPointF at = toChart(QPointF(spot.spotIndex, spot.value));
            QColor line = spot.curveColor;
            line.setAlpha(170);
            painter->setPen(QPen(line, 1.5, Qt::DashLine));
            painter->drawLine(at, QPointF(at.x(), plot.bottom()));
            painter->setPen(QPen(Qt::white, 2));
            painter->setBrush(spot.curveColor);
            painter->drawEllipse(at, 5.5, 5.5);
        }
        painter->restore();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        pointer(event->buttons() ? ChartPointerPhase::move : ChartPointerPhase::hover, event->position());
    }
    void mousePressEvent(QMouseEvent* event) override {
        pointer(ChartPointerPhase::press, event->position());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        pointer(ChartPointerPhase::release, event->position());
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void wheelEvent(QWheelEvent* event) override {
        pointer(ChartPointerPhase::cancel, std::nullopt);
        // The page around the chart scrolls.
        event->ignore();
    }
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::Leave) pointer(ChartPointerPhase::leave, std::nullopt);
        return QChartView::viewportEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        clearTouch();
        QChartView::hideEvent(event);
    }

private:
    static constexpr double kLabelGap = 6;

    QPointF toChart(QPointF value) const {
        const QRectF plot = chart()->plotArea();
        const double fx = xMax_ > xMin_ ? (value.x() - xMin_) / (xMax_ - xMin_) : 0.5;
        const double fy = scale_.hi > scale_.lo ? (value.y() - scale_.lo) / (scale_.hi - scale_.lo) : 0;
        return {plot.left() + fx * plot.width(), plot.bottom() - fy * plot.height()};
    }

    // The running entry animation is stopped first: it would step the removed series' items once
    // more before they are gone, and those read the series already deleted.
    void removeCurveSeries() {
        chart()->setAnimationOptions(QChart::NoAnimation);
        chart()->removeAllSeries();
    }

    void addCurve(const QList<double>& values, const QColor& lineColor, const QColor& areaTop,
                  const QColor& areaBottom) {
        QList<QPointF> points;
        points.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) points.append({double(i), values.at(i)});
        const QList<QPointF> curve = smoothCurve(points, kSamplesPerSegment);
        QChart* c = chart();

        // The fill from the curve down to the bottom edge, fading downwards.
        auto* upper = new QLineSeries();
        upper->append(curve);
        // The lower edge has as many points as the upper one, so that both draw in together.
        auto* lower = new QLineSeries();
        for (const QPointF& p : curve) lower->append(p.x(), scale_.lo);
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);
        lower->setParent(area);
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, areaTop);
        gradient.setColorAt(1, areaBottom);
        area->setBrush(gradient);
        area->setPen(Qt::NoPen);

        auto* line = new QLineSeries();
        line->append(curve);
        QPen pen(lineColor, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        line->setPen(pen);

        for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{area, line}) {
            c->addSeries(series);
            series->attachAxis(axisX_);
            series->attachAxis(axisY_);
        }
    }

    // The plot area leaves room for the labels: the widest value label on the left, half of the
    // first and last bottom labels on either side (they stand centred under their points), one
    // line of text below.
    void layoutPlot() {
        const QFontMetricsF metrics(labelFont_);
        double left = 8;
        for (const auto& label : valueLabels_)
            left = std::max(left, metrics.horizontalAdvance(label.second) + kLabelGap);
        double right = 12;
        // Labels stand centred under their points; a single point stands in the middle.
        const qsizetype n = curves_.isEmpty() ? 0 : curves_.first().size();
        for (int x : labelIndices_) {
            if (n < 2) break;
            const double half = metrics.horizontalAdvance(period_.labels.at(x)) / 2 + 2;
            if (x == 0) left = std::max(left, half);
            if (x == n - 1) right = std::max(right, half);
        }
        const double top = std::ceil(metrics.height() / 2) + 2;
        const double bottom = metrics.height() + kLabelGap + 2;
        const QSizeF size = chart()->size();
        chart()->setPlotArea(QRectF(left, top, std::max(1.0, size.width() - left - right),
                                    std::max(1.0, size.height() - top - bottom)));
    }

    void pointer(ChartPointerPhase phase, std::optional<QPointF> position) {
        QList<ChartTouchedSpot> spots;
        if (position) {
            for (qsizetype c = 0; c < curves_.size(); ++c) {
                QList<double> xs;
                xs.reserve(curves_.at(c).size());
                for (qsizetype i = 0; i < curves_.at(c).size(); ++i)
                    xs.append(pointPosition(int(c), int(i))->x());
                const std::optional<int> nearest = nearestInX(xs, position->x(), kTouchRadius);
                if (nearest) spots.append({int(c), *nearest, curves_.at(c).at(*nearest), colors_.at(c)});
            }
        }
        const std::optional<ChartTooltipTouch> touch = chartTooltipTouch(viewport(), phase, position, spots);
        if (!touch) {
            clearTouch();
            return;
        }
        touched_ = touch->spots;
        viewport()->update();
        QList<LineChartSpot> lines;
        for (const ChartTouchedSpot& spot : touched_)
            lines.append({spot.spotIndex, spot.value, spot.curveIndex == 1});
        showChartTooltip(viewport(), lineChartTooltipText(period_, lines), touch->globalPosition);
        tooltip_ = currentChartTooltip();
    }

    void clearTouch() {
        hideOwnTooltip();
        if (!touched_.isEmpty()) {
            touched_.clear();
            viewport()->update();
        }
    }

    QValueAxis* axisX_;
    QValueAxis* axisY_;
    QFont labelFont_;
    LineChartPeriod period_;
    QList<QList<double>> curves_;
    QList<QColor> colors_;
    LineChartScale scale_;
    QList<int> labelIndices_;
    QList<std::pair<double, QString>> valueLabels_;
    double xMin_ = 0;
    double xMax_ = 1;
    QList<ChartTouchedSpot> touched_;
    QPointer<ChartTooltip> tooltip_;
    bool dotsShown_ = true;
    QTimer dotsTimer_;
};

LineChartCard::LineChartCard(QWidget* parent)
    : QWidget(parent),
      // Made inside their parents: a widget styled already is styled again when it moves.
      card_(new Card(this)),
      title_(new QLabel(card_)),
      legend_(new QWidget(card_)),
      legendValues_(new LineChartLegendItem(legend_)),
      legendComparison_(new LineChartLegendItem(legend_)),
      view_(new LineChartView(card_)) {
    setObjectName(QStringLiteral("lineChartCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);

    title_->setObjectName(QStringLiteral("lineChartTitle"));
    title_->setTextFormat(Qt::PlainText);
    auto* legendRow = new QHBoxLayout(legend_);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(16);
    legendRow->addWidget(legendValues_, 1);
    legendRow->addWidget(legendComparison_, 1);
    legend_->setObjectName(QStringLiteral("lineChartLegend"));

    card_->body()->addWidget(title_);
    card_->body()->addWidget(legend_);
    card_->body()->addWidget(view_);
    card_->hide();
}

LineChartCard::~LineChartCard() {
    view_->hideOwnTooltip();
}

void LineChartCard::setData(const LineChartCardData& data) {
    if (data == data_) return;
    data_ = data;
    rebuild();
}

bool LineChartCard::comparisonShown() const {
    return !isEmpty() && data_.comparison && !data_.comparison->isEmpty();
}

QString LineChartCard::chartIdentity() const {
    return lineChartIdentity(data_.revision, comparisonShown(), data_.compareRevision);
}

QWidget* LineChartCard::chartBox() const {
    return view_->viewport();
}

bool LineChartCard::curvesDrawnIn() const {
    return view_->curvesDrawnIn();
}

std::optional<QPointF> LineChartCard::pointPosition(int curve, int x) const {
    return view_->pointPosition(curve, x);
}

void LineChartCard::setAnimationsEnabled(bool enabled) {
    lineChartCardAnimationsEnabled = enabled;
}

void LineChartCard::resetForTesting() {
    lineChartCardAnimationsEnabled = true;
}

void LineChartCard::rebuild() {
    if (isEmpty()) {
        scale_ = {};
        labelIndices_.clear();
        view_->clearCurves();
        card_->hide();
        return;
    }
    const bool comparison = comparisonShown();
    QList<QList<double>> curves{finiteValues(data_.values)};
    QList<QColor> lineColors{data_.lineColor};
    QList<std::pair<QColor, QColor>> areaColors{{data_.areaTopColor, data_.areaBottomColor}};
    if (comparison) {
        // A comparison longer than the values is cut to their length.
        curves.append(finiteValues(data_.comparison->mid(0, data_.values.size())));
        lineColors.append(kLineChartComparisonColor);
        QColor top = kLineChartComparisonColor;
        top.setAlpha(64);
        QColor bottom = kLineChartComparisonColor;
        bottom.setAlpha(0);
        areaColors.append({top, bottom});
    }
    scale_ = lineChartScale(data_.values, comparison ? data_.comparison : std::nullopt);
    labelIndices_ = lineChartLabelIndices(data_.period, int(data_.values.size()));

    title_->setText(data_.title);
    // Run-time style: the title takes the line's colour, which comes with the data.
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(data_.lineColor)));
    legend_->setVisible(comparison);
    legendValues_->set(data_.lineColor, data_.navTitle);
    legendComparison_->set(kLineChartComparisonColor, data_.compareNavTitle);
    // A chart of another identity (new data: another revision, a comparison shown or dropped)
    // takes the place of the one shown and stands whole from its first frame; only a change
    // within the same chart is animated.
    const QString identity = chartIdentity();
    const bool sameChart = view_->property("chartIdentity").toString() == identity;
    view_->setProperty("chartIdentity", identity);
    view_->showCurves(data_.period, curves, lineColors, areaColors, scale_, labelIndices_,
                      lineChartCardAnimationsEnabled && sameChart);
    card_->show();
}
