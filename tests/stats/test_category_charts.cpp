#include "support/money_print.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/stats/category_bar_list.h"
#include "ui/stats/category_chart_card.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/stats_colors.h"

#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

Money categoryChartsM(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

QList<CategoryTotal> totals(std::initializer_list<std::pair<const char*, const char*>> rows) {
    QList<CategoryTotal> out;
    for (const auto& [category, total] : rows)
        out.append({QString::fromUtf8(category), categoryChartsM(total)});
    return out;
}

// n categories "类1" … "类n" worth n, n − 1, … 1.
QList<CategoryTotal> categoryChartsNumbered(int n) {
    QList<CategoryTotal> out;
    for (int i = 1; i <= n; ++i) out.append({QStringLiteral("类%1").arg(i), Money::fromYuan(n + 1 - i)});
    return out;
}

// Moves the pointer onto `pos` from elsewhere first (a move to where it already is is no move).
void categoryChartsHover(QWidget* widget, QPoint pos) {
    QTest::mouseMove(widget, pos == QPoint(1, 1) ? QPoint(2, 2) : QPoint(1, 1));
    QTest::mouseMove(widget, pos);
}

// A double tap as the window system delivers it: press, release, the double click, release.
void categoryChartsDoubleTap(QWidget* widget, QPoint pos) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// Counts the paints of a widget.
struct CategoryChartsPaintCount : QObject {
    explicit CategoryChartsPaintCount(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

}  // namespace

Q_DECLARE_METATYPE(QList<CategoryTotal>)

// The category charts of the statistics tab: the pie's sections, titles, legend and selection
// under the pointer, and the bar list's rows and its single and double taps.
class TestCategoryCharts : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* page_ = nullptr;

    template <class W>
    W* host(W* widget) {
        page_ = new QWidget();
        auto* layout = new QVBoxLayout(page_);
        layout->addWidget(widget);
        layout->addStretch(1);
        if (!bed_->open(page_)) return nullptr;
        return widget;
    }

    ManualTicker* tapTicker(CategoryBarList* list) const {
        return static_cast<ManualTicker*>(list->tapTicker());
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        CategoryPieChart::setAnimationsEnabled(false);
    }
    void cleanup() { bed_.reset(); }

    // More than 15 categories: the first 14 and "其他" holding the rest; 15 or fewer as they are.
    void pieSections_data() {
        QTest::addColumn<QList<CategoryTotal>>("input");
        QTest::addColumn<QList<CategoryTotal>>("sections");
        QList<CategoryTotal> folded = categoryChartsNumbered(14);
        // 16 categories worth 16 … 1: the 15th and 16th are worth 2 and 1.
        for (CategoryTotal& t : folded) t.total = t.total + Money::fromYuan(2);
        folded.append({QStringLiteral("其他"), Money::fromYuan(3)});
        QTest::newRow("16 fold") << categoryChartsNumbered(16) << folded;
        QTest::newRow("15 stay") << categoryChartsNumbered(15) << categoryChartsNumbered(15);
        QTest::newRow("one") << categoryChartsNumbered(1) << categoryChartsNumbered(1);
        QTest::newRow("none") << QList<CategoryTotal>() << QList<CategoryTotal>();
    }
    void pieSections() {
        QFETCH(QList<CategoryTotal>, input);
        QTEST(::pieSections(input), "sections");
    }

    void legendAndShareTexts() {
        const Money sum = categoryChartsM("50");
        QCOMPARE(pieLegendText({QStringLiteral("餐饮"), categoryChartsM("12.5")}, sum),
                 QStringLiteral("餐饮 元12.50 (25.0%)"));
        QCOMPARE(pieLegendText({QStringLiteral("交通"), categoryChartsM("30")}, sum),
                 QStringLiteral("交通 元30 (60.0%)"));
        QCOMPARE(pieShareText(categoryChartsM("1"), categoryChartsM("3")), QStringLiteral("33.3"));
        QCOMPARE(pieShareText(categoryChartsM("2"), categoryChartsM("3")), QStringLiteral("66.7"));
        QCOMPARE(pieShareText(categoryChartsM("1"), Money()), QStringLiteral("0.0"));
    }

    // New totals (another revision) make a pie that stands whole from its first frame: the last
    // slice shows its colour in the first paint. Only a change within the same pie opens; new
    // totals that come while it does replace it safely and stand whole at once.
    void newTotalsStandWholeAChangeOpens() {
        CategoryPieChart::setAnimationsEnabled(true);
        CategoryPieChart* pie = host(new CategoryPieChart(stats_colors::kExpense));
        QVERIFY(pie);
        QWidget* box = pie->findChild<QGraphicsView*>()->viewport();
        CategoryChartsPaintCount paints(box);
        for (int revision : {1, 2, 3}) {
            int before = paints.count;
            pie->setTotals(categoryChartsNumbered(3 + revision), revision);
            QTRY_VERIFY(paints.count > before);
            const QImage first = box->grab().toImage();
            const int last = int(pie->sections().size()) - 1;
            // Inside the ring on the slice's middle line, clear of its title (at the ring's middle).
            const QPointF centre = QRectF(box->rect()).center();
            const QPointF inner = centre + (*pie->sectionCenter(last) - centre) * 0.68;
            const QColor shown = first.pixelColor(inner.toPoint());
            const QColor colour = stats_colors::kPiePalette.at(std::size_t(last));
            QVERIFY2(std::abs(shown.red() - colour.red()) + std::abs(shown.green() - colour.green()) +
                             std::abs(shown.blue() - colour.blue()) <= 24,
                     qPrintable(QStringLiteral("slice %1 shows %2").arg(last).arg(shown.name())));

            // The same pie with other totals opens them.
            before = paints.count;
            pie->setTotals(categoryChartsNumbered(4 + revision), revision);
            // A few frames of the opening.
            QTRY_VERIFY(paints.count > before + 2);
        }
        QCOMPARE(pie->identity(), QStringLiteral("pie_3"));
        QCOMPARE(pie->sections().size(), 7);
    }

    void pieOfSixteenShowsFifteen() {
        CategoryPieChart* pie = host(new CategoryPieChart(stats_colors::kExpense));
        QVERIFY(pie);
        pie->setTotals(categoryChartsNumbered(16), 4);
        QCOMPARE(pie->identity(), QStringLiteral("pie_4"));
        QCOMPARE(pie->sections().size(), 15);
        QCOMPARE(pie->legendTexts().size(), 15);
        // 136 in all; "其他" holds 2 + 1.
        QCOMPARE(pie->legendTexts().last(), QStringLiteral("其他 元3 (2.2%)"));
        QVERIFY(pie->isVisible());
    }

    // Nothing to share out: no pie.
    void emptyOrZeroTotalsShowNothing_data() {
        QTest::addColumn<QList<CategoryTotal>>("input");
        QTest::newRow("empty") << QList<CategoryTotal>();
        QTest::newRow("zero") << totals({{"餐饮", "0"}, {"交通", "0"}});
    }
    void emptyOrZeroTotalsShowNothing() {
        QFETCH(QList<CategoryTotal>, input);
        CategoryPieChart* pie = host(new CategoryPieChart(stats_colors::kExpense));
        QVERIFY(pie);
        pie->setTotals(totals({{"餐饮", "5"}}), 1);
        QVERIFY(pie->isVisible());
        pie->setTotals(input, 2);
        QVERIFY(pie->isEmpty());
        QVERIFY(!pie->isVisible());
    }

    // The section under the pointer is selected while it hovers or presses; off the sections, on
    // release and on leaving the pie nothing is.
    void pointerSelectsASection() {
        CategoryPieChart* pie = host(new CategoryPieChart(stats_colors::kExpense));
        QVERIFY(pie);
        pie->setTotals(totals({{"交通", "30"}, {"餐饮", "12.5"}, {"房租", "7.5"}}), 1);
        QWidget* box = pie->pieBox();
        QSignalSpy changes(pie, &CategoryPieChart::selectionChanged);

        categoryChartsHover(box, pie->sectionCenter(1)->toPoint());
        QTRY_COMPARE(pie->selectedIndex(), 1);
        QVERIFY(pie->selectionBox()->isVisible());
        QCOMPARE(pie->selectionText(), QStringLiteral("餐饮 ¥12.50 (25.0%)"));

        categoryChartsHover(box, pie->sectionCenter(0)->toPoint());
        QTRY_COMPARE(pie->selectedIndex(), 0);
        QCOMPARE(pie->selectionText(), QStringLiteral("交通 ¥30.00 (60.0%)"));

        // The hole in the centre is no section.
        categoryChartsHover(box, box->rect().center());
        QTRY_COMPARE(pie->selectedIndex(), -1);
        QVERIFY(!pie->selectionBox()->isVisible());

        QTest::mousePress(box, Qt::LeftButton, {}, pie->sectionCenter(2)->toPoint());
        QCOMPARE(pie->selectedIndex(), 2);
        QTest::mouseRelease(box, Qt::LeftButton, {}, pie->sectionCenter(2)->toPoint());
        QCOMPARE(pie->selectedIndex(), -1);

        categoryChartsHover(box, pie->sectionCenter(2)->toPoint());
        QTRY_COMPARE(pie->selectedIndex(), 2);
        // Leaving the pie ends the interaction.
        QTest::mouseMove(page_, QPoint(2, page_->height() - 2));
        QTRY_COMPARE(pie->selectedIndex(), -1);
        QVERIFY(changes.size() >= 6);
    }

    // New data makes a new pie with nothing selected; the same data keeps the selection.
    void newDataClearsTheSelection() {
        CategoryPieChart* pie = host(new CategoryPieChart(stats_colors::kIncome));
        QVERIFY(pie);
        const QList<CategoryTotal> data = totals({{"工资", "8000"}, {"奖金", "2000"}});
        pie->setTotals(data, 1);
        categoryChartsHover(pie->pieBox(), pie->sectionCenter(1)->toPoint());
        QTRY_COMPARE(pie->selectedIndex(), 1);
        pie->setTotals(data, 1);
        QCOMPARE(pie->selectedIndex(), 1);
        pie->setTotals(data, 2);
        QCOMPARE(pie->selectedIndex(), -1);
        QVERIFY(!pie->selectionBox()->isVisible());
    }

    void barRows() {
        CategoryBarModel model;
        model.setTotals(totals({{"餐饮", "2000"}, {"交通", "999.5"}, {"红包", "0"}}));
        QCOMPARE(model.rowCount(), 3);
        const auto at = [&model](int row, int role) { return model.data(model.index(row), role); };
        QCOMPARE(at(0, Qt::DisplayRole).toString(), QStringLiteral("餐饮"));
        QCOMPARE(at(0, CategoryBarModel::TotalTextRole).toString(), QStringLiteral("2.00K"));
        QCOMPARE(at(1, CategoryBarModel::TotalTextRole).toString(), QStringLiteral("999.50"));
        QCOMPARE(at(0, CategoryBarModel::FractionRole).toDouble(), 1.0);
        QCOMPARE(at(1, CategoryBarModel::FractionRole).toDouble(), 0.49975);
        QCOMPARE(at(2, CategoryBarModel::FractionRole).toDouble(), 0.0);
        // Nothing above 0: no bar has length.
        model.setTotals(totals({{"餐饮", "0"}}));
        QCOMPARE(at(0, CategoryBarModel::FractionRole).toDouble(), 0.0);
    }

    // A single tap on a row of 1000 or more asks for the full amount once the double-tap time is
    // up; a smaller row ignores it; a double tap on any row asks for the category's records
    // instead, and the pending single tap is dropped.
    void barTaps() {
        CategoryBarList* list = host(new CategoryBarList(stats_colors::kExpense, true));
        QVERIFY(list);
        list->setFixedHeight(200);
        list->setTotals(totals({{"房租", "2000"}, {"交通", "999.5"}}));
        QSignalSpy full(list, &CategoryBarList::fullAmountRequested);
        QSignalSpy detail(list, &CategoryBarList::detailRequested);
        const auto row = [list](int i) { return list->visualRect(list->barModel()->index(i)).center(); };

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(0));
        QVERIFY(tapTicker(list)->isActive());
        QCOMPARE(full.size(), 0);
        tapTicker(list)->fire();
        QCOMPARE(full.size(), 1);
        QCOMPARE(full[0][0].toString(), QStringLiteral("房租"));
        QCOMPARE(full[0][1].value<Money>(), categoryChartsM("2000"));
        QVERIFY(!tapTicker(list)->isActive());

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(1));
        QVERIFY(!tapTicker(list)->isActive());
        QCOMPARE(full.size(), 1);

        categoryChartsDoubleTap(list->viewport(), row(1));
        QCOMPARE(detail.size(), 1);
        QCOMPARE(detail[0][0].toString(), QStringLiteral("交通"));
        QCOMPARE(detail[0][1].toBool(), true);

        categoryChartsDoubleTap(list->viewport(), row(0));
        QCOMPARE(detail.size(), 2);
        QVERIFY(!tapTicker(list)->isActive());
        tapTicker(list)->fire();
        QCOMPARE(full.size(), 1);

        // Enter on the current row as a double tap.
        list->setFocus();
        list->setCurrentIndex(list->barModel()->index(0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(detail.size(), 3);
        QCOMPARE(detail[2][0].toString(), QStringLiteral("房租"));
    }

    // The card shows bars for the bar chart type and the pie for the others, under their
    // identities; empty totals show no card.
    void cardByChartType() {
        auto* card = host(new CategoryChartCard(stats_colors::kExpense, true));
        QVERIFY(card);
        const QList<CategoryTotal> data = totals({{"餐饮", "20"}, {"交通", "10"}});
        card->setData(QStringLiteral("本周支出分布"), data, ChartType::bar, 3);
        QCOMPARE(card->title(), QStringLiteral("本周支出分布"));
        QVERIFY(card->bars() && card->bars()->isVisible());
        QCOMPARE(card->bars()->property("chartIdentity").toString(), QStringLiteral("cat_chart_3"));
        QCOMPARE(card->bars()->barModel()->rowCount(), 2);

        card->setData(QStringLiteral("本周支出分布"), data, ChartType::pie, 4);
        QVERIFY(card->pie() && card->pie()->isVisible());
        QVERIFY(!card->bars()->isVisible());
        QCOMPARE(card->pie()->identity(), QStringLiteral("pie_4"));

        QSignalSpy detail(card, &CategoryChartCard::detailRequested);
        card->setData(QStringLiteral("本周支出分布"), data, ChartType::bar, 4);
        CategoryBarList* bars = card->bars();
        categoryChartsDoubleTap(bars->viewport(), bars->visualRect(bars->barModel()->index(1)).center());
        QCOMPARE(detail.size(), 1);
        QCOMPARE(detail[0][0].toString(), QStringLiteral("交通"));

        card->setData(QStringLiteral("本周支出分布"), {}, ChartType::bar, 5);
        QVERIFY(card->isEmpty());
        QVERIFY(!card->findChild<QFrame*>(QStringLiteral("card"))->isVisible());
    }
};

MOSS_GUI_TEST(TestCategoryCharts, ui)
#include "test_category_charts.moc"
