#pragma once

#include <QDate>
#include <QRect>

class QAbstractItemView;
class QCalendarWidget;

// The day grid of a calendar, where a user clicks and types.
QAbstractItemView* calendarDayView(const QCalendarWidget* calendar);

// Where `day` of the month the calendar shows is drawn on its day grid (viewport coordinates);
// an empty rectangle when that month does not hold the day.
QRect calendarDayRect(const QCalendarWidget* calendar, QDate day);

// A left click on `day` of the month the calendar shows, as a user makes it.
void clickCalendarDay(QCalendarWidget* calendar, QDate day);
