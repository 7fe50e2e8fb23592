#pragma once

// Statistics of the home screen: the periods its charts show and the figures drawn for them. No
// widgets. The weeks of a month, which the statistics tab walks and the home screen's date
// rollover follows, stand here on their own.

#include <QDate>

// Weeks never cross a month's border: week 1 runs from the 1st to the first Sunday (one to seven
// days), every later week from Monday to Sunday, and the last one ends on the month's last day.
// So February 2021 (from a Monday) has the weeks 1–7, 8–14, 15–21, 22–28, and March 2026 (from a
// Sunday) 1–1, 2–8, 9–15, 16–22, 23–29, 30–31.

// The week of `date` within its month, from 1.
int weekOfMonth(QDate date);
// The first day of week `week` of that month: the 1st for week 1, otherwise a Monday.
QDate mondayOfWeek(int year, int month, int week);
// The last day of week `week` of that month: its Sunday, or the month's last day when that comes
// first.
QDate weekEndOfMonth(int year, int month, int week);
// How many weeks the month has (4 to 6).
int weekCountInMonth(int year, int month);
