/*
 * Lets the user choose a first and a last day on two calendars that show neighbouring months. A
 * click or key in either month goes to pick(), which changes the range held by the dialog;
 * refresh() then hands it to both months for painting and updates the summary and the confirm
 * button. Paging takes a separate path: the arrows go through step() and the calendars' own page
 * changes arrive by signal, and both end in show(), which keeps the right month one after the
 * left. Confirming ends the dialog with the range.
 */
#include "ui/kit/date_range_picker.h"

#include "base/clock.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Range = std::pair<QDate, QDate>;

const QColor kDateRangeBand(0xB2, 0xDF, 0xDB);
const QColor kDateRangeOutside(0xB8, 0xBF, 0xBA);
const QColor kDateRangeCursor(0x2F, 0x6F, 0xD0);

// Month and day are not padded: 5 March 2024 reads 2024/3/5.
QString dateRangePickerDayText(const QDate& day) {
    return QStringLiteral("%1/%2/%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QString dateRangePickerMonthText(int year, int month) {
    return QStringLiteral("%1年%2月").arg(year).arg(month);
}

// With every month reduced to its first day, months can be compared and shifted as plain dates.
QDate monthStart(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

// One month of the picker. It draws the range itself (the two ends filled, the days between them
// on a band) and keeps the calendar's own selection only as the keyboard's place, ringed while
// the month has the keyboard. Clicks and Enter are the calendar's own: a day clicked is reported
// by `clicked`; Enter or Space on the keyboard's day by `dayChosen`.
class DateRangeMonth : public QCalendarWidget {
    Q_OBJECT
public:
    DateRangeMonth(const QString& name, const DateRangePickerOptions& options) {
        setObjectName(name);
        setLocale(QLocale(QLocale::Chinese, QLocale::China));
        setFirstDayOfWeek(Qt::Monday);
        setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // "一" … "日": two months fit side by side, and one fits a narrow window.
        setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
        setGridVisible(false);
        // The picker heads each month itself: the calendar's own bar can only name years inside
        // the selectable range, so a month shown beside the last one was headed with the wrong year.
        setNavigationBarVisible(false);
        setSelectionMode(QCalendarWidget::SingleSelection);
        if (options.firstDate.isValid()) setMinimumDate(options.firstDate);
        if (options.lastDate.isValid()) setMaximumDate(options.lastDate);
        // The style sheet makes the days small enough that a month fits a narrow window (its size
        // would win over a font set here).
        setMinimumWidth(240);
        // This is the object name Qt gives the calendar's inner table. The lookup may yield null,
        // so painting tests view_ before using it; without the table the ring and the key handling
        // are absent but the days still draw.
        view_ = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
        if (view_) view_->installEventFilter(this);
    }

    // An invalid end means that only the first day is chosen so far. The cells are painted from
    // these two dates, so they have to be redrawn here.
    void setRange(QDate start, QDate end) {
        start_ = start;
        end_ = end;
        updateCells();
    }

signals:
    void dayChosen(QDate day);

protected:
    // Replaces the calendar's own cell drawing altogether, so the selected day gets no standard
    // highlight. For a range from 10 to 14 March, the 10th and 14th are filled and the 11th to
    // 13th lie on the band.
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A page also holds days of the months around it. Leaving the range marks off those keeps
        // a day that appears on both calendars from being marked twice.
        const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
        const bool selectable = date >= minimumDate() && date <= maximumDate();
        // With no end yet, the first day stands for both ends: one cell is filled and no day falls
        // between them.
        const QDate last = end_.isValid() ? end_ : start_;
        const bool isEnd = inMonth && start_.isValid() && (date == start_ || date == last);
        const QRectF cell = QRectF(rect).adjusted(1, 2, -1, -2);
        if (inMonth && start_.isValid() && date > start_ && date < last)
            painter->fillRect(cell, kDateRangeBand);
        if (isEnd) {
            QPainterPath path;
            path.addRoundedRect(cell, 6, 6);
            painter->fillPath(path, AppColors::kTeal);
        }
        if (inMonth && view_ && view_->hasFocus() && date == selectedDate()) {
            painter->setPen(QPen(kDateRangeCursor, 2));
            painter->drawRoundedRect(cell.adjusted(1, 1, -1, -1), 6, 6);
        }
        QColor text = AppColors::kText;
        // White comes first because the day sits on the filled shape, even when it lies outside
        // the selectable days.
        if (isEnd)
            text = Qt::white;
        else if (!inMonth || !selectable)
            text = kDateRangeOutside;
        painter->setPen(text);
        painter->setFont(view_ ? view_->font() : font());
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }

    // Watches the inner table, since that is the widget that receives the keys and the focus.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select ||
                key == Qt::Key_Space) {
                emit dayChosen(selectedDate());
                // The key stops here, so the table does not act on it as well.
                return true;
            }
        }
        // The ring depends on the table's focus, so gaining or losing it needs a repaint. The
        // event itself still goes on to the calendar.
        if (watched == view_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            view_->viewport()->update();
        return QCalendarWidget::eventFilter(watched, event);
    }

private:
    QAbstractItemView* view_ = nullptr;
    QDate start_;
    QDate end_;
};

// Holds the range while it is being chosen; the two months only paint copies of it. The
// constructor builds the widgets, picks the opening months, and connects the calendars last, when
// everything their handlers touch except the confirm button exists.
class DateRangePickerDialog : public ValueDialog<Range> {
public:
    DateRangePickerDialog(QWidget* parent, const DateRangePickerOptions& options)
        : ValueDialog<Range>(parent, Placement::centered,
                             {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          firstDate_(options.firstDate),
          lastDate_(options.lastDate) {
        setObjectName(QStringLiteral("dateRangePicker"));
        // Two months side by side where the window is wide enough, else one above the other.
        const int windowWidth = parent && parent->window() ? parent->window()->width() : 800;
        const bool sideBySide = windowWidth >= 680;
        // A window 360 wide gets a dialog of 344, one 500 wide gets 400, and from 680 on it is
        // 660.
        setPreferredWidth(sideBySide ? 660 : std::min(400, windowWidth - 16));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(sideBySide ? 20 : 12, 18, sideBySide ? 20 : 12, 16);
        layout->setSpacing(12);
        auto* title = new QLabel(options.title.isEmpty() ? QStringLiteral("选择日期范围") : options.title);
        title->setObjectName(QStringLiteral("dialogTitle"));
        layout->addWidget(title);
        summary_ = new QLabel();
        summary_->setObjectName(QStringLiteral("dateRangeSummary"));
        layout->addWidget(summary_);

        first_ = new DateRangeMonth(QStringLiteral("dateRangeStartMonth"), options);
        second_ = new DateRangeMonth(QStringLiteral("dateRangeEndMonth"), options);
        firstTitle_ = monthTitle(QStringLiteral("dateRangeStartMonthTitle"));
        secondTitle_ = monthTitle(QStringLiteral("dateRangeEndMonthTitle"));
        prevYear_ =
            navButton(QStringLiteral("dateRangePrevYear"), QStringLiteral("«"), QStringLiteral("上一年"));
        prevMonth_ =
            navButton(QStringLiteral("dateRangePrevMonth"), QStringLiteral("‹"), QStringLiteral("上个月"));
        nextMonth_ =
            navButton(QStringLiteral("dateRangeNextMonth"), QStringLiteral("›"), QStringLiteral("下个月"));
        nextYear_ =
            navButton(QStringLiteral("dateRangeNextYear"), QStringLiteral("»"), QStringLiteral("下一年"));
        connect(prevYear_, &QToolButton::clicked, this, [this] { step(-12); });
        connect(prevMonth_, &QToolButton::clicked, this, [this] { step(-1); });
        connect(nextMonth_, &QToolButton::clicked, this, [this] { step(1); });
        connect(nextYear_, &QToolButton::clicked, this, [this] { step(12); });

        auto* firstHead = new QHBoxLayout();
        firstHead->addWidget(prevYear_);
        firstHead->addWidget(prevMonth_);
        firstHead->addWidget(firstTitle_, 1);
        auto* secondHead = new QHBoxLayout();
        secondHead->addWidget(secondTitle_, 1);
        secondHead->addWidget(nextMonth_);
        secondHead->addWidget(nextYear_);
        if (!sideBySide) {
            // One above the other: the forward buttons stay at the top, beside the first title.
            firstHead->addWidget(nextMonth_);
            firstHead->addWidget(nextYear_);
        }
        auto* firstColumn = new QVBoxLayout();
        firstColumn->setSpacing(6);
        firstColumn->addLayout(firstHead);
        firstColumn->addWidget(first_);
        auto* secondColumn = new QVBoxLayout();
        secondColumn->setSpacing(6);
        secondColumn->addLayout(secondHead);
        secondColumn->addWidget(second_);
        auto* months = new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        months->setSpacing(16);
        months->addLayout(firstColumn);
        months->addLayout(secondColumn);
        layout->addLayout(months);

        const QDate today = Clock::instance().now().date();
        if (options.initialRange) {
            start_ = options.initialRange->first;
            end_ = options.initialRange->second;
        }
        // The range's first day decides where the picker opens, even outside the bounds. Only
        // today, used when there is no range, is brought between them.
        QDate shown = start_.isValid() ? start_ : today;
        if (!start_.isValid() && lastDate_.isValid() && shown > lastDate_) shown = lastDate_;
        if (!start_.isValid() && firstDate_.isValid() && shown < firstDate_) shown = firstDate_;
        // The later month on the right; the earlier one left, unless the last day is in it.
        QDate left = monthStart(shown);
        // With a last day of 20 March and today the same, April would hold nothing to pick, so
        // February and March are shown. If the first day is also in March, the left month stays
        // March.
        if (lastDate_.isValid() && left.addMonths(1) > lastDate_ &&
            (!firstDate_.isValid() || left.addMonths(-1) >= monthStart(firstDate_)))
            left = left.addMonths(-1);
        // The keyboard starts, in each month, on the range's first day or the day it opened on when
        // the month holds it, else on the month's first day.
        for (const auto& [calendar, month] :
             {std::pair{first_, left}, std::pair{second_, left.addMonths(1)}}) {
            // The first day of the following month, itself excluded from the tests below.
            const QDate end = month.addMonths(1);
            // Selecting a day also turns the calendar's page, and a day outside the bounds is
            // moved to the nearest one, perhaps in another month. So the selection comes before
            // show(), which sets both pages for good, and before the page signals are connected.
            calendar->setSelectedDate(start_ >= month && start_ < end ? start_
                                      : shown >= month && shown < end ? shown
                                                                      : month);
        }
        show(left);
        connect(first_, &QCalendarWidget::currentPageChanged, this,
                [this](int year, int month) { show(QDate(year, month, 1)); });
        // The right calendar reports its own month, so the left one is a month earlier: turning it
        // to May shows April and May.
        connect(second_, &QCalendarWidget::currentPageChanged, this,
                [this](int year, int month) { show(QDate(year, month, 1).addMonths(-1)); });
        for (DateRangeMonth* month : {first_, second_}) {
            connect(month, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });
            connect(month, &DateRangeMonth::dayChosen, this, [this](QDate day) { pick(day); });
        }

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        confirm_ = primaryButton(QStringLiteral("确定"));
        confirm_->setObjectName(QStringLiteral("dateRangeConfirm"));
        // Enter picks days in this dialog, so this button too gives up auto-default, through which
        // a dialog can press a button on that key.
        confirm_->setAutoDefault(false);
        connect(confirm_, &QPushButton::clicked, this, [this] {
            // A lone first day is returned as a range of one day, with both ends equal.
            if (start_.isValid()) finishWith({start_, end_.isValid() ? end_ : start_});
        });
        buttons->addWidget(confirm_);
        layout->addLayout(buttons);
        // Has to come after the confirm button is made, because it enables or disables it.
        refresh();
    }

private:
    QLabel* monthTitle(const QString& name) {
        auto* label = new QLabel();
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }

    QToolButton* navButton(const QString& name, const QString& text, const QString& tip) {
        auto* button = new QToolButton();
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        // The button's text is a bare arrow sign, so the tip also serves as the name that
        // assistive tools read out.
        button->setAccessibleName(tip);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(30, 30);
        button->setProperty("dateRangeNav", true);
        return button;
    }

    // The arrows turn the left month between the first day's month and the month before the last
    // day's, so that both months shown hold selectable days where the bounds allow it.
    QDate earliestLeft() const { return firstDate_.isValid() ? monthStart(firstDate_) : QDate(); }
    // A last day of 20 March 2024 gives February 2024, which puts March on the right. If the first
    // day is in March too, the result is raised to March, so it is never below earliestLeft(). An
    // invalid date means no limit.
    QDate latestLeft() const {
        if (!lastDate_.isValid()) return QDate();
        const QDate latest = monthStart(lastDate_).addMonths(-1);
        return firstDate_.isValid() && latest < earliestLeft() ? earliestLeft() : latest;
    }

    // A step too far stops at the limit instead of being refused: with February 2024 as the latest
    // left month, a year on from October 2023 lands on February 2024.
    void step(int months) {
        QDate left = shownLeft_.addMonths(months);
        if (latestLeft().isValid() && left > latestLeft()) left = latestLeft();
        if (earliestLeft().isValid() && left < earliestLeft()) left = earliestLeft();
        show(left);
    }

    // Shows `left` and the month after it, and heads each with the month it shows.
    void show(QDate left) {
        // setCurrentPage emits currentPageChanged, which is connected back to this method. The
        // flag drops that nested call, which would otherwise run while one calendar has turned and
        // the other has not.
        if (showing_) return;
        showing_ = true;
        // Taken as given: the limits on the left month are applied in step(), so a page turned
        // from within a calendar can pass them.
        shownLeft_ = left;
        const QDate right = left.addMonths(1);
        if (first_->yearShown() != left.year() || first_->monthShown() != left.month())
            first_->setCurrentPage(left.year(), left.month());
        if (second_->yearShown() != right.year() || second_->monthShown() != right.month())
            second_->setCurrentPage(right.year(), right.month());
        firstTitle_->setText(dateRangePickerMonthText(left.year(), left.month()));
        secondTitle_->setText(dateRangePickerMonthText(right.year(), right.month()));
        // An invalid limit leaves the arrow enabled. The year arrow follows the month arrow
        // because step() shortens a year's jump to whatever is left.
        prevMonth_->setEnabled(!earliestLeft().isValid() || left > earliestLeft());
        prevYear_->setEnabled(prevMonth_->isEnabled());
        nextMonth_->setEnabled(!latestLeft().isValid() || left < latestLeft());
        nextYear_->setEnabled(nextMonth_->isEnabled());
        showing_ = false;
    }

    // Picking the 10th and then the 14th gives 10 to 14; a third pick, say the 12th, starts over
    // with the 12th alone. A day before a lone first day replaces it, and the same day twice makes
    // a range of one day.
    void pick(QDate day) {
        if (!day.isValid()) return;
        if (!start_.isValid() || end_.isValid() || day < start_) {
            start_ = day;
            end_ = QDate();
        } else {
            end_ = day;
        }
        refresh();
    }

    // Brings everything that depends on the range up to date, so it has to follow each change of
    // start_ or end_.
    void refresh() {
        first_->setRange(start_, end_);
        second_->setRange(start_, end_);
        if (!start_.isValid())
            summary_->setText(QStringLiteral("请选择开始日期"));
        else if (!end_.isValid())
            summary_->setText(dateRangePickerDayText(start_) + QStringLiteral(" ~ 请选择结束日期"));
        else
            summary_->setText(dateRangePickerDayText(start_) + QStringLiteral(" ~ ") +
                              dateRangePickerDayText(end_));
        // The first day is enough to confirm, even while the summary still asks for the last.
        confirm_->setEnabled(start_.isValid());
    }

    QDate firstDate_;
    QDate lastDate_;
    QLabel* summary_ = nullptr;
    DateRangeMonth* first_ = nullptr;
    DateRangeMonth* second_ = nullptr;
    QLabel* firstTitle_ = nullptr;
    QLabel* secondTitle_ = nullptr;
    QToolButton* prevYear_ = nullptr;
    QToolButton* prevMonth_ = nullptr;
    QToolButton* nextMonth_ = nullptr;
    QToolButton* nextYear_ = nullptr;
    QPushButton* confirm_ = nullptr;
    // The first day of the left month; the right month is derived from it and not stored.
    QDate shownLeft_;
    // True while show() is turning the pages.
    bool showing_ = false;
    // Either both days are invalid, or only the first is set, or both are; pick() never puts the
    // end before the start.
    QDate start_;
    QDate end_;
};

}  // namespace

// The options live in the coroutine's frame; the dialog copies the bounds and the initial range it
// needs while it is constructed.
QCoro::Task<std::optional<Range>> showDateRangePicker(QWidget* parent, DateRangePickerOptions options) {
    co_return co_await openValueDialog<Range>(new DateRangePickerDialog(parent, options));
}

#include "date_range_picker.moc"
