/*
 * Shows a modal month calendar with each day's expense and income, and resolves with the day the
 * user confirms. The dialog holds the state: the allowed range, the selected day, the visible
 * month and the sums known so far, keyed by day text. After a change of that state, redraw()
 * rebuilds the cell list and hands it to the grid, which only paints cells and reports clicks
 * through daySelected. A coroutine fetches the sums of the visible month and merges them into the
 * known ones while the user goes on navigating. It relies on the event loop: navigation may change
 * the visible month at each wait, so it compares again afterwards.
 */
#include "ui/ledger/daily_summary_date_picker.h"

#include "base/clock.h"
#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/record/record_entry.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPreferredWidth = 380;
constexpr int kDailySummaryDatePickerMaxWidth = 400;
// The parts of a cell fill this height exactly: 4 above the circle, 28 for the circle, 2 of gap
// and two amount lines of 11 make 56. If one of them grows alone, the income line is cut off by
// the cell's clip rectangle.
constexpr int kCellHeight = 56;
constexpr int kMinCellWidth = 44;
// The grid keeps the height of six weeks, so the buttons below it stay put from month to month.
constexpr int kMaxRows = 6;
constexpr int kDailySummaryDatePickerCircle = 28;
constexpr int kLineHeight = 11;
constexpr int kDailySummaryDatePickerRadius = 12;

const QColor kDailySummaryDatePickerExpenseRed = AppColors::kExpenseRed;
const QColor kDailySummaryDatePickerIncomeGreen = AppColors::kIncomeGreen;
const QColor kDisabledText = AppColors::kDisabledText;

// Monday first, matching the leading blanks that dailySummaryMonthLayout() counts from Monday.
const QString kWeekdayHeads[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                 QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                 QStringLiteral("日")};

// Months are compared and stored as their first days, so plain date comparison orders them and
// adding months never has to shorten a day such as the 31st.
QDate dailySummaryDatePickerFirstOfMonth(QDate day) {
    return QDate(day.year(), day.month(), 1);
}

// "2024年3月5日 周二"
QString selectedDayText(QDate day) {
    return QStringLiteral("%1年%2月%3日 ").arg(day.year()).arg(day.month()).arg(day.day()) + weekdayName(day);
}

QToolButton* dailySummaryDatePickerNavButton(const QString& objectName, QAnyStringView icon,
                                             const QString& tip) {
    auto* button = new QToolButton();
    button->setObjectName(objectName);
    button->setProperty("datePickerNav", true);
    button->setIcon(material_icons::icon(icon, AppColors::kText));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The coloured band at the top of the dialog, with the dialog's rounded corners.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The path reaches one radius below the widget, so its lower rounded corners fall outside
        // the clip and only the top ones show. A band 60 high gets a path 72 high, whose lower
        // curves start at 60.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kDailySummaryDatePickerRadius),
                            kDailySummaryDatePickerRadius, kDailySummaryDatePickerRadius);
        painter.setClipRect(rect());
        painter.fillPath(path, AppColors::kPrimary);
    }
};

}  // namespace

QString weekdayName(QDate day) {
    static const QString names[] = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                    QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                    QStringLiteral("周日")};
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, and is 0 for an invalid date, which
    // would index before the array. Hence the validity test first.
    return day.isValid() ? names[day.dayOfWeek() - 1] : QString();
}

QString dailySummaryAmountText(Money amount) {
    // The two decimals are fixed first so that the tests below can rely on them. ".00" has to be
    // tested before the single zero: "100.00" ends in both, and dropping just one zero would leave
    // "100.0".
    QString text = formatFixed(amount, 2);
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    else if (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

DailySummaryMonthLayout dailySummaryMonthLayout(QDate month) {
    const QDate first = dailySummaryDatePickerFirstOfMonth(month);
    DailySummaryMonthLayout layout;
    layout.leadingBlanks = first.dayOfWeek() - 1;
    layout.days = first.daysInMonth();
    // Adding 6 before the division rounds up. A month of 31 days starting on a Saturday has 5
    // blanks: (5 + 31 + 6) / 7 = 6 rows. A February of 28 days starting on a Monday gives 34 / 7 =
    // 4 rows.
    layout.rows = (layout.leadingBlanks + layout.days + 6) / 7;
    return layout;
}

// ---- the grid ----

DailySummaryMonthGrid::DailySummaryMonthGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("datePickerGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

// Replaces the whole month at once. A repaint is enough, with no new layout pass, because the size
// hints don't depend on the number of cells.
void DailySummaryMonthGrid::setCells(QList<std::optional<DailySummaryDayCell>> cells) {
    cells_ = std::move(cells);
    update();
}

int DailySummaryMonthGrid::rows() const {
    return int((cells_.size() + 6) / 7);
}

QSize DailySummaryMonthGrid::sizeHint() const {
    return {7 * 48, kMaxRows * kCellHeight};
}

QSize DailySummaryMonthGrid::minimumSizeHint() const {
    return {7 * kMinCellWidth, kMaxRows * kCellHeight};
}

// Multiplying before dividing spreads the leftover pixels over the columns. At a width of 356 the
// first column is 0 to 50 and the second 50 to 101, so columns are 50 or 51 wide, and the last one
// ends exactly at 356. Each cell starts where its neighbour ends, so painting and hit testing have
// no gaps or overlaps.
QRect DailySummaryMonthGrid::cellRectAt(int index) const {
    const int column = index % 7;
    const int row = index / 7;
    const int left = width() * column / 7;
    const int right = width() * (column + 1) / 7;
    return QRect(left, row * kCellHeight, right - left, kCellHeight);
}

QRect DailySummaryMonthGrid::cellRect(QDate day) const {
    for (int i = 0; i < cells_.size(); ++i)
        if (cells_[i] && cells_[i]->date == day) return cellRectAt(i);
    return {};
}

void DailySummaryMonthGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The sizes are set in pixels because the rows and lines they must fit are fixed in pixels
    // too.
    QFont numberFont = font();
    numberFont.setPixelSize(13);
    QFont boldNumber = numberFont;
    boldNumber.setBold(true);
    QFont lineFont = font();
    lineFont.setPixelSize(9);

    for (int i = 0; i < cells_.size(); ++i) {
        if (!cells_[i]) continue;
        const DailySummaryDayCell& cell = *cells_[i];
        const QRect box = cellRectAt(i);
        // QRect::center() gives a whole pixel, and the extra 0.5 moves to the middle of that
        // pixel. In a cell 51 wide starting at 0 the centre is 25, so the circle runs from 11.5 to
        // 39.5 with 11.5 free on both sides.
        const QRectF circle(box.center().x() - kDailySummaryDatePickerCircle / 2.0 + 0.5, box.top() + 4,
                            kDailySummaryDatePickerCircle, kDailySummaryDatePickerCircle);

        // Later states override earlier ones. The grey of a disabled day is only the starting
        // colour: selection replaces it with white on a filled circle, and today replaces it with
        // the primary colour. A day that is both selected and today is drawn as selected.
        QColor figures = cell.disabled ? kDisabledText : AppColors::kText;
        bool bold = false;
        if (cell.selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::kPrimary);
            painter.drawEllipse(circle);
            figures = Qt::white;
            bold = true;
        } else if (cell.today) {
            QColor tint = AppColors::kPrimary;
            tint.setAlphaF(0.12);
            painter.setBrush(tint);
            painter.setPen(QPen(AppColors::kPrimary, 1));
            // Inset by half the pen's width, so the outline stays within the circle's 28 pixels.
            painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            figures = AppColors::kPrimary;
            bold = true;
        }
        painter.setPen(figures);
        painter.setFont(bold ? boldNumber : numberFont);
        painter.drawText(circle, Qt::AlignCenter, QString::number(cell.date.day()));

        // The amount lines are cut off at the cell's edges when too wide.
        painter.save();
        // The clip lasts until the restore() below. Without that, the next cell's circle would be
        // clipped to this cell.
        painter.setClipRect(box.adjusted(1, 0, -1, 0));
        painter.setFont(lineFont);
        const int top = int(circle.bottom()) + 2;
        // Both line positions are fixed whether or not there is text, so an income keeps to the
        // second line on a day without expense and the lines align across a week.
        const QRect expenseRect(box.left(), top, box.width(), kLineHeight);
        const QRect incomeRect(box.left(), top + kLineHeight, box.width(), kLineHeight);
        if (!cell.expenseLine.isEmpty()) {
            painter.setPen(kDailySummaryDatePickerExpenseRed);
            painter.drawText(expenseRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                             cell.expenseLine);
        }
        if (!cell.incomeLine.isEmpty()) {
            painter.setPen(kDailySummaryDatePickerIncomeGreen);
            painter.drawText(incomeRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                             cell.incomeLine);
        }
        painter.restore();
    }
}

// Only the point of release counts; where the button went down is not looked at.
void DailySummaryMonthGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < cells_.size(); ++i) {
        if (!cells_[i] || !cellRectAt(i).contains(at)) continue;
        if (!cells_[i]->disabled) emit daySelected(cells_[i]->date);
        // Cells don't overlap, so the first hit ends the search, also when that day is disabled
        // and nothing was emitted.
        return;
    }
}

// ---- the dialog ----

DailySummaryDatePickerDialog::DailySummaryDatePickerDialog(QWidget* parent, QDate firstDate,
                                                           QDate selectedDate, QDate lastDate,
                                                           MonthSummaryLoader monthLoader,
                                                           DailySummaries initialSummaries)
    : ValueDialog<QDate>(parent, Placement::centered,
                         {.dismissOnOutsideClick = false, .escapeDismisses = true}),
      firstDate_(firstDate),
      lastDate_(lastDate),
      monthLoader_(std::move(monthLoader)),
      selectedDate_(selectedDate),
      summaries_(std::move(initialSummaries)) {
    setObjectName(QStringLiteral("dailySummaryDatePicker"));
    setPreferredWidth(kPreferredWidth);
    setMaximumWidth(kDailySummaryDatePickerMaxWidth);

    const QDate firstMonth = dailySummaryDatePickerFirstOfMonth(firstDate_);
    const QDate lastMonth = dailySummaryDatePickerFirstOfMonth(lastDate_);
    // Only the month shown is brought into the range here. A selected day that lies before
    // firstDate_ but in the same month takes the last branch, which gives that same month.
    if (selectedDate_ < firstMonth)
        visibleMonth_ = firstMonth;
    else if (dailySummaryDatePickerFirstOfMonth(selectedDate_) > lastMonth)
        visibleMonth_ = lastMonth;
    else
        visibleMonth_ = dailySummaryDatePickerFirstOfMonth(selectedDate_);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* band = new HeaderBand();
    band->setObjectName(QStringLiteral("datePickerHeader"));
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(20, 14, 20, 14);
    bandLayout->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("选择日期"));
    caption->setObjectName(QStringLiteral("datePickerCaption"));
    selectedLabel_ = new QLabel();
    selectedLabel_->setObjectName(QStringLiteral("datePickerSelected"));
    bandLayout->addWidget(caption);
    bandLayout->addWidget(selectedLabel_);
    root->addWidget(band);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(12, 8, 12, 12);
    body->setSpacing(0);

    auto* nav = new QHBoxLayout();
    nav->setSpacing(2);
    prevYear_ = dailySummaryDatePickerNavButton(QStringLiteral("datePickerPrevYear"),
                                                "keyboard_double_arrow_left", QStringLiteral("上一年"));
    prevMonth_ = dailySummaryDatePickerNavButton(QStringLiteral("datePickerPrevMonth"), "chevron_left",
                                                 QStringLiteral("上个月"));
    nextMonth_ = dailySummaryDatePickerNavButton(QStringLiteral("datePickerNextMonth"), "chevron_right",
                                                 QStringLiteral("下个月"));
    nextYear_ = dailySummaryDatePickerNavButton(QStringLiteral("datePickerNextYear"),
                                                "keyboard_double_arrow_right", QStringLiteral("下一年"));
    monthLabel_ = new QLabel();
    monthLabel_->setObjectName(QStringLiteral("datePickerMonth"));
    monthLabel_->setAlignment(Qt::AlignCenter);
    nav->addWidget(prevYear_);
    nav->addWidget(prevMonth_);
    // The label takes all the spare width, which keeps the buttons at the edges whatever the
    // length of the month text.
    nav->addWidget(monthLabel_, 1);
    nav->addWidget(nextMonth_);
    nav->addWidget(nextYear_);
    body->addLayout(nav);
    connect(prevYear_, &QToolButton::clicked, this, &DailySummaryDatePickerDialog::goPrevYear);
    connect(prevMonth_, &QToolButton::clicked, this, &DailySummaryDatePickerDialog::goPrevMonth);
    connect(nextMonth_, &QToolButton::clicked, this, &DailySummaryDatePickerDialog::goNextMonth);
    connect(nextYear_, &QToolButton::clicked, this, &DailySummaryDatePickerDialog::goNextYear);

    progress_ = new QProgressBar();
    progress_->setObjectName(QStringLiteral("datePickerProgress"));
    // A range of 0 to 0 turns the bar into a busy indicator, since the loader reports no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    // The hidden bar keeps its 3 pixels; otherwise the headings and the grid would jump each time
    // a load starts or ends.
    QSizePolicy keepRoom = progress_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keepRoom);
    progress_->hide();
    body->addSpacing(4);
    body->addWidget(progress_);
    body->addSpacing(6);

    auto* heads = new QHBoxLayout();
    heads->setSpacing(0);
    for (const QString& head : kWeekdayHeads) {
        auto* label = new QLabel(head);
        label->setObjectName(QStringLiteral("datePickerWeekday"));
        label->setAlignment(Qt::AlignCenter);
        // Equal stretch and no spacing give seven even columns, in line with the grid's own
        // division of the same width by seven.
        heads->addWidget(label, 1);
    }
    body->addLayout(heads);
    body->addSpacing(4);

    grid_ = new DailySummaryMonthGrid();
    body->addWidget(grid_);
    connect(grid_, &DailySummaryMonthGrid::daySelected, this, &DailySummaryDatePickerDialog::selectDay);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("取消"));
    cancel_->setObjectName(QStringLiteral("datePickerCancel"));
    confirm_ = primaryButton(QStringLiteral("确定"));
    confirm_->setObjectName(QStringLiteral("datePickerConfirm"));
    confirm_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    body->addSpacing(8);
    body->addLayout(buttons);
    // The widgets in body were made without a parent. They become children of the dialog here,
    // when root takes the layout over, so this must come before redraw() sets their visibility.
    root->addLayout(body);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, [this] { finishWith(selectedDate_); });

    // Must come after all the widgets exist: redraw() writes to both labels, the four navigation
    // buttons, the bar and the grid without null checks.
    redraw();
    // The first month is asked for once the dialog is on screen.
    QTimer::singleShot(0, this, [this] {
        // The user may have closed the dialog before the timer fires. If it is already destroyed,
        // the timer drops the call, because the dialog is its context object.
        if (!isClosed()) spawn(loadVisibleMonth(), QStringLiteral("日期选择"));
    });
}

bool DailySummaryDatePickerDialog::canGoPrevMonth() const {
    return visibleMonth_ > dailySummaryDatePickerFirstOfMonth(firstDate_);
}

bool DailySummaryDatePickerDialog::canGoNextMonth() const {
    return visibleMonth_ < dailySummaryDatePickerFirstOfMonth(lastDate_);
}

bool DailySummaryDatePickerDialog::canGoPrevYear() const {
    // Compares years alone, so the jump is offered even when the same month a year earlier lies
    // before the range; goPrevYear() then stops at the first month.
    return visibleMonth_.year() > firstDate_.year();
}

bool DailySummaryDatePickerDialog::canGoNextYear() const {
    return visibleMonth_.year() < lastDate_.year();
}

void DailySummaryDatePickerDialog::goPrevMonth() {
    if (canGoPrevMonth()) showMonth(visibleMonth_.addMonths(-1));
}

void DailySummaryDatePickerDialog::goNextMonth() {
    if (canGoNextMonth()) showMonth(visibleMonth_.addMonths(1));
}

// With a first date of 10 June 2023 and March 2024 shown, a year back would be March 2023.
// std::max() picks 1 June 2023 instead, so the visible month stays within the range.
void DailySummaryDatePickerDialog::goPrevYear() {
    if (canGoPrevYear())
        showMonth(std::max(visibleMonth_.addYears(-1), dailySummaryDatePickerFirstOfMonth(firstDate_)));
}

// The mirror of goPrevYear(): std::min() stops the jump at the month of the last date.
void DailySummaryDatePickerDialog::goNextYear() {
    if (canGoNextYear())
        showMonth(std::min(visibleMonth_.addYears(1), dailySummaryDatePickerFirstOfMonth(lastDate_)));
}

void DailySummaryDatePickerDialog::selectDay(QDate day) {
    // The grid already holds back disabled days, but this method is public and checks the range
    // itself. Both ends are included.
    if (!day.isValid() || day < firstDate_ || day > lastDate_) return;
    selectedDate_ = day;
    redraw();
}

// The month is set before the load is spawned. If a load is already running, the new task returns
// at once and the running one finds the changed month when it wakes. Meanwhile redraw() shows the
// sums already known for that month.
void DailySummaryDatePickerDialog::showMonth(QDate month) {
    visibleMonth_ = month;
    redraw();
    spawn(loadVisibleMonth(), QStringLiteral("日期选择"));
}

QCoro::Task<> DailySummaryDatePickerDialog::loadVisibleMonth() {
    // One load at a time; the month shown when it ends is loaded next if it is another one.
    if (loading_ || isClosed() || !monthLoader_) co_return;
    // Taken before the first wait, because the dialog may be destroyed while the loader runs.
    const LifeGuard alive = lifeGuard(this);
    loading_ = true;
    redraw();
    QDate loaded;
    do {
        // Copied, since the user can change visibleMonth_ during the wait. If March is loading and
        // the user moves on to April and then May, the loop goes on with May when March ends, and
        // April is passed over.
        loaded = visibleMonth_;
        DailySummaries sums;
        try {
            // When this throws, sums stays empty, so the merge below changes nothing and the loop
            // carries on as after a month without sums.
            sums = co_await monthLoader_(loaded.year(), loaded.month());
        } catch (...) {
            // The month then shows what was known before.
        }
        // The guard must be asked first: isClosed() reads the dialog, which may no longer exist.
        if (alive.gone() || isClosed()) co_return;
        // Fresh sums replace those with the same key. Days missing from the result keep what was
        // known, and other months stay available for going back.
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) summaries_.insert(it.key(), it.value());
        redraw();
    } while (visibleMonth_ != loaded);
    // Nothing waits between the loop's last test and this line, so no change of month can slip in
    // and be left without a load.
    loading_ = false;
    redraw();
}

void DailySummaryDatePickerDialog::redraw() {
    selectedLabel_->setText(selectedDayText(selectedDate_));
    monthLabel_->setText(QStringLiteral("%1年%2月").arg(visibleMonth_.year()).arg(visibleMonth_.month()));
    prevYear_->setEnabled(canGoPrevYear());
    prevMonth_->setEnabled(canGoPrevMonth());
    nextMonth_->setEnabled(canGoNextMonth());
    nextYear_->setEnabled(canGoNextYear());
    progress_->setVisible(loading_);

    const DailySummaryMonthLayout layout = dailySummaryMonthLayout(visibleMonth_);
    const QString todayKey = recordDateText(Clock::instance().now().date());
    // The list starts with empty optionals, and those not filled below remain as the blanks before
    // the first day and after the last.
    QList<std::optional<DailySummaryDayCell>> cells(layout.rows * 7);
    for (int day = 1; day <= layout.days; ++day) {
        DailySummaryDayCell cell;
        cell.date = QDate(visibleMonth_.year(), visibleMonth_.month(), day);
        const QString key = recordDateText(cell.date);
        cell.disabled = cell.date < firstDate_ || cell.date > lastDate_;
        cell.selected = cell.date == selectedDate_;
        cell.today = key == todayKey;
        // The key has to come from recordDateText(), the same text form under which the sums are
        // looked up; a day with no entry simply gets no amount lines.
        if (const auto it = summaries_.constFind(key); it != summaries_.cend()) {
            if (it->expense > Money()) cell.expenseLine = u'-' + dailySummaryAmountText(it->expense);
            if (it->income > Money()) cell.incomeLine = u'+' + dailySummaryAmountText(it->income);
        }
        // With 5 leading blanks, day 1 goes to index 5, the Saturday of the first row, and day 31
        // to index 35, inside the 42 cells of six rows.
        cells[layout.leadingBlanks + day - 1] = cell;
    }
    grid_->setCells(std::move(cells));
}

// Arguments are taken by value because a coroutine can outlive the caller's temporaries. The
// loader and the sums are then moved into the dialog.
QCoro::Task<std::optional<QDate>> showDailySummaryDatePicker(QWidget* parent, QDateTime firstDate,
                                                             QDateTime selectedDate, QDateTime lastDate,
                                                             MonthSummaryLoader monthLoader,
                                                             DailySummaries initialSummaries) {
    auto* dialog =
        new DailySummaryDatePickerDialog(parent, firstDate.date(), selectedDate.date(), lastDate.date(),
                                         std::move(monthLoader), std::move(initialSummaries));
    co_return co_await openValueDialog<QDate>(dialog);
}
