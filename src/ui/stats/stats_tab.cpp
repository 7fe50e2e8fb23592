/*
 * Lays out the statistics tab and keeps its widgets in step with HomeStats and StatsControls. Taps
 * on the control rows mostly go to StatsControls, and the changed signals of both objects lead to
 * one refresh(), which pushes the current state down into the widgets. The day views and the
 * category detail view are made on first need and handed to the chart section, which decides what
 * is on screen. The period bar lies outside the layout, so its place is set by hand whenever the
 * bar or the size of the chart area changes.
 */
#include "ui/stats/stats_tab.h"

#include "base/spawn.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/style_sheets.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/full_amount_dialog.h"
#include "ui/stats/stats_chart_section.h"
#include "ui/stats/stats_control_rows.h"
#include "ui/stats/stats_day_view.h"
#include "ui/stats/stats_period_bar.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kStatsTabWhere = QStringLiteral("首页");
// The chart section starts below the period bar pinned over it.
constexpr int kPeriodBarInset = 56;

}  // namespace

// Members are initialised in the order the class declares them: section_ takes *controls_ and
// chartArea_, so both must stay declared before it.
StatsTab::StatsTab(HomeStats& stats, StatsTabCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      stats_(stats),
      callbacks_(std::move(callbacks)),
      controls_(new StatsControls(stats, this)),
      // Made inside their parents: a widget styled already is styled again when it moves.
      topRow_(new StatsTopControlRow(this)),
      cards_(new StatCards(this)),
      modeRow_(new StatsModeFilterRow(this)),
      chartArea_(new QWidget(this)),
      section_(new StatsChartSection(*controls_, chartArea_)) {
    // Its own part of the style, before any of its widgets is styled.
    StyleSheets::applyTo(this);
    setObjectName(QStringLiteral("statsTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 0);
    layout->setSpacing(10);
    layout->addWidget(topRow_);
    layout->addWidget(cards_);
    layout->addWidget(modeRow_);
    chartArea_->setObjectName(QStringLiteral("statsChartArea"));
    auto* area = new QVBoxLayout(chartArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(section_);
    layout->addWidget(chartArea_, 1);
    // No layout manages the period bar, so the tab watches the chart area's resizes to keep the
    // bar as wide as the area.
    chartArea_->installEventFilter(this);

    connect(topRow_, &StatsTopControlRow::cumulativeTapped, controls_, &StatsControls::toggleCumulativeMode);
    connect(topRow_, &StatsTopControlRow::chartTypeTapped, this,
            [this] { spawn(switchChartType(), kStatsTabWhere); });
    connect(topRow_, &StatsTopControlRow::curveTapped, controls_, &StatsControls::toggleCurveMode);
    connect(topRow_, &StatsTopControlRow::rankingTapped, this, [this] {
        if (callbacks_.openRanking) callbacks_.openRanking();
    });
    connect(cards_, &StatCards::cardTapped, this, &StatsTab::showFullAmountOf);
    connect(modeRow_, &StatsModeFilterRow::modeChosen, controls_, &StatsControls::selectMode);
    connect(modeRow_, &StatsModeFilterRow::expenseFilterChosen, controls_,
            &StatsControls::selectExpenseFilter);
    connect(modeRow_, &StatsModeFilterRow::incomeFilterChosen, controls_, &StatsControls::selectIncomeFilter);
    connect(section_, &StatsChartSection::fullAmountRequested, this, &StatsTab::showFullAmountOf);
    connect(section_, &StatsChartSection::detailRequested, this, &StatsTab::openCategoryDetail);

    connect(&stats_, &HomeStats::changed, this, &StatsTab::refresh);
    connect(controls_, &StatsControls::changed, this, &StatsTab::refresh);
    // Made without a parent; setPeriodBar() gives it one, by the same path a replacement bar
    // takes.
    ownPeriodBar_ = new StatsPeriodBar(stats_);
    setPeriodBar(ownPeriodBar_);
    // The signals report only later changes, so the first state is pushed here.
    refresh();
}

StatsTab::~StatsTab() = default;

// The tooltip goes away even when no callback is set; the check matters because calling an empty
// std::function throws.
void StatsTab::editRecord(const RecordEntry& entry) {
    hideChartTooltip();
    if (callbacks_.editRecord) callbacks_.editRecord(entry);
}

// The two views are made and stored together, so testing one pointer covers both.
void StatsTab::ensureDayViews() {
    if (dayDataView_) return;
    auto* dayData = new StatsDayDataView(*controls_);
    auto* dayChart = new StatsDayChartSection(*controls_);
    dayData->onRecordTapped = [this](const RecordEntry& entry) { editRecord(entry); };
    connect(dayChart, &StatsDayChartSection::fullAmountRequested, this, &StatsTab::showFullAmountOf);
    connect(dayChart, &StatsDayChartSection::detailRequested, this, &StatsTab::openCategoryDetail);
    dayDataView_ = dayData;
    dayChartView_ = dayChart;
    setDayViews(dayData, dayChart);
}

void StatsTab::ensureDetailView() {
    if (detailView_) return;
    auto* detail = new CategoryDetailView(*controls_);
    detail->onRecordTapped = [this](const RecordEntry& entry) { editRecord(entry); };
    detailView_ = detail;
    setCategoryDetailView(detail);
}

CategoryDetailView* StatsTab::categoryDetailView() {
    ensureDetailView();
    return detailView_;
}

StatsDayDataView* StatsTab::dayDataView() {
    ensureDayViews();
    return dayDataView_;
}

StatsDayChartSection* StatsTab::dayChartSection() {
    ensureDayViews();
    return dayChartView_;
}

void StatsTab::setRankingAuthorized(bool authorized) {
    rankingAuthorized_ = authorized;
    refresh();
}

// Deletes the hosted bar before taking the new one, so the bar passed in must be a different
// widget. Deleting the tab's own bar also clears ownPeriodBar_, a QPointer. With null, no bar is
// hosted and the chart section moves up to the top of the area.
void StatsTab::setPeriodBar(QWidget* bar) {
    delete periodBar_;
    periodBar_ = bar;
    if (bar) {
        // setParent() hides a widget, hence the show(); raise() then puts the bar above the chart
        // section, its sibling.
        bar->setParent(chartArea_);
        bar->show();
        bar->raise();
    }
    chartArea_->layout()->setContentsMargins(0, bar ? kPeriodBarInset : 0, 0, 0);
    placePeriodBar();
}

StatsPeriodBar* StatsTab::periodBar() const {
    return ownPeriodBar_;
}

void StatsTab::setCategoryDetailView(QWidget* view) {
    section_->setCategoryDetailView(view);
}

void StatsTab::setDayViews(QWidget* dataView, QWidget* chartView) {
    section_->setDayViews(dataView, chartView);
}

QCoro::Task<> StatsTab::switchChartType() {
    const PageGuard page = guardPage(this);
    // Computed at the tap: two taps before the first load completes go to the same type.
    const ChartType next = nextChartType(stats_.period().chartMode, stats_.chartType());
    // Nothing is applied until the load is done, and next is a local, so a chart type that changes
    // during the wait does not alter which type is applied.
    co_await page(stats_.fetchChartData(next));
    controls_->applyChartType(next);
}

// The view is made before the check, so the tab's own detail view counts as hosted on the very
// first double tap.
void StatsTab::openCategoryDetail(const QString& category, bool isExpense) {
    ensureDetailView();
    if (!section_->hasCategoryDetailView()) return;
    hideChartTooltip();
    controls_->showCategoryDetail(category, isExpense);
}

void StatsTab::showFullAmountOf(const QString& title, Money value) {
    spawn(showFullAmount(this, title, value), kStatsTabWhere);
}

// Can be called at any time and any number of times: it reads the whole state anew instead of
// tracking what changed.
void StatsTab::refresh() {
    const StatsPeriod& period = stats_.period();
    // Views that the new state needs are made before section_->refresh(), so the section already
    // hosts them when content() is read below.
    if (period.chartMode == ChartMode::day) ensureDayViews();
    if (controls_->detailCategory()) ensureDetailView();
    topRow_->setState({.cumulativeMode = controls_->cumulativeMode(),
                       .chartType = stats_.chartType(),
                       .curveSwitchShown = controls_->curveSwitchShown(),
                       .curveMode = period.curveMode,
                       .rankingShown = rankingAuthorized_});
    cards_->setTotals(controls_->statTotals());
    modeRow_->setState(period.chartMode, stats_.expenseFilter(), stats_.incomeFilter());
    section_->refresh();
    // Null once another bar has replaced the tab's own; the replacement is not refreshed from
    // here.
    if (ownPeriodBar_) ownPeriodBar_->refresh();
    // Only the view on screen follows each change; one coming on screen catches up here.
    switch (section_->content()) {
        case StatsChartSection::Content::detail:
            if (detailView_) detailView_->refresh();
            break;
        case StatsChartSection::Content::dayData:
            if (dayDataView_) dayDataView_->refresh();
            break;
        case StatsChartSection::Content::dayChart:
            if (dayChartView_) dayChartView_->refresh();
            break;
        default:
            break;
    }
}

// The resize is only observed: the event is passed on to the base class, so the chart area still
// lays out its section.
bool StatsTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chartArea_ && event->type() == QEvent::Resize) placePeriodBar();
    return QWidget::eventFilter(watched, event);
}

void StatsTab::placePeriodBar() {
    if (!periodBar_) return;
    // Keeps the height between 40 and the inset of 56, so the bar does not reach over the chart
    // section: a hint of 30 gives 40, 48 stays 48, and 70 gives 56.
    const int height = std::min(kPeriodBarInset, std::max(periodBar_->sizeHint().height(), 40));
    periodBar_->setGeometry(0, 0, chartArea_->width(), height);
}

void StatsTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, AppColors::kPaleGreen);
    // The stops divide the height into equal thirds: a tab 600 high has its four colours at 0,
    // 200, 400 and 600. The 1.0 matters, as the integer division 1 / 3 would give 0.
    gradient.setColorAt(1.0 / 3, AppColors::kMintGreen);
    gradient.setColorAt(2.0 / 3, AppColors::kPaleTeal);
    gradient.setColorAt(1, AppColors::kPaleSky);
    painter.fillRect(rect(), gradient);
}
