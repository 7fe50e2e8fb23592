#pragma once

#include "base/money.h"
#include "core/record/record_day.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// Fetches the sums of the days of one month (year, month 1–12). It may fail; the picker then shows
// that month with what it knew.
using MonthSummaryLoader = std::function<QCoro::Task<DailySummaries>(int year, int month)>;

// "周一" … "周日" for Monday to Sunday.
QString weekdayName(QDate day);

// An amount under a day number: two decimals, then ".00" dropped, or else one trailing "0"
// (12 → "12", 12.5 → "12.5", 12.34 → "12.34"); no currency sign, no thousands separators.
QString dailySummaryAmountText(Money amount);

// Where the days of a month stand in a grid of weeks starting on Monday.
struct DailySummaryMonthLayout {
    // Cells before day 1: 0 for a month that starts on a Monday, 6 for one that starts on a Sunday.
    int leadingBlanks = 0;
    int days = 0;
    // leadingBlanks + days rounded up to whole weeks.
    int rows = 0;
};

// The layout of the month of `month` (any day of it).
DailySummaryMonthLayout dailySummaryMonthLayout(QDate month);

// One day of the grid as it is drawn.
struct DailySummaryDayCell {
    QDate date;
    // Outside the selectable range: grey, and taps do nothing.
    bool disabled = false;
    bool selected = false;
    bool today = false;
    // The lines under the number: "-" + the expense and "+" + the income; each "" when its amount
    // is not above 0 (an empty gap of the same height).
    QString expenseLine;
    QString incomeLine;
};

// The month grid: a row of weeks per line, Monday first, each day a number in a circle with its
// two amount lines below. Emits daySelected for a tap on a day that is not disabled.
class DailySummaryMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit DailySummaryMonthGrid(QWidget* parent = nullptr);

    // One entry per cell of the grid, rows of 7: none for the blanks before day 1 and after the last.
    void setCells(QList<std::optional<DailySummaryDayCell>> cells);
    const QList<std::optional<DailySummaryDayCell>>& cells() const { return cells_; }
    // Where the day is drawn; an empty rectangle when it is not in the grid.
    QRect cellRect(QDate day) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void daySelected(QDate day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect cellRectAt(int index) const;
    int rows() const;

    QList<std::optional<DailySummaryDayCell>> cells_;
};

// The modal picker: a header with the selected day, bounded month and year navigation, the month
// grid with each day's sums, and "取消" / "确定". It asks the loader for every month it shows, one
// month at a time: a month reached while another is loading is loaded when that load ends. It
// keeps nothing after it closes.
class DailySummaryDatePickerDialog : public ValueDialog<QDate> {
    Q_OBJECT
public:
    // Only the days of the three dates count. The selected day is shown in the month of the first
    // date when it lies before it, in the month of the last date when it lies after it.
    DailySummaryDatePickerDialog(QWidget* parent, QDate firstDate, QDate selectedDate, QDate lastDate,
                                 MonthSummaryLoader monthLoader, DailySummaries initialSummaries);

    QDate selectedDate() const { return selectedDate_; }
    // The first day of the month shown.
    QDate visibleMonth() const { return visibleMonth_; }
    const DailySummaries& summaries() const { return summaries_; }
    bool isLoading() const { return loading_; }

    bool canGoPrevMonth() const;
    bool canGoNextMonth() const;
    bool canGoPrevYear() const;
    bool canGoNextYear() const;
    // Each move does nothing where it is not allowed.
    void goPrevMonth();
    void goNextMonth();
    void goPrevYear();
    void goNextYear();
    // Selects a day within the range; others are ignored.
    void selectDay(QDate day);

    DailySummaryMonthGrid* grid() const { return grid_; }
    QLabel* selectedLabel() const { return selectedLabel_; }
    QLabel* monthLabel() const { return monthLabel_; }
    QProgressBar* progressBar() const { return progress_; }
    QToolButton* prevYearButton() const { return prevYear_; }
    QToolButton* prevMonthButton() const { return prevMonth_; }
    QToolButton* nextMonthButton() const { return nextMonth_; }
    QToolButton* nextYearButton() const { return nextYear_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    void showMonth(QDate month);
    void redraw();
    QCoro::Task<> loadVisibleMonth();

    QDate firstDate_;
    QDate lastDate_;
    MonthSummaryLoader monthLoader_;
    QDate selectedDate_;
    QDate visibleMonth_;
    DailySummaries summaries_;
    bool loading_ = false;

    QLabel* selectedLabel_;
    QLabel* monthLabel_;
    QProgressBar* progress_;
    QToolButton* prevYear_;
    QToolButton* prevMonth_;
    QToolButton* nextMonth_;
    QToolButton* nextYear_;
    DailySummaryMonthGrid* grid_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

// Opens the picker over `parent`'s window and resolves with the chosen day when the user confirms,
// nothing when they cancel (or the parent goes). A click beside it does not close it. Only the
// days of the dates count: `firstDate` and `lastDate` bound the selectable days, both included.
QCoro::Task<std::optional<QDate>> showDailySummaryDatePicker(QWidget* parent, QDateTime firstDate,
                                                             QDateTime selectedDate, QDateTime lastDate,
                                                             MonthSummaryLoader monthLoader,
                                                             DailySummaries initialSummaries);
