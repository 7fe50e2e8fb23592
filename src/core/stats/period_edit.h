#pragma once

#include "core/stats/stats_period.h"

#include <QList>
#include <QString>
#include <optional>

// The rules of the period dialog of the statistics tab: what it shows filled in, the weeks its
// drop-down offers, how typed numbers are checked against the lower bound and today, and how a
// confirmed entry is written into the period. The texts are the user's, as typed; a number is a
// whole number of decimal digits (blanks around it allowed).
//
// Lower bound: a period can be chosen when its last day is on or after minDate, so the period that
// holds the earliest record can be typed as the back arrow reaches it.

// The texts of one group of fields: the shown period, or the compare period.
struct PeriodEditTexts {
    QString year;
    QString month;
    // The chosen week as digits.
    QString week;
    QString day;
    bool operator==(const PeriodEditTexts&) const = default;
};

// What the dialog opens with.
struct PeriodEditForm {
    // Two groups (the shown and the compare period): the dual curve in week, month or year mode.
    bool dual = false;
    PeriodEditTexts primary;
    // Only while dual.
    PeriodEditTexts compare;
};

// The dialog's fields filled from the period: day mode the shown day; week mode the shown week's
// month and number; month mode the shown month; year mode the shown year; all mode nothing. While
// dual, the compare group likewise (week, month, or the year of the compare offset).
PeriodEditForm periodEditForm(const StatsPeriod& period);

// The year field's hint: the year of minDate, "~", the current year ("2019~2026").
QString periodYearHint(const StatsPeriod& period);

// minDate as "2019年1月1日".
QString minDateDesc(const StatsPeriod& period);

// One entry of the week drop-down.
struct PeriodWeekOption {
    int week = 1;
    // "第2周 3/2~3/8".
    QString text;
    bool operator==(const PeriodWeekOption&) const = default;
};

// The weeks of the typed month that can be chosen (their last day on or after minDate); none while
// the year or month text is not a whole number or the month is outside 1 to 12.
QList<PeriodWeekOption> periodWeekOptions(const StatsPeriod& period, const QString& yearText,
                                          const QString& monthText);

// The chosen week after the year or month text changed: the month's week count when `week` lies
// outside the typed month's weeks; `week` as it was when the texts are not a usable month.
int periodWeekAfterMonthChange(const QString& yearText, const QString& monthText, int week);

// The jump of the single curve: checks the texts for the period's mode and, when they hold, writes
// the period (day, week, month or year offset). Nothing in all mode.
struct PeriodEditOutcome {
    bool applied = false;
    // The first problem found, to be shown as a toast; empty when applied, and when all mode
    // refuses silently.
    QString toast;
};
PeriodEditOutcome applyEdit(StatsPeriod& period, const PeriodEditTexts& texts);

// The first problem of one group of the dual dialog, or none.
std::optional<QString> validateDualPeriod(const StatsPeriod& period, const PeriodEditTexts& texts);
// Write a group that validateDualPeriod passed into the shown, or the compare, period.
void applyDualPrimaryPeriod(StatsPeriod& period, const PeriodEditTexts& texts);
void applyDualComparePeriod(StatsPeriod& period, const PeriodEditTexts& texts);
