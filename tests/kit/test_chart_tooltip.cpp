/*
 * Tests the chart tooltip from the placing arithmetic up to the box on screen.
 * chartTooltipPosition is checked with plain numbers, chartTooltipTouch with pointer events that
 * should or should not ask for a tooltip, and showChartTooltip in a real window. The current
 * tooltip is shared by the whole application, so tests read it back through currentChartTooltip
 * and look among a window's children for leftovers. Points are handed over in global coordinates,
 * while the box is placed in those of the window that holds the chart.
 */
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using OptPointF = std::optional<QPointF>;
// Makes both types usable as test data columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ChartPointerPhase)
Q_DECLARE_METATYPE(OptPointF)

namespace {

// Counts what can be seen; a tooltip that was taken down may exist hidden for a moment before it
// is deleted.
QList<ChartTooltip*> visibleTooltips(const QWidget* window) {
    QList<ChartTooltip*> out;
    for (ChartTooltip* t : window->findChildren<ChartTooltip*>())
        if (t->isVisible()) out << t;
    return out;
}

// Its values carry no weight here: the tests look at whether a spot is present and whether it is
// passed on unchanged.
const ChartTouchedSpot kSpot{0, 3, 42.5, QColor(0xE5, 0x73, 0x73)};

}  // namespace

// The one floating chart tooltip: where it goes, when a pointer event asks for it, and that there
// is never more than one.
class TestChartTooltip : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* window_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* chart_ = nullptr;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 700)});
        // A chart-sized box inside a page that scrolls, as the statistics tab holds its charts.
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll_ = new QScrollArea();
        scroll_->setWidgetResizable(true);
        auto* content = new QWidget();
        // Taller than the 700 high window, so that the scroll bar has a range. Without it,
        // setValue(40) in scrollingHides would be clamped to 0 and nothing would scroll.
        content->setMinimumHeight(2000);
        chart_ = new QWidget(content);
        chart_->setGeometry(20, 100, 360, 220);
        scroll_->setWidget(content);
        layout->addWidget(scroll_);
        QVERIFY(bed_->open(page));
        window_ = bed_->window();
    }
    void cleanup() { bed_.reset(); }

    void position_data() {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QPointF>("touch");
        QTest::addColumn<QPointF>("topLeft");
        const QSizeF screen(400, 800);
        const QSizeF box(100, 40);
        // The box is centred on the touch, x = 200 - 100 / 2 = 150, and its lower edge stays 30
        // above it, y = 300 - 30 - 40 = 230.
        QTest::newRow("centred 30 above the touch")
            << screen << box << QPointF(200, 300) << QPointF(150, 230);
        // Centred, the box would start at 340 and run to 440. It is held at 400 - 100 - 4 = 296
        // instead.
        QTest::newRow("near the right edge: 4 inside")
            << screen << box << QPointF(390, 300) << QPointF(296, 230);
        QTest::newRow("near the left edge: 4 inside") << screen << box << QPointF(10, 300) << QPointF(4, 230);
        // Above the touch the box would start at 50 - 30 - 40 = -20, off the screen, so it flips
        // to 50 + 30 = 80.
        QTest::newRow("near the top: 30 below the touch")
            << screen << box << QPointF(200, 50) << QPointF(150, 80);
        // 74 - 30 - 40 gives exactly 4, which is still allowed; the flip starts below that.
        QTest::newRow("exactly 4 from the top stays above")
            << screen << box << QPointF(200, 74) << QPointF(150, 4);
        // The right limit would be 80 - 100 - 4 = -24, left of the left limit. The left one wins,
        // so the start of the text stays in view.
        QTest::newRow("a box wider than the screen starts at 4")
            << QSizeF(80, 800) << box << QPointF(40, 300) << QPointF(4, 230);
    }
    void position() {
        QFETCH(QSizeF, screen);
        QFETCH(QSizeF, box);
        QFETCH(QPointF, touch);
        QFETCH(QPointF, topLeft);
        QCOMPARE(chartTooltipPosition(screen, box, touch), topLeft);
    }

    void touchDecision_data() {
        QTest::addColumn<ChartPointerPhase>("phase");
        QTest::addColumn<OptPointF>("position");
        QTest::addColumn<bool>("withSpot");
        QTest::addColumn<bool>("shows");
        const OptPointF at = QPointF(50, 60);
        QTest::newRow("hover") << ChartPointerPhase::hover << at << true << true;
        QTest::newRow("press") << ChartPointerPhase::press << at << true << true;
        QTest::newRow("move") << ChartPointerPhase::move << at << true << true;
        // Release, leave and cancel end the tooltip even though a position and a spot are both
        // given.
        QTest::newRow("release ends") << ChartPointerPhase::release << at << true << false;
        QTest::newRow("leave ends") << ChartPointerPhase::leave << at << true << false;
        QTest::newRow("cancel ends") << ChartPointerPhase::cancel << at << true << false;
        QTest::newRow("no spot touched") << ChartPointerPhase::move << at << false << false;
        QTest::newRow("no position") << ChartPointerPhase::move << OptPointF{} << true << false;
    }
    void touchDecision() {
        QFETCH(ChartPointerPhase, phase);
        QFETCH(OptPointF, position);
        QFETCH(bool, withSpot);
        QFETCH(bool, shows);
        const QList<ChartTouchedSpot> spots = withSpot ? QList{kSpot} : QList<ChartTouchedSpot>{};
        const auto touch = chartTooltipTouch(chart_, phase, position, spots);
        QCOMPARE(touch.has_value(), shows);
        // Rows that show nothing have no touch to look into.
        if (!touch) return;
        // The point is the one all positioned rows use, (50, 60) in the chart, converted to global
        // coordinates.
        QCOMPARE(touch->globalPosition, chart_->mapToGlobal(QPoint(50, 60)));
        QCOMPARE(touch->spots, spots);
    }

    // Without a chart on screen there is nothing to point at, whether the chart is null, hidden or
    // was never shown, even with a valid phase, position and spot.
    void noTouchWithoutAChartOnScreen() {
        QVERIFY(!chartTooltipTouch(nullptr, ChartPointerPhase::move, QPointF(1, 1), {kSpot}));
        chart_->hide();
        QVERIFY(!chartTooltipTouch(chart_, ChartPointerPhase::move, QPointF(1, 1), {kSpot}));
        QWidget unshown;
        QVERIFY(!chartTooltipTouch(&unshown, ChartPointerPhase::move, QPointF(1, 1), {kSpot}));
    }

    void showsOverTheWindowAtTheTouch() {
        const QString text = QStringLiteral("12/9 35.50 周三\n对比 12/2 12.00 周三");
        // The same chart point is needed twice: in window coordinates for the expected place, and
        // in global ones for the call.
        const QPoint touch = chart_->mapTo(window_, QPoint(180, 120));
        showChartTooltip(chart_, text, chart_->mapToGlobal(QPoint(180, 120)));
        ChartTooltip* tip = currentChartTooltip();
        QVERIFY(tip);
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->parentWidget(), static_cast<QWidget*>(window_));
        QCOMPARE(tip->text(), text);
        // Mouse events pass through to the chart beneath, so the box cannot cut off the hover that
        // keeps it up.
        QVERIFY(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The box is the text's size plus 16 either side and 8 above and below.
        QFont font = tip->font();
        font.setPixelSize(13);
        font.setWeight(QFont::Bold);
        const QRect textBounds =
            QFontMetrics(font).boundingRect(QRect(0, 0, 220, 10000), Qt::AlignRight | Qt::TextWordWrap, text);
        QCOMPARE(tip->size(), QSize(textBounds.width() + 32, textBounds.height() + 16));
        QCOMPARE(tip->pos(), chartTooltipPosition(window_->size(), tip->size(), touch).toPoint());
        QVERIFY(tip->geometry().bottom() < touch.y());
    }

    void longTextWrapsAt220() {
        const QString text =
            QStringLiteral("对比 一段很长很长很长很长很长很长很长很长很长很长很长很长的标签 12.00");
        // A touch this close to the left edge would push a wide box out of the window, so the
        // wrapping and the 4 margin are tested together.
        showChartTooltip(chart_, text, chart_->mapToGlobal(QPoint(10, 200)));
        ChartTooltip* tip = currentChartTooltip();
        QVERIFY(tip);
        QVERIFY(tip->width() <= 220 + 32);
        QVERIFY(tip->height() > tip->fontMetrics().height() * 2);
        QVERIFY(tip->geometry().left() >= 4);
        // QRect::right() is one less than the real edge, so a box ending exactly 4 inside the
        // window still passes.
        QVERIFY(tip->geometry().right() < window_->width() - 4);
    }

    void oneTooltipInTheWholeApplication() {
        showChartTooltip(chart_, QStringLiteral("第一"), chart_->mapToGlobal(QPoint(20, 100)));
        QPointer<ChartTooltip> first = currentChartTooltip();
        // Another window's chart takes the one slot.
        QWidget other;
        other.resize(300, 300);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        showChartTooltip(&other, QStringLiteral("第二"), other.mapToGlobal(QPoint(100, 100)));
        // Right after the switch the first tooltip may be hidden or already deleted; the last
        // check of this test waits until it is deleted.
        QVERIFY(!first || !first->isVisible());
        QCOMPARE(currentChartTooltip()->parentWidget(), &other);
        QVERIFY(visibleTooltips(window_).isEmpty());
        QCOMPARE(visibleTooltips(&other).size(), 1);
        hideChartTooltip();
        QVERIFY(!currentChartTooltip());
        QVERIFY(visibleTooltips(&other).isEmpty());
        QTRY_VERIFY(!first);
    }

    void emptyTextOnlyHides() {
        showChartTooltip(chart_, QStringLiteral("x"), chart_->mapToGlobal(QPoint(20, 100)));
        QVERIFY(currentChartTooltip());
        // An empty text takes down the tooltip that is showing and puts none in its place.
        showChartTooltip(chart_, QString(), chart_->mapToGlobal(QPoint(20, 100)));
        QVERIFY(!currentChartTooltip());
        QVERIFY(visibleTooltips(window_).isEmpty());
    }

    // Hiding with no tooltip up does nothing, so callers need not check first.
    void hideIsSafeAnyTime() {
        hideChartTooltip();
        hideChartTooltip();
        QVERIFY(!currentChartTooltip());
    }

    void scrollingHides() {
        showChartTooltip(chart_, QStringLiteral("x"), chart_->mapToGlobal(QPoint(20, 100)));
        QVERIFY(currentChartTooltip());
        scroll_->verticalScrollBar()->setValue(40);
        // Checked straight after the scroll, with no event loop in between, so the tooltip has to
        // go as part of the value change.
        QVERIFY(!currentChartTooltip());
        QVERIFY(visibleTooltips(window_).isEmpty());
    }

    void goesWithItsChart() {
        showChartTooltip(chart_, QStringLiteral("x"), chart_->mapToGlobal(QPoint(20, 100)));
        QVERIFY(currentChartTooltip());
        // The tooltip is a child of the window, not of the chart, so deleting the chart does not
        // remove it through Qt's ownership; it has to notice that its chart is gone.
        delete chart_;
        chart_ = nullptr;
        QVERIFY(!currentChartTooltip());
        QVERIFY(visibleTooltips(window_).isEmpty());
    }
};

MOSS_GUI_TEST(TestChartTooltip, ui)
#include "test_chart_tooltip.moc"
