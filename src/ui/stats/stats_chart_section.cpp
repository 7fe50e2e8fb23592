/*
 * Keeps one stack of pages and shows the one that the controls and the statistics call for.
 * refresh() is the centre: it picks a page, turns the stack to it and then gives new data to that
 * page alone. buildChartCard gathers what one line card needs, while the pie and bar cards take
 * the category totals directly. Nothing here listens for changes, so the owner has to call
 * refresh() after the statistics or the controls change. The pie and bar cards come into being
 * through page() or their accessors, one of which must run before those cards are touched.
 */
#include "ui/stats/stats_chart_section.h"

#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/stats/category_chart_card.h"
#include "ui/stats/stats_colors.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace stats_colors;

namespace {

constexpr int kCardGap = 16;
constexpr int kColumnMargin = 2;
// The pie column ends with more room, so the last legend clears the floating tab bar.
constexpr int kPieColumnBottom = 72;
// Also the bottom margin of the bar column, which does not scroll.
constexpr int kLineColumnBottom = 24;

// Day has no line mode of its own and falls to week. There is no default label, so a compiler can
// warn when ChartMode gains a value without a case here.
LineChartMode lineChartMode(ChartMode mode) {
    switch (mode) {
        case ChartMode::month:
            return LineChartMode::month;
        case ChartMode::year:
            return LineChartMode::year;
        case ChartMode::all:
            return LineChartMode::all;
        case ChartMode::day:
        case ChartMode::week:
            break;
    }
    return LineChartMode::week;
}

// A column of cards that scrolls, made inside `parent`; the cards are made inside `content` and
// then placed by statsChartSectionFillColumn.
struct StatsChartSectionColumn {
    QScrollArea* scroll;
    QWidget* content;
};

// Gives back the scroll area with its content not yet set: the caller first makes its cards inside
// `content`, then hands both to statsChartSectionFillColumn.
StatsChartSectionColumn statsChartSectionScrollColumn(const QString& name, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    // The content follows the viewport's width, so with the horizontal bar off the cards are
    // fitted to the column instead of running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setProperty("statsTransparent", true);
    auto* content = new QWidget(scroll->viewport());
    content->setObjectName(name + QStringLiteral("Content"));
    return {scroll, content};
}

void statsChartSectionFillColumn(const StatsChartSectionColumn& column, QList<QWidget*> cards, int bottom) {
    auto* layout = new QVBoxLayout(column.content);
    layout->setContentsMargins(kColumnMargin, kColumnMargin, kColumnMargin, bottom);
    layout->setSpacing(kCardGap);
    for (QWidget* card : cards) layout->addWidget(card);
    // Takes the height left over, so cards shorter than the viewport stay at the top instead of
    // being spread out.
    layout->addStretch(1);
    // Comes after the layout is filled: QScrollArea wants the widget's layout in place before
    // setWidget, or the content may not show. The scroll area owns the content from here on.
    column.scroll->setWidget(column.content);
    column.scroll->viewport()->setAutoFillBackground(false);
}

// The page is born with a layout, which hostIn relies on when it adds a view without checking for
// one.
QWidget* holder(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

}  // namespace

// Both sides share the period, labels and revisions; `side` decides the title's ending, the two
// series and the colour.
LineChartCardData buildChartCard(const HomeStats& stats, StatsSide side) {
    const StatsPeriod& period = stats.period();
    const bool expense = side == StatsSide::expense;
    const DateRange range = period.periodRange();
    const std::optional<DateRange> compare = period.getCompareDateRange();
    const LineChartMode mode = lineChartMode(period.chartMode);

    LineChartCardData data;
    data.title = chartTitle(period) + (expense ? QStringLiteral("支出变化") : QStringLiteral("收入变化"));
    data.period.mode = mode;
    data.period.labels = stats.seriesLabels();
    data.period.displayCount =
        lineChartDisplayCount(mode, period.isCurrentPeriod(), StatsPeriod::today().date(), range.first,
                              range.last, period.minDate());
    data.period.firstDay = range.first;
    // A null date stands for "no compare range", so a reader has to test it before counting days
    // from it.
    data.period.compareFirstDay = compare ? compare->first : QDate();
    data.period.compareLabels = stats.dualSeriesLabels();
    data.values = expense ? stats.expenseSeries() : stats.incomeSeries();
    // Stays empty outside dual mode, although the compare labels, title and revision are filled in
    // either mode.
    if (period.curveMode == CurveMode::dual)
        data.comparison = expense ? stats.dualExpenseSeries() : stats.dualIncomeSeries();
    data.navTitle = period.navTitle();
    data.compareNavTitle = period.compareNavTitle();
    data.revision = stats.chartRevision();
    data.compareRevision = stats.dualChartRevision();
    const QColor color = expense ? kExpense : kIncome;
    data.lineColor = color;
    // The area fades in the line's own colour, from alpha 90 at the top to 0 at the bottom.
    data.areaTopColor = withAlpha(color, 90);
    data.areaBottomColor = withAlpha(color, 0);
    return data;
}

// Members are initialised in the order the header declares them, so stack_ has to stay declared
// before the pages that take it as parent. The failure pane wraps an empty widget because this
// class puts it into no state but the failed one.
StatsChartSection::StatsChartSection(StatsControls& controls, QWidget* parent)
    : QWidget(parent),
      controls_(controls),
      // Every widget is made inside its parent: one styled already (shown, or measured) is styled
      // again each time it moves into a new parent.
      stack_(new QStackedWidget(this)),
      emptyPage_(new QWidget(stack_)),
      detailPage_(holder(QStringLiteral("statsDetailHolder"), stack_)),
      failed_(new LoadStateStack(new QWidget(),
                                 {.failedIcon = QStringLiteral("cloud_off"),
                                  .iconSize = 36,
                                  .failedKey = QStringLiteral("statsChartFailed"),
                                  .retryKey = QStringLiteral("statsChartRetry")},
                                 stack_)),
      dayDataPage_(holder(QStringLiteral("statsDayDataHolder"), stack_)),
      dayChartPage_(holder(QStringLiteral("statsDayChartHolder"), stack_)) {
    setObjectName(QStringLiteral("statsChartSection"));
    const StatsChartSectionColumn lines =
        statsChartSectionScrollColumn(QStringLiteral("statsLineColumn"), stack_);
    lineColumn_ = lines.scroll;
    expenseLine_ = new LineChartCard(lines.content);
    incomeLine_ = new LineChartCard(lines.content);
    expenseLine_->setObjectName(QStringLiteral("statsExpenseLineCard"));
    incomeLine_->setObjectName(QStringLiteral("statsIncomeLineCard"));
    statsChartSectionFillColumn(lines, {expenseLine_, incomeLine_}, kLineColumnBottom);

    failed_->setObjectName(QStringLiteral("statsChartFailurePane"));
    // The retry asks for the data and leaves the page as it is; the pane gives way when a later
    // refresh() finds the failure text empty.
    connect(failed_, &LoadStateStack::retryRequested, this, [this] { controls_.stats().refreshData(); });
    // The casts give the braced list one element type, QWidget*; with mixed pointer types the loop
    // would not compile.
    for (QWidget* page : {emptyPage_, detailPage_, static_cast<QWidget*>(failed_), dayDataPage_,
                          dayChartPage_, static_cast<QWidget*>(lineColumn_)})
        stack_->addWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // No detail or day view has been given yet, so a state that calls for one starts on the empty
    // page.
    refresh();
}

// Can be called any number of times: the check on pieColumn_ keeps a later call from building a
// second column and connecting its cards as well.
void StatsChartSection::makePieColumn() {
    if (pieColumn_) return;
    const StatsChartSectionColumn pies =
        statsChartSectionScrollColumn(QStringLiteral("statsPieColumn"), stack_);
    pieColumn_ = pies.scroll;
    expensePie_ = new CategoryChartCard(kExpense, true, pies.content);
    incomePie_ = new CategoryChartCard(kIncome, false, pies.content);
    expensePie_->setObjectName(QStringLiteral("statsExpensePieCard"));
    incomePie_->setObjectName(QStringLiteral("statsIncomePieCard"));
    statsChartSectionFillColumn(pies, {expensePie_, incomePie_}, kPieColumnBottom);
    // Added behind the pages from the constructor. Pages are chosen by pointer, not by index, so
    // the order in which the two late columns arrive does not matter.
    stack_->addWidget(pieColumn_);
    for (CategoryChartCard* card : {expensePie_, incomePie_}) {
        connect(card, &CategoryChartCard::fullAmountRequested, this, &StatsChartSection::fullAmountRequested);
        connect(card, &CategoryChartCard::detailRequested, this, &StatsChartSection::detailRequested);
    }
}

// Built once, like the pie column, but as a plain widget: the bar cards divide the height between
// them instead of scrolling.
void StatsChartSection::makeBarColumn() {
    if (barColumn_) return;
    barColumn_ = new QWidget(stack_);
    expenseBars_ = new CategoryChartCard(kExpense, true, barColumn_);
    incomeBars_ = new CategoryChartCard(kIncome, false, barColumn_);
    sideSwitch_ = new QToolButton(barColumn_);
    expenseBars_->setObjectName(QStringLiteral("statsExpenseBarCard"));
    incomeBars_->setObjectName(QStringLiteral("statsIncomeBarCard"));
    barColumn_->setObjectName(QStringLiteral("statsBarColumn"));
    sideSwitch_->setObjectName(QStringLiteral("stats_category_side_switch"));
    sideSwitch_->setAutoRaise(true);
    sideSwitch_->setIconSize(QSize(20, 20));
    sideSwitch_->setCursor(Qt::PointingHandCursor);
    auto* bars = new QVBoxLayout(barColumn_);
    bars->setContentsMargins(kColumnMargin, kColumnMargin, kColumnMargin, kLineColumnBottom);
    bars->setSpacing(2);
    // Both cards have stretch 1 and the switch 0, so two visible cards share the height, and when
    // one is hidden the other gets its room.
    bars->addWidget(expenseBars_, 1);
    bars->addWidget(sideSwitch_, 0, Qt::AlignHCenter);
    bars->addWidget(incomeBars_, 1);
    stack_->addWidget(barColumn_);
    for (CategoryChartCard* card : {expenseBars_, incomeBars_}) {
        connect(card, &CategoryChartCard::fullAmountRequested, this, &StatsChartSection::fullAmountRequested);
        connect(card, &CategoryChartCard::detailRequested, this, &StatsChartSection::detailRequested);
    }
    // Goes straight to the controls, and the cards follow at the next refresh().
    connect(sideSwitch_, &QToolButton::clicked, &controls_, &StatsControls::cycleCategoryViewMode);
}

// Null is allowed and leaves the page empty. detailView_ is a QPointer, so a view destroyed
// elsewhere reads as null and the next refresh() falls back to the empty page.
void StatsChartSection::setCategoryDetailView(QWidget* view) {
    hostIn(detailPage_, view);
    detailView_ = view;
    refresh();
}

// Both pointers are stored before the one refresh(), which may need either of them. Each may be
// null by itself.
void StatsChartSection::setDayViews(QWidget* dataView, QWidget* chartView) {
    hostIn(dayDataPage_, dataView);
    hostIn(dayChartPage_, chartView);
    dayDataView_ = dataView;
    dayChartView_ = chartView;
    refresh();
}

// Adding to the layout makes the holder the view's parent, and so its owner.
void StatsChartSection::hostIn(QWidget* holder, QWidget* view) {
    if (view) holder->layout()->addWidget(view);
}

// Can be const, unlike the pie and bar accessors, because the line cards exist from the
// constructor on.
LineChartCard* StatsChartSection::lineCard(StatsSide side) const {
    return side == StatsSide::expense ? expenseLine_ : incomeLine_;
}

CategoryChartCard* StatsChartSection::pieCard(StatsSide side) {
    makePieColumn();
    return side == StatsSide::expense ? expensePie_ : incomePie_;
}

CategoryChartCard* StatsChartSection::barCard(StatsSide side) {
    makeBarColumn();
    return side == StatsSide::expense ? expenseBars_ : incomeBars_;
}

QToolButton* StatsChartSection::sideSwitch() {
    makeBarColumn();
    return sideSwitch_;
}

QScrollArea* StatsChartSection::pieColumn() {
    makePieColumn();
    return pieColumn_;
}

// Not a plain lookup: asking for pie or bar builds that column first if it is missing.
QWidget* StatsChartSection::page(Content content) {
    switch (content) {
        case Content::detail:
            return detailPage_;
        case Content::failed:
            return failed_;
        case Content::dayData:
            return dayDataPage_;
        case Content::dayChart:
            return dayChartPage_;
        case Content::line:
            return lineColumn_;
        case Content::pie:
            makePieColumn();
            return pieColumn_;
        case Content::bar:
            makeBarColumn();
            return barColumn_;
        case Content::empty:
            break;
    }
    return emptyPage_;
}

// The chain below goes by priority. An open category detail wins even over a failed read, and a
// failed read wins over the charts. Outside day mode the line type has no failure text, so the
// lines are shown even if the records could not be read.
void StatsChartSection::refresh() {
    const HomeStats& stats = controls_.stats();
    const ChartType type = stats.chartType();
    const bool day = stats.period().chartMode == ChartMode::day;
    // What the shown figures were read from, when that read failed.
    const QString& failure = day                       ? stats.dayFailure()
                             : type != ChartType::line ? stats.recordsFailure()
                                                       : QString();
    // For example, month mode with type pie and a text in recordsFailure() gives failed; with that
    // text empty it gives pie. Type data has a page of its own in day mode alone; in the other
    // modes it ends at the lines.
    Content content = Content::empty;
    if (controls_.detailCategory())
        content = detailView_ ? Content::detail : Content::empty;
    else if (!failure.isEmpty())
        content = Content::failed;
    else if (day)
        content = type == ChartType::data ? (dayDataView_ ? Content::dayData : Content::empty)
                                          : (dayChartView_ ? Content::dayChart : Content::empty);
    else if (type == ChartType::pie)
        content = Content::pie;
    else if (type == ChartType::bar)
        content = Content::bar;
    else
        content = Content::line;
    content_ = content;
    // Has to come before the switch below: page() makes the pie or bar cards that refreshPie() and
    // refreshBar() use without a null check.
    stack_->setCurrentWidget(page(content));
    // A page that is not shown keeps its old figures until a refresh() turns to it. The hosted
    // detail and day views get no data from here.
    switch (content) {
        case Content::failed:
            failed_->showFailed(failure);
            break;
        case Content::line:
            refreshLine();
            break;
        case Content::pie:
            refreshPie();
            break;
        case Content::bar:
            refreshBar();
            break;
        default:
            break;
    }
}

void StatsChartSection::refreshLine() {
    const HomeStats& stats = controls_.stats();
    expenseLine_->setData(buildChartCard(stats, StatsSide::expense));
    incomeLine_->setData(buildChartCard(stats, StatsSide::income));
}

void StatsChartSection::refreshPie() {
    const HomeStats& stats = controls_.stats();
    const QString title = chartTitle(stats.period());
    expensePie_->setData(title + QStringLiteral("支出分布"), stats.expenseCategoryTotals(), ChartType::pie,
                         stats.chartRevision());
    incomePie_->setData(title + QStringLiteral("收入分布"), stats.incomeCategoryTotals(), ChartType::pie,
                        stats.chartRevision());
    // Asked after setData, so that it goes by the new totals. With no totals on either side both
    // cards are hidden and the column is blank.
    expensePie_->setVisible(!expensePie_->isEmpty());
    incomePie_->setVisible(!incomePie_->isEmpty());
}

void StatsChartSection::refreshBar() {
    const HomeStats& stats = controls_.stats();
    const QString title = chartTitle(stats.period());
    const DayViewMode sides = controls_.categoryViewMode();
    expenseBars_->setData(title + QStringLiteral("支出分布"), stats.expenseCategoryTotals(), ChartType::bar,
                          stats.chartRevision());
    incomeBars_->setData(title + QStringLiteral("收入分布"), stats.incomeCategoryTotals(), ChartType::bar,
                         stats.chartRevision());
    // A card needs both its side switched on and something to show. With both sides on and no
    // income, the expense card stands alone; the switch itself stays visible in every case.
    expenseBars_->setVisible(sides != DayViewMode::incomeOnly && !expenseBars_->isEmpty());
    incomeBars_->setVisible(sides != DayViewMode::expenseOnly && !incomeBars_->isEmpty());
    // The icon tells the next step: outward while both show, a swap while only expense shows,
    // inward while only income shows.
    switch (sides) {
        case DayViewMode::both:
            sideSwitch_->setIcon(material_icons::icon(u"zoom_out_map", kIdle));
            break;
        case DayViewMode::expenseOnly:
            sideSwitch_->setIcon(material_icons::icon(u"swap_vert", kIdle));
            break;
        case DayViewMode::incomeOnly:
            sideSwitch_->setIcon(material_icons::icon(u"fullscreen_exit", kIdle));
            break;
    }
    // Repeats the icon's name as text, since a QIcon does not tell which name it was made from. A
    // change to the icons in the switch above has to be made here too.
    sideSwitch_->setProperty("iconName", sides == DayViewMode::both ? QStringLiteral("zoom_out_map")
                                         : sides == DayViewMode::expenseOnly
                                             ? QStringLiteral("swap_vert")
                                             : QStringLiteral("fullscreen_exit"));
}
