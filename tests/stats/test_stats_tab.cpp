#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "stats_tab_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_bar_list.h"
#include "ui/stats/category_chart_card.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/stats_chart_section.h"
#include "ui/stats/stats_control_rows.h"
#include "ui/stats/stats_pill_button.h"
#include "ui/stats/stats_tab.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

using Content = StatsChartSection::Content;

// A double tap as the window system delivers it: press, release, the double click, release.
void statsTabDoubleTap(QWidget* widget, QPoint pos) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

}  // namespace

Q_DECLARE_METATYPE(StatsChartSection::Content)

// The statistics tab over a HomeStats and a scripted service: the controls change the statistics
// and reload them, the cards and charts follow, and the taps open what they should.
class TestStatsTab : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{stats_tab_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;
    int rankingOpened_ = 0;

    StatsControls& controls() const { return tab_->controls(); }
    StatsChartSection* section() const { return tab_->chartSection(); }
    StatsPillButton* button(const QString& name) const { return bed_->find<StatsPillButton>(name); }
    StatCard* card(const QString& name) const { return bed_->find<StatCard>(name); }

    void click(QWidget* widget) {
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Opens a menu of the mode and filter row and picks the entry of that name; the choice arrives
    // from the event loop.
    void pick(const QString& menuButton, const QString& entry) {
        click(button(menuButton));
        QPushButton* item = nullptr;
        QTRY_VERIFY((item = bed_->find<QPushButton>(entry)));
        click(item);
    }
    void load() { awaitTask(stats_->fetchChartData()); }

    AppDialog* dialog() const { return bed_->find<AppDialog>(); }
    QString dialogAmount() const {
        auto* label = bed_->find<QLabel>(QStringLiteral("fullAmountValue"));
        return label ? label->text() : QString();
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 800)});
        clock_.set(stats_tab_fixtures::kNow);
        useClock_.emplace(clock_);
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        bed_->signIn(stats_tab_fixtures::kPhone, TestSession::tokenOnly());
        stats_tab_fixtures::answerWeek(bed_->service());
        stats_ = std::make_unique<HomeStats>(stats_tab_fixtures::kPhone, bed_->loginManager());
        rankingOpened_ = 0;
        tab_ = new StatsTab(*stats_, {.openRanking = [this] { ++rankingOpened_; }});
        QVERIFY(bed_->open(tab_));
        load();
    }
    void cleanup() {
        bed_.reset();
        stats_.reset();
        useClock_.reset();
    }

    // The week's posted records: income 8200, expense 3047; the cards show them compact, and a card
    // of 1000 or more opens its full amount.
    void cardsShowThePeriod() {
        QCOMPARE(card("stats_income_card")->label(), QStringLiteral("收入"));
        QCOMPARE(card("stats_income_card")->valueText(), QStringLiteral("8.20K"));
        QCOMPARE(card("stats_expense_card")->valueText(), QStringLiteral("3.05K"));
        QCOMPARE(card("stats_summary_card")->label(), QStringLiteral("汇总"));
        QCOMPARE(card("stats_summary_card")->valueText(), QStringLiteral("5.15K"));

        click(card("stats_expense_card"));
        QTRY_VERIFY(dialog());
        QCOMPARE(dialogAmount(), QStringLiteral("¥3047.00"));
        // A click beside the dialog leaves it open.
        QWidget* beside = bed_->window()->childAt(QPoint(4, 4));
        QVERIFY(beside);
        QTest::mouseClick(beside, Qt::LeftButton, {}, beside->mapFrom(bed_->window(), QPoint(4, 4)));
        QVERIFY(dialog() && dialog()->isVisible());
        click(bed_->find<QPushButton>(QStringLiteral("fullAmountClose")));
        QTRY_VERIFY(!dialog());
    }

    // The mode menu marks the mode shown with a check at the row's right end, and only that one.
    void modeMenuChecksTheCurrentMode() {
        const auto checkedModes = [this] {
            QList<int> checked;
            for (int mode = 0; mode < 5; ++mode) {
                auto* entry = bed_->find<QPushButton>(QStringLiteral("stats_mode_") + QString::number(mode));
                const auto* check =
                    entry ? entry->findChild<QLabel*>(QStringLiteral("popupMenuCheck")) : nullptr;
                if (check && check->isVisible() && !check->pixmap().isNull()) {
                    // At the right end, after the label.
                    if (check->geometry().left() > entry->width() / 2) checked.append(mode);
                }
            }
            return checked;
        };
        const int shown = int(stats_->period().chartMode);
        click(button(QStringLiteral("stats_mode_menu")));
        QTRY_VERIFY(bed_->find<QPushButton>(QStringLiteral("stats_mode_2")));
        QCOMPARE(checkedModes(), QList<int>{shown});
        click(bed_->find<QPushButton>(QStringLiteral("stats_mode_2")));
        QTRY_COMPARE(stats_->period().chartMode, ChartMode::month);
        QTRY_VERIFY(!bed_->find<QPushButton>(QStringLiteral("stats_mode_2")));
        click(button(QStringLiteral("stats_mode_menu")));
        QTRY_VERIFY(bed_->find<QPushButton>(QStringLiteral("stats_mode_2")));
        QCOMPARE(checkedModes(), QList<int>{2});
    }

    // In day mode the cards add up the day's records themselves, so a filter changes them at once,
    // before the reload it starts has answered; a card below 1000 opens nothing.
    void dayFilterChangesTheCardAtOnce() {
        pick(QStringLiteral("stats_mode_menu"), QStringLiteral("stats_mode_0"));
        QTRY_COMPARE(stats_->period().chartMode, ChartMode::day);
        QCOMPARE(button(QStringLiteral("stats_mode_menu"))->text(), QStringLiteral("按日"));
        // 交通 12 and 购物 999.5 are posted; 娱乐 66 is not.
        QTRY_COMPARE(card("stats_expense_card")->valueText(), QStringLiteral("1.01K"));
        QCOMPARE(card("stats_income_card")->valueText(), QStringLiteral("200.00"));

        click(button(QStringLiteral("stats_expense_filter")));
        QPushButton* current = nullptr;
        QTRY_VERIFY((current = bed_->find<QPushButton>(QStringLiteral("stats_expense_filter_0"))));
        QVERIFY(current->property("selected").toBool());
        QVERIFY(!bed_->find<QPushButton>(QStringLiteral("stats_expense_filter_1"))
                     ->property("selected")
                     .toBool());
        click(bed_->find<QPushButton>(QStringLiteral("stats_expense_filter_1")));
        QTRY_COMPARE(stats_->expenseFilter(), StatsFilter::unposted);
        QCOMPARE(card("stats_expense_card")->valueText(), QStringLiteral("66.00"));
        QCOMPARE(button(QStringLiteral("stats_expense_filter"))->text(), QStringLiteral("未入账"));

        // The card follows in the same turn as the filter, not when the reload answers.
        const int sent = bed_->service().requests().size();
        controls().selectIncomeFilter(StatsFilter::unposted);
        QCOMPARE(card("stats_income_card")->valueText(), QStringLiteral("0.00"));
        QCOMPARE(bed_->service().requests().size(), sent);
        QTRY_VERIFY(bed_->service().requests().size() > sent);

        click(card("stats_expense_card"));
        QVERIFY(!dialog());
    }

    // The chart type changes only once its data has loaded; in week mode data is skipped.
    void chartTypeCycles() {
        StatsPillButton* type = button(QStringLiteral("stats_chart_type"));
        QCOMPARE(type->text(), QStringLiteral("曲线图"));
        QCOMPARE(section()->content(), Content::line);
        click(type);
        QCOMPARE(type->text(), QStringLiteral("曲线图"));
        QTRY_COMPARE(type->text(), QStringLiteral("条形图"));
        QCOMPARE(section()->content(), Content::bar);
        click(type);
        QTRY_COMPARE(type->text(), QStringLiteral("饼状图"));
        QCOMPARE(section()->content(), Content::pie);
        click(type);
        QTRY_COMPARE(type->text(), QStringLiteral("曲线图"));
        QCOMPARE(section()->content(), Content::line);

        // Day mode passes through data: the day data view.
        pick(QStringLiteral("stats_mode_menu"), QStringLiteral("stats_mode_0"));
        QTRY_COMPARE(stats_->period().chartMode, ChartMode::day);
        stats_->setChartType(ChartType::pie);
        click(type);
        QTRY_COMPARE(type->text(), QStringLiteral("数据"));
        QCOMPARE(section()->content(), Content::dayData);
        // Back to week: data becomes the line chart.
        pick(QStringLiteral("stats_mode_menu"), QStringLiteral("stats_mode_1"));
        QTRY_COMPARE(type->text(), QStringLiteral("曲线图"));
    }

    // Two taps before the first load has answered both go to the type after the one shown.
    void twoQuickTapsGoToOneType() {
        QCoro::Task<> first = tab_->switchChartType();
        QCoro::Task<> second = tab_->switchChartType();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(stats_->chartType(), ChartType::bar);
    }

    // The comparison button shows with the line chart outside day and all mode; on, the line cards
    // draw the week before with a legend of the two weeks.
    void comparison() {
        StatsPillButton* curve = button(QStringLiteral("stats_curve_mode"));
        QVERIFY(curve->isVisible());
        QCOMPARE(curve->text(), QStringLiteral("单"));
        LineChartCard* expense = section()->lineCard(StatsSide::expense);
        QVERIFY(!expense->comparisonShown());

        click(curve);
        QCOMPARE(curve->text(), QStringLiteral("双"));
        QTRY_VERIFY(expense->comparisonShown());
        QCOMPARE(expense->data().navTitle, QStringLiteral("2026-3 第3周 3/9~3/15"));
        QCOMPARE(expense->data().compareNavTitle, QStringLiteral("2026-3 第2周 3/2~3/8"));

        pick(QStringLiteral("stats_mode_menu"), QStringLiteral("stats_mode_4"));
        QTRY_COMPARE(stats_->period().chartMode, ChartMode::all);
        QVERIFY(!curve->isVisible());
        QCOMPARE(stats_->period().curveMode, CurveMode::single);
        pick(QStringLiteral("stats_mode_menu"), QStringLiteral("stats_mode_2"));
        QTRY_COMPARE(stats_->period().chartMode, ChartMode::month);
        QVERIFY(curve->isVisible());
        QCOMPARE(curve->text(), QStringLiteral("双"));

        stats_->setChartType(ChartType::bar);
        QVERIFY(!curve->isVisible());
    }

    // What the line cards are handed for the shown week: the title, the series, the labels and how
    // many of them count (to today).
    void lineCardsOfTheWeek() {
        const LineChartCardData expense = buildChartCard(*stats_, StatsSide::expense);
        QCOMPARE(expense.title, QStringLiteral("本周支出变化"));
        QCOMPARE(expense.values, (QList<double>{2000, 35.5, 1011.5, 0, 0, 0, 0}));
        QCOMPARE(expense.period.labels, (QStringList{"3/9", "3/10", "3/11", "3/12", "3/13", "3/14", "3/15"}));
        QCOMPARE(expense.period.displayCount, 3);
        QCOMPARE(expense.period.firstDay, QDate(2026, 3, 9));
        QVERIFY(!expense.comparison);
        QCOMPARE(section()->lineCard(StatsSide::expense)->data(), expense);

        const LineChartCardData income = buildChartCard(*stats_, StatsSide::income);
        QCOMPARE(income.title, QStringLiteral("本周收入变化"));
        QCOMPARE(income.values, (QList<double>{0, 8000, 200, 0, 0, 0, 0}));

        stats_->period().chartMode = ChartMode::month;
        stats_->period().periodOffset = -1;
        load();
        const LineChartCardData february = buildChartCard(*stats_, StatsSide::income);
        QCOMPARE(february.title, QStringLiteral("历史月收入变化"));
        QCOMPARE(february.values.size(), 28);
        QCOMPARE(february.period.displayCount, 28);
    }

    void cumulativeSwitch() {
        StatsPillButton* cumulative = button(QStringLiteral("stats_cumulative_switch"));
        QCOMPARE(cumulative->text(), QStringLiteral("分段模式"));
        const int sent = bed_->service().requests().size();
        click(cumulative);
        QCOMPARE(cumulative->text(), QStringLiteral("累计模式"));
        QCOMPARE(card("stats_income_card")->label(), QStringLiteral("累计收入"));
        QCOMPARE(card("stats_income_card")->valueText(), QStringLiteral("1.20W"));
        QCOMPARE(card("stats_expense_card")->valueText(), QStringLiteral("4.50K"));
        QCOMPARE(card("stats_summary_card")->label(), QStringLiteral("累计汇总"));
        QCOMPARE(card("stats_summary_card")->value(), *Money::parse(QStringLiteral("7499.75")));
        QCOMPARE(bed_->service().requests().size(), sent);
    }

    void pieColumn() {
        awaitTask(tab_->switchChartType());
        awaitTask(tab_->switchChartType());
        QCOMPARE(section()->content(), Content::pie);
        CategoryChartCard* expense = section()->pieCard(StatsSide::expense);
        CategoryChartCard* income = section()->pieCard(StatsSide::income);
        QCOMPARE(expense->title(), QStringLiteral("本周支出分布"));
        QCOMPARE(income->title(), QStringLiteral("本周收入分布"));
        QCOMPARE(expense->pie()->legendTexts(), (QStringList{"房租 元2000 (65.6%)", "购物 元999.50 (32.8%)",
                                                             "餐饮 元35.50 (1.2%)", "交通 元12 (0.4%)"}));
        QCOMPARE(income->pie()->legendTexts(), (QStringList{"工资 元8000 (97.6%)", "红包 元200 (2.4%)"}));
        QVERIFY(expense->isVisible() && income->isVisible());
    }

    // The tab opens on the lines; the category bars and pies are made the first time the chart type
    // reaches them, each showing the period's categories from then on.
    void categoryColumnsAreMadeWhenFirstShown() {
        QCOMPARE(section()->content(), Content::line);
        QVERIFY(section()->findChildren<CategoryChartCard*>().isEmpty());
        QVERIFY(!section()->findChild<QWidget*>(QStringLiteral("statsPieColumn")));

        click(button(QStringLiteral("stats_chart_type")));
        QTRY_COMPARE(section()->content(), Content::bar);
        QCOMPARE(section()->findChildren<CategoryChartCard*>().size(), 2);
        QVERIFY(!section()->findChild<QWidget*>(QStringLiteral("statsPieColumn")));
        auto* bars = section()->findChild<CategoryChartCard*>(QStringLiteral("statsExpenseBarCard"));
        QVERIFY(bars && bars->isVisible());
        QCOMPARE(bars->title(), QStringLiteral("本周支出分布"));

        click(button(QStringLiteral("stats_chart_type")));
        QTRY_COMPARE(section()->content(), Content::pie);
        QCOMPARE(section()->findChildren<CategoryChartCard*>().size(), 4);
        auto* pie = section()->findChild<CategoryChartCard*>(QStringLiteral("statsIncomePieCard"));
        QVERIFY(pie && pie->isVisible());
        QCOMPARE(pie->pie()->legendTexts(), (QStringList{"工资 元8000 (97.6%)", "红包 元200 (2.4%)"}));
    }

    // The bar view: the side switch steps both → expense only → income only → both; a single tap on
    // a large bar opens its full amount, a double tap its detail once a detail view is hosted.
    void barView() {
        awaitTask(tab_->switchChartType());
        QCOMPARE(section()->content(), Content::bar);
        CategoryChartCard* expense = section()->barCard(StatsSide::expense);
        CategoryChartCard* income = section()->barCard(StatsSide::income);
        QToolButton* sides = section()->sideSwitch();
        QVERIFY(expense->isVisible() && income->isVisible());
        QCOMPARE(sides->property("iconName").toString(), QStringLiteral("zoom_out_map"));
        click(sides);
        QVERIFY(expense->isVisible() && !income->isVisible());
        QCOMPARE(sides->property("iconName").toString(), QStringLiteral("swap_vert"));
        click(sides);
        QVERIFY(!expense->isVisible() && income->isVisible());
        QCOMPARE(sides->property("iconName").toString(), QStringLiteral("fullscreen_exit"));
        click(sides);
        QVERIFY(expense->isVisible() && income->isVisible());

        CategoryBarList* bars = expense->bars();
        const QPoint rent = bars->visualRect(bars->barModel()->index(0)).center();
        QTest::mouseClick(bars->viewport(), Qt::LeftButton, {}, rent);
        static_cast<ManualTicker*>(bars->tapTicker())->fire();
        QTRY_VERIFY(dialog());
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("房租"));
        QCOMPARE(dialogAmount(), QStringLiteral("¥2000.00"));
        click(bed_->find<QPushButton>(QStringLiteral("fullAmountClose")));
        QTRY_VERIFY(!dialog());

        // A double tap opens the category's records.
        statsTabDoubleTap(bars->viewport(), rent);
        QCOMPARE(controls().detailCategory(), std::optional<QString>(QStringLiteral("房租")));
        QVERIFY(controls().detailIsExpense());
        QCOMPARE(section()->content(), Content::detail);
        QVERIFY(tab_->categoryDetailView()->isVisible());
        // A mode change closes it.
        pick(QStringLiteral("stats_mode_menu"), QStringLiteral("stats_mode_1"));
        QTRY_COMPARE(section()->content(), Content::bar);
        QVERIFY(!controls().detailCategory());
    }

    void modeMenuMarksTheCurrentMode() {
        click(button(QStringLiteral("stats_mode_menu")));
        QPushButton* week = nullptr;
        QTRY_VERIFY((week = bed_->find<QPushButton>(QStringLiteral("stats_mode_1"))));
        QVERIFY(week->property("selected").toBool());
        const QStringList labels{"按日", "按周", "按月", "按年", "全部"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bed_->find<QPushButton>(QStringLiteral("stats_mode_%1").arg(i))->text(), labels[i]);
        click(bed_->find<QPushButton>(QStringLiteral("stats_mode_3")));
        QTRY_COMPARE(stats_->period().chartMode, ChartMode::year);
        QCOMPARE(button(QStringLiteral("stats_mode_menu"))->text(), QStringLiteral("按年"));
    }

    // The period bar stands over the top of the chart area, and the charts start below it.
    void periodBarOverTheCharts() {
        auto* bar = new QLabel(QStringLiteral("2026-3 第3周 3/9~3/15"));
        bar->setObjectName(QStringLiteral("periodBar"));
        tab_->setPeriodBar(bar);
        const auto offset = [this, bar] {
            return section()->mapTo(tab_, QPoint(0, 0)).y() - bar->mapTo(tab_, QPoint(0, 0)).y();
        };
        QTRY_COMPARE(offset(), 56);
        QCOMPARE(bar->width(), section()->width());
        QVERIFY(bar->isVisible());
        QVERIFY(bar->geometry().bottom() < 56);
    }

    // The top row's pills stay whole inside the row at every window width down to the smallest,
    // with the ranking entry shown: the balance at the left gives way, then the pills' margins.
    void topRowFitsTheWindow_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("default 420") << 420;
        QTest::newRow("smallest 360") << 360;
        QTest::newRow("roomy 600") << 600;
    }
    void topRowFitsTheWindow() {
        QFETCH(int, windowWidth);
        tab_->setRankingAuthorized(true);
        bed_->window()->resize(windowWidth, 800);
        QCoreApplication::processEvents();
        auto* row = bed_->find<QWidget>(QStringLiteral("statsTopControlRow"));
        QVERIFY(row);
        for (const QString& name : {QStringLiteral("stats_cumulative_switch"), QStringLiteral("stats_chart_type"),
                                    QStringLiteral("stats_curve_mode"), QStringLiteral("stats_ranking_entry")}) {
            StatsPillButton* pill = button(name);
            if (!pill->isVisible()) continue;
            QTRY_VERIFY2(pill->geometry().right() < row->width() && pill->geometry().left() >= 0,
                         qPrintable(name + u" %1..%2 of %3"_s.arg(pill->geometry().left())
                                               .arg(pill->geometry().right())
                                               .arg(row->width())));
            // The labelled pills get their whole width (the entry is a fixed square).
            if (name != u"stats_ranking_entry") QCOMPARE(pill->width(), pill->sizeHint().width());
        }
        // The row itself lies inside the window.
        QVERIFY(row->mapTo(bed_->window(), QPoint(row->width(), 0)).x() <= bed_->window()->width());
    }

    void rankingEntry() {
        StatsPillButton* entry = button(QStringLiteral("stats_ranking_entry"));
        QVERIFY(!entry->isVisible());
        tab_->setRankingAuthorized(true);
        QVERIFY(entry->isVisible());
        click(entry);
        QCOMPARE(rankingOpened_, 1);
        tab_->setRankingAuthorized(false);
        QVERIFY(!entry->isVisible());
    }
};

MOSS_GUI_TEST(TestStatsTab, ui)
#include "test_stats_tab.moc"
