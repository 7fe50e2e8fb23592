/*
 * Shows one day of the statistics in two ways: as records, expense above income, and as category
 * charts on a line, bar or pie page. Both views read HomeStats through StatsControls when
 * refresh() is called, and show none of its figures before the first call. For the records, one
 * shared model holds the entries; each side filters it through its own proxy, groups the result
 * into cards, and takes its total and empty state from those cards. For the charts, the entries
 * are summed per category and handed to the page of the current chart type. Filter choices travel
 * the other way, as signals into StatsControls, and become visible here with the next refresh().
 */
#include "ui/stats/stats_day_view.h"

#include "base/spawn.h"
#include "base/test_reset.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/line_chart_math.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/ui_kit.h"
#include "ui/stats/category_chart_card.h"
#include "ui/stats/stats_colors.h"
#include "ui/stats/stats_record_models.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

using namespace stats_colors;

namespace {

const QString kStatsDayViewWhere = QStringLiteral("首页");
constexpr int kStatsDayViewChartHeight = 220;
// The strip left of the plot that holds the amount labels; plotRect starts where it ends.
constexpr int kAxisWidth = 44;
constexpr int kBottomLabels = 26;
const QColor kAxisText = AppColors::kAxisGrey;
// One switch for every DayCategoryLineChart. It is read when a chart receives new totals, so
// changing it leaves an animation that is already running alone.
bool statsDayViewAnimationsEnabled = true;

// The list comes back without a parent; the caller has to give it one before it can be shown
// inside another widget.
QListView* statsDayViewRecordList(const QString& name) {
    auto* list = new QListView();
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setProperty("statsTransparent", true);
    list->viewport()->setAutoFillBackground(false);
    list->viewport()->setCursor(Qt::PointingHandCursor);
    return list;
}

// Stacks the widgets in a vertically scrolling column. The layout makes them children of the
// content widget and the scroll area owns that, so the caller only has to parent the returned
// scroll area.
QScrollArea* statsDayViewScrollColumn(const QString& name, const QList<QWidget*>& widgets) {
    auto* scroll = new QScrollArea();
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->setObjectName(name + QStringLiteral("Content"));
    scroll->setProperty("statsTransparent", true);
    content->setProperty("statsTransparent", true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(2, 2, 2, 72);
    column->setSpacing(0);
    for (QWidget* widget : widgets) column->addWidget(widget);
    // The content is stretched to the viewport's height, so this takes up the spare room and keeps
    // the widgets at the top when they are shorter than the view.
    column->addStretch(1);
    scroll->setWidget(content);
    // Has to follow setWidget, which turns the background fill on for the widget it is given.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget* gap(int height) {
    auto* widget = new QWidget();
    widget->setFixedHeight(height);
    return widget;
}

QString iconNameOf(DayViewMode mode) {
    switch (mode) {
        case DayViewMode::both:
            return QStringLiteral("zoom_out_map");
        case DayViewMode::expenseOnly:
            return QStringLiteral("swap_vert");
        case DayViewMode::incomeOnly:
            // Leaves the switch for the return below, which thus also covers a value outside the
            // enum. Without a default label the compiler can still warn about a mode that was
            // added and not handled.
            break;
    }
    return QStringLiteral("fullscreen_exit");
}

}  // namespace

MOSS_TEST_RESET(DayCategoryLineChart::resetForTesting)

// ---- StatsDaySide ----

StatsDaySide::StatsDaySide(bool isExpense, StatsRecordModel* day, QWidget* parent)
    : QFrame(parent),
      isExpense_(isExpense),
      proxy_(new StatsRecordProxy(this)),
      cards_(new StatsRecordCardModel(StatsRecordCardModel::GroupBy::category, this)),
      filterButton_(new QToolButton()),
      total_(new QLabel()),
      stack_(new QStackedLayout()),
      list_(statsDayViewRecordList(isExpense ? QStringLiteral("statsDayExpenseList")
                                             : QStringLiteral("statsDayIncomeList"))),
      empty_(new QLabel(QStringLiteral("暂无记录"))) {
    const QString side = isExpense ? QStringLiteral("Expense") : QStringLiteral("Income");
    setObjectName(QStringLiteral("statsDay") + side + QStringLiteral("Side"));
    // The height hint is ignored so that the side's share of the height comes from the layout's
    // stretch alone and does not depend on how many records it has.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The chain is day model, proxy, card model, list. The list's rows are therefore rows of
    // cards_, not of the day model, and have to be looked up there.
    proxy_->setSourceModel(day);
    cards_->setSourceModel(proxy_);
    list_->setModel(cards_);
    const QColor color = isExpense ? kExpense : kIncome;
    // The list is the delegate's parent because a view does not take ownership of its delegate.
    list_->setItemDelegate(
        new StatsRecordCardDelegate(color, StatsRecordCardModel::GroupBy::category, QString(), list_));

    auto* icon = new QLabel();
    icon->setPixmap(
        material_icons::icon(isExpense ? u"arrow_upward" : u"arrow_downward", color).pixmap(18, 18));
    auto* title = new QLabel(isExpense ? QStringLiteral("支出") : QStringLiteral("收入"));
    title->setObjectName(QStringLiteral("statsDaySideTitle"));
    title->setProperty("statsSide", isExpense ? QStringLiteral("expense") : QStringLiteral("income"));
    const QColor faded = withAlpha(color, 190);
    filterButton_->setObjectName(QStringLiteral("statsDay") + side + QStringLiteral("Filter"));
    filterButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the arrow icon after the text instead of before it.
    filterButton_->setLayoutDirection(Qt::RightToLeft);
    filterButton_->setIcon(material_icons::icon(u"arrow_drop_down", faded));
    filterButton_->setIconSize(QSize(16, 16));
    filterButton_->setCursor(Qt::PointingHandCursor);
    filterButton_->setAutoRaise(true);
    total_->setObjectName(QStringLiteral("statsDay") + side + QStringLiteral("Total"));

    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 0, 12, 0);
    header->setSpacing(6);
    header->addWidget(icon);
    header->addWidget(title);
    header->addWidget(filterButton_);
    header->addStretch(1);
    header->addWidget(total_);

    empty_->setObjectName(QStringLiteral("statsDayEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    // Children before they join the stack: a stack that is in no layout yet shows its first widget,
    // which would flash up as a window of its own.
    empty_->setParent(this);
    list_->setParent(this);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 8, 6, 4);
    layout->setSpacing(6);
    layout->addLayout(header);
    layout->addLayout(stack_, 1);

    connect(filterButton_, &QToolButton::clicked, this, &StatsDaySide::openFilterMenu);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The row is resolved through the card model, which may give no entry for it; such a tap
        // is dropped, as is one made while no callback is set.
        const RecordEntry* entry = cards_->entryAt(index.row());
        if (entry && onRecordTapped) onRecordTapped(*entry);
    });
    // A reset of the card model may change both the sum and whether there are rows at all, so the
    // total and the visible page are taken again.
    connect(cards_, &QAbstractItemModel::modelReset, this, &StatsDaySide::follow);
    follow();
}

// Narrows this side to one day, given as a range that starts and ends on it, and to one ledger and
// filter. The proxy has to be updated before follow(), which reads the result from the end of the
// chain. The filter is also kept for the check mark in the menu.
void StatsDaySide::setSelection(QDate day, const QString& ledger, StatsFilter filter) {
    filter_ = filter;
    filterButton_->setText(statsFilterLabel(filter));
    proxy_->setSelection({.isExpense = isExpense_, .filter = filter, .days = {day, day}, .ledger = ledger});
    follow();
}

void StatsDaySide::follow() {
    total_->setText(formatYuan(cards_->total()));
    // The cast gives both branches a common type; QLabel* and QListView* do not convert to each
    // other.
    stack_->setCurrentWidget(cards_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : list_);
}

// Offers the filters in a popup at the button and emits the chosen one. Nothing is changed here:
// filter_ and the button's text stay as they are until setSelection brings the new filter back.
void StatsDaySide::openFilterMenu() {
    QList<PopupMenuEntry> entries;
    // Built on the side's own object name, so the expense side's entry for filter 0 is called
    // "statsDayExpenseSideFilter_0".
    const QString prefix = objectName() + QStringLiteral("Filter_");
    for (StatsFilter filter : kStatsFilters) {
        // The enum's number travels through the menu as text and is turned back into a StatsFilter
        // after the choice.
        entries.append({.value = QString::number(int(filter)),
                        .label = statsFilterLabel(filter),
                        .objectName = prefix + QString::number(int(filter)),
                        .checked = filter == filter_});
    }
    // The lambda captures nothing and takes its data as parameters, because a coroutine keeps its
    // parameters in its own frame. Captures would live in the lambda object, a temporary that is
    // gone while the menu is still open.
    spawn(
        [](QPointer<StatsDaySide> self, QList<PopupMenuEntry> entries) -> QCoro::Task<> {
            // The pointer needs no check yet: a QCoro task starts running at once, so this is
            // still inside the call made by the living widget.
            const std::optional<QString> chosen =
                co_await showPopupMenu(self->filterButton_, self->filterButton_->rect(), std::move(entries));
            // The side may have been destroyed while the menu was open, which makes the QPointer
            // null. No value means that nothing was chosen.
            if (!self || !chosen) co_return;
            emit self->filterChosen(StatsFilter(chosen->toInt()));
        }(this, std::move(entries)),
        kStatsDayViewWhere);
}

void StatsDaySide::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, AppColors::frost(110));
}

// ---- StatsDayDataView ----

StatsDayDataView::StatsDayDataView(StatsControls& controls, QWidget* parent)
    : QWidget(parent),
      controls_(controls),
      day_(new StatsRecordModel(this)),
      expense_(new StatsDaySide(true, day_)),
      income_(new StatsDaySide(false, day_)),
      switch_(new QToolButton()) {
    setObjectName(QStringLiteral("statsDayDataView"));
    switch_->setObjectName(QStringLiteral("stats_day_side_switch"));
    switch_->setAutoRaise(true);
    switch_->setIconSize(QSize(18, 18));
    switch_->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 24);
    layout->setSpacing(2);
    // Both sides have the same stretch and ignore their height hints, so they split the height
    // evenly; when one is hidden, the other gets all of it.
    layout->addWidget(expense_, 1);
    layout->addWidget(switch_, 0, Qt::AlignHCenter);
    layout->addWidget(income_, 1);

    connect(switch_, &QToolButton::clicked, this, &StatsDayDataView::cycleViewMode);
    // The choice only goes to the controls. The sides take the filter from the stats again in
    // refresh().
    connect(expense_, &StatsDaySide::filterChosen, &controls_, &StatsControls::selectExpenseFilter);
    connect(income_, &StatsDaySide::filterChosen, &controls_, &StatsControls::selectIncomeFilter);
    for (StatsDaySide* side : {expense_, income_}) {
        // The view's own callback is looked up at the time of the tap, so it may be set or
        // replaced after construction.
        side->onRecordTapped = [this](const RecordEntry& entry) {
            if (onRecordTapped) onRecordTapped(entry);
        };
    }
}

// The view mode is kept only in this widget; refresh() turns it into the visible sides and the
// switch's icon.
void StatsDayDataView::cycleViewMode() {
    viewMode_ = nextDayViewMode(viewMode_);
    refresh();
}

void StatsDayDataView::refresh() {
    const HomeStats& stats = controls_.stats();
    // These are all entries, not the filtered ones, because each side applies its own filter in
    // its proxy. The model is filled before the selections are set, so that the totals read there
    // already count the new entries.
    day_->setEntries(stats.entries());
    // The current ledger as the totals and charts of the day count it (its name; every ledger in
    // "全部"), also in a shared ledger, whose day the service has just listed.
    const QString ledger = stats.currentLedger();
    const QDate day = stats.period().dayTarget;
    expense_->setSelection(day, ledger, stats.expenseFilter());
    income_->setSelection(day, ledger, stats.incomeFilter());
    // Hiding comes after the selection, and a hidden side receives its selection too, so it is up
    // to date when it is shown again.
    expense_->setVisible(viewMode_ != DayViewMode::incomeOnly);
    income_->setVisible(viewMode_ != DayViewMode::expenseOnly);
    const QString icon = iconNameOf(viewMode_);
    switch_->setIcon(material_icons::icon(icon, kIdle));
    switch_->setProperty("iconName", icon);
}

// ---- DayCategoryLineChart ----

DayCategoryScale dayCategoryScale(const QList<CategoryTotal>& totals) {
    // There is no range to compute without totals, and first() needs an element.
    if (totals.isEmpty()) return {};
    double min = totals.first().total.toDouble();
    double max = min;
    for (const CategoryTotal& total : totals) {
        min = std::min(min, total.total.toDouble());
        max = std::max(max, total.total.toDouble());
    }
    // A whole step of at least 1 keeps the divisions below valid and the axis loop in paintEvent
    // finite; an interval of 0.4 would otherwise be truncated to 0.
    const double step = std::clamp(std::trunc(calcInterval(min, max)), 1.0, 100000.0);
    // The range is widened outwards to whole steps. With totals from 120 to 950 and a step of 200,
    // lo becomes 0 and top 1000.
    const double lo = std::floor(min / step) * step;
    double top = std::ceil(max / step) * step;
    // Happens when every total is the same multiple of the step. With totals of 200 and a step of
    // 100 both ends would be 200; top becomes 300, so the range is never empty.
    if (top <= lo) top = lo + step;
    // Leaves 15 percent of the range free above the top step: 0 to 1000 gives an upper end of
    // 1150.
    return {lo, top + (top - lo) * 0.15, step};
}

DayCategoryLineChart::DayCategoryLineChart(QColor color, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), animation_(new QVariantAnimation(this)) {
    // Without tracking, move events arrive only while a button is held, and the tooltip would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setFixedHeight(kStatsDayViewChartHeight);
    animation_->setDuration(500);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

void DayCategoryLineChart::setTotals(const QList<CategoryTotal>& totals) {
    // A refresh with unchanged totals ends here, so it neither restarts the animation nor closes
    // an open tooltip.
    if (totals == totals_) return;
    totals_ = totals;
    scale_ = dayCategoryScale(totals_);
    // The width grows with the number of categories and the surrounding scroll area handles the
    // excess. It stays at least 1 when there are none.
    setFixedWidth(std::max(1, int(totals_.size()) * kCategoryWidth));
    // An open tooltip would still show a category and amount from the old totals.
    hideChartTooltip();
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    // With animations off, progress goes straight to 1 and the finished chart is drawn.
    animation_->stop();
    progress_ = statsDayViewAnimationsEnabled ? 0 : 1;
    if (statsDayViewAnimationsEnabled) animation_->start();
    update();
}

void DayCategoryLineChart::setAnimationsEnabled(bool enabled) {
    statsDayViewAnimationsEnabled = enabled;
}

void DayCategoryLineChart::resetForTesting() {
    statsDayViewAnimationsEnabled = true;
}

bool DayCategoryLineChart::isAnimating() const {
    return animation_->state() == QAbstractAnimation::Running;
}

QSize DayCategoryLineChart::sizeHint() const {
    return {std::max(1, int(totals_.size()) * kCategoryWidth), kStatsDayViewChartHeight};
}

// The area for the curve, inside the axis labels. At the fixed height of 220 it runs from y = 10
// to y = 194, which leaves 26 pixels for the category names.
QRectF DayCategoryLineChart::plotRect() const {
    return QRectF(kAxisWidth, 10, width() - kAxisWidth - 4, height() - 10 - kBottomLabels);
}

// Maps an amount linearly to a height, with larger amounts further up. On a scale from 0 to 1150,
// 575 lies halfway: 194 - 0.5 * 184 = 102. The default scale of an empty chart may have no span,
// so that case is caught before the division.
double DayCategoryLineChart::yOf(double value) const {
    const QRectF plot = plotRect();
    const double span = scale_.hi - scale_.lo;
    if (span <= 0) return plot.bottom();
    return plot.bottom() - (value - scale_.lo) / span * plot.height();
}

// The final position of a category's point, without the animation. The index has to be valid,
// which also rules out a division by zero categories.
QPointF DayCategoryLineChart::pointAt(int i) const {
    const QRectF plot = plotRect();
    const double n = double(totals_.size());
    // x runs from −0.5 to n − 0.5 across the plot.
    const double x = plot.left() + (i + 0.5) / n * plot.width();
    return {x, yOf(totals_.at(i).total.toDouble())};
}

// Compares only the x position, so the pointer can be at any height in the chart. An empty result
// means that no point is near enough, and showTooltipAt then hides the tooltip.
QString DayCategoryLineChart::tooltipAt(QPoint position) const {
    QList<double> xs;
    for (int i = 0; i < totals_.size(); ++i) xs.append(pointAt(i).x());
    const std::optional<int> nearest = nearestInX(xs, position.x(), 10);
    if (!nearest) return {};
    const CategoryTotal& total = totals_.at(*nearest);
    return total.category + QStringLiteral("  ¥") + formatFixed(total.total, 2);
}

void DayCategoryLineChart::showTooltipAt(QPoint position) {
    const QString text = tooltipAt(position);
    if (text.isEmpty()) {
        hideChartTooltip();
        return;
    }
    showChartTooltip(this, text, mapToGlobal(position));
}

void DayCategoryLineChart::mouseMoveEvent(QMouseEvent* event) {
    showTooltipAt(event->position().toPoint());
}

void DayCategoryLineChart::mousePressEvent(QMouseEvent* event) {
    showTooltipAt(event->position().toPoint());
}

void DayCategoryLineChart::leaveEvent(QEvent*) {
    hideChartTooltip();
}

void DayCategoryLineChart::paintEvent(QPaintEvent*) {
    // The code below divides by the number of categories and takes the first point of the curve,
    // so it needs at least one.
    if (totals_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    QFont font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    // Left axis: a label every step within the range.
    painter.setPen(kAxisText);
    // The small tolerance keeps a label at the upper end from being lost to rounding. A scale from
    // 0 to 1150 with a step of 200 gets the labels 0 to 1000.
    for (double value = scale_.lo; value <= scale_.hi + 1e-9; value += scale_.step) {
        // Steps below zero get no label, though the scale and the curve may reach there.
        if (value < 0) continue;
        const double y = yOf(value);
        painter.drawText(QRectF(0, y - 8, kAxisWidth - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         formatAxisValue(qint64(value)));
    }
    // Bottom axis: each category's name under its point, cut to its column.
    for (int i = 0; i < totals_.size(); ++i) {
        const double x = pointAt(i).x();
        // Six pixels less than the column, so that neighbouring names do not touch.
        const double width = plot.width() / totals_.size() - 6;
        painter.drawText(QRectF(x - width / 2, plot.bottom() + 6, width, kBottomLabels - 6),
                         Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(totals_.at(i).category, Qt::ElideRight, int(width)));
    }

    // The points grow from the bottom of the plot while the chart animates in.
    QList<QPointF> points;
    for (int i = 0; i < totals_.size(); ++i) {
        QPointF point = pointAt(i);
        // Only the height is scaled. At progress 0.5 a point that ends at y = 102 is drawn at 148,
        // halfway up from the bottom at 194.
        point.setY(plot.bottom() - (plot.bottom() - point.y()) * progress_);
        points.append(point);
    }
    const QList<QPointF> curve = smoothCurve(points, 12);
    QPainterPath line;
    line.moveTo(curve.first());
    for (int i = 1; i < curve.size(); ++i) line.lineTo(curve[i]);
    // The filled area is the curve closed along the bottom of the plot; its colour fades to fully
    // transparent there.
    QPainterPath area = line;
    area.lineTo(curve.last().x(), plot.bottom());
    area.lineTo(curve.first().x(), plot.bottom());
    area.closeSubpath();
    QLinearGradient fade(0, plot.top(), 0, plot.bottom());
    fade.setColorAt(0, withAlpha(color_, 90));
    fade.setColorAt(1, withAlpha(color_, 0));
    painter.fillPath(area, fade);
    painter.setPen(QPen(color_, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(color_);
    // The dots come last so that they lie on top of the line, and they mark the categories' own
    // points, not the ones added by smoothing.
    for (const QPointF& point : points) painter.drawEllipse(point, 4, 4);
}

// ---- StatsDayChartSection ----

StatsDayChartSection::StatsDayChartSection(StatsControls& controls, QWidget* parent)
    : QWidget(parent),
      controls_(controls),
      stack_(new QStackedLayout()),
      expenseLine_(new DayCategoryLineChart(kExpense)),
      incomeLine_(new DayCategoryLineChart(kIncome)),
      expenseBars_(new CategoryChartCard(kExpense, true)),
      incomeBars_(new CategoryChartCard(kIncome, false)),
      barGap_(gap(16)),
      noData_(new QLabel(QStringLiteral("暂无数据"))),
      expensePie_(new CategoryChartCard(kExpense, true)),
      incomePie_(new CategoryChartCard(kIncome, false)) {
    setObjectName(QStringLiteral("statsDayChartSection"));
    expenseLineCard_ =
        lineChartCard(QStringLiteral("支出分布"), expenseLine_, QStringLiteral("statsDayExpenseLine"));
    incomeLineCard_ =
        lineChartCard(QStringLiteral("收入分布"), incomeLine_, QStringLiteral("statsDayIncomeLine"));
    lineGap_ = gap(16);
    lineColumn_ = statsDayViewScrollColumn(QStringLiteral("statsDayLineColumn"),
                                           {expenseLineCard_, lineGap_, incomeLineCard_});

    expenseBars_->setObjectName(QStringLiteral("statsDayExpenseBarCard"));
    incomeBars_->setObjectName(QStringLiteral("statsDayIncomeBarCard"));
    noData_->setObjectName(QStringLiteral("statsDayNoData"));
    noData_->setAlignment(Qt::AlignCenter);
    barColumn_ = new QWidget();
    barColumn_->setObjectName(QStringLiteral("statsDayBarColumn"));
    auto* bars = new QVBoxLayout(barColumn_);
    bars->setContentsMargins(2, 2, 2, 24);
    bars->setSpacing(0);
    // The two cards share the height equally. Hidden widgets take no room in the layout, so a
    // single card, or the label when there are no figures, fills the column.
    bars->addWidget(expenseBars_, 1);
    bars->addWidget(barGap_);
    bars->addWidget(incomeBars_, 1);
    bars->addWidget(noData_, 1);

    expensePie_->setObjectName(QStringLiteral("statsDayExpensePieCard"));
    incomePie_->setObjectName(QStringLiteral("statsDayIncomePieCard"));
    auto* pieGap = gap(16);
    pieColumn_ =
        statsDayViewScrollColumn(QStringLiteral("statsDayPieColumn"), {expensePie_, pieGap, incomePie_});

    // Parented before they join the stack, as in StatsDaySide, since stack_ enters a layout only
    // further down.
    for (QWidget* column : std::initializer_list<QWidget*>{lineColumn_, barColumn_, pieColumn_})
        column->setParent(this);
    stack_->addWidget(lineColumn_);
    stack_->addWidget(barColumn_);
    stack_->addWidget(pieColumn_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(stack_);

    for (CategoryChartCard* card : {expenseBars_, incomeBars_, expensePie_, incomePie_}) {
        connect(card, &CategoryChartCard::fullAmountRequested, this,
                &StatsDayChartSection::fullAmountRequested);
        connect(card, &CategoryChartCard::detailRequested, this, &StatsDayChartSection::detailRequested);
    }
}

// Wraps a chart in a titled card with sideways scrolling. The returned holder contains all of it,
// so hiding the holder hides title and chart together; the caller has to place it in a layout.
QWidget* StatsDayChartSection::lineChartCard(const QString& title, DayCategoryLineChart* chart,
                                             const QString& name) {
    auto* holder = new QWidget();
    holder->setObjectName(name + QStringLiteral("Card"));
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card();
    outer->addWidget(card);
    chart->setObjectName(name);
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("categoryChartTitle"));
    // The side is told by comparing pointers, so expenseLine_ has to be set before this is called;
    // the constructor's initialiser list does that.
    label->setProperty("statsSide",
                       chart == expenseLine_ ? QStringLiteral("expense") : QStringLiteral("income"));
    card->body()->addWidget(label);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(name + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(chart);
    // The scroll area gives its widget a background of its own; the card's white shows instead.
    chart->setAutoFillBackground(false);
    // The chart keeps the width it sets for itself; if it were resized to the viewport, there
    // would be nothing to scroll.
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Higher than the chart by 14 pixels, which leaves space for the horizontal scroll bar below
    // it, as vertical scrolling is off.
    scroll->setFixedHeight(kStatsDayViewChartHeight + 14);
    scroll->setProperty("statsTransparent", true);
    scroll->viewport()->setAutoFillBackground(false);
    card->body()->addWidget(scroll);
    return holder;
}

QString StatsDayChartSection::shownPage() const {
    QWidget* current = stack_->currentWidget();
    if (current == lineColumn_) return QStringLiteral("line");
    if (current == barColumn_) return QStringLiteral("bar");
    // The pie page also stands for ChartType::data, which refresh() shows there.
    return QStringLiteral("pie");
}

void StatsDayChartSection::refresh() {
    const HomeStats& stats = controls_.stats();
    const QDate day = stats.period().dayTarget;
    // Unlike the record view, this takes the entries already filtered by the stats, because no
    // proxy follows.
    CategoryFigures figures = categoryTotals(stats.filteredEntries(), {day, day});
    if (!(figures == figures_)) {
        figures_ = std::move(figures);
        // The revision rises only when the figures differ from the last ones, so the cards receive
        // the same number again with unchanged figures.
        ++revision_;
    }
    const bool expense = !figures_.expense.isEmpty();
    const bool income = !figures_.income.isEmpty();
    // Only the page about to be shown receives the figures; the others keep their older ones. A
    // change of chart type therefore needs a refresh() to fill and show its page.
    switch (stats.chartType()) {
        case ChartType::line:
            expenseLine_->setTotals(figures_.expense);
            incomeLine_->setTotals(figures_.income);
            expenseLineCard_->setVisible(expense);
            incomeLineCard_->setVisible(income);
            // The gap separates two cards, so it goes when either is hidden.
            lineGap_->setVisible(expense && income);
            stack_->setCurrentWidget(lineColumn_);
            break;
        case ChartType::bar:
            expenseBars_->setData(QStringLiteral("支出分布"), figures_.expense, ChartType::bar, revision_);
            incomeBars_->setData(QStringLiteral("收入分布"), figures_.income, ChartType::bar, revision_);
            expenseBars_->setVisible(expense);
            incomeBars_->setVisible(income);
            barGap_->setVisible(expense && income);
            noData_->setVisible(!expense && !income);
            stack_->setCurrentWidget(barColumn_);
            break;
        case ChartType::pie:
        case ChartType::data:
            expensePie_->setData(QStringLiteral("支出分布"), figures_.expense, ChartType::pie, revision_);
            incomePie_->setData(QStringLiteral("收入分布"), figures_.income, ChartType::pie, revision_);
            expensePie_->setVisible(expense);
            incomePie_->setVisible(income);
            stack_->setCurrentWidget(pieColumn_);
            break;
    }
}
