/*
 * Keeps at most one tooltip box on screen, drawn over a window near a touched point of a chart.
 * chartTooltipTouch() turns a pointer event into a global point with its spots, or into nothing.
 * showChartTooltip() takes a global point, removes the old box, has buildChartTooltipEntry() make
 * and place the new one, and ties it to the chart's destruction and to scrolling. The box belongs
 * to the window, not to the chart, so it needs those ties to go away with the chart.
 */
#include "ui/kit/chart_tooltip.h"

#include "base/test_reset.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_window.h"
#include "ui/kit/popup_placement.h"

#include <QAbstractScrollArea>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxTextWidth = 220;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 8;
constexpr double kChartTooltipRadius = 6;
constexpr double kChartTooltipEdge = 4;
constexpr double kChartTooltipGap = 30;
const QColor kTextColor = AppColors::kSlateText;
const QColor kBorderColor = AppColors::kTooltipBorder;

// The one tooltip on screen.
QPointer<ChartTooltip> slot;

}  // namespace

MOSS_TEST_RESET(hideChartTooltip)

std::optional<ChartTooltipTouch> chartTooltipTouch(const QWidget* chart, ChartPointerPhase phase,
                                                   std::optional<QPointF> localPosition,
                                                   QList<ChartTouchedSpot> spots) {
    // Phases that end a touch give nothing, even when a position and spots come with them.
    switch (phase) {
        case ChartPointerPhase::release:
        case ChartPointerPhase::leave:
        case ChartPointerPhase::cancel:
            return std::nullopt;
        case ChartPointerPhase::hover:
        case ChartPointerPhase::press:
        case ChartPointerPhase::move:
            break;
    }
    if (spots.isEmpty()) return std::nullopt;
    if (!chart || !chart->isVisible() || chart->size().isEmpty() || !localPosition) return std::nullopt;
    return ChartTooltipTouch{chart->mapToGlobal(localPosition->toPoint()), std::move(spots)};
}

ChartTooltip::ChartTooltip(const QString& text, double textScale, QWidget* window)
    : QWidget(window), text_(text), font_(window ? window->font() : QFont()) {
    setObjectName(QStringLiteral("chartTooltip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    font_.setPixelSize(std::max(1, int(std::lround(13 * textScale))));
    font_.setWeight(QFont::Bold);
    const QFontMetrics metrics(font_);
    // paintEvent() must draw with the same font, flags and width, or the text may wrap differently
    // and be cut off. Text measuring 100 by 16 gives a box of 132 by 32.
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, kMaxTextWidth, 100000), Qt::AlignRight | Qt::TextWordWrap, text_);
    boxSize_ = QSize(bounds.width() + 2 * kPaddingX, bounds.height() + 2 * kPaddingY);
    textRect_ = QRect(kPaddingX, kPaddingY, bounds.width(), bounds.height());
    resize(boxSize_);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(AppColors::shadow(40));
    setGraphicsEffect(shadow);
}

void ChartTooltip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBorderColor, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChartTooltipRadius,
                            kChartTooltipRadius);
    painter.setFont(font_);
    painter.setPen(kTextColor);
    painter.drawText(textRect_, Qt::AlignRight | Qt::TextWordWrap, text_);
}

QPointF chartTooltipPosition(QSizeF screen, QSizeF box, QPointF touch) {
    // Keeps the upper bound from falling below the lower one, which std::clamp does not allow,
    // when the box is wider than the window.
    const double rightLimit = std::max(kChartTooltipEdge, screen.width() - box.width() - kChartTooltipEdge);
    const double left = std::clamp(touch.x() - box.width() / 2, kChartTooltipEdge, rightLimit);
    // Above the touch if there is room, else below. In a 400 by 300 window, a 132 by 32 box for a
    // touch at (380, 50) has its left edge held at 264 instead of 314, and as 50 - 32 - 30 = -12
    // is too high, its top goes to 80.
    double top = touch.y() - box.height() - kChartTooltipGap;
    if (top < kChartTooltipEdge) top = touch.y() + kChartTooltipGap;
    return {left, top};
}

ChartTooltip* buildChartTooltipEntry(QWidget* window, const QString& text, double textScale, QPointF touch) {
    auto* tooltip = new ChartTooltip(text, textScale, window);
    const QSizeF screen = window ? QSizeF(window->size()) : QSizeF();
    const QPoint at = chartTooltipPosition(screen, tooltip->boxSize(), touch).toPoint();
    // Below a touch near the bottom edge the box would leave the window.
    tooltip->move(window ? keepInside(QRect(at, tooltip->boxSize()), window->rect()).topLeft() : at);
    return tooltip;
}

void showChartTooltip(QWidget* context, const QString& text, QPoint globalPosition) {
    // Comes before the checks, so an empty text or a missing window also takes the old box down.
    hideChartTooltip();
    if (text.isEmpty()) return;
    QWidget* window = context ? context->window() : currentAppWindow();
    if (!window) return;
    // Qt has no text scaling of its own: the fonts already carry the user's size.
    ChartTooltip* tooltip = buildChartTooltipEntry(window, text, 1.0, window->mapFromGlobal(globalPosition));
    slot = tooltip;
    if (context) {
        // With the tooltip as the receiver, the connection ends when the box is deleted.
        QObject::connect(context, &QObject::destroyed, tooltip, [] { hideChartTooltip(); });
        // A scroll moves the chart away from the box.
        for (QWidget* w = context->parentWidget(); w; w = w->parentWidget()) {
            // Scroll areas can be nested, so the walk continues upwards and watches both bars of
            // each.
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (!area) continue;
            for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                QObject::connect(bar, &QScrollBar::valueChanged, tooltip, [] { hideChartTooltip(); });
        }
    }
    tooltip->show();
    tooltip->raise();
}

void hideChartTooltip() {
    if (!slot) return;
    ChartTooltip* tooltip = slot;
    // Cleared at once, so currentChartTooltip() reports no box while the deletion is pending.
    slot.clear();
    tooltip->hide();
    // Later: this may run while the window deletes its children.
    tooltip->deleteLater();
}

ChartTooltip* currentChartTooltip() {
    return slot;
}
