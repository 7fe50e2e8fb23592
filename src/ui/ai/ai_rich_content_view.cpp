/*
 * Measures and paints a list of content blocks (text, tables, charts) for a chat bubble, and puts
 * the result in a widget with tooltips over line charts. The blocks are first laid out into
 * rectangles for one width; heights, painting and pointer lookups then read those rectangles, so
 * measuring and drawing have to use the same fonts, looks and wrapping. A cell's look is built in
 * layers from table, column, row and cell styles. Charts are painted directly or from stored
 * pictures: a paint notes which pictures it lacked, a later call makes them, and the next paint
 * shows them.
 */
#include "ui/ai/ai_rich_content_view.h"

#include "base/money.h"
#include "core/stats/chart_axis_labels.h"
#include "ui/kit/chart_tooltip.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace {

constexpr int kAiRichContentViewBlockGap = 8;
constexpr int kCellPadX = 8;
constexpr int kCellPadY = 6;
// A table whose dates and amounts do not fit side by side at the text's size is drawn smaller,
// down to this share of it, rather than broken inside a figure.
constexpr double kSmallestTableScale = 0.6;
constexpr int kSmallestCellPadX = 3;
constexpr int kBoxPadX = 10;
constexpr int kBoxPadY = 8;
constexpr int kAiRichContentViewRadius = 8;
constexpr int kAiRichContentViewTitleGap = 6;
constexpr int kChartHeight = 200;
// The chart area gives up this strip on the left for the value labels and kAxisBottom below for
// the category labels. With kPlotTop and kPlotRight taken off as well, an area 200 high leaves a
// plot 164 high (200 - 8 - 28).
constexpr int kAxisLeft = 46;
constexpr int kAxisBottom = 28;
constexpr int kPlotTop = 8;
constexpr int kPlotRight = 8;
constexpr int kLegendSquare = 10;
constexpr int kLegendRowHeight = 20;
constexpr int kLegendGap = 14;
constexpr double kLegendFontSize = 12;
constexpr double kAxisFontSize = 11;

// These colours apply where a block's style names none or names one that _parseHexColor cannot
// read.
const QColor kTextDefault(0x33, 0x33, 0x33);
const QColor kTitleDefault(0x00, 0x4D, 0x40);
const QColor kLineDefault(0xB2, 0xDF, 0xDB);
const QColor kHeaderBackground(0xE0, 0xF2, 0xF1);
const QColor kHeaderText(0x00, 0x4D, 0x40);
const QColor kUserRowBackground(0x00, 0x79, 0x6B);
const QColor kAlternateRow(0xF7, 0xFB, 0xF9);
// The light shading under white text in the user's bubble would make its rows unreadable.
const QColor kUserAlternateRow(0x00, 0x89, 0x7B);
const QColor kAxisText(0x75, 0x75, 0x75);
const QColor kGridLine(0xEC, 0xEF, 0xF1);

// Measuring and painting both get their fonts here, so a text is drawn in the font it was measured
// in. Qt wants a pixel size above zero, hence the lower bound of 1. Sizes round to whole pixels:
// 13 at scale 0.6 is 7.8 and becomes 8, so a small change of scale may leave the font as it was.
QFont aiRichContentViewFontOf(double pixelSize, bool semibold, bool italic = false) {
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(semibold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

Qt::Alignment horizontal(std::optional<AiTextAlign> align) {
    if (align == AiTextAlign::center) return Qt::AlignHCenter;
    if (align == AiTextAlign::right) return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Lines break between words, and inside a word only where the word alone is wider than the line,
// so a date or an amount in a narrow cell is never cut off at its edge.
QTextOption wrapping(Qt::Alignment align) {
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Ideographs up to this many in a row always stay together: a short word ("支出", "餐饮",
// "交通出行"), which split over two lines reads as two words.
constexpr qsizetype kWholeWord = 4;

// The widest run of `text` that a column must hold on one line: a date, an amount, a Latin word, and
// a run of ideographs of at most `wholeWord` characters. Longer runs of ideographs, and kana, break
// anywhere, so they count one by one.
double widestUnbreakable(const QFontMetricsF& metrics, const QString& text,
                         qsizetype wholeWord = kWholeWord) {
    // `start` and `ideographs` hold where the open run of each kind began, or -1; opening one
    // closes the other, so at most one is open. In "买3个 2024-01-05" the runs are "买", "3", "个" and
    // the whole date, since digits and hyphens do not end a run. The date is then the widest.
    double widest = 0;
    qsizetype start = -1;
    qsizetype ideographs = -1;
    const auto close = [&](qsizetype end) {
        if (start >= 0) widest = std::max(widest, metrics.horizontalAdvance(text.mid(start, end - start)));
        start = -1;
    };
    // With `wholeWord` 4, "餐饮" is measured as one piece, while the six characters of "宠物医疗用品"
    // count singly, so the column needs only the widest of them. The caller passes the largest
    // possible number to have such long runs measured whole too.
    const auto closeIdeographs = [&](qsizetype end) {
        if (ideographs < 0) return;
        if (end - ideographs <= wholeWord) {
            widest = std::max(widest, metrics.horizontalAdvance(text.mid(ideographs, end - ideographs)));
        } else {
            for (qsizetype i = ideographs; i < end; ++i)
                widest = std::max(widest, metrics.horizontalAdvance(text.at(i)));
        }
        ideographs = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const QChar::Script script = ch.script();
        if (script == QChar::Script_Han) {
            close(i);
            if (ideographs < 0) ideographs = i;
            continue;
        }
        closeIdeographs(i);
        // The bound 0x3000 takes in CJK punctuation, full-width forms and Hangul syllables. Han
        // characters were dealt with above and do not get here. Such a character ends the open run
        // and is still measured alone, because a column must hold at least that one glyph; a space
        // ends the run and adds no width.
        const bool breaksAnywhere =
            script == QChar::Script_Hiragana || script == QChar::Script_Katakana || ch.unicode() >= 0x3000;
        if (ch.isSpace() || breaksAnywhere) {
            close(i);
            if (breaksAnywhere) widest = std::max(widest, metrics.horizontalAdvance(ch));
        } else if (start < 0) {
            start = i;
        }
    }
    // A run is otherwise closed only by the character after it, so one that reaches the end of the
    // text has to be closed here or it would not be counted.
    close(text.size());
    closeIdeographs(text.size());
    return widest;
}

// The height drawWrapped gives `text`: its lines as QPainter::drawText lays them out.
int aiRichContentViewWrappedHeight(const QFont& font, int width, const QString& text) {
    const QFontMetricsF metrics(font);
    // An empty text still takes one line, so an empty cell or a missing one keeps its row at
    // normal height.
    if (text.isEmpty()) return int(std::ceil(metrics.height()));
    QString lines = text;
    // QTextLayout lays out a single paragraph and does not break at '\n'; the line separator
    // forces the break there.
    lines.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(lines, font);
    layout.setTextOption(wrapping(Qt::AlignLeft));
    layout.beginLayout();
    // Leading belongs between lines only, so the sum starts one leading short. Two lines of height
    // 18 with leading 2 give -2 + 2 + 18 + 2 + 18 = 38.
    qreal height = -metrics.leading();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width passed in may be zero or negative when a narrow column is smaller than its own
        // padding; a line of at least 1 still takes one character at a time, so the loop goes on
        // to the end of the text.
        line.setLineWidth(std::max(1, width));
        height += metrics.leading();
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

void drawWrapped(QPainter& painter, const QRectF& rect, Qt::Alignment align, const QString& text) {
    painter.drawText(rect, text, wrapping(align));
}

QColor bubbleText(bool onUserBubble) {
    return onUserBubble ? QColor(Qt::white) : kTextDefault;
}

}  // namespace

// ---- pure look rules ----

std::optional<QColor> _parseHexColor(const std::optional<QString>& text) {
    // No value means "not given" to the callers, which then keep their default or the colour of
    // the layer below. A blank text and an unreadable one are treated alike.
    if (!text || isAiBlank(*text)) return std::nullopt;
    QString digits = aiTrimmed(*text);
    if (digits.startsWith(u'#')) digits.remove(0, 1);
    for (QChar c : digits)
        if (!isxdigit(c.unicode()) || c.unicode() > 0x7f) return std::nullopt;
    // The short form doubles each digit, so "#0af" is read as "00aaff".
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits) doubled += QString(2, c);
        digits = doubled;
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // Six digits carry no alpha and become opaque. Eight digits carry it in front: "80FF0000" is
    // red at about half opacity. Other lengths fall through to no value.
    if (digits.size() == 6) return QColor::fromRgb(0xFF000000u | value);
    if (digits.size() == 8) return QColor::fromRgba(value);
    return std::nullopt;
}

// Case and surrounding blanks do not matter. An unknown word gives no value, so it leaves the
// alignment of the layer below in force instead of resetting it to left.
std::optional<AiTextAlign> _parseTextAlign(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString align = aiTrimmed(*text).toLower();
    if (align == u"left") return AiTextAlign::left;
    if (align == u"center") return AiTextAlign::center;
    if (align == u"right") return AiTextAlign::right;
    return std::nullopt;
}

// Returns one edge more than there are columns, from 0 to `width`. The weights share out the width
// first, then the minimums correct it. Weights 1, 1, 2 in 200 give 50, 50, 100; with minimums 100,
// 20, 20 the first column lacks 50 and the others have 30 and 80 to spare. They give up 13.6 and
// 36.4, and the edges are 0, 100, 136, 200.
QList<int> aiTableColumnEdges(const QList<int>& weights, const QList<int>& minimums, int width) {
    const int n = int(weights.size());
    const double totalWeight = std::accumulate(weights.begin(), weights.end(), 0.0);
    QList<double> widths;
    for (int c = 0; c < n; ++c) widths.append(totalWeight > 0 ? width * weights.at(c) / totalWeight : 0);
    const double needed = std::accumulate(minimums.begin(), minimums.end(), 0.0);
    // Because the minimums fit, the room is at least as large as what is lacking, so no column
    // giving space drops below its own minimum. When they do not fit, or their count differs from
    // the weights, the weights alone decide and words may break inside.
    if (minimums.size() == n && needed <= width) {
        // Columns narrower than their longest unbreakable word take what they lack from the
        // columns with room to spare, in proportion to that room.
        double lacking = 0;
        double room = 0;
        for (int c = 0; c < n; ++c) {
            lacking += std::max(0.0, minimums.at(c) - widths.at(c));
            room += std::max(0.0, widths.at(c) - minimums.at(c));
        }
        if (lacking > 0 && room > 0) {
            for (int c = 0; c < n; ++c) {
                if (widths.at(c) < minimums.at(c))
                    widths[c] = minimums.at(c);
                else
                    widths[c] -= lacking * (widths.at(c) - minimums.at(c)) / room;
            }
        }
    }
    QList<int> edges{0};
    double acc = 0;
    for (int c = 0; c < n; ++c) {
        acc += widths.at(c);
        // Edges are rounded from the running sum and not from single widths, so rounding errors do
        // not add up. The last one is set to `width` itself, which leaves no gap or overhang at
        // the right side of the box.
        edges.append(c + 1 == n ? width : int(std::lround(acc)));
    }
    return edges;
}

// The count may exceed the listed columns, as rows can carry more cells than the header; such
// columns get weight 1. So does a missing, zero or negative width. The rest is rounded and held to
// 1 to 100: 0.4 becomes 1 and 250 becomes 100. The total is therefore above zero whenever there is
// a column.
QList<int> aiTableColumnWeights(const AiTableBlock& table) {
    QList<int> weights;
    const int n = table.effectiveColumnCount();
    for (int i = 0; i < n; ++i) {
        double weight = 1;
        if (i < table.columns.size() && table.columns.at(i).width && *table.columns.at(i).width > 0)
            weight = *table.columns.at(i).width;
        weights.append(int(std::clamp<double>(std::round(weight), 1, 100)));
    }
    return weights;
}

// Lays one style over the look built so far. Colours, size and alignment replace the lower layer
// only when they are given and readable. Bold and italic only add: a cell with bold off inside a
// bold row stays bold. `backgroundExplicit` records that a layer chose the background, which the
// row shading in aiDataCellVisual respects.
_ResolvedCellVisual _applyRichStyle(_ResolvedCellVisual look, const std::optional<AiRichStyle>& style) {
    if (!style) return look;
    if (const auto color = _parseHexColor(style->color)) look.textColor = *color;
    if (const auto background = _parseHexColor(style->background)) {
        look.background = *background;
        look.backgroundExplicit = true;
    }
    look.bold = look.bold || style->bold;
    look.italic = look.italic || style->italic;
    if (style->fontSize && *style->fontSize > 0) look.fontSize = *style->fontSize;
    if (const auto align = _parseTextAlign(style->align)) look.align = align;
    return look;
}

namespace {

// A size of zero or less counts as not given. Table cells start from 13, while a text block falls
// back to 15.
double baseFontSize(const AiTableBlock& table) {
    return table.style && table.style->fontSize && *table.style->fontSize > 0 ? *table.style->fontSize : 13;
}

// Lets the look functions ask for any text field of a table style without first checking that the
// table has a style at all.
std::optional<QString> tableStyleText(const AiTableBlock& table,
                                      std::optional<QString> AiTableStyle::*member) {
    return table.style ? (*table.style).*member : std::nullopt;
}

}  // namespace

_ResolvedCellVisual aiHeaderCellVisual(const AiTableBlock& table, int column) {
    _ResolvedCellVisual look;
    look.background =
        _parseHexColor(tableStyleText(table, &AiTableStyle::headerBackground)).value_or(kHeaderBackground);
    look.textColor = _parseHexColor(tableStyleText(table, &AiTableStyle::headerColor)).value_or(kHeaderText);
    look.fontSize = baseFontSize(table);
    // The header is bold unless the style says otherwise: no style, or one that does not switch it
    // off, leaves it bold.
    look.bold = !(table.style && table.style->headerBold == false);
    // The column's alignment is applied after the table's, so it wins where both are given. Only
    // the alignment comes from the column here; its `style` is meant for the data cells and does
    // not touch the header.
    look.align = _parseTextAlign(tableStyleText(table, &AiTableStyle::align));
    if (column < table.columns.size()) {
        if (const auto align = _parseTextAlign(table.columns.at(column).align)) look.align = align;
    }
    return look;
}

// Layers go from general to particular: table, column, row, cell, and a later one wins. `row`
// counts data rows from 0 without the header and must exist; `column` may lie beyond the listed
// columns or the row's cells, and those layers are then skipped.
_ResolvedCellVisual aiDataCellVisual(const AiTableBlock& table, int row, int column, bool onUserBubble) {
    _ResolvedCellVisual look;
    look.background = _parseHexColor(tableStyleText(table, &AiTableStyle::background))
                          .value_or(onUserBubble ? kUserRowBackground : QColor(Qt::white));
    look.textColor = bubbleText(onUserBubble);
    look.fontSize = baseFontSize(table);
    look.align = _parseTextAlign(tableStyleText(table, &AiTableStyle::align));
    const AiTableColumn* tableColumn = column < table.columns.size() ? &table.columns.at(column) : nullptr;
    if (tableColumn) {
        if (const auto align = _parseTextAlign(tableColumn->align)) look.align = align;
        look = _applyRichStyle(look, tableColumn->style);
    }
    const AiTableDataRow& dataRow = table.rows.at(row);
    look = _applyRichStyle(look, dataRow.style);
    if (column < dataRow.cells.size()) look = _applyRichStyle(look, dataRow.cells.at(column).style);
    // Data rows 0, 2, 4 and so on are shaded. This has to come last, when it is known whether a
    // column, row or cell chose a background. The table's own background is not marked as
    // explicit, so the shading replaces it in these rows.
    if (!look.backgroundExplicit && row % 2 == 0)
        look.background = _parseHexColor(tableStyleText(table, &AiTableStyle::alternateRowBackground))
                              .value_or(onUserBubble ? kUserAlternateRow : kAlternateRow);
    return look;
}

AiTableTitleLook aiTableTitleLook(const AiTableBlock& table, bool onUserBubble) {
    AiTableTitleLook look;
    look.color = onUserBubble ? QColor(Qt::white) : kTitleDefault;
    look.fontSize = baseFontSize(table);
    if (!table.titleStyle) return look;
    const AiRichStyle& style = *table.titleStyle;
    if (const auto color = _parseHexColor(style.color)) look.color = *color;
    if (style.fontSize && *style.fontSize > 0) look.fontSize = *style.fontSize;
    // The title style decides the weight outright, in both directions, whereas in cells a style
    // can only add bold. Its italic and alignment are not used for titles.
    look.semibold = style.bold;
    look.background = _parseHexColor(style.background);
    return look;
}

// The index wraps round after 15 colours and also accepts negative numbers: -1 % 15 is -1 in C++,
// which the added 15 turns into 14. Legend and plot both look colours up by the index of the
// series or slice, which keeps them matched.
QColor aiChartPaletteColor(int index) {
    static const QRgb palette[] = {0xE53935, 0x1E88E5, 0x43A047, 0xFF8F00, 0x8E24AA,
                                   0x00ACC1, 0xD81B60, 0x5E35B1, 0x3949AB, 0x00897B,
                                   0x7CB342, 0xC0CA33, 0xFFB300, 0x6D4C41, 0x546E7A};
    return QColor::fromRgb(palette[((index % 15) + 15) % 15]);
}

// ---- layout ----

namespace {

struct LegendItem {
    QColor color;
    QString text;
    QRectF rect;  // relative to the legend's top-left
};

}  // namespace

// The finished geometry for one width. Rectangles are in the layout's coordinates, but `columnX`
// and `rowTop` count from the table's box and the legend's entries from `legendTop`. Blocks with
// nothing to show get no item, so an item's place in `items` may differ from its `blockIndex`; use
// the latter to reach the block.
struct AiRichContentLayout::Laid {
    int width = -1;
    int height = 0;
    struct Item {
        int blockIndex = 0;
        QRect rect;  // the whole block
        // Text block.
        QRect textRect;
        // Table.
        QRect titleRect;
        QRect boxRect;
        QList<int> columnX;  // left edge of each column inside the box, plus the right edge
        QList<int> rowTop;   // header (when present) and data rows, plus the bottom
        bool hasHeader = false;
        // The cells' text size against the table's own, and their side padding at that size.
        double cellScale = 1;
        int cellPadX = kCellPadX;
        // Chart.
        QRect plot;
        QList<LegendItem> legend;
        QPoint legendTop;
    };
    QList<Item> items;
};

AiRichContentLayout::AiRichContentLayout(AiContentBlocks blocks, bool onUserBubble)
    : blocks_(std::move(blocks)), onUserBubble_(onUserBubble) {}

AiRichContentLayout::~AiRichContentLayout() = default;

// Keeps the layout of the latest width only. The returned reference lasts until the next call with
// a different width, which replaces the object, so don't hold it across calls that may ask for
// another width. The cache also relies on `blocks_` staying unchanged.
const AiRichContentLayout::Laid& AiRichContentLayout::laid(int width) {
    width = std::max(width, 1);
    if (laid_ && laid_->width == width) return *laid_;
    auto out = std::make_unique<Laid>();
    out->width = width;
    int y = 0;
    for (int index = 0; index < blocks_.size(); ++index) {
        const AiContentBlock& block = blocks_.at(index);
        Laid::Item item;
        item.blockIndex = index;
        int height = 0;
        if (const auto* text = std::get_if<AiTextBlock>(&block)) {
            const std::optional<AiRichStyle>& style = text->style;
            const double size = style && style->fontSize && *style->fontSize > 0 ? *style->fontSize : 15;
            const QFont font = aiRichContentViewFontOf(size, style && style->bold, style && style->italic);
            // Only a readable background makes a box, and only a box has padding: at width 300 a
            // boxed text gets 280 to wrap in, a plain one the full 300. paint() tests the same
            // colour before it draws the box.
            const bool boxed = style && _parseHexColor(style->background);
            const int padX = boxed ? kBoxPadX : 0;
            const int padY = boxed ? kBoxPadY : 0;
            const int textHeight = aiRichContentViewWrappedHeight(font, width - 2 * padX, text->text);
            item.textRect = QRect(padX, y + padY, width - 2 * padX, textHeight);
            height = textHeight + 2 * padY;
        } else if (const auto* table = std::get_if<AiTableBlock>(&block)) {
            const int n = table->effectiveColumnCount();
            // Leaving before `y` moves on means that an empty table takes neither height nor a
            // gap. The same goes for a chart without data.
            if (n == 0) continue;
            int top = y;
            if (table->title && !isAiBlank(*table->title)) {
                const AiTableTitleLook look = aiTableTitleLook(*table, onUserBubble_);
                const int pad = look.background ? kBoxPadX : 0;
                // A title on a coloured background is inset by 10 at the sides and 4 above and
                // below. paint() applies the same inset to the text, and the two must change
                // together.
                const int padY = look.background ? kBoxPadY / 2 : 0;
                const int h = aiRichContentViewWrappedHeight(
                    aiRichContentViewFontOf(look.fontSize, look.semibold), width - 2 * pad, *table->title);
                item.titleRect = QRect(0, top, width, h + 2 * padY);
                top += item.titleRect.height() + kAiRichContentViewTitleGap;
            }
            // Each column at least as wide as its widest run that has no place to break, at the
            // cells' size; the size shrinks until those runs fit side by side. `wholeWord`: the
            // longest run of ideographs kept on one line.
            const auto minimumsAt = [&](double scale, int padX, qsizetype wholeWord = kWholeWord) {
                QList<int> minimums;
                // Titles and cells are measured in their own look, because bold or a larger size
                // in a single cell widens the whole column. A row that has no cell in this column
                // adds nothing.
                for (int c = 0; c < n; ++c) {
                    double widest = 0;
                    if (c < table->columns.size()) {
                        const _ResolvedCellVisual look = aiHeaderCellVisual(*table, c);
                        widest = widestUnbreakable(QFontMetricsF(aiRichContentViewFontOf(
                                                       look.fontSize * scale, look.bold, look.italic)),
                                                   table->columns.at(c).title, wholeWord);
                    }
                    for (int r = 0; r < table->rows.size(); ++r) {
                        const QList<AiTableCellData>& cells = table->rows.at(r).cells;
                        if (c >= cells.size()) continue;
                        const _ResolvedCellVisual look = aiDataCellVisual(*table, r, c, onUserBubble_);
                        widest = std::max(
                            widest, widestUnbreakable(QFontMetricsF(aiRichContentViewFontOf(
                                                          look.fontSize * scale, look.bold, look.italic)),
                                                      cells.at(c).text, wholeWord));
                    }
                    minimums.append(int(std::ceil(widest)) + 2 * padX);
                }
                return minimums;
            };
            QList<int> minimums = minimumsAt(1, kCellPadX);
            // Padding is left out of the ratio because the text alone must make up the difference.
            // Three columns needing 420 in 300 have 48 of padding: 252 / 372 gives scale 0.68. The
            // minimums are then measured again, since fonts round to whole pixels and the result
            // may still be too wide. Each turn lowers the scale by at least 0.02 until the
            // smallest one, so the loop ends. If the text does not fit even then, the weights
            // decide the columns.
            for (double scale = 1;;) {
                const int needed = std::accumulate(minimums.begin(), minimums.end(), 0);
                if (needed <= width || scale <= kSmallestTableScale) break;
                const int pads = 2 * item.cellPadX * n;
                scale = std::max(kSmallestTableScale, std::min(scale - 0.02, scale * double(width - pads) /
                                                                                 std::max(1, needed - pads)));
                item.cellScale = scale;
                // The side padding shrinks with the text, from 8 at full size to 5 at scale 0.6
                // (4.8 rounded). It is kept in the item because paint() has to inset the cell text
                // by the same amount it was wrapped for.
                item.cellPadX = std::max(kSmallestCellPadX, int(std::lround(kCellPadX * scale)));
                minimums = minimumsAt(item.cellScale, item.cellPadX);
            }
            // Where the table has room, longer words of ideographs ("宠物医疗用品") stay whole too:
            // each column that needs the least more for them first, as far as the room goes.
            {
                // The same measurement with no limit on runs of ideographs. The difference to
                // `minimums` is what a column would still need to keep its longest run on one
                // line.
                const QList<int> whole =
                    minimumsAt(item.cellScale, item.cellPadX, std::numeric_limits<qsizetype>::max());
                QList<int> order;
                for (int c = 0; c < n; ++c)
                    if (whole.at(c) > minimums.at(c)) order.append(c);
                std::sort(order.begin(), order.end(), [&](int a, int b) {
                    return whole.at(a) - minimums.at(a) < whole.at(b) - minimums.at(b);
                });
                // A pixel a column stays free for the rounding of the column edges.
                int needed = std::accumulate(minimums.begin(), minimums.end(), 0) + n;
                // With 30 pixels left and columns that want 10 and 25 more, the first gets its 10
                // and the second the remaining 20. Serving the smallest wishes first lets more
                // columns reach their full word. If the minimums already exceed the width, the
                // first `more` is negative and nothing changes. The raised minimums still fit the
                // width, as aiTableColumnEdges requires before it respects them.
                for (const int c : order) {
                    const int more = std::min(whole.at(c) - minimums.at(c), width - needed);
                    if (more <= 0) break;
                    needed += more;
                    minimums[c] += more;
                }
            }
            item.columnX = aiTableColumnEdges(aiTableColumnWeights(*table), minimums, width);
            item.hasHeader = !table->columns.isEmpty();
            int rowY = 0;
            // A row is as high as its tallest wrapped cell plus 6 above and below; unlike the side
            // padding, this does not shrink with the scale. The column edges must be final before
            // this runs, as the wrapping depends on them.
            const auto rowHeight = [&](auto lookOf, auto textOf) {
                int tallest = 0;
                for (int c = 0; c < n; ++c) {
                    const _ResolvedCellVisual look = lookOf(c);
                    const int cellWidth = item.columnX.at(c + 1) - item.columnX.at(c) - 2 * item.cellPadX;
                    tallest = std::max(tallest, aiRichContentViewWrappedHeight(
                                                    aiRichContentViewFontOf(look.fontSize * item.cellScale,
                                                                            look.bold, look.italic),
                                                    cellWidth, textOf(c)));
                }
                return tallest + 2 * kCellPadY;
            };
            if (item.hasHeader) {
                item.rowTop.append(rowY);
                rowY +=
                    rowHeight([&](int c) { return aiHeaderCellVisual(*table, c); },
                              [&](int c) {
                                  return c < table->columns.size() ? table->columns.at(c).title : QString();
                              });
            }
            for (int r = 0; r < table->rows.size(); ++r) {
                item.rowTop.append(rowY);
                const AiTableDataRow& row = table->rows.at(r);
                rowY +=
                    rowHeight([&](int c) { return aiDataCellVisual(*table, r, c, onUserBubble_); },
                              [&](int c) { return c < row.cells.size() ? row.cells.at(c).text : QString(); });
            }
            // The closing entry is the bottom of the last row, so row r always spans from entry r
            // to r + 1 and the list is one longer than the number of rows.
            item.rowTop.append(rowY);
            // One pixel more than the rows need, for the lower border of the box.
            item.boxRect = QRect(0, top, width, rowY + 1);
            height = item.boxRect.bottom() + 1 - y;
        } else if (const auto* chart = std::get_if<AiChartBlock>(&block)) {
            if (!chart->hasData()) continue;
            int top = y;
            if (chart->title && !isAiBlank(*chart->title)) {
                const int h =
                    aiRichContentViewWrappedHeight(aiRichContentViewFontOf(14, true), width, *chart->title);
                item.titleRect = QRect(0, top, width, h);
                top += h + kAiRichContentViewTitleGap;
            }
            item.plot = QRect(0, top, width, kChartHeight);
            top += kChartHeight + kAiRichContentViewTitleGap;
            // Legend items flow from the left and wrap.
            const QFont legendFont = aiRichContentViewFontOf(kLegendFontSize, false);
            const QFontMetricsF metrics(legendFont);
            QList<LegendItem> legend;
            if (chart->chartKind == AiChartKind::pie) {
                double total = 0;
                for (const AiChartSlice& slice : chart->slices) total += slice.value;
                for (int i = 0; i < chart->slices.size(); ++i) {
                    const AiChartSlice& slice = chart->slices.at(i);
                    QString text = slice.name + u' ' + chart->unit + aiChartValueText(slice.value);
                    // Shares are written only when the total is above zero, which avoids dividing
                    // by zero. A slice of 30 in a total of 120 is shown as 25 percent.
                    if (total > 0)
                        text += QStringLiteral("（") + formatFixed(slice.value / total * 100, 1) +
                                QStringLiteral("%）");
                    legend.append({aiChartPaletteColor(i), text, {}});
                }
            } else {
                for (int j = 0; j < chart->series.size(); ++j)
                    legend.append({aiChartPaletteColor(j), chart->series.at(j).name, {}});
            }
            double x = 0;
            double ly = 0;
            // Entries 140, 100 and 90 wide in a width of 300 start at 0 and 154; the third would
            // start at 268 and pass the edge, so it opens a second row 20 lower. An entry wider
            // than the chart is cut to the chart's width. The test for x > 0 keeps such an entry
            // from leaving an empty row before it.
            for (LegendItem& entry : legend) {
                const double w =
                    std::min<double>(width, kLegendSquare + 6 + metrics.horizontalAdvance(entry.text));
                if (x > 0 && x + w > width) {
                    x = 0;
                    ly += kLegendRowHeight;
                }
                entry.rect = QRectF(x, ly, w, kLegendRowHeight);
                x += w + kLegendGap;
            }
            item.legend = legend;
            item.legendTop = QPoint(0, top);
            const int legendHeight = legend.isEmpty() ? 0 : int(ly) + kLegendRowHeight;
            height = top + legendHeight - y;
        } else {
            continue;
        }
        item.rect = QRect(0, y, width, height);
        out->items.append(item);
        y += height + kAiRichContentViewBlockGap;
    }
    // Each block added a gap after itself, so the one after the last block is taken off again.
    out->height = out->items.isEmpty() ? 0 : y - kAiRichContentViewBlockGap;
    laid_ = std::move(out);
    return *laid_;
}

// Heights are remembered for each width asked, while the full layout is kept for one width only. A
// parent that tries several widths in turn thus gets repeated answers without a new layout. Like
// the layout, these numbers hold only while the blocks stay the same.
int AiRichContentLayout::heightForWidth(int width) {
    width = std::max(width, 1);
    if (auto it = heights_.constFind(width); it != heights_.constEnd()) return *it;
    const int height = laid(width).height;
    heights_.insert(width, height);
    return height;
}

// A rough height from character counts alone, with no font measuring and no change to the caches.
// A text of 100 characters at size 15 in a width of 300 counts as 5 lines of 22, so 110. Narrow
// Latin letters make the estimate too high. It must skip the same empty blocks as laid(), or the
// gaps would be counted differently.
int AiRichContentLayout::estimatedHeight(int width) const {
    width = std::max(width, 1);
    const auto lineHeight = [](double size) { return int(std::ceil(size * 1.45)); };
    // Lines of a text at `size` in `room`, each character as wide as the font is high.
    const auto lines = [](const QString& text, double size, int room) {
        int count = 0;
        for (const QStringView line : QStringView(text).split(u'\n'))
            count += std::max<int>(1, int(std::ceil(line.size() * size / std::max(1, room))));
        return count;
    };
    int y = 0;
    int blocks = 0;
    for (const AiContentBlock& block : blocks_) {
        int height = 0;
        if (const auto* text = std::get_if<AiTextBlock>(&block)) {
            const std::optional<AiRichStyle>& style = text->style;
            const double size = style && style->fontSize && *style->fontSize > 0 ? *style->fontSize : 15;
            const bool boxed = style && _parseHexColor(style->background);
            height = lines(text->text, size, width - (boxed ? 2 * kBoxPadX : 0)) * lineHeight(size) +
                     (boxed ? 2 * kBoxPadY : 0);
        } else if (const auto* table = std::get_if<AiTableBlock>(&block)) {
            const int n = table->effectiveColumnCount();
            if (n == 0) continue;
            const double size = baseFontSize(*table);
            if (table->title && !isAiBlank(*table->title))
                height += lineHeight(size) + kAiRichContentViewTitleGap;
            // Columns count as equally wide here; weights, minimums and the smaller scale of tight
            // tables are ignored. The room can turn negative in a narrow table, which `lines`
            // handles by using at least 1.
            const int cellRoom = width / n - 2 * kCellPadX;
            const auto rowHeight = [&](const auto& textOf) {
                int most = 1;
                for (int c = 0; c < n; ++c) most = std::max(most, lines(textOf(c), size, cellRoom));
                return most * lineHeight(size) + 2 * kCellPadY;
            };
            if (!table->columns.isEmpty())
                height += rowHeight([&](int c) { return c < table->columns.size() ? table->columns.at(c).title : QString(); });
            for (const AiTableDataRow& row : table->rows)
                height += rowHeight([&](int c) { return c < row.cells.size() ? row.cells.at(c).text : QString(); });
            height += 1;
        } else if (const auto* chart = std::get_if<AiChartBlock>(&block)) {
            if (!chart->hasData()) continue;
            if (chart->title && !isAiBlank(*chart->title))
                height += lineHeight(14) + kAiRichContentViewTitleGap;
            const int entries = int(chart->chartKind == AiChartKind::pie ? chart->slices.size() : chart->series.size());
            // Assumes two legend entries to a row, rounded up: 5 entries take 3 rows of 20.
            height += kChartHeight + kAiRichContentViewTitleGap + (entries + 1) / 2 * kLegendRowHeight;
        } else {
            continue;
        }
        y += height + kAiRichContentViewBlockGap;
        ++blocks;
    }
    return blocks == 0 ? 0 : y - kAiRichContentViewBlockGap;
}

// The plot areas are in the layout's coordinates, with the axis strips included and the title and
// legend left out. They cover charts of each kind; a caller interested in lines only has to check
// that itself.
QList<AiRichContentLayout::ChartArea> AiRichContentLayout::chartAreas(int width) {
    QList<ChartArea> areas;
    for (const Laid::Item& item : laid(width).items)
        if (std::holds_alternative<AiChartBlock>(blocks_.at(item.blockIndex)))
            areas.append({item.blockIndex, item.plot});
    return areas;
}

namespace {

struct ValueFrame {
    QRectF plot;
    double low = 0;
    double top = 1;
    double step = 1;
    // Maps `low` to the bottom edge of the plot and `top` to its upper edge. In a plot 164 high
    // with a range of 0 to 100, the value 25 lies 41 above the bottom. `top` must differ from
    // `low`.
    double yOf(double value) const { return plot.bottom() - (value - low) / (top - low) * plot.height(); }
};

ValueFrame valueFrame(const AiChartBlock& chart, const QRect& area) {
    ValueFrame frame;
    frame.plot = QRectF(area.left() + kAxisLeft, area.top() + kPlotTop, area.width() - kAxisLeft - kPlotRight,
                        area.height() - kPlotTop - kAxisBottom);
    const AcctChartAxis axis = acctChartAxis(aiChartMaxValue(chart));
    frame.top = axis.top;
    frame.step = axis.step;
    if (chart.chartKind == AiChartKind::bar) {
        // Bars may go below zero; lines always start at 0.
        double least = 0;
        for (const AiChartSeries& series : chart.series)
            for (double value : series.values) least = std::min(least, value);
        // The lower end goes down to a whole number of steps, so that a grid line still falls on
        // zero. With a step of 50 and a least value of -70, floor(-1.4) is -2 and the axis starts
        // at -100.
        if (least < 0) frame.low = std::floor(least / axis.step) * axis.step;
    }
    return frame;
}

// Line points run from edge to edge: five categories in 200 pixels stand at 0, 50, 100, 150 and
// 200. A single category would divide by zero, so its span is taken as 1 and it stands at the left
// edge.
double lineX(const ValueFrame& frame, int n, int i) {
    const double span = n > 1 ? n - 1 : 1;
    return frame.plot.left() + frame.plot.width() * i / span;
}

// Bars stand in the middle of equal slots, which leaves room for half a group at both ends: four
// categories in 200 pixels are centred at 25, 75, 125 and 175.
double barCenterX(const ValueFrame& frame, int n, int i) {
    return frame.plot.left() + frame.plot.width() * (i + 0.5) / n;
}

void paintValueAxis(QPainter& painter, const ValueFrame& frame) {
    painter.setFont(aiRichContentViewFontOf(kAxisFontSize, false));
    // Repeated adding of the step collects rounding errors, so the last value may land slightly
    // above `top`. The extra half step still lets that line be drawn, without admitting another
    // one.
    for (double value = frame.low; value <= frame.top + frame.step / 2; value += frame.step) {
        const double y = frame.yOf(value);
        painter.setPen(QPen(kGridLine, 1));
        painter.drawLine(QPointF(frame.plot.left(), y), QPointF(frame.plot.right(), y));
        painter.setPen(kAxisText);
        painter.drawText(QRectF(frame.plot.left() - kAxisLeft, y - 8, kAxisLeft - 6, 16),
                         Qt::AlignRight | Qt::AlignVCenter, aiChartValueText(value));
    }
}

// `bars` must match the kind of chart just drawn, because bars and line points place the same
// category at different x positions. Only the chosen positions get a label, and a category without
// a prepared text falls back to its own name.
void paintCategoryAxis(QPainter& painter, const AiChartBlock& chart, const ValueFrame& frame, bool bars) {
    const int n = int(chart.categories.size());
    const QList<int> positions = chartLabelIndices(n, chartAxisLabelStep(n));
    const QStringList texts = acctChartAxisCategoryLabels(chart.categories, chart.title.value_or(QString()));
    painter.setFont(aiRichContentViewFontOf(kAxisFontSize, false));
    painter.setPen(kAxisText);
    const QFontMetricsF metrics(painter.font());
    for (int i : positions) {
        const QString text = i < texts.size() ? texts.at(i) : chart.categories.at(i);
        const double x = bars ? barCenterX(frame, n, i) : lineX(frame, n, i);
        const double w = metrics.horizontalAdvance(text) + 2;
        // Labels at the ends stay inside the chart.
        const double left =
            std::clamp(x - w / 2, frame.plot.left() - kAxisLeft, frame.plot.right() + kPlotRight - w);
        painter.drawText(QRectF(left, frame.plot.bottom() + 4, w, kAxisBottom - 6),
                         Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

// Control points are held between the lowest and highest point of their stretch, so the curve
// never swings below the zero line between two points that stand on it.
QPainterPath smoothPath(const QList<QPointF>& points) {
    const auto held = [](QPointF control, QPointF a, QPointF b) {
        control.setY(std::clamp(control.y(), std::min(a.y(), b.y()), std::max(a.y(), b.y())));
        return control;
    };
    // Needs at least one point. The direction at each point follows the line between its two
    // neighbours; at the ends the missing neighbour is replaced by the end point itself. For pixel
    // heights 0, 0, 100 the second control point of the first stretch would lie at 0 - 100 * 0.25
    // = -25, and `held` brings it back to 0.
    QPainterPath path(points.first());
    for (int i = 0; i + 1 < points.size(); ++i) {
        const QPointF before = points.at(std::max(0, i - 1));
        const QPointF from = points.at(i);
        const QPointF to = points.at(i + 1);
        const QPointF after = points.at(std::min<int>(int(points.size()) - 1, i + 2));
        path.cubicTo(held(from + (to - before) * 0.25, from, to), held(to - (after - from) * 0.25, from, to),
                     to);
    }
    return path;
}

void paintLineChart(QPainter& painter, const AiChartBlock& chart, const QRect& area) {
    const ValueFrame frame = valueFrame(chart, area);
    paintValueAxis(painter, frame);
    const int n = int(chart.categories.size());
    painter.save();
    // The margin of 6 leaves the dots on the outermost points whole, as they reach 3.5 plus half
    // their outline beyond the point. The clip is lifted by restore() before the category labels
    // are drawn, which lie below the plot.
    painter.setClipRect(frame.plot.adjusted(-6, -6, 6, 6));
    for (int j = 0; j < chart.series.size(); ++j) {
        QList<QPointF> points;
        // One point for each category: a series with fewer values is continued with 0, which
        // value() returns beyond the end of the list.
        for (int i = 0; i < n; ++i)
            points.append({lineX(frame, n, i), frame.yOf(chart.series.at(j).values.value(i))});
        const QColor color = aiChartPaletteColor(j);
        const QPainterPath curve = smoothPath(points);
        // A single series is also shaded between its curve and the zero line. The shading goes
        // first, so that the curve and its dots lie on top of it.
        if (chart.series.size() == 1) {
            QPainterPath area = curve;
            area.lineTo(points.last().x(), frame.yOf(0));
            area.lineTo(points.first().x(), frame.yOf(0));
            area.closeSubpath();
            QColor fill = color;
            fill.setAlphaF(0.12f);
            painter.fillPath(area, fill);
        }
        painter.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(color);
        for (const QPointF& point : points) painter.drawEllipse(point, 3.5, 3.5);
    }
    painter.restore();
    paintCategoryAxis(painter, chart, frame, false);
}

void paintBarChart(QPainter& painter, const AiChartBlock& chart, const QRect& area) {
    const ValueFrame frame = valueFrame(chart, area);
    paintValueAxis(painter, frame);
    const int n = int(chart.categories.size());
    const int m = int(chart.series.size());
    // A lone series gets bars 14 wide, several get 8 with gaps of 2. Three series make a group of
    // 3 * 8 + 2 * 2 = 28, so the first bar begins 14 left of the category's centre.
    const double barWidth = m == 1 ? 14 : 8;
    const double groupWidth = m * barWidth + (m - 1) * 2;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        double x = barCenterX(frame, n, i) - groupWidth / 2;
        // `x` moves on in the loop header, so a bar that is skipped for having no height still
        // keeps its place and the other series stay where they belong.
        for (int j = 0; j < m; ++j, x += barWidth + 2) {
            const double value = chart.series.at(j).values.value(i);
            const double y0 = frame.yOf(0);
            const double y1 = frame.yOf(value);
            // A value below zero hangs down from the zero line; taking the smaller y as the top
            // and the absolute difference as the height keeps the rectangle valid in both
            // directions.
            const QRectF bar(x, std::min(y0, y1), barWidth, std::abs(y1 - y0));
            if (bar.height() <= 0) continue;
            // Rounded top corners: a rounded rectangle with its lower rounding covered.
            const double radius = std::min(3.0, bar.height() / 2);
            painter.setBrush(aiChartPaletteColor(j));
            painter.drawRoundedRect(bar, radius, radius);
            painter.fillRect(bar.adjusted(0, radius, 0, 0), aiChartPaletteColor(j));
        }
    }
    paintCategoryAxis(painter, chart, frame, true);
}

void paintPieChart(QPainter& painter, const AiChartBlock& chart, const QRect& area) {
    double total = 0;
    for (const AiChartSlice& slice : chart.slices) total += slice.value;
    // Without a positive total there are no shares to draw, so the plot stays empty. Written this
    // way round, the test also catches a total that is not a number.
    if (!(total > 0)) return;
    constexpr double hole = 32;
    constexpr double thickness = 55;
    const double outer = hole + thickness;
    const QPointF centre(area.center().x() + 0.5, area.center().y() + 0.5);
    const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(centre.x() - hole, centre.y() - hole, 2 * hole, 2 * hole);
    double start = 90;  // from twelve o'clock, clockwise
    QList<std::pair<double, double>> spans;
    for (int i = 0; i < chart.slices.size(); ++i) {
        // Qt counts angles anticlockwise, so a negative sweep goes clockwise. A quarter of the
        // total sweeps -90 and runs from 90 to 0, from twelve to three o'clock.
        const double sweep = -chart.slices.at(i).value / total * 360;
        QPainterPath section;
        // The ring piece follows the outer arc forwards and the inner arc backwards; arcTo joins
        // the two with a straight line and closeSubpath adds the other side.
        section.arcMoveTo(outerBox, start);
        section.arcTo(outerBox, start, sweep);
        section.arcTo(innerBox, start + sweep, -sweep);
        section.closeSubpath();
        painter.fillPath(section, aiChartPaletteColor(i));
        spans.append({start, sweep});
        start += sweep;
    }
    // Gaps of 2 px between sections.
    if (chart.slices.size() > 1) {
        painter.setPen(QPen(Qt::white, 2));
        for (const auto& [angle, sweep] : spans) {
            const double radians = qDegreesToRadians(angle);
            // The sine is negated because y grows downwards on the screen while the angles count
            // anticlockwise.
            const QPointF direction(std::cos(radians), -std::sin(radians));
            painter.drawLine(centre + direction * (hole - 1), centre + direction * (outer + 1));
        }
    }
    painter.setFont(aiRichContentViewFontOf(10, true));
    painter.setPen(Qt::white);
    for (int i = 0; i < spans.size(); ++i) {
        const auto& [angle, sweep] = spans.at(i);
        const double radians = qDegreesToRadians(angle + sweep / 2);
        const QPointF at = centre + QPointF(std::cos(radians), -std::sin(radians)) * (hole + thickness / 2);
        const QString text = formatFixed(chart.slices.at(i).value / total * 100, 1) + u'%';
        painter.drawText(QRectF(at.x() - 30, at.y() - 8, 60, 16), Qt::AlignCenter, text);
    }
}

// Serves direct painting as well as the pictures, so it draws only from the rectangles it is
// given, which the caller moves for a picture. The title is read without a check: laid() sets
// `titleRect` only where there is a title that is not blank.
void paintChartBlock(QPainter& painter, const AiChartBlock& chart, const QRect& titleRect, const QRect& plot,
                     const QList<LegendItem>& legend, QPoint legendTop, bool onUserBubble) {
    if (!titleRect.isNull()) {
        painter.setFont(aiRichContentViewFontOf(14, true));
        painter.setPen(bubbleText(onUserBubble));
        drawWrapped(painter, titleRect, Qt::AlignLeft | Qt::AlignTop, *chart.title);
    }
    if (chart.chartKind == AiChartKind::pie)
        paintPieChart(painter, chart, plot);
    else if (chart.chartKind == AiChartKind::bar)
        paintBarChart(painter, chart, plot);
    else
        paintLineChart(painter, chart, plot);
    painter.setFont(aiRichContentViewFontOf(kLegendFontSize, false));
    for (const LegendItem& entry : legend) {
        const QRectF rect = entry.rect.translated(legendTop);
        const QRectF square(rect.left(), rect.center().y() - kLegendSquare / 2.0, kLegendSquare, kLegendSquare);
        painter.fillRect(square, entry.color);
        painter.setPen(bubbleText(onUserBubble));
        painter.drawText(rect.adjusted(kLegendSquare + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    }
}

}  // namespace

// A null `visible` paints the whole layout. Otherwise blocks and table rows outside it are
// skipped, and `missingCharts_` then names only charts in view whose picture is still to be made.
// The list starts afresh with each paint, so renderChartPictures() works from the latest one.
void AiRichContentLayout::paint(QPainter& painter, int width, const QRect& visible) {
    const Laid& layout = laid(width);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    missingCharts_.clear();
    if (chartsFromPictures_ && (pictures_.width != layout.width || pictures_.ratio != ratio)) {
        // Pictures of another width or screen are of no use any more.
        pictures_ = {layout.width, ratio, {}};
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Laid::Item& item : layout.items) {
        if (!visible.isNull() && !visible.intersects(item.rect)) continue;
        const AiContentBlock& block = blocks_.at(item.blockIndex);
        if (const auto* text = std::get_if<AiTextBlock>(&block)) {
            const std::optional<AiRichStyle>& style = text->style;
            if (style) {
                if (const auto background = _parseHexColor(style->background)) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(*background);
                    painter.drawRoundedRect(item.rect, kAiRichContentViewRadius, kAiRichContentViewRadius);
                }
            }
            const double size = style && style->fontSize && *style->fontSize > 0 ? *style->fontSize : 15;
            painter.setFont(aiRichContentViewFontOf(size, style && style->bold, style && style->italic));
            painter.setPen(style ? _parseHexColor(style->color).value_or(bubbleText(onUserBubble_))
                                 : bubbleText(onUserBubble_));
            const Qt::Alignment align = style ? horizontal(_parseTextAlign(style->align)) : Qt::AlignLeft;
            drawWrapped(painter, item.textRect, align | Qt::AlignTop, text->text);
        } else if (const auto* table = std::get_if<AiTableBlock>(&block)) {
            if (!item.titleRect.isNull()) {
                const AiTableTitleLook look = aiTableTitleLook(*table, onUserBubble_);
                QRect titleText = item.titleRect;
                if (look.background) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(*look.background);
                    painter.drawRoundedRect(item.titleRect, kAiRichContentViewRadius,
                                            kAiRichContentViewRadius);
                    titleText = item.titleRect.adjusted(kBoxPadX, kBoxPadY / 2, -kBoxPadX, -kBoxPadY / 2);
                }
                painter.setFont(aiRichContentViewFontOf(look.fontSize, look.semibold));
                painter.setPen(look.color);
                drawWrapped(painter, titleText, Qt::AlignLeft | Qt::AlignVCenter, *table->title);
            }
            const QColor line =
                _parseHexColor(tableStyleText(*table, &AiTableStyle::borderColor)).value_or(kLineDefault);
            const QColor boxBackground =
                _parseHexColor(tableStyleText(*table, &AiTableStyle::background)).value_or(QColor(Qt::white));
            // Moved in by half a pixel so that the border, one pixel wide, falls on whole pixels
            // and stays inside the box.
            const QRectF box = QRectF(item.boxRect).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath clip;
            clip.addRoundedRect(box, kAiRichContentViewRadius, kAiRichContentViewRadius);
            painter.save();
            // Cell backgrounds are plain rectangles; the clip keeps them from showing outside the
            // rounded corners. It is lifted before the border is drawn, so the border itself is
            // not cut by it.
            painter.setClipPath(clip);
            painter.fillRect(item.boxRect, boxBackground);
            const int n = int(item.columnX.size()) - 1;
            const int rowCount = int(item.rowTop.size()) - 1;
            for (int r = 0; r < rowCount; ++r) {
                const int top = item.boxRect.top() + item.rowTop.at(r);
                const int bottom = item.boxRect.top() + item.rowTop.at(r + 1);
                if (!visible.isNull() && (bottom < visible.top() || top > visible.bottom())) continue;
                const bool header = item.hasHeader && r == 0;
                // With a header, table row 1 is data row 0. The row shading depends on this number
                // too, so the first data row is shaded with or without a header.
                const int dataRow = item.hasHeader ? r - 1 : r;
                for (int c = 0; c < n; ++c) {
                    const _ResolvedCellVisual look =
                        header ? aiHeaderCellVisual(*table, c)
                               : aiDataCellVisual(*table, dataRow, c, onUserBubble_);
                    const QRect cell(item.boxRect.left() + item.columnX.at(c), top,
                                     item.columnX.at(c + 1) - item.columnX.at(c), bottom - top);
                    painter.fillRect(cell, look.background);
                    QString text;
                    if (header)
                        text = c < table->columns.size() ? table->columns.at(c).title : QString();
                    else if (c < table->rows.at(dataRow).cells.size())
                        text = table->rows.at(dataRow).cells.at(c).text;
                    painter.setFont(
                        aiRichContentViewFontOf(look.fontSize * item.cellScale, look.bold, look.italic));
                    painter.setPen(look.textColor);
                    drawWrapped(painter, cell.adjusted(item.cellPadX, kCellPadY, -item.cellPadX, -kCellPadY),
                                horizontal(look.align) | Qt::AlignVCenter, text);
                    if (c + 1 < n) {
                        painter.setPen(QPen(line, 1));
                        // The line covers the last pixel column of this cell. The next cell begins
                        // one pixel further right, so its background does not paint over the line.
                        painter.drawLine(QPointF(cell.right() + 0.5, top),
                                         QPointF(cell.right() + 0.5, bottom));
                    }
                }
                // The last row carries no line; the header has one only when rows follow.
                if (r + 1 < rowCount) {
                    painter.setPen(QPen(line, 1));
                    // This too stays inside its own row, in the last pixel above `bottom`, where
                    // the background of the row below does not reach it.
                    painter.drawLine(QPointF(item.boxRect.left(), bottom - 0.5),
                                     QPointF(item.boxRect.right(), bottom - 0.5));
                }
            }
            painter.restore();
            painter.setPen(QPen(line, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, kAiRichContentViewRadius, kAiRichContentViewRadius);
        } else if (const auto* chart = std::get_if<AiChartBlock>(&block)) {
            if (!chartsFromPictures_) {
                paintChartBlock(painter, *chart, item.titleRect, item.plot, item.legend, item.legendTop,
                                onUserBubble_);
                continue;
            }
            // The picture is made on a later turn; until then the box stays empty.
            const QImage picture = pictures_.width == width && pictures_.ratio == ratio
                                       ? pictures_.byBlock.value(item.blockIndex)
                                       : QImage();
            if (picture.isNull())
                missingCharts_.append(item.blockIndex);
            else
                painter.drawImage(item.rect.topLeft(), picture);
        }
    }
    painter.restore();
}

// Makes the pictures the latest paint() lacked and returns true if there is something new to show,
// in which case another paint is needed. The list is emptied on entry, so a chart is asked for
// again only by a further paint. Before the first paint in picture mode there is nothing to do.
bool AiRichContentLayout::renderChartPictures() {
    const QList<int> missing = std::exchange(missingCharts_, {});
    if (missing.isEmpty() || pictures_.width < 1) return false;
    bool made = false;
    for (const Laid::Item& item : laid(pictures_.width).items) {
        if (!missing.contains(item.blockIndex) || pictures_.byBlock.contains(item.blockIndex)) continue;
        const auto* chart = std::get_if<AiChartBlock>(&blocks_.at(item.blockIndex));
        if (!chart || item.rect.isEmpty()) continue;
        // The image is sized in device pixels: a block of 300 by 260 at ratio 1.5 becomes 450 by
        // 390. With the ratio set on the image, the painter still works in the layout's units and
        // the same drawing code fits.
        QImage picture((QSizeF(item.rect.size()) * pictures_.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(pictures_.ratio);
        // A new QImage holds undefined pixels, so it must be cleared; transparent lets the bubble
        // behind the chart show through.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The picture begins at the block's own corner, so title, plot and legend are shifted by
        // this much. paint() puts the picture back at the same corner.
        const QPoint origin = item.rect.topLeft();
        paintChartBlock(painter, *chart, item.titleRect.translated(-origin), item.plot.translated(-origin), item.legend,
                        item.legendTop - origin, onUserBubble_);
        // Drawing has to be finished before the image is stored, as the stored copy shares its
        // pixels.
        painter.end();
        pictures_.byBlock.insert(item.blockIndex, picture);
        made = true;
    }
    return made;
}

// `x` is in the layout's coordinates, and points up to 10 pixels to either side count. With
// categories 8 pixels apart, a pointer exactly on one also catches both neighbours, so values of
// three categories come back. Charts other than lines give an empty list; `blockIndex` must be a
// valid index.
QList<AiChartPoint> AiRichContentLayout::lineChartPointsNear(int width, int blockIndex, double x) {
    QList<AiChartPoint> points;
    const auto* chart = std::get_if<AiChartBlock>(&blocks_.at(blockIndex));
    if (!chart || chart->chartKind != AiChartKind::line) return points;
    for (const Laid::Item& item : laid(width).items) {
        if (item.blockIndex != blockIndex) continue;
        const ValueFrame frame = valueFrame(*chart, item.plot);
        const int n = int(chart->categories.size());
        for (int i = 0; i < n; ++i) {
            if (std::abs(lineX(frame, n, i) - x) > 10) continue;
            for (int j = 0; j < chart->series.size(); ++j)
                points.append({j, i, chart->series.at(j).values.value(i)});
        }
    }
    return points;
}

// ---- the widget ----

AiRichContentView::AiRichContentView(AiContentBlocks blocks, bool onUserBubble, QWidget* parent)
    : QWidget(parent), layout_(std::make_unique<AiRichContentLayout>(std::move(blocks), onUserBubble)) {
    // Without tracking, Qt sends move events only while a button is pressed, and the tooltips
    // would not follow the pointer.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth(), since the height of wrapped text depends on the
    // width it gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AiRichContentView::~AiRichContentView() {
    // No tooltip outlives its chart.
    if (showsTooltip_) hideChartTooltip();
}

int AiRichContentView::heightForWidth(int width) const {
    return layout_->heightForWidth(width);
}

QSize AiRichContentView::sizeHint() const {
    // Before the widget has a size, 320 stands in for its width so that the hint still has a
    // usable height.
    const int w = width() > 0 ? width() : 320;
    return {w, layout_->heightForWidth(w)};
}

void AiRichContentView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    layout_->paint(painter, width(), event->rect());
}

void AiRichContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The hint is computed from the current width, so a new width makes the old hint stale and the
    // parent layout has to be told.
    updateGeometry();
}

void AiRichContentView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    for (const AiRichContentLayout::ChartArea& area : layout_->chartAreas(width())) {
        if (!area.plot.contains(at.toPoint())) continue;
        const auto& chart = std::get<AiChartBlock>(layout_->blocks().at(area.blockIndex));
        const QString text =
            aiLineTooltipText(chart, layout_->lineChartPointsNear(width(), area.blockIndex, at.x()));
        // Empty for a chart that is not a line chart or when no point is near. The loop ends and
        // the code below takes away a tooltip left from an earlier position.
        if (text.isEmpty()) break;
        showChartTooltip(this, text, mapToGlobal(at.toPoint()));
        showsTooltip_ = true;
        return;
    }
    // hideChartTooltip() takes no widget, so the flag makes sure that a view removes a tooltip
    // only after showing one itself. It is cleared each time, and the destructor and leaveEvent
    // rely on it in the same way.
    if (showsTooltip_) hideChartTooltip();
    showsTooltip_ = false;
}

void AiRichContentView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (showsTooltip_) hideChartTooltip();
    showsTooltip_ = false;
}
