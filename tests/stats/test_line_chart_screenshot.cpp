/*
 * Fills an expense card and an income card with fixed data in a test window and saves pictures of
 * them, one slot per kind of range. A slot calls open() for a fresh window and cards, hands both
 * cards their data with setData(), then calls shoot(), with lineChartScreenshotHover() before a
 * shot that needs a tooltip. These steps share bed_ and charts_, so open() has to come first, and
 * cleanup() drops the window after the slot. The checks stop at the page opening, a tooltip
 * appearing and the image not being null; the drawing itself is not compared with anything.
 */
#include "line_chart_fixtures.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/shell/main_window.h"

#include <QTest>

namespace {

// Moves the pointer onto a point of a card's curve, from elsewhere first (a move to where the
// pointer already is would be no move).
void lineChartScreenshotHover(LineChartCard* card, int curve, int x) {
    // The old tooltip has to go first, or the wait at the end would be met at once by the one left
    // from an earlier hover.
    hideChartTooltip();
    // The position is dereferenced unchecked, so the card must already have data with a point at
    // this curve and index. Indexes count from 0: in a week, x = 6 is the seventh day.
    const QPoint at = card->pointPosition(curve, x)->toPoint();
    // The start is (1, 1) unless that is the target itself, in which case it is (2, 2), so the
    // second move always changes the position.
    QTest::mouseMove(card->chartBox(), at == QPoint(1, 1) ? QPoint(2, 2) : QPoint(1, 1));
    QTest::mouseMove(card->chartBox(), at);
    // The window system delivers the move in its own time.
    QTRY_VERIFY(currentChartTooltip());
}

}  // namespace

// The two line chart cards of the statistics tab in every mode that has them, with real-looking
// data, the comparison curves and a tooltip; the pictures are saved for a person to look at.
class TestLineChartScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Filled by open(); the expense and income pointers in it are used by the slots from then on.
    line_chart_fixtures::ChartsPage charts_;

    // Builds the window, then the page, then shows the page in the window. Emplacing also destroys
    // a bed that is still there. Animations are switched off for the whole card class before the
    // cards exist, so a grab taken right after setData() does not depend on how far an animation
    // has run.
    void open(QSize size) {
        bed_.emplace(PageTestBedOptions{.windowSize = size});
        LineChartCard::setAnimationsEnabled(false);
        charts_ = line_chart_fixtures::chartsPage();
        QVERIFY(bed_->open(charts_.page));
    }
    // Needs open() to have run, since bed_ is dereferenced here. A null image fails the slot.
    void shoot(const QString& name) {
        const QImage shot = grabAndSave(bed_->window(), name);
        QVERIFY(!shot.isNull());
    }

private slots:
    // Qt Test calls this after each slot, also after a failed one, so no window is carried over
    // into the next.
    void cleanup() { bed_.reset(); }

    void weekWithComparison() {
        open(QSize(420, 760));
        const QString nav = QStringLiteral("2026-12 第2周 12/7~12/13");
        const QString compareNav = QStringLiteral("2026-12 第1周 11/30~12/6");
        charts_.expense->setData(line_chart_fixtures::card(
            "本周支出变化", line_chart_fixtures::kExpense, line_chart_fixtures::week(),
            {0, 35.5, 120, 0, 66, 12.3, 0}, QList<double>{20, 0, 45, 88, 0, 0, 150}, nav, compareNav));
        charts_.income->setData(line_chart_fixtures::card(
            "本周收入变化", line_chart_fixtures::kIncome, line_chart_fixtures::week(),
            {0, 0, 0, 8500, 0, 0, 200}, QList<double>{0, 0, 8500, 0, 0, 0, 0}, nav, compareNav));
        shoot(QStringLiteral("line_chart_week_compare.png"));
        // Index 2 is the third day: 120 on the shown curve, 45 on the comparison.
        lineChartScreenshotHover(charts_.expense, 0, 2);
        shoot(QStringLiteral("line_chart_week_tooltip.png"));
        // The last point, at the right edge: the box stays inside the window.
        lineChartScreenshotHover(charts_.income, 0, 6);
        shoot(QStringLiteral("line_chart_week_tooltip_edge.png"));
    }

    void currentMonth() {
        open(QSize(420, 760));
        QList<double> expense;
        QList<double> income;
        for (int day = 1; day <= 31; ++day) {
            // Uneven but repeatable amounts for days 1 to 14, zero afterwards. Day 1 gives 37 % 11
            // = 4, so 94; day 10 gives 7 * 23.5 + 860 = 1024.5, the month's peak; day 11 gives 0.
            expense.append(day <= 14 ? (day * 37 % 11) * 23.5 + (day == 10 ? 860 : 0) : 0);
            // Days 1 and 8 get 5200 and day 9 gets 300. Day 15 also leaves a remainder of 1, but
            // the limit of 14 keeps it at 0.
            income.append(day <= 14 && day % 7 == 1 ? 5200 : (day == 9 ? 300 : 0));
        }
        charts_.expense->setData(line_chart_fixtures::card("本月支出变化", line_chart_fixtures::kExpense,
                                                           line_chart_fixtures::currentMonth(), expense));
        charts_.income->setData(line_chart_fixtures::card("本月收入变化", line_chart_fixtures::kIncome,
                                                          line_chart_fixtures::currentMonth(), income));
        shoot(QStringLiteral("line_chart_month.png"));
        // Index 9 is day 10, the peak of 1024.5.
        lineChartScreenshotHover(charts_.expense, 0, 9);
        shoot(QStringLiteral("line_chart_month_tooltip.png"));
    }

    void pastYearWithComparison() {
        open(QSize(420, 760));
        const QString nav = QStringLiteral("2025年");
        const QString compareNav = QStringLiteral("2024年");
        charts_.expense->setData(line_chart_fixtures::card(
            "历史年支出变化", line_chart_fixtures::kExpense, line_chart_fixtures::pastYear(),
            {3200, 2890.5, 4100, 3650, 12890, 3300, 2980, 3105, 5600, 3400, 8800, 15230},
            QList<double>{2800, 3100, 2950, 4020, 3300, 3500, 6100, 2900, 3000, 3900, 4200, 9800}, nav,
            compareNav));
        charts_.income->setData(line_chart_fixtures::card(
            "历史年收入变化", line_chart_fixtures::kIncome, line_chart_fixtures::pastYear(),
            {9000, 9000, 9500, 9000, 9000, 21000, 9000, 9000, 9800, 9000, 9000, 36000},
            QList<double>{8000, 8000, 8000, 8500, 8000, 8000, 8000, 8000, 8000, 8000, 8000, 30000}, nav,
            compareNav));
        shoot(QStringLiteral("line_chart_year_compare.png"));
        // Index 5 is the sixth month, with 21000 against 8000 the year before.
        lineChartScreenshotHover(charts_.income, 0, 5);
        shoot(QStringLiteral("line_chart_year_tooltip.png"));
    }

    void allYears() {
        open(QSize(420, 760));
        charts_.expense->setData(line_chart_fixtures::card(
            "全部支出变化", line_chart_fixtures::kExpense, line_chart_fixtures::allYears(),
            {0, 0, 12000, 38500.5, 41200, 39800, 52000, 47000}));
        charts_.income->setData(line_chart_fixtures::card(
            "全部收入变化", line_chart_fixtures::kIncome, line_chart_fixtures::allYears(),
            {0, 0, 30000, 96000, 105000, 99000, 126000, 131500}));
        shoot(QStringLiteral("line_chart_all.png"));
    }

    // The degenerate ranges: every value zero, and one point.
    void zeroesAndOnePoint() {
        open(QSize(420, 760));
        charts_.expense->setData(line_chart_fixtures::card("本周支出变化", line_chart_fixtures::kExpense,
                                                           line_chart_fixtures::week(),
                                                           {0, 0, 0, 0, 0, 0, 0}));
        // A week cut down to one day: the labels and the display count are both reduced to match
        // the single value 120, and the other fields stay those of the week.
        LineChartPeriod oneDay = line_chart_fixtures::week();
        oneDay.labels = QStringList{"12/7"};
        oneDay.displayCount = 1;
        charts_.income->setData(
            line_chart_fixtures::card("本周收入变化", line_chart_fixtures::kIncome, oneDay, {120}));
        shoot(QStringLiteral("line_chart_zero_and_single.png"));
    }

    // The cards on a wide window, as the desktop statistics tab shows them.
    void wideMonthWithComparison() {
        open(QSize(1200, 760));
        QList<double> expense;
        QList<double> before;
        for (int day = 1; day <= 31; ++day) {
            expense.append(day <= 14 ? 80 + (day * 53 % 17) * 31.0 : 0);
            // The earlier month has 30 days, so entry 31 is a zero that only brings the list to
            // the same length as the other. Day 1 gives 60 + 3 * 40 = 180.
            before.append(day <= 30 ? 60 + (day * 29 % 13) * 40.0 : 0);
        }
        charts_.expense->setData(line_chart_fixtures::card(
            "本月支出变化", line_chart_fixtures::kExpense, line_chart_fixtures::currentMonth(), expense,
            before, QStringLiteral("2026年12月"), QStringLiteral("2026年11月")));
        // Here the comparison has 30 entries against 31, unlike the expense card, whose two lists
        // are equally long.
        charts_.income->setData(line_chart_fixtures::card(
            "本月收入变化", line_chart_fixtures::kIncome, line_chart_fixtures::currentMonth(),
            QList<double>(31, 0.0), QList<double>(30, 0.0), QStringLiteral("2026年12月"),
            QStringLiteral("2026年11月")));
        // The one hover on curve index 1. Index 6 is day 7, where the earlier month has 60 + 8 *
        // 40 = 380.
        lineChartScreenshotHover(charts_.expense, 1, 6);
        shoot(QStringLiteral("line_chart_month_wide_compare.png"));
    }
};

MOSS_GUI_TEST(TestLineChartScreenshot, x11)
#include "test_line_chart_screenshot.moc"
