#include "line_chart_fixtures.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <limits>

namespace {

// Expense of a week and of the week before.
const QList<double> kWeek{0, 35.5, 120, 0, 66, 12.3, 0};
const QList<double> kWeekBefore{20, 0, 45, 88, 0, 0, 150};

// Moves the pointer over `widget` to `pos`, from elsewhere first: a move to where the pointer already
// is (the last test may have left it there) is no move.
void lineChartCardHover(QWidget* widget, QPoint pos) {
    QTest::mouseMove(widget, pos == QPoint(1, 1) ? QPoint(2, 2) : QPoint(1, 1));
    QTest::mouseMove(widget, pos);
}

QString tooltipText() {
    ChartTooltip* tip = currentChartTooltip();
    return tip && tip->isVisible() ? tip->text() : QString();
}

// Whether a pixel within 4 pixels of `at` has (nearly) the colour `colour`.
bool lineChartCardColourNear(const QImage& image, QPoint at, const QColor& colour) {
    for (int y = at.y() - 4; y <= at.y() + 4; ++y)
        for (int x = at.x() - 4; x <= at.x() + 4; ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <= 24)
                return true;
        }
    return false;
}

// Counts the paints of a widget.
struct LineChartCardPaintCount : QObject {
    explicit LineChartCardPaintCount(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

}  // namespace

// One line chart card: what it shows for its data, and the tooltip under the pointer.
class TestLineChartCard : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    line_chart_fixtures::ChartsPage charts_;

    LineChartCard* card() const { return charts_.expense; }
    QWidget* box() const { return card()->chartBox(); }
    QPoint at(int curve, int x, QPoint offset = {}) const {
        const auto p = card()->pointPosition(curve, x);
        return p ? p->toPoint() + offset : QPoint(-1, -1);
    }
    void showWeek(std::optional<QList<double>> comparison = kWeekBefore, int revision = 1) {
        card()->setData(card_("本周支出变化", comparison, revision));
    }
    LineChartCardData card_(const QString& title, std::optional<QList<double>> comparison,
                            int revision) const {
        return line_chart_fixtures::card(
            title, line_chart_fixtures::kExpense, line_chart_fixtures::week(), kWeek, std::move(comparison),
            QStringLiteral("2026-12 第2周 12/7~12/13"), QStringLiteral("2026-12 第1周 11/30~12/6"), revision);
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        charts_ = line_chart_fixtures::chartsPage();
        QVERIFY(bed_->open(charts_.page));
    }
    void cleanup() { bed_.reset(); }

    // New data (another revision) replaces the chart shown by one that stands whole from its first
    // frame, dots and all: the week's last point, at the chart's right end, is drawn in the first
    // paint. Only a change within the same chart draws in; new data that comes while it does, with
    // or without a comparison, replaces it safely and stands whole at once.
    void newDataStandsWholeAChangeDrawsIn() {
        LineChartCard::setAnimationsEnabled(true);
        LineChartCardPaintCount paints(box());
        int revision = 0;
        for (const std::optional<QList<double>>& comparison :
             {std::optional<QList<double>>(kWeekBefore), std::optional<QList<double>>()}) {
            int before = paints.count;
            showWeek(comparison, ++revision);
            QVERIFY(card()->curvesDrawnIn());
            QTRY_VERIFY(paints.count > before);
            const QImage first = box()->grab().toImage();
            const QPoint last = at(0, int(kWeek.size()) - 1);
            QVERIFY2(lineChartCardColourNear(first, last, line_chart_fixtures::kExpense),
                     "the last point is not drawn in the first frame");

            // The same chart with other values draws them in.
            LineChartCardData changed = card_("本周支出变化", comparison, revision);
            changed.values[1] += 10;
            before = paints.count;
            card()->setData(changed);
            QVERIFY(!card()->curvesDrawnIn());
            // A few frames of the drawing in.
            QTRY_VERIFY(paints.count > before + 2);
        }
        // New data while the change still draws in.
        showWeek(kWeekBefore, ++revision);
        QVERIFY(card()->curvesDrawnIn());
        const int before = paints.count;
        QTRY_VERIFY(paints.count > before);
        QCOMPARE(card()->chartIdentity(), QStringLiteral("chart_3_cmp3"));
    }

    void noValuesShowNothing() {
        QVERIFY(card()->isEmpty());
        QVERIFY(!card()->findChild<Card*>()->isVisible());
        card()->setData(line_chart_fixtures::card("本周支出变化", line_chart_fixtures::kExpense,
                                                  line_chart_fixtures::week(), {}, kWeekBefore));
        QVERIFY(card()->isEmpty());
        QVERIFY(!card()->comparisonShown());
        QVERIFY(!card()->findChild<Card*>()->isVisible());
        // Data that had values and then has none empties the card again.
        showWeek();
        QVERIFY(card()->findChild<Card*>()->isVisible());
        card()->setData(line_chart_fixtures::card("本周支出变化", line_chart_fixtures::kExpense,
                                                  line_chart_fixtures::week(), {}));
        QVERIFY(!card()->findChild<Card*>()->isVisible());
        QVERIFY(!card()->pointPosition(0, 0));
    }

    void singleCurveHasNoLegend() {
        showWeek(std::nullopt, 3);
        QVERIFY(!card()->comparisonShown());
        QCOMPARE(card()->chartIdentity(), QStringLiteral("chart_3"));
        QCOMPARE(card()->findChild<QLabel*>("lineChartTitle")->text(), QStringLiteral("本周支出变化"));
        QVERIFY(!card()->findChild<QWidget*>("lineChartLegend")->isVisible());
        QVERIFY(card()->pointPosition(0, 6));
        QVERIFY(!card()->pointPosition(1, 0));
    }

    void emptyComparisonCountsAsNone() {
        showWeek(QList<double>{}, 3);
        QVERIFY(!card()->comparisonShown());
        QCOMPARE(card()->chartIdentity(), QStringLiteral("chart_3"));
        QVERIFY(!card()->findChild<QWidget*>("lineChartLegend")->isVisible());
    }

    void comparisonHasLegendAndIdentity() {
        LineChartCardData data = card_("本周支出变化", kWeekBefore, 3);
        data.compareRevision = 5;
        card()->setData(data);
        QVERIFY(card()->comparisonShown());
        QCOMPARE(card()->chartIdentity(), QStringLiteral("chart_3_cmp5"));
        QWidget* legend = card()->findChild<QWidget*>("lineChartLegend");
        QVERIFY(legend->isVisible());
        QStringList texts;
        for (QWidget* item : legend->findChildren<QWidget*>()) texts << item->property("text").toString();
        QCOMPARE(texts, (QStringList{"2026-12 第2周 12/7~12/13", "2026-12 第1周 11/30~12/6"}));
    }

    // The comparison's extra values are not drawn and do not stretch the scale.
    void longerComparisonIsCut() {
        QList<double> longer = kWeekBefore;
        longer.append(9000);
        showWeek(longer);
        QVERIFY(card()->pointPosition(1, 6));
        QVERIFY(!card()->pointPosition(1, 7));
        QCOMPARE(card()->scale().hi, 150.0);
    }

    // Points stand left to right at equal steps, higher values higher up; one point stands in the
    // middle of the chart.
    void pointsWhereTheirValuesAre() {
        showWeek(std::nullopt);
        const QPointF first = *card()->pointPosition(0, 0);
        const QPointF second = *card()->pointPosition(0, 1);
        const QPointF third = *card()->pointPosition(0, 2);
        QVERIFY(first.x() < second.x());
        QVERIFY(qAbs((third.x() - second.x()) - (second.x() - first.x())) < 1);
        QVERIFY(third.y() < second.y());  // 120 above 35.5
        QVERIFY(second.y() < first.y());  // 35.5 above 0
        QVERIFY(box()->rect().contains(first.toPoint()) && box()->rect().contains(third.toPoint()));

        card()->setData(line_chart_fixtures::card("全部支出变化", line_chart_fixtures::kExpense,
                                                  line_chart_fixtures::allYears(), {120}, {}, {}, {}, 2));
        const QPointF only = *card()->pointPosition(0, 0);
        QVERIFY(qAbs(only.x() - box()->width() / 2.0) < box()->width() / 6.0);
        QVERIFY(box()->rect().contains(only.toPoint()));
    }

    void hoverNearAPointShowsBothCurves() {
        showWeek();
        lineChartCardHover(box(), at(0, 2, {6, -30}));
        QCOMPARE(tooltipText(), QStringLiteral("12/9 120.00 周三\n对比 12/2 45.00 周三"));
        // Inside the window, above the pointer.
        ChartTooltip* tip = currentChartTooltip();
        const QRect inWindow(tip->pos(), tip->size());
        QVERIFY(bed_->window()->rect().contains(inWindow));
    }

    void farFromEveryPointShowsNothing() {
        showWeek();
        const int between = (at(0, 2).x() + at(0, 3).x()) / 2;
        lineChartCardHover(box(), QPoint(between, at(0, 2).y()));
        QVERIFY(!currentChartTooltip());
        // Moving onto a point shows it, moving off hides it again.
        lineChartCardHover(box(), at(0, 3));
        QCOMPARE(tooltipText(), QStringLiteral("12/10 0.00 周四\n对比 12/3 88.00 周四"));
        lineChartCardHover(box(), QPoint(between, at(0, 2).y()));
        QVERIFY(!currentChartTooltip());
    }

    void dragFollowsAndReleaseHides() {
        showWeek(std::nullopt);
        QTest::mousePress(box(), Qt::LeftButton, {}, at(0, 1));
        QCOMPARE(tooltipText(), QStringLiteral("12/8 35.50 周二"));
        QMouseEvent drag(QEvent::MouseMove, QPointF(at(0, 4)), box()->mapToGlobal(QPointF(at(0, 4))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box(), &drag);
        QCOMPARE(tooltipText(), QStringLiteral("12/11 66.00 周五"));
        QTest::mouseRelease(box(), Qt::LeftButton, {}, at(0, 4));
        QVERIFY(!currentChartTooltip());
    }

    void valueThatIsNotANumberShowsAsZero() {
        QList<double> values = kWeek;
        values[1] = std::numeric_limits<double>::quiet_NaN();
        card()->setData(line_chart_fixtures::card("本周支出变化", line_chart_fixtures::kExpense,
                                                  line_chart_fixtures::week(), values));
        lineChartCardHover(box(), at(0, 1));
        QCOMPARE(tooltipText(), QStringLiteral("12/8 0.00 周二"));
        QCOMPARE(card()->scale(), lineChartScale(kWeek, std::nullopt));
    }

    void leavingHides() {
        showWeek();
        lineChartCardHover(box(), at(0, 5));
        QVERIFY(currentChartTooltip());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(box(), &leave);
        QVERIFY(!currentChartTooltip());
    }

    void wheelHidesAndScrollsThePage() {
        showWeek();
        lineChartCardHover(box(), at(0, 5));
        QVERIFY(currentChartTooltip());
        const QPointF pos = at(0, 5);
        QWheelEvent wheel(pos, box()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box(), &wheel);
        QVERIFY(!currentChartTooltip());
        QVERIFY(!wheel.isAccepted());
    }

    void pageScrollHides() {
        showWeek();
        charts_.income->setData(line_chart_fixtures::card("本周收入变化", line_chart_fixtures::kIncome,
                                                          line_chart_fixtures::week(), kWeekBefore));
        charts_.scroll->widget()->setMinimumHeight(1500);
        QTRY_VERIFY(charts_.scroll->verticalScrollBar()->isVisible());
        // The cards narrow beside the scroll bar.
        settleWindow(bed_->window());
        lineChartCardHover(box(), at(0, 5));
        QVERIFY(currentChartTooltip());
        charts_.scroll->verticalScrollBar()->setValue(30);
        QVERIFY(!currentChartTooltip());
    }

    void newDataHidesTheTooltipTheSameDataKeepsIt() {
        showWeek(kWeekBefore, 1);
        lineChartCardHover(box(), at(0, 5));
        QVERIFY(currentChartTooltip());
        showWeek(kWeekBefore, 1);
        QVERIFY(currentChartTooltip());
        showWeek(kWeekBefore, 2);
        QVERIFY(!currentChartTooltip());
    }

    void hidingTheCardHidesItsTooltip() {
        showWeek();
        lineChartCardHover(box(), at(0, 5));
        QVERIFY(currentChartTooltip());
        charts_.expense->hide();
        QVERIFY(!currentChartTooltip());
    }

    // Another chart's tooltip is not this card's to hide.
    void anotherChartsTooltipStays() {
        showWeek();
        charts_.income->setData(line_chart_fixtures::card("本周收入变化", line_chart_fixtures::kIncome,
                                                          line_chart_fixtures::week(), kWeekBefore));
        lineChartCardHover(charts_.income->chartBox(), charts_.income->pointPosition(0, 3)->toPoint());
        QCOMPARE(tooltipText(), QStringLiteral("12/10 88.00 周四"));
        showWeek(kWeekBefore, 7);
        QCOMPARE(tooltipText(), QStringLiteral("12/10 88.00 周四"));
    }
};

MOSS_GUI_TEST(TestLineChartCard, ui)
#include "test_line_chart_card.moc"
