#pragma once

#include <QDate>
#include <optional>

// Days of the Chinese lunar calendar, as people name them when they keep books (腊月二十三, 正月初五,
// 农历八月十五, 大年初一): the day of the Gregorian calendar it falls on. Pure; the years known run from
// the lunar year that began on 2000-02-05 to the one that began on 2100-02-09.

// The Gregorian day of day `day` (1 to 30) of lunar month `month` (1 to 12; `leap` for the leap month
// after it) of the lunar year that begins in Gregorian year `year`; none for a day that year does not
// have, or a year outside the table.
std::optional<QDate> aiLunarDay(int year, int month, bool leap, int day);

// The latest Gregorian day not after `today` that is that lunar month and day (as a weekday word is
// the latest such day); none when the table does not reach it.
std::optional<QDate> aiLatestLunarDay(QDate today, int month, bool leap, int day);

// The last day of a lunar year (大年三十, 除夕: the day before 正月初一), the latest not after `today`.
std::optional<QDate> aiLatestLunarYearEnd(QDate today);
