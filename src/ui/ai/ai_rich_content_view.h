#pragma once

#include "core/ai/content/ai_rich_content.h"
#include "core/stats/ai_chart_values.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

class QPainter;

// Drawing of reply blocks: styled paragraphs, painted table grids whose cells wrap, and line, bar
// and pie charts, all painted with QPainter by one layout so that a chat bubble, a share card and
// a test picture look alike. A table of 200 rows is painted, never built from widgets.

enum class AiTextAlign { left, center, right };

// "#1a2", "11AA22", "#FF11AA22" (AARRGGBB); anything else is no colour.
std::optional<QColor> _parseHexColor(const std::optional<QString>& text);
// "left", "center" or "right" after trimming and lower-casing; anything else is none.
std::optional<AiTextAlign> _parseTextAlign(const std::optional<QString>& text);

// The share of each of the table's columns: the column's width when positive, else 1, rounded and
// held within 1 to 100.
QList<int> aiTableColumnWeights(const AiTableBlock& table);
// The left edge of each column and the right edge of the last in a table `width` wide: widths by
// weight, except that a column narrower than `minimums` (its longest unbreakable word) takes what it
// lacks from the others' room to spare, when the minimums fit at all.
QList<int> aiTableColumnEdges(const QList<int>& weights, const QList<int>& minimums, int width);

// The look of one table cell while it is worked out.
struct _ResolvedCellVisual {
    QColor background;
    bool backgroundExplicit = false;
    QColor textColor;
    bool bold = false;
    bool italic = false;
    double fontSize = 13;
    std::optional<AiTextAlign> align;
};

// A style over a look: colours, size and alignment replace when readable; bold and italic only
// switch on.
_ResolvedCellVisual _applyRichStyle(_ResolvedCellVisual look, const std::optional<AiRichStyle>& style);
_ResolvedCellVisual aiHeaderCellVisual(const AiTableBlock& table, int column);
_ResolvedCellVisual aiDataCellVisual(const AiTableBlock& table, int row, int column, bool onUserBubble);

struct AiTableTitleLook {
    QColor color;
    double fontSize = 13;
    bool semibold = true;
    std::optional<QColor> background;
};
AiTableTitleLook aiTableTitleLook(const AiTableBlock& table, bool onUserBubble);

// The colour of series or slice i.
QColor aiChartPaletteColor(int index);

// Lays a block list out for a width and paints it. Heights are cached per width.
class AiRichContentLayout {
public:
    AiRichContentLayout(AiContentBlocks blocks, bool onUserBubble);
    ~AiRichContentLayout();

    const AiContentBlocks& blocks() const { return blocks_; }
    bool onUserBubble() const { return onUserBubble_; }

    int heightForWidth(int width);
    // A quick guess at heightForWidth that lays nothing out (texts taken as unwrapped lines of
    // wide characters), for a list row that has not come into view yet.
    int estimatedHeight(int width) const;
    // Paints the layout for `width` with its top-left corner at the painter's origin; only items
    // that meet `visible` (layout coordinates; null for all) are painted.
    void paint(QPainter& painter, int width, const QRect& visible = QRect());

    // The rectangles of the chart blocks (the drawing area of each chart, title and legend
    // excluded), with the block's index, in layout coordinates.
    struct ChartArea {
        int blockIndex = 0;
        QRect plot;  // the chart's 200 px band
    };
    QList<ChartArea> chartAreas(int width);

    // The points of a line chart within 10 px horizontally of `x` (layout coordinates).
    QList<AiChartPoint> lineChartPointsNear(int width, int blockIndex, double x);

    // Charts drawn from pictures, for a bubble in a long list where painting must stay light:
    // paint() then draws a chart from its picture, or leaves the chart's box empty while the
    // picture is missing, and renderChartPictures() makes what the last paint lacked.
    void setChartsFromPictures(bool on) { chartsFromPictures_ = on; }
    // Whether the last paint left a chart's box empty.
    bool chartPicturesMissing() const { return !missingCharts_.isEmpty(); }
    // Makes the pictures the last paint lacked, for its width and pixel ratio; answers whether
    // any was made.
    bool renderChartPictures();
    bool hasChartPictures() const { return !pictures_.byBlock.isEmpty(); }
    void dropChartPictures() { pictures_.byBlock.clear(); }

private:
    struct Laid;
    const Laid& laid(int width);
    struct ChartPictures {
        int width = -1;
        qreal ratio = 1;
        QHash<int, QImage> byBlock;  // the whole chart block, title and legend included
    };

    AiContentBlocks blocks_;
    bool onUserBubble_ = false;
    std::unique_ptr<Laid> laid_;
    // Heights already worked out, by width: a width met again costs nothing.
    QHash<int, int> heights_;
    bool chartsFromPictures_ = false;
    ChartPictures pictures_;
    QList<int> missingCharts_;
};

// The widget over the layout: a column of the blocks as tall as its content. Moving the pointer
// over a line chart shows the chart tooltip for the points under it.
class AiRichContentView : public QWidget {
    Q_OBJECT
public:
    AiRichContentView(AiContentBlocks blocks, bool onUserBubble, QWidget* parent = nullptr);
    ~AiRichContentView() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    AiRichContentLayout& layout() const { return *layout_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<AiRichContentLayout> layout_;
    bool showsTooltip_ = false;
};

// One chart block on its own, drawn as in a reply.
class AiChartView : public AiRichContentView {
    Q_OBJECT
public:
    explicit AiChartView(const AiChartBlock& chart, bool onUserBubble = false, QWidget* parent = nullptr)
        : AiRichContentView(AiContentBlocks{chart}, onUserBubble, parent) {}
};
