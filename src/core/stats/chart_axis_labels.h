#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The x-axis helpers shared by the statistics charts and the AI assistant's chart view: which
// positions get a label, day numbers for labels that all lie in one month, and weekday names.

// The label step for n points: 1 up to 7 points, 4 up to 31, else n / 12 rounded up (at least 3).
int chartAxisLabelStep(int n);

// The point indexes that get an x-axis label: 0, step, 2 × step, … below n, and always the last
// point; the regular index before the last is dropped when there are two or more, because it
// stands less than one step from the last. A step below 1 counts as 1.
QList<int> chartLabelIndices(int n, int step);

// The month a chart title names ("3月", "3 月", or the month of "2026-03"), else none.
std::optional<int> acctChartMonthOf(const QString& title);
// The first four-digit number of a chart title, else none.
std::optional<int> acctChartYearOf(const QString& title);

// A date read from a category label, numbers as written (no range check).
struct AcctChartDate {
    int day = 0;
    int month = 0;
    std::optional<int> year;
    bool operator==(const AcctChartDate&) const = default;
};

// The date a category label names: "2026-3-5" anywhere, "3月5日" anywhere (spaces allowed around
// the numbers), or the whole label "3/5"; else none.
std::optional<AcctChartDate> acctChartDateOf(const QString& label);

// The labels to show on the x axis: when the title names a month and every label is a date in that
// month, the day numbers followed by "日"; otherwise the labels unchanged.
QStringList acctChartAxisCategoryLabels(const QStringList& labels, const QString& title);

// "周一" … "周日" for Monday to Sunday.
QString chartWeekdayName(const QDate& date);

// The weekday name of the date a label names, or "" when it names none. The year comes from the
// label, else from the title, else it is the current year, taken as last year when that would put
// the date more than 45 whole days after now (12/30 read early in January names last December).
QString acctChartCategoryWeekday(const QString& label, const QString& title);
