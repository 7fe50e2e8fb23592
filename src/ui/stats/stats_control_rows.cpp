/*
 * Draws the controls and figures around the charts: a row of pills, three total cards and a row
 * with the mode and filter menus. The widgets keep no statistics of their own beyond what they
 * show: the owner pushes values in through setState() and setTotals(), and user actions go out as
 * signals. A tap or a menu choice changes nothing on screen by itself, so the owner has to apply
 * it and push the new state back. The pill row also adapts to its width, and the menus run as
 * coroutines that may outlast the row that opened them.
 */
#include "ui/stats/stats_control_rows.h"

#include "base/spawn.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/ui_kit.h"
#include "ui/stats/stats_colors.h"
#include "ui/stats/stats_pill_button.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>

using namespace stats_colors;

namespace {

// Shared by the size hints and paintEvent(), so a change here moves the drawing and the reserved
// room together.
constexpr int kStatsControlRowsCardPadding = 12;
constexpr int kCardIcon = 16;
constexpr int kStatsControlRowsCardRadius = 12;
const QColor kStatsControlRowsFocusRing = AppColors::kFocusRing;

// The order of the entries in the mode menu.
constexpr std::array<ChartMode, 5> kModes{ChartMode::day, ChartMode::week, ChartMode::month, ChartMode::year,
                                          ChartMode::all};

}  // namespace

// Serves both the mode pill and the entries of its menu, so the two show the same icon for a mode.
// The return after the switch answers for `all`.
QString chartModeIcon(ChartMode mode) {
    switch (mode) {
        case ChartMode::day:
            return QStringLiteral("calendar_view_day");
        case ChartMode::week:
            return QStringLiteral("calendar_view_week");
        case ChartMode::month:
            return QStringLiteral("calendar_view_month");
        case ChartMode::year:
            return QStringLiteral("calendar_today");
        case ChartMode::all:
            break;
    }
    return QStringLiteral("date_range");
}

QString chartTypeIcon(ChartType type) {
    switch (type) {
        case ChartType::data:
            return QStringLiteral("list");
        case ChartType::line:
            return QStringLiteral("show_chart");
        case ChartType::bar:
            return QStringLiteral("bar_chart");
        case ChartType::pie:
            break;
    }
    return QStringLiteral("pie_chart");
}

// ---- StatsTopControlRow ----

StatsTopControlRow::StatsTopControlRow(QWidget* parent)
    : QWidget(parent),
      cumulative_(new StatsPillButton()),
      chartType_(new StatsPillButton()),
      curve_(new StatsPillButton()),
      ranking_(new StatsPillButton()),
      balance_(new QWidget()) {
    // The children are made without a parent and get this row as theirs when the layout takes them
    // in.
    setObjectName(QStringLiteral("statsTopControlRow"));
    cumulative_->setObjectName(QStringLiteral("stats_cumulative_switch"));
    chartType_->setObjectName(QStringLiteral("stats_chart_type"));
    curve_->setObjectName(QStringLiteral("stats_curve_mode"));
    ranking_->setObjectName(QStringLiteral("stats_ranking_entry"));
    ranking_->set(QStringLiteral("leaderboard"), QString(), kAccent);
    ranking_->setAccessibleName(QStringLiteral("排行榜"));
    ranking_->setToolTip(QStringLiteral("排行榜"));
    ranking_->setFixedSize(36, 32);
    // An empty counterweight as large as the ranking button. With it on the left and equal
    // stretches on both sides, the pills stand in the middle of the row.
    balance_->setFixedSize(36, 32);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Has to equal kSpacing in neededWidth(), which adds up the same row by hand and counts no
    // margins.
    row->setSpacing(6);
    row->addWidget(balance_);
    row->addStretch(1);
    row->addWidget(cumulative_);
    row->addWidget(chartType_);
    row->addWidget(curve_);
    row->addStretch(1);
    row->addWidget(ranking_, 0, Qt::AlignVCenter);

    connect(cumulative_, &QAbstractButton::clicked, this, &StatsTopControlRow::cumulativeTapped);
    connect(chartType_, &QAbstractButton::clicked, this, &StatsTopControlRow::chartTypeTapped);
    connect(curve_, &QAbstractButton::clicked, this, &StatsTopControlRow::curveTapped);
    connect(ranking_, &QAbstractButton::clicked, this, &StatsTopControlRow::rankingTapped);
    // Gives the pills icons and texts from a default State, so they are not blank before the
    // owner's first call.
    setState({});
}

// Emits nothing, so the owner may call it while handling one of this row's signals.
void StatsTopControlRow::setState(const State& state) {
    if (state.cumulativeMode)
        cumulative_->set(QStringLiteral("toggle_on"), QStringLiteral("累计模式"), kAccent);
    else
        cumulative_->set(QStringLiteral("toggle_off"), QStringLiteral("分段模式"), kIdle);
    chartType_->set(chartTypeIcon(state.chartType), chartTypeLabel(state.chartType), kAccent);
    const bool dual = state.curveMode == CurveMode::dual;
    curve_->set(dual ? QStringLiteral("multiline_chart") : QStringLiteral("show_chart"),
                curveModeLabel(state.curveMode), dual ? kAccent : kIdle);
    curve_->setVisible(state.curveSwitchShown);
    ranking_->setVisible(state.rankingShown);
    rankingShown_ = state.rankingShown;
    // Comes last because the new texts change the pills' widths, and because it reads the
    // visibility and rankingShown_ set just above.
    fitToWidth();
}

// The width the row would take at a given stage, worked out without changing anything. With pills
// of 90, 80 and 80, the ranking button and the balance, it is 250 + 36 + 36 plus four gaps of 6,
// so 346; without the balance it is 250 + 36 + 18 = 304.
int StatsTopControlRow::neededWidth(bool balance, bool compact) const {
    constexpr int kSpacing = 6;
    int width = 0;
    int parts = 0;
    for (StatsPillButton* pill : {cumulative_, chartType_, curve_}) {
        // isHidden() tells whether the pill itself was hidden. isVisible() would also be false
        // while the row is not on screen yet, and no pill would count.
        if (pill->isHidden()) continue;
        width += pill->widthFor(compact);
        ++parts;
    }
    if (rankingShown_) {
        width += ranking_->width();
        ++parts;
        if (balance) {
            width += balance_->width();
            ++parts;
        }
    }
    // The max keeps an empty row at 0 instead of minus one gap.
    return width + std::max(0, parts - 1) * kSpacing;
}

// Gives up room in two steps: first the balance, which costs the exact centring, then the pills'
// full form. With the widths worked out at neededWidth(), 346 or more keeps everything, 304 to 345
// drops the balance and less than 304 turns the pills compact. Without a ranking button both
// limits are the same, and the row goes straight to compact.
void StatsTopControlRow::fitToWidth() {
    const bool roomy = width() >= neededWidth(rankingShown_, false);
    balance_->setVisible(rankingShown_ && roomy);
    const bool compact = !roomy && width() < neededWidth(false, false);
    for (StatsPillButton* pill : {cumulative_, chartType_, curve_}) pill->setCompact(compact);
}

// Asks for the narrowest stage whatever is shown now. A minimum taken from the full pills would
// keep a parent layout from making the row narrow enough to turn compact.
QSize StatsTopControlRow::minimumSizeHint() const {
    return {neededWidth(false, true), QWidget::minimumSizeHint().height()};
}

void StatsTopControlRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToWidth();
}

// ---- StatCard ----

StatCard::StatCard(const QColor& color, const QString& iconName, QWidget* parent)
    : QWidget(parent), color_(color), iconName_(iconName) {
    // Both fonts are sized in pixels and kept, since the size hints and paintEvent() must measure
    // with the same ones.
    labelFont_ = font();
    labelFont_.setPixelSize(12);
    valueFont_ = font();
    valueFont_.setPixelSize(18);
    valueFont_.setWeight(QFont::Bold);
    // The height is fixed to that of sizeHint(), while the width may grow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValue(QString(), Money());
}

// The cursor and the focus policy follow isTappable(), asked after the new label and value are
// stored. A card that cannot be tapped takes no focus and is skipped by Tab.
void StatCard::setValue(const QString& label, Money value) {
    label_ = label;
    value_ = value;
    valueText_ = formatNumber(value.toDouble());
    setAccessibleName(label_ + QStringLiteral(" ") + valueText_);
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(isTappable() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void StatCard::setUnavailable(const QString& label) {
    setValue(label, Money());
    // Has to follow setValue(), which writes the formatted zero into valueText_ and the accessible
    // name; the dash then replaces it in both.
    valueText_ = QStringLiteral("—");
    setAccessibleName(label_ + QStringLiteral(" ") + valueText_);
    update();
}

// With a label font 16 high and a value font 24 high the height is 24 + 16 + 6 + 24 = 70. The
// width covers the icon and label line; a longer value is elided when painted.
QSize StatCard::sizeHint() const {
    const int height = kStatsControlRowsCardPadding * 2 + QFontMetrics(labelFont_).height() + 6 +
                       QFontMetrics(valueFont_).height();
    return {
        kStatsControlRowsCardPadding * 2 + kCardIcon + 4 + QFontMetrics(labelFont_).horizontalAdvance(label_),
        height};
}

// Room for the padding and the icon, 24 + 16 = 40 wide; the texts may be elided away below the
// hint.
QSize StatCard::minimumSizeHint() const {
    return {kStatsControlRowsCardPadding * 2 + kCardIcon, sizeHint().height()};
}

void StatCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, so the 1 pixel border falls on whole pixels and is not blurred by the
    // antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(color_, 60), 1));
    painter.setBrush(AppColors::frost(235));
    painter.drawRoundedRect(box, kStatsControlRowsCardRadius, kStatsControlRowsCardRadius);
    // Qt sets this attribute on the window when the focus was moved by keyboard, so a card focused
    // by a mouse click alone gets no ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kStatsControlRowsFocusRing, 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kStatsControlRowsCardRadius,
                                kStatsControlRowsCardRadius);
    }

    const QFontMetrics labelMetrics(labelFont_);
    // The taller of the label and the icon sets the line, and both are centred in it.
    const int lineHeight = std::max(labelMetrics.height(), kCardIcon);
    const double top = kStatsControlRowsCardPadding;
    material_icons::paint(
        painter,
        QRectF(kStatsControlRowsCardPadding, top + (lineHeight - kCardIcon) / 2.0, kCardIcon, kCardIcon),
        iconName_, color_);
    const int textLeft = kStatsControlRowsCardPadding + kCardIcon + 4;
    // Text starts at 12 + 16 + 4 = 32, so a card 100 wide leaves 100 - 32 - 12 = 56. The max keeps
    // a very narrow card from asking for a negative width.
    const int textWidth = std::max(0, width() - textLeft - kStatsControlRowsCardPadding);
    painter.setFont(labelFont_);
    painter.setPen(AppColors::kMutedText);
    painter.drawText(QRectF(textLeft, top, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(label_, Qt::ElideRight, textWidth));

    const QFontMetrics valueMetrics(valueFont_);
    const int valueWidth = std::max(0, width() - 2 * kStatsControlRowsCardPadding);
    painter.setFont(valueFont_);
    painter.setPen(AppColors::kText);
    painter.drawText(
        QRectF(kStatsControlRowsCardPadding, top + lineHeight + 6, valueWidth, valueMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, valueMetrics.elidedText(valueText_, Qt::ElideRight, valueWidth));
}

// The release has to be inside the card: a press dragged off and let go elsewhere is no tap.
void StatCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isTappable())
        emit tapped(label_, value_);
    QWidget::mouseReleaseEvent(event);
}

void StatCard::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        isTappable()) {
        emit tapped(label_, value_);
        // The key is used up here. The base class would ignore it and let it travel on to the
        // parent, as happens with the other keys.
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- StatCards ----

StatCards::StatCards(QWidget* parent)
    : QWidget(parent),
      income_(new StatCard(kIncome, QStringLiteral("trending_up"))),
      expense_(new StatCard(kExpense, QStringLiteral("trending_down"))),
      summary_(new StatCard(kAccent, QStringLiteral("account_balance"))),
      failure_(new QLabel()) {
    setObjectName(QStringLiteral("statsCards"));
    income_->setObjectName(QStringLiteral("stats_income_card"));
    expense_->setObjectName(QStringLiteral("stats_expense_card"));
    summary_->setObjectName(QStringLiteral("stats_summary_card"));
    failure_->setObjectName(QStringLiteral("statsCardsFailure"));
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    // The inner row joins the column before it gets its cards, so that they find this widget as
    // their parent when added.
    column->addLayout(row);
    column->addWidget(failure_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (StatCard* card : {income_, expense_, summary_}) {
        // Equal stretch, so the three cards divide the width evenly whatever their labels are.
        row->addWidget(card, 1);
        connect(card, &StatCard::tapped, this, &StatCards::cardTapped);
    }
}

// A failure keeps the labels but puts a dash in place of each figure, so that a failed read is not
// taken for zero sums. The next call with an empty failure hides the message and brings the
// figures back.
void StatCards::setTotals(const StatTotals& totals) {
    failure_->setText(totals.failure);
    failure_->setVisible(!totals.failure.isEmpty());
    if (!totals.failure.isEmpty()) {
        income_->setUnavailable(totals.income.label);
        expense_->setUnavailable(totals.expense.label);
        summary_->setUnavailable(totals.summary.label);
        return;
    }
    income_->setValue(totals.income.label, totals.income.value);
    expense_->setValue(totals.expense.label, totals.expense.value);
    summary_->setValue(totals.summary.label, totals.summary.value);
}

// ---- StatsModeFilterRow ----

StatsModeFilterRow::StatsModeFilterRow(QWidget* parent)
    : QFrame(parent),
      mode_(new StatsPillButton()),
      expense_(new StatsPillButton()),
      income_(new StatsPillButton()) {
    setObjectName(QStringLiteral("statsModeFilterRow"));
    // Lets a style sheet paint the background of this subclass.
    setAttribute(Qt::WA_StyledBackground);
    mode_->setObjectName(QStringLiteral("stats_mode_menu"));
    expense_->setObjectName(QStringLiteral("stats_expense_filter"));
    income_->setObjectName(QStringLiteral("stats_income_filter"));
    for (StatsPillButton* button : {mode_, expense_, income_}) {
        button->setFilled(false);
        button->setDropDownArrow(true);
    }

    auto* expenseLabel = new QLabel(QStringLiteral("支出："));
    expenseLabel->setObjectName(QStringLiteral("statsExpenseFilterLabel"));
    auto* incomeLabel = new QLabel(QStringLiteral("收入："));
    incomeLabel->setObjectName(QStringLiteral("statsIncomeFilterLabel"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(0);
    row->addWidget(mode_);
    row->addStretch(1);
    row->addWidget(expenseLabel);
    row->addWidget(expense_);
    row->addSpacing(4);
    row->addWidget(incomeLabel);
    row->addWidget(income_);

    // The slot returns at once; the menu's coroutine is handed to spawn() and goes on while the
    // menu is open.
    connect(mode_, &QAbstractButton::clicked, this,
            [this] { spawn(openModeMenu(), QStringLiteral("首页")); });
    connect(expense_, &QAbstractButton::clicked, this,
            [this] { spawn(openExpenseFilterMenu(), QStringLiteral("首页")); });
    connect(income_, &QAbstractButton::clicked, this,
            [this] { spawn(openIncomeFilterMenu(), QStringLiteral("首页")); });
    // Fills the three pills from the members' starting values, so they have texts before the
    // owner's first call.
    setState(modeShown_, expenseShown_, incomeShown_);
}

// The stored values are what the menus mark as the current choice when they open.
void StatsModeFilterRow::setState(ChartMode mode, StatsFilter expenseFilter, StatsFilter incomeFilter) {
    modeShown_ = mode;
    expenseShown_ = expenseFilter;
    incomeShown_ = incomeFilter;
    mode_->set(chartModeIcon(mode), chartModeLabel(mode), kAccent);
    expense_->set(QStringLiteral("arrow_upward"), statsFilterLabel(expenseFilter), kExpenseText);
    income_->set(QStringLiteral("arrow_downward"), statsFilterLabel(incomeFilter), kIncomeText);
}

namespace {

// Each entry carries its filter as the number of the enum value, which the menu methods turn back
// with toInt(). Value 1 with the expense prefix gives "1" and "stats_expense_filter_1"; the prefix
// keeps the names of the two sides apart.
QList<PopupMenuEntry> filterEntries(const QString& prefix, StatsFilter current) {
    QList<PopupMenuEntry> entries;
    for (StatsFilter filter : kStatsFilters) {
        const QString index = QString::number(int(filter));
        entries.append({.value = index,
                        .label = statsFilterLabel(filter),
                        .objectName = prefix + index,
                        .selected = filter == current});
    }
    return entries;
}

}  // namespace

QCoro::Task<> StatsModeFilterRow::openModeMenu() {
    QList<PopupMenuEntry> entries;
    for (ChartMode mode : kModes) {
        const QString index = QString::number(int(mode));
        entries.append({.value = index,
                        .label = chartModeLabel(mode),
                        .objectName = QStringLiteral("stats_mode_") + index,
                        .icon = chartModeIcon(mode),
                        .iconColor = mode == modeShown_ ? kAccent : kIdle,
                        .selected = mode == modeShown_,
                        .checked = mode == modeShown_});
    }
    // Taken before the wait, because the row may be destroyed while the menu is open. After it,
    // gone() has to be tested before any member is used or a signal is emitted.
    const LifeGuard guard = lifeGuard(this);
    const std::optional<QString> chosen = co_await showPopupMenu(mode_, mode_->rect(), entries);
    // An empty result means that nothing was chosen, and the owner hears nothing.
    if (guard.gone() || !chosen) co_return;
    // Also sent when the chosen mode is the one already shown.
    emit modeChosen(ChartMode(chosen->toInt()));
}

// The entries are built as the menu opens, so the mark is on the filter of that moment. The guard
// plays the same part as in openModeMenu().
QCoro::Task<> StatsModeFilterRow::openExpenseFilterMenu() {
    const LifeGuard guard = lifeGuard(this);
    const std::optional<QString> chosen = co_await showPopupMenu(
        expense_, expense_->rect(), filterEntries(QStringLiteral("stats_expense_filter_"), expenseShown_));
    if (guard.gone() || !chosen) co_return;
    emit expenseFilterChosen(StatsFilter(chosen->toInt()));
}

// The income twin of openExpenseFilterMenu(), with its own pill, name prefix and signal; a change
// to the flow of one belongs in the other too.
QCoro::Task<> StatsModeFilterRow::openIncomeFilterMenu() {
    const LifeGuard guard = lifeGuard(this);
    const std::optional<QString> chosen = co_await showPopupMenu(
        income_, income_->rect(), filterEntries(QStringLiteral("stats_income_filter_"), incomeShown_));
    if (guard.gone() || !chosen) co_return;
    emit incomeFilterChosen(StatsFilter(chosen->toInt()));
}
