#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

// One phase of a pointer's interaction with a chart: hovering or pressing and moving show the
// tooltip; release, leaving the chart and a cancelled interaction end it.
enum class ChartPointerPhase { hover, press, move, release, leave, cancel };

// A point of a curve that the pointer touches.
struct ChartTouchedSpot {
    int curveIndex = 0;  // which curve of the chart, in drawing order
    int spotIndex = 0;   // the spot's x position in its curve
    double value = 0;
    QColor curveColor;
    bool operator==(const ChartTouchedSpot&) const = default;
};

// Where a tooltip goes (screen coordinates) and what it is about.
struct ChartTooltipTouch {
    QPoint globalPosition;
    QList<ChartTouchedSpot> spots;
};

// Decides from one pointer event of a chart whether a tooltip should show, and where: none when the
// phase ends the interaction, when no spot is touched, when the chart is missing, not shown or not
// laid out, or when the event has no position; else the position on the screen and the spots.
std::optional<ChartTooltipTouch> chartTooltipTouch(const QWidget* chart, ChartPointerPhase phase,
                                                   std::optional<QPointF> localPosition,
                                                   QList<ChartTouchedSpot> spots);

// The floating box of a chart tooltip: white, rounded, a thin light border and a soft shadow,
// semi-bold dark blue-grey text right-aligned inside, laid out at most 220 pixels wide. Pointer
// input passes through it to the chart below.
class ChartTooltip : public QWidget {
    Q_OBJECT
public:
    ChartTooltip(const QString& text, double textScale, QWidget* window);
    QString text() const { return text_; }
    // The box for the text: text width + 32 by text height + 16.
    QSize boxSize() const { return boxSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QRect textRect_;
    QSize boxSize_;
};

// Where a box's top-left corner goes for a touch at `touch`, inside a screen (here: the window)
// of `screen`: centred above the touch, 30 above it, kept 4 inside the left and right edges; below
// the touch (30 under it) when it would stand less than 4 from the top.
QPointF chartTooltipPosition(QSizeF screen, QSizeF box, QPointF touch);

// A tooltip for `text` in `window`, placed for a touch at `touch` (window coordinates), not yet
// shown.
ChartTooltip* buildChartTooltipEntry(QWidget* window, const QString& text, double textScale, QPointF touch);

// Shows `text` at `globalPosition` over the window of `context` (the main window when null),
// replacing whatever chart tooltip is on screen; an empty text only hides. It goes away on
// hideChartTooltip, when `context` is destroyed, and when a scroll area holding `context` scrolls.
void showChartTooltip(QWidget* context, const QString& text, QPoint globalPosition);

// Removes the chart tooltip on screen, if any; safe to call at any time.
void hideChartTooltip();

// The one chart tooltip on screen in the whole application, or null.
ChartTooltip* currentChartTooltip();
