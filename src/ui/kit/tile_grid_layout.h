#pragma once

#include "core/foundation/startup/ui_config.h"

#include <QLayout>
#include <QList>

// Lays its widgets out as a grid of equal tiles in the order they were added, row by row, as a
// GridLayoutRule says for the width it is given: the number of columns, the tile size (the width
// split between the columns after the spacing, the height from the width by the aspect ratio) and
// the spacing both ways. The layout's height follows its width (heightForWidth), so it sits in a
// scroll area that scrolls vertically. Hidden widgets take no cell.
class TileGridLayout : public QLayout {
public:
    explicit TileGridLayout(GridLayoutRule rule, QWidget* parent = nullptr);
    ~TileGridLayout() override;

    const GridLayoutRule& rule() const { return rule_; }
    void setRule(GridLayoutRule rule);

    // The tile rectangles of `count` tiles in a content width (margins excluded), relative to the
    // content's top left corner.
    static QList<QRect> tileRects(const GridLayoutRule& rule, int width, int count);
    // The height of `count` tiles laid out in a content width.
    static int tilesHeight(const GridLayoutRule& rule, int width, int count);
    // The content width a grid of `count` tiles prefers: four tiles of the largest size, or one row
    // of what there is.
    static int preferredWidth(const GridLayoutRule& rule, int count);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> visibleItems() const;

    GridLayoutRule rule_;
    QList<QLayoutItem*> items_;
};
