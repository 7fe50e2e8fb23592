/*
 * Turns a Chinese lunar date into a Gregorian one by table lookup and month counting. A table row
 * gives the day a lunar year starts and the lengths of its months; aiLunarDay walks from that
 * start, adding lengths until it reaches the month asked for. The two searches for a latest day
 * try lunar years from newest to oldest and return the first result not after today.
 */
#include "service/ai/ai_lunar.h"

namespace {

// One lunar year: the Gregorian day its first month begins (yyyymmdd), the month its leap month
// follows (0 for none), how many months it has, and which of them (in order, the leap month in its
// place) have 30 days rather than 29 (bit 0 the first). Computed once from the astronomical rules the
// calendar is kept by.
struct LunarYear {
    int firstDay;
    int leapAfter;
    int months;
    // A leap month takes a bit of its own, so later months shift up by one: in 2020, with a leap
    // month after month 4, month 5 is bit 5 rather than bit 4.
    unsigned long30;
};

// clang-format off
constexpr LunarYear kYears[] = {
    {20000205, 0, 12, 0x0693}, {20010124, 4, 13, 0x152b}, {20020212, 0, 12, 0x052b}, {20030201, 0, 12, 0x0a5b},
    {20040122, 2, 13, 0x155a}, {20050209, 0, 12, 0x056a}, {20060129, 7, 13, 0x1b55}, {20070218, 0, 12, 0x0ba4},
    {20080207, 0, 12, 0x0b49}, {20090126, 5, 13, 0x1a93}, {20100214, 0, 12, 0x0a95}, {20110203, 0, 12, 0x052d},
    {20120123, 4, 13, 0x0a6d}, {20130210, 0, 12, 0x0ab5}, {20140131, 9, 13, 0x15aa}, {20150219, 0, 12, 0x05d2},
    {20160208, 0, 12, 0x0da5}, {20170128, 6, 13, 0x1d4a}, {20180216, 0, 12, 0x0e4a}, {20190205, 0, 12, 0x0c95},
    {20200125, 4, 13, 0x152e}, {20210212, 0, 12, 0x0556}, {20220201, 0, 12, 0x0ab5}, {20230122, 2, 13, 0x15b2},
    {20240210, 0, 12, 0x06d2}, {20250129, 6, 13, 0x0ea5}, {20260217, 0, 12, 0x0f25}, {20270207, 0, 12, 0x064a},
    {20280126, 5, 13, 0x0c97}, {20290213, 0, 12, 0x04ab}, {20300202, 0, 12, 0x055b}, {20310123, 3, 13, 0x0ad6},
    {20320211, 0, 12, 0x0b69}, {20330131, 11, 13, 0x1752}, {20340219, 0, 12, 0x0b52}, {20350208, 0, 12, 0x0b25},
    {20360128, 6, 13, 0x1a4b}, {20370215, 0, 12, 0x0a4b}, {20380204, 0, 12, 0x04ab}, {20390124, 5, 13, 0x055b},
    {20400212, 0, 12, 0x05ad}, {20410201, 0, 12, 0x0b6a}, {20420122, 2, 13, 0x1b52}, {20430210, 0, 12, 0x0d92},
    {20440130, 7, 13, 0x1d25}, {20450217, 0, 12, 0x0d25}, {20460206, 0, 12, 0x0a55}, {20470126, 5, 13, 0x14ad},
    {20480214, 0, 12, 0x04b6}, {20490202, 0, 12, 0x05b5}, {20500123, 3, 13, 0x0daa}, {20510211, 0, 12, 0x0ec9},
    {20520201, 8, 13, 0x1e92}, {20530219, 0, 12, 0x0e92}, {20540208, 0, 12, 0x0d26}, {20550128, 6, 13, 0x0a56},
    {20560215, 0, 12, 0x0a57}, {20570204, 0, 12, 0x04d6}, {20580124, 4, 13, 0x06d5}, {20590212, 0, 12, 0x0755},
    {20600202, 0, 12, 0x0749}, {20610121, 3, 13, 0x0e93}, {20620209, 0, 12, 0x0693}, {20630129, 7, 13, 0x152b},
    {20640217, 0, 12, 0x052b}, {20650205, 0, 12, 0x0a5b}, {20660126, 5, 13, 0x155a}, {20670214, 0, 12, 0x056a},
    {20680203, 0, 12, 0x0b65}, {20690123, 4, 13, 0x174a}, {20700211, 0, 12, 0x0b49}, {20710131, 8, 13, 0x1a95},
    {20720219, 0, 12, 0x0a95}, {20730207, 0, 12, 0x052d}, {20740127, 6, 13, 0x0aad}, {20750215, 0, 12, 0x0ab5},
    {20760205, 0, 12, 0x05aa}, {20770124, 4, 13, 0x0ba5}, {20780212, 0, 12, 0x0da5}, {20790202, 0, 12, 0x0d4a},
    {20800122, 3, 13, 0x1c95}, {20810209, 0, 12, 0x0c96}, {20820129, 7, 13, 0x194e}, {20830217, 0, 12, 0x0556},
    {20840206, 0, 12, 0x0ab5}, {20850126, 5, 13, 0x15b2}, {20860214, 0, 12, 0x06d2}, {20870203, 0, 12, 0x0ea5},
    {20880124, 4, 13, 0x0e4a}, {20890210, 0, 12, 0x068b}, {20900130, 8, 13, 0x0c97}, {20910218, 0, 12, 0x04ab},
    {20920207, 0, 12, 0x055b}, {20930127, 6, 13, 0x0ad6}, {20940215, 0, 12, 0x0b6a}, {20950205, 0, 12, 0x0752},
    {20960125, 4, 13, 0x1725}, {20970212, 0, 12, 0x0b45}, {20980201, 0, 12, 0x0a8b}, {20990121, 2, 13, 0x149b},
    {21000209, 0, 12, 0x04ab},
};
// clang-format on

QDate firstDayOf(const LunarYear& y) {
    return QDate(y.firstDay / 10000, y.firstDay / 100 % 100, y.firstDay % 100);
}

// Rows are keyed by the Gregorian year in which the lunar year starts, in January or February, so
// days before that start belong to the previous row. Null outside 2000 to 2100.
const LunarYear* yearBeginningIn(int year) {
    for (const LunarYear& y : kYears)
        if (y.firstDay / 10000 == year) return &y;
    return nullptr;
}

}  // namespace

std::optional<QDate> aiLunarDay(int year, int month, bool leap, int day) {
    const LunarYear* y = yearBeginningIn(year);
    if (!y || month < 1 || month > 12 || day < 1 || day > 30) return std::nullopt;
    // leapAfter is 0 in a year without a leap month and month is at least 1 here, so such a year
    // refuses a leap request.
    if (leap && y->leapAfter != month) return std::nullopt;
    QDate start = firstDayOf(*y);
    int index = 0;
    for (int m = 1; m <= 12; ++m) {
        // The ordinary month comes before its leap month. For leap month 2 of 2023 the walk starts
        // at 2023-01-22, adds 29 and 30 days, and reaches 2023-03-22.
        for (const bool isLeap : {false, true}) {
            if (isLeap && y->leapAfter != m) continue;
            const int length = (y->long30 >> index) & 1u ? 30 : 29;
            if (m == month && isLeap == leap) {
                // Day 30 of a 29-day month gives none instead of running on into the next month.
                if (day > length) return std::nullopt;
                return start.addDays(day - 1);
            }
            start = start.addDays(length);
            ++index;
        }
    }
    return std::nullopt;
}

std::optional<QDate> aiLatestLunarDay(QDate today, int month, bool leap, int day) {
    // Two years back can be needed: on 2025-01-10, month 12 day 23 is 2026-02-10 in lunar 2025 and
    // 2025-01-22 in lunar 2024, both too late, so 2024-02-02 from lunar 2023 is returned.
    for (int year = today.year(); year >= today.year() - 2; --year)
        if (const std::optional<QDate> date = aiLunarDay(year, month, leap, day); date && *date <= today)
            return date;
    return std::nullopt;
}

// Counts back one day from a new year's first day, because the last month may have 29 days and
// asking for its day 30 would then give none. On 2025-01-10 the eve 2025-01-28 is still ahead, so
// the result is 2024-02-09.
std::optional<QDate> aiLatestLunarYearEnd(QDate today) {
    for (int year = today.year() + 1; year >= today.year() - 1; --year)
        if (const LunarYear* y = yearBeginningIn(year); y && firstDayOf(*y).addDays(-1) <= today)
            return firstDayOf(*y).addDays(-1);
    return std::nullopt;
}
