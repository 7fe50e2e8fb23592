/*
 * Lays items out as equal tiles, row by row, with tileRects as the one source of geometry.
 * setGeometry moves items to its rectangles and tilesHeight reads the last of them, so the height
 * reported for a width agrees with the placement at that width. Both work on visibleItems, so
 * count() can exceed the number of tiles. The static functions take content widths; the members
 * that call them remove or add the margins.
 */
#include "ui/kit/tile_grid_layout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

TileGridLayout::TileGridLayout(GridLayoutRule rule, QWidget* parent) : QLayout(parent), rule_(rule) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets inside them. takeAt returns null once the list is
// empty, which ends the loop.
TileGridLayout::~TileGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TileGridLayout::setRule(GridLayoutRule rule) {
    rule_ = rule;
    invalidate();
}

QList<QRect> TileGridLayout::tileRects(const GridLayoutRule& rule, int width, int count) {
    QList<QRect> rects;
    if (count <= 0) return rects;
    rects.reserve(count);
    const int columns = rule.columnCount(width);
    const QSizeF tile = rule.tileSize(width);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // Edges are rounded rather than sizes, so the gaps stay even and the last column ends at
        // the right edge.
        const int left = int(std::lround(column * (tile.width() + rule.crossAxisSpacing)));
        // With tiles 100.5 wide and spacing 10, column 0 spans 0 to 101 and column 1 spans 111 to
        // 211: widths differ by a pixel, the gap stays 10.
        const int right = int(std::lround(column * (tile.width() + rule.crossAxisSpacing) + tile.width()));
        const int top = int(std::lround(row * (tile.height() + rule.mainAxisSpacing)));
        const int bottom = int(std::lround(row * (tile.height() + rule.mainAxisSpacing) + tile.height()));
        // QRect's two-point constructor takes inclusive corners, hence the -1.
        rects.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }
    return rects;
}

void TileGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int TileGridLayout::count() const {
    return int(items_.size());
}

QLayoutItem* TileGridLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* TileGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations TileGridLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool TileGridLayout::hasHeightForWidth() const {
    return true;
}

int TileGridLayout::tilesHeight(const GridLayoutRule& rule, int width, int count) {
    const QList<QRect> rects = tileRects(rule, width, count);
    // Tiles fill row by row, so the last one is in the lowest row; bottom() is inclusive, hence
    // the +1.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

int TileGridLayout::preferredWidth(const GridLayoutRule& rule, int count) {
    // An empty grid counts as one column, which keeps the spacing term from going negative. Six
    // tiles of extent 200 with spacing 10 give 4 * 200 + 3 * 10 = 830.
    const int columns = std::clamp(count, 1, 4);
    return int(std::ceil(columns * rule.maxTileExtent + (columns - 1) * rule.crossAxisSpacing));
}

int TileGridLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int content = std::max(0, width - margins.left() - margins.right());
    return tilesHeight(rule_, content, int(visibleItems().size())) + margins.top() + margins.bottom();
}

QSize TileGridLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int outer = preferredWidth(rule_, int(visibleItems().size())) + margins.left() + margins.right();
    return QSize(outer, heightForWidth(outer));
}

QSize TileGridLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    // Only the margins, so the tiles set no lower limit on how far a parent may narrow the grid.
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void TileGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect content = rect.marginsRemoved(contentsMargins());
    const QList<QLayoutItem*> items = visibleItems();
    // Sized from the same filtered list, so rects[i] belongs to items[i].
    const QList<QRect> rects = tileRects(rule_, content.width(), int(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setGeometry(rects[i].translated(content.topLeft()));
}

QList<QLayoutItem*> TileGridLayout::visibleItems() const {
    QList<QLayoutItem*> visible;
    visible.reserve(items_.size());
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) visible.append(item);
    return visible;
}
