#pragma once

#include "core/foundation/startup/ui_config.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class Ticker;

// The category tiles of one half of the records tab, all drawn by this one widget: each tile is
// the icon in a tinted circle and the label under it on a white rounded tile, a custom category's
// tile with a thin border in the grid's colour. The tiles lie as a GridLayoutRule says for the
// width inside the margins (TileGridLayout::tileRects); the height follows the width, so the grid
// sits in a scroll area that scrolls vertically. One widget instead of one per tile: a tab with
// dozens of tiles is built, styled and shown at once.
//
// A click released on the tile it was pressed on taps it. A custom tile held for kLongPressDelay,
// or its context menu (a right click or the menu key), is its long press instead; a press that
// leaves the tile is neither. Tab and Shift+Tab walk the tiles one by one before leaving the
// grid, the arrows move between them, Space and Enter tap the focused one. A tile shows hover,
// pressed and focus; its label is cut to the tile's width, with the whole name as its tooltip.
// Each tile is a button to assistive tools, named by its label.
class RecordCategoryGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongPressDelay{500};

    struct Tile {
        QString icon;
        QString label;
        // Drawn with the border; takes a long press.
        bool isCustom = false;
        bool operator==(const Tile&) const = default;
    };

    RecordCategoryGrid(GridLayoutRule rule, QColor color, QWidget* parent = nullptr);
    ~RecordCategoryGrid() override;

    // Called with the tile's index; the grid may be given new tiles from inside.
    std::function<void(int)> onTap;
    std::function<void(int)> onLongPress;

    const QList<Tile>& tiles() const { return tiles_; }
    void setTiles(QList<Tile> tiles);
    int count() const { return int(tiles_.size()); }
    const QColor& color() const { return color_; }
    const GridLayoutRule& rule() const { return rule_; }
    void setRule(GridLayoutRule rule);

    // Where tile `index` lies in the grid's own coordinates; empty for no tile.
    QRect tileRect(int index) const;
    // The tile under a point of the grid; -1 between and past the tiles.
    int tileAt(const QPoint& point) const;
    // The label as the tile shows it, cut to its width.
    QString shownLabel(int index) const;
    // The tile that keyboard focus is on while the grid has focus; -1 when none.
    int focusedTile() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class RecordCategoryTileAccessible;

    // The tile rectangles for the present width, worked out when first asked for.
    void layOut() const;
    const QStaticText& shownText(int index) const;
    void updateTile(int index);
    void setHovered(int index);
    // The tile under the resting pointer, after the tiles or their places changed beneath it.
    void hoverUnderPointer();
    void setFocusedTile(int index);
    // Lets go of a press without a tap.
    void release();
    void holdElapsed();
    void tap(int index);
    void longPress(int index);
    bool takesLongPress(int index) const;

    GridLayoutRule rule_;
    QColor color_;
    QList<Tile> tiles_;
    // Laid out for the width they were laid out at; each label cut to its tile's width when the
    // tile is first painted (most tiles of a long grid are never scrolled to).
    mutable QList<QRect> rects_;
    // The label as laid out once, shaped a single time for measuring and drawing.
    mutable QList<std::optional<QStaticText>> shown_;
    mutable int laidOutWidth_ = -1;
    mutable QPoint laidOutAt_;
    int hovered_ = -1;
    int focused_ = -1;
    // The tile a press (mouse or Space) began on, and whether the pointer is still on it.
    int pressed_ = -1;
    bool down_ = false;
    Ticker* holdTimer_;
};
