#include "support/manual_ticker.h"
#include "support/test_registry.h"
#include "ui/ledger/record_category_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <optional>

namespace {

// Three columns of tiles 100 px wide and about 91 px high, 8 px apart.
const GridLayoutRule kRecordCategoryGridRule{
    .columns = 3, .maxTileExtent = 100, .mainAxisSpacing = 8, .crossAxisSpacing = 8, .childAspectRatio = 1.1};

// Five tiles: four presets and a custom one last.
QList<RecordCategoryGrid::Tile> recordCategoryGridTiles() {
    return {{QStringLiteral("restaurant"), QStringLiteral("餐饮"), false},
            {QStringLiteral("directions_car"), QStringLiteral("交通"), false},
            {QStringLiteral("shopping_cart"), QStringLiteral("购物"), false},
            {QStringLiteral("home"), QStringLiteral("住房"), false},
            {QStringLiteral("label_important_outline"), QStringLiteral("停车"), true}};
}

// The grid between two text fields in a window, counting its taps and long presses by index.
struct RecordCategoryGridBed {
    QWidget window;
    QLineEdit* before = new QLineEdit();
    RecordCategoryGrid* grid;
    QLineEdit* after = new QLineEdit();
    QList<int> taps;
    QList<int> longPresses;

    explicit RecordCategoryGridBed(int width = 340,
                                   QList<RecordCategoryGrid::Tile> tiles = recordCategoryGridTiles())
        : grid(new RecordCategoryGrid(kRecordCategoryGridRule, QColor(0xE5, 0x39, 0x35))) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(before);
        layout->addWidget(grid);
        layout->addWidget(after);
        grid->onTap = [this](int index) { taps.append(index); };
        grid->onLongPress = [this](int index) { longPresses.append(index); };
        grid->setTiles(std::move(tiles));
        window.resize(width, 400);
        window.show();
    }
    QPoint centreOf(int index) const { return grid->tileRect(index).center(); }
    // The menu key on the focused tile, or a right click on a tile.
    void contextMenu(QContextMenuEvent::Reason reason, QPoint at = {}) {
        QContextMenuEvent event(reason, at, grid->mapToGlobal(at));
        QApplication::sendEvent(grid, &event);
    }
};

}  // namespace

// The records tab's tiles as one widget: taps and long presses by mouse and keyboard, focus
// walking the tiles, the tooltip of a cut label and the tiles as buttons to assistive tools.
class TestRecordCategoryGrid : public QObject {
    Q_OBJECT

    std::optional<ManualTickerFactory> tickers_;

private slots:
    void init() { tickers_.emplace(); }
    void cleanup() { tickers_.reset(); }

    // A hold of the long-press delay is a long press and no tap; a tile without one takes a hold
    // as a tap; a press that leaves the tile is neither, and one that comes back is a tap again.
    void tapAndLongPress_data() {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("longPresses");
        QTest::newRow("custom: click") << 4 << "click" << 1 << 0;
        QTest::newRow("custom: hold") << 4 << "hold" << 0 << 1;
        QTest::newRow("custom: right click") << 4 << "context" << 0 << 1;
        QTest::newRow("custom: press, leave, hold") << 4 << "leave" << 0 << 0;
        QTest::newRow("custom: press, leave, back") << 4 << "back" << 1 << 0;
        QTest::newRow("custom: press, release on another tile") << 4 << "other" << 0 << 0;
        QTest::newRow("preset: click") << 0 << "click" << 1 << 0;
        QTest::newRow("preset: hold") << 0 << "hold" << 1 << 0;
        QTest::newRow("preset: right click") << 0 << "context" << 0 << 0;
    }
    void tapAndLongPress() {
        QFETCH(int, tile);
        QFETCH(QString, gesture);
        QFETCH(int, taps);
        QFETCH(int, longPresses);
        RecordCategoryGridBed bed;
        QVERIFY(QTest::qWaitForWindowExposed(&bed.window));
        RecordCategoryGrid* grid = bed.grid;
        const QPoint inside = bed.centreOf(tile);
        const QPoint outside(inside.x(), grid->height() + 50);
        const auto move = [grid](QPoint to) {
            QMouseEvent event(QEvent::MouseMove, QPointF(to), grid->mapToGlobal(QPointF(to)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(grid, &event);
        };

        if (gesture == u"click") {
            QTest::mouseClick(grid, Qt::LeftButton, {}, inside);
        } else if (gesture == u"hold") {
            QTest::mousePress(grid, Qt::LeftButton, {}, inside);
            QCOMPARE(tickers_->active().size(), tile == 4 ? 1 : 0);
            if (tile == 4)
                QCOMPARE(tickers_->active().first()->period(), RecordCategoryGrid::kLongPressDelay);
            tickers_->fireAll();
            QTest::mouseRelease(grid, Qt::LeftButton, {}, inside);
        } else if (gesture == u"leave" || gesture == u"back") {
            QTest::mousePress(grid, Qt::LeftButton, {}, inside);
            move(outside);
            if (gesture == u"leave") {
                tickers_->fireAll();
                QTest::mouseRelease(grid, Qt::LeftButton, {}, outside);
            } else {
                move(inside);
                QTest::mouseRelease(grid, Qt::LeftButton, {}, inside);
            }
        } else if (gesture == u"other") {
            QTest::mousePress(grid, Qt::LeftButton, {}, inside);
            move(bed.centreOf(0));
            QTest::mouseRelease(grid, Qt::LeftButton, {}, bed.centreOf(0));
        } else {
            bed.contextMenu(QContextMenuEvent::Mouse, inside);
        }
        QCOMPARE(bed.taps, QList<int>(taps, tile));
        QCOMPARE(bed.longPresses, QList<int>(longPresses, tile));
        // No long press is left waiting to fire later.
        QVERIFY(tickers_->active().isEmpty());
    }

    // From the field before the grid, Tab comes to the first tile and walks the tiles one by one
    // before it leaves; Shift+Tab from the field after comes to the last; the arrows move in the
    // grid of three columns; Space and Enter tap the focused tile; the menu key is a custom tile's
    // long press.
    void keysWalkAndTapTheTiles_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QList<int>>("longPresses");
        QTest::addColumn<QString>("focusEnd");
        QTest::newRow("tab, space") << "tab space" << QList<int>{0} << QList<int>{} << "grid";
        QTest::newRow("tab, tab, enter") << "tab tab enter" << QList<int>{1} << QList<int>{} << "grid";
        QTest::newRow("right, down, left, space")
            << "tab right down left space" << QList<int>{3} << QList<int>{} << "grid";
        QTest::newRow("down past the last row stays")
            << "tab right down down space" << QList<int>{4} << QList<int>{} << "grid";
        QTest::newRow("left at the first stays, up at the top stays")
            << "tab left up enter" << QList<int>{0} << QList<int>{} << "grid";
        QTest::newRow("shift+tab comes in at the last")
            << "backtab menu" << QList<int>{} << QList<int>{4} << "grid";
        QTest::newRow("menu on a preset is nothing") << "tab menu" << QList<int>{} << QList<int>{} << "grid";
        QTest::newRow("tab leaves after the last tile")
            << "tab tab tab tab tab tab" << QList<int>{} << QList<int>{} << "after";
        QTest::newRow("shift+tab leaves before the first")
            << "tab backtab" << QList<int>{} << QList<int>{} << "before";
    }
    void keysWalkAndTapTheTiles() {
        QFETCH(QString, keys);
        QFETCH(QList<int>, taps);
        QFETCH(QList<int>, longPresses);
        QFETCH(QString, focusEnd);
        RecordCategoryGridBed bed;
        QVERIFY(QTest::qWaitForWindowActive(&bed.window));
        const QStringList sequence = keys.split(u' ');
        // Shift+Tab comes from the field after the grid, everything else from the one before.
        (sequence.first() == u"backtab" ? bed.after : bed.before)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        const QMap<QString, Qt::Key> named{{"right", Qt::Key_Right}, {"left", Qt::Key_Left},
                                           {"up", Qt::Key_Up},       {"down", Qt::Key_Down},
                                           {"space", Qt::Key_Space}, {"enter", Qt::Key_Return}};
        for (const QString& key : sequence) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (key == u"tab")
                QTest::keyClick(focus, Qt::Key_Tab);
            else if (key == u"backtab")
                QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
            else if (key == u"menu")
                bed.contextMenu(QContextMenuEvent::Keyboard);
            else
                QTest::keyClick(focus, named.value(key));
        }
        QCOMPARE(bed.taps, taps);
        QCOMPARE(bed.longPresses, longPresses);
        QWidget* const ends = focusEnd == u"grid"    ? static_cast<QWidget*>(bed.grid)
                              : focusEnd == u"after" ? static_cast<QWidget*>(bed.after)
                                                     : static_cast<QWidget*>(bed.before);
        QCOMPARE(QApplication::focusWidget(), ends);
        // Assistive tools follow the focused tile.
        if (focusEnd == u"grid") {
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bed.grid);
            QAccessibleInterface* focused = list->focusChild();
            QVERIFY(focused);
            QCOMPARE(list->indexOfChild(focused), bed.grid->focusedTile());
            QVERIFY(focused->state().focused);
        }
    }

    // A label wider than its tile is cut, and the tile's tooltip is the whole name; a label that
    // fits has none.
    void aCutLabelHasTheWholeNameAsTooltip() {
        const QString longName = QStringLiteral("一个很长很长的分类名称");
        RecordCategoryGridBed bed(340, {{QStringLiteral("home"), QStringLiteral("住房"), false},
                                        {QStringLiteral("label_important_outline"), longName, true}});
        QVERIFY(QTest::qWaitForWindowExposed(&bed.window));
        QCOMPARE(bed.grid->shownLabel(0), QStringLiteral("住房"));
        QVERIFY(bed.grid->shownLabel(1) != longName);
        QVERIFY(bed.grid->shownLabel(1).endsWith(QChar(0x2026)));
        QVERIFY(longName.startsWith(bed.grid->shownLabel(1).chopped(1)));

        const auto hover = [&](int index) {
            QHelpEvent event(QEvent::ToolTip, bed.centreOf(index),
                             bed.grid->mapToGlobal(bed.centreOf(index)));
            QApplication::sendEvent(bed.grid, &event);
        };
        hover(0);
        QVERIFY(QToolTip::text().isEmpty());
        hover(1);
        QCOMPARE(QToolTip::text(), longName);
    }

    // The pointer over a tile is a pointing hand and the tile shows it is under the pointer; between
    // the tiles and off the grid neither.
    void thePointerIsAHandOverTheTilesOnly() {
        RecordCategoryGridBed bed;
        QVERIFY(QTest::qWaitForWindowExposed(&bed.window));
        RecordCategoryGrid* grid = bed.grid;
        const QPoint gap(grid->tileRect(0).right() + 4, grid->tileRect(0).center().y());
        QCOMPARE(grid->tileAt(gap), -1);
        // Coming up under a pointer that has not moved.
        QEnterEvent enter(QPointF(bed.centreOf(1)), QPointF(bed.centreOf(1)),
                          grid->mapToGlobal(QPointF(bed.centreOf(1))));
        QApplication::sendEvent(grid, &enter);
        QCOMPARE(grid->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(grid, bed.centreOf(2));
        QTRY_COMPARE(grid->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(grid, gap);
        QTRY_COMPARE(grid->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(grid, bed.centreOf(4));
        QTRY_COMPARE(grid->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(bed.before, bed.before->rect().center());
        QTRY_COMPARE(grid->cursor().shape(), Qt::ArrowCursor);
    }

    // Assistive tools see a button per tile where it lies on the screen, and pressing it taps it.
    void tilesAreButtonsToAssistiveTools() {
        RecordCategoryGridBed bed;
        QVERIFY(QTest::qWaitForWindowExposed(&bed.window));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bed.grid);
        QVERIFY(list);
        QCOMPARE(list->childCount(), 5);
        QAccessibleInterface* parking = list->child(4);
        QCOMPARE(parking->text(QAccessible::Name), QStringLiteral("停车"));
        QCOMPARE(parking->parent(), list);
        const QRect onScreen(bed.grid->mapToGlobal(bed.grid->tileRect(4).topLeft()),
                             bed.grid->tileRect(4).size());
        QCOMPARE(parking->rect(), onScreen);
        QCOMPARE(list->childAt(onScreen.center().x(), onScreen.center().y()), parking);
        parking->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        parking->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QCOMPARE(bed.taps, QList<int>{4});
        QCOMPARE(bed.longPresses, QList<int>{4});
        // Fewer tiles: the ones gone are gone for the tools too.
        bed.grid->setTiles(recordCategoryGridTiles().mid(0, 2));
        QCOMPARE(list->childCount(), 2);
        QVERIFY(!parking->isValid());
    }
};

MOSS_GUI_TEST(TestRecordCategoryGrid, ui)
#include "test_record_category_grid.moc"
