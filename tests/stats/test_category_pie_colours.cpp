#include "support/manual_animation_clock.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/stats_colors.h"

#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace {

// The pie's geometry in pixels from its centre: the hole, the ring of a section and the wider
// ring of the selected one.
constexpr double kHole = 36;
constexpr double kRingEdge = kHole + 55;
constexpr double kSelectedRingEdge = kHole + 70;

struct Section {
    const char* category;
    int yuan;
};
// Spans of 144°, 90°, 54°, 43.2° and 28.8°, clockwise from twelve o'clock.
constexpr Section kSections[]{{"交通", 40}, {"餐饮", 25}, {"购物", 15}, {"房租", 12}, {"娱乐", 8}};

QList<CategoryTotal> sectionTotals() {
    QList<CategoryTotal> out;
    for (const Section& s : kSections) out.append({QString::fromUtf8(s.category), Money::fromYuan(s.yuan)});
    return out;
}

// Start and span of section i in degrees.
std::pair<double, double> span(int index) {
    double sum = 0;
    for (const Section& s : kSections) sum += s.yuan;
    double start = 0;
    for (int i = 0; i < index; ++i) start += kSections[i].yuan / sum * 360;
    return {start, kSections[index].yuan / sum * 360};
}

QString describe(const QColor& color) {
    return color.name(QColor::HexRgb);
}

}  // namespace

// The pie as the application shows it: animated, drawn through the window system. Once it has
// opened, and while a section is selected, every section is painted in its legend line's colour
// and beyond the ring of an unselected section the page shows through.
class TestCategoryPieColours : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<ManualAnimationClock> clock_;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        clock_.emplace();
        CategoryPieChart::setAnimationsEnabled(true);
    }
    void cleanup() {
        clock_.reset();
        bed_.reset();
    }

    void sectionsShowTheLegendColours_data() {
        QTest::addColumn<int>("selected");
        QTest::newRow("none selected") << -1;
        QTest::newRow("widest selected") << 0;
        QTest::newRow("narrow selected") << 3;
    }
    void sectionsShowTheLegendColours() {
        QFETCH(int, selected);
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* pie = new CategoryPieChart(stats_colors::kExpense);
        layout->addWidget(pie);
        layout->addStretch(1);
        QVERIFY(bed_->open(page));
        pie->setTotals(sectionTotals(), 1);
        // Past the opening.
        QVERIFY(clock_->finishAll());
        QWidget* box = pie->pieBox();
        if (selected >= 0) {
            const QPoint at = pie->sectionCenter(selected)->toPoint();
            QTest::mouseMove(box, QPoint(1, 1));
            QTest::mouseMove(box, at);
            QTRY_COMPARE(pie->selectedIndex(), selected);
            QVERIFY(clock_->finishAll());
        }

        const QImage shot =
            grabAndSave(bed_->window(), QStringLiteral("pie_colours_%1.png").arg(selected + 1));
        QVERIFY(!shot.isNull());
        QWidget* window = bed_->window();
        const auto pixel = [&](QWidget* widget, QPointF at) {
            return shot.pixelColor(widget->mapTo(window, at.toPoint()));
        };
        auto* legend = pie->findChild<QWidget*>(QStringLiteral("categoryPieLegend"));
        QVERIFY(legend);
        const QPointF center = QRectF(box->rect()).center();
        const auto polar = [&center](double radius, double degrees) {
            const double radians = degrees * std::numbers::pi / 180;
            return center + QPointF(radius * std::sin(radians), -radius * std::cos(radians));
        };
        // The view's corner: the page behind the pie.
        const QColor pageColour = pixel(box, QPointF(3, 3));

        for (int i = 0; i < int(std::size(kSections)); ++i) {
            const QColor legendColour = pixel(legend, QPointF(9, i * 20 + 10));
            QCOMPARE(describe(legendColour), describe(stats_colors::kPiePalette.at(std::size_t(i))));
            const auto [start, width] = span(i);
            // Inside the ring, clear of the title in its middle and of the borders.
            const QColor inner = pixel(box, polar(kHole + 7, start + width / 2));
            QVERIFY2(inner == legendColour, qPrintable(QStringLiteral("section %1 is %2, its legend %3")
                                                           .arg(i)
                                                           .arg(describe(inner), describe(legendColour))));
            // Between the ring and the wider one: the selected section's colour (clear of its check
            // badge in the middle), the page for the others.
            const double band = (kRingEdge + kSelectedRingEdge) / 2;
            const QColor outer = pixel(box, polar(band, start + width / 4));
            const QColor expected = i == selected ? legendColour : pageColour;
            QVERIFY2(outer == expected, qPrintable(QStringLiteral("beyond section %1's ring: %2, expected %3")
                                                       .arg(i)
                                                       .arg(describe(outer), describe(expected))));
        }
    }
};

MOSS_GUI_TEST(TestCategoryPieColours, x11)
#include "test_category_pie_colours.moc"
