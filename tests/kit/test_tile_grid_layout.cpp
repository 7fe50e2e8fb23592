#include "support/test_registry.h"
#include "ui/kit/tile_grid_layout.h"

#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(GridLayoutRule)

namespace {

// The desktop category grid: as many columns of at most 96 as fit, 4 apart both ways, 1.1 wide to
// 1 high.
const GridLayoutRule kMaxExtent{std::nullopt, 96, 4, 4, 1.1};
const GridLayoutRule kFourColumns{4, 96, 4, 4, 1.1};

using Rects = QList<QRect>;

}  // namespace

// The tile grid: where its tiles go for a width, that it fills the width with even gaps, and that it
// lays out real widgets (margins, hidden ones, the height it asks for).
class TestTileGridLayout : public QObject {
    Q_OBJECT

private slots:
    void tilesForAWidth_data() {
        QTest::addColumn<GridLayoutRule>("rule");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<Rects>("rects");
        // 400 holds four slots of 100: tiles of 97 by 88.18, rows 92.18 apart.
        QTest::newRow("four columns from the width")
            << kMaxExtent << 400 << 6
            << Rects{QRect(0, 0, 97, 88),   QRect(101, 0, 97, 88), QRect(202, 0, 97, 88),
                     QRect(303, 0, 97, 88), QRect(0, 92, 97, 88),  QRect(101, 92, 97, 88)};
        // Two tiles of 48.5: the edges are rounded, so the gap stays 4 and the grid ends at 101.
        QTest::newRow("just over one slot")
            << kMaxExtent << 101 << 3
            << Rects{QRect(0, 0, 49, 44), QRect(53, 0, 48, 44), QRect(0, 48, 49, 44)};
        QTest::newRow("one slot exactly")
            << kMaxExtent << 96 << 2 << Rects{QRect(0, 0, 96, 87), QRect(0, 91, 96, 88)};
        QTest::newRow("a fixed number of columns")
            << kFourColumns << 1000 << 5
            << Rects{QRect(0, 0, 247, 225), QRect(251, 0, 247, 225), QRect(502, 0, 247, 225),
                     QRect(753, 0, 247, 225), QRect(0, 229, 247, 224)};
        QTest::newRow("nothing to lay out") << kMaxExtent << 400 << 0 << Rects{};
    }
    void tilesForAWidth() {
        QFETCH(GridLayoutRule, rule);
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(Rects, rects);
        QCOMPARE(TileGridLayout::tileRects(rule, width, count), rects);
    }

    // At every width the tiles of a row line up, the gaps are the spacing (give or take the pixel
    // that rounding moves), no tile is more than a pixel wider than another, and the last column
    // ends at the right edge.
    void everyWidthIsFilledEvenly() {
        for (int width = 40; width <= 1600; ++width) {
            const int columns = kMaxExtent.columnCount(width);
            const Rects rects = TileGridLayout::tileRects(kMaxExtent, width, columns * 3);
            int narrowest = width;
            int widest = 0;
            for (int i = 0; i < rects.size(); ++i) {
                const QRect& tile = rects[i];
                narrowest = std::min(narrowest, tile.width());
                widest = std::max(widest, tile.width());
                if (i % columns == 0) {
                    QCOMPARE(tile.left(), 0);
                } else {
                    const QRect& before = rects[i - 1];
                    QCOMPARE(tile.top(), before.top());
                    QVERIFY2(qAbs(tile.left() - before.right() - 1 - 4) <= 1,
                             qPrintable(QString::number(width)));
                }
                if (i % columns == columns - 1) QCOMPARE(tile.right(), width - 1);
                if (i >= columns)
                    QVERIFY2(qAbs(tile.top() - rects[i - columns].bottom() - 1 - 4) <= 1,
                             qPrintable(QString::number(width)));
            }
            QVERIFY2(widest - narrowest <= 1, qPrintable(QString::number(width)));
        }
    }

    void laysOutWidgetsInsideItsMargins() {
        QWidget host;
        auto* grid = new TileGridLayout(kMaxExtent, &host);
        grid->setContentsMargins(10, 4, 10, 10);
        QList<QWidget*> tiles;
        for (int i = 0; i < 6; ++i) {
            auto* tile = new QWidget(&host);
            grid->addWidget(tile);
            tiles.append(tile);
        }
        // A hidden tile takes no cell: the next one moves up into its place.
        tiles[1]->hide();
        QVERIFY(grid->hasHeightForWidth());
        // 400 of content: the grid of the first case, five tiles in two rows.
        QCOMPARE(grid->heightForWidth(420), 4 + 180 + 10);
        host.resize(420, grid->heightForWidth(420));
        grid->activate();
        QCOMPARE(tiles[0]->geometry(), QRect(10, 4, 97, 88));
        QCOMPARE(tiles[2]->geometry(), QRect(111, 4, 97, 88));
        QCOMPARE(tiles[4]->geometry(), QRect(313, 4, 97, 88));
        QCOMPARE(tiles[5]->geometry(), QRect(10, 96, 97, 88));

        // Taken out, a tile leaves the grid to the others.
        QLayoutItem* taken = grid->takeAt(0);
        QCOMPARE(taken->widget(), tiles[0]);
        delete taken;
        QCOMPARE(grid->count(), 5);
        grid->activate();
        QCOMPARE(tiles[2]->geometry(), QRect(10, 4, 97, 88));
    }
};

MOSS_GUI_TEST(TestTileGridLayout, ui)
#include "test_tile_grid_layout.moc"
