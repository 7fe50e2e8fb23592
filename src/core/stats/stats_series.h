#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"
#include "core/stats/stats_period.h"

#include <QList>
#include <QString>
#include <QStringList>

// The statistics arithmetic, pure: the service's day sums and the records become chart series and
// category totals. Sums are exact (Money); the charts read the series as doubles. A sum that would
// leave Money's range stays at its end instead. The computations over records take the filter the
// records must pass and test each record as they go, so a list of 100,000 is never copied.

// Which records count in the statistics: those of the current ledger (every record while the name
// is "" or "全部") that pass the posted filter of their own kind. The default lets every record
// through.
struct StatsRecordFilter {
    QString ledger = QStringLiteral("全部");
    StatsFilter expense = StatsFilter::all;
    StatsFilter income = StatsFilter::all;

    bool passes(const RecordEntry& entry) const;
};

// The records that pass, in order.
QList<RecordEntry> filteredStatsRecords(const QList<RecordEntry>& records, const StatsRecordFilter& filter);

// One row of "/mosstally/record/stats/" + phone: the income and expense of one day.
struct StatsRow {
    // "yyyy-MM-dd" as the service wrote it; year and all mode read only its leading parts.
    QString date;
    Money income;
    Money expense;
    bool operator==(const StatsRow&) const = default;
};

// What a series is laid over besides its own range.
struct SeriesFrame {
    ChartMode mode = ChartMode::week;
    // Year mode stops at today's month when the period is the current one.
    bool cutAtCurrentMonth = false;
    // All mode spans the years of minDate to today.
    QDate minDate;
    QDate today;
};

// One value per chart point, with the x-axis labels (none where the caller keeps its own).
struct ChartSeries {
    QStringList labels;
    QList<Money> income;
    QList<Money> expense;

    Money incomeTotal() const;
    Money expenseTotal() const;
    bool allZero() const;
    bool operator==(const ChartSeries&) const = default;
};

QList<double> toDoubles(const QList<Money>& values);
// The sum of the values, held at the end of Money's range.
Money sumOf(const QList<Money>& values);

// The x-axis labels of a period: "1月" … for the months of year mode (to today's month when cut),
// "19年" … for the years of all mode, "3/9" per day in week mode and "9日" per day otherwise.
QStringList periodLabels(DateRange range, const SeriesFrame& frame);

// The series of the service's rows over `range`, labelled by periodLabels:
// - year: a row's month is the second part of its date split at "-" (unreadable: no month); rows
//   add up.
// - all: a row's year is the part before the first "-" (unreadable: no year); rows add up.
// - day, week, month: one point per day of the range, the values of the row whose date is that
//   day's "yyyy-MM-dd", the last of several.
ChartSeries seriesFromStatsRows(const QList<StatsRow>& rows, DateRange range, const SeriesFrame& frame);

// The series of the records that pass `filter` over `range`, by the record's calendar day:
// - year: the months of the range's year as above (records of other years skipped);
// - all: the years of minDate to today (records outside them have no point);
// - day, week, month: one point per day of the range (none when it ends before it starts), no labels.
ChartSeries buildChartSeriesFromRecords(const QList<RecordEntry>& records, DateRange range,
                                        const SeriesFrame& frame, const StatsRecordFilter& filter = {});

// One point per day of `range`, no labels: the day-based series of buildChartSeriesFromRecords.
ChartSeries dailySeries(const QList<RecordEntry>& records, DateRange range,
                        const StatsRecordFilter& filter = {});

// The total of one category.
struct CategoryTotal {
    QString category;
    Money total;
    bool operator==(const CategoryTotal&) const = default;
};

// The category totals of a period, largest first (equal totals in the order first seen).
struct CategoryFigures {
    QList<CategoryTotal> expense;
    QList<CategoryTotal> income;
    Money expenseTotal;
    Money incomeTotal;
    bool operator==(const CategoryFigures&) const = default;
};

// The totals by category of the records dated within `range` that pass `filter`.
CategoryFigures categoryTotals(const QList<RecordEntry>& records, DateRange range,
                               const StatsRecordFilter& filter = {});

// The records dated within `range` (their calendar day, whatever the hour), in order.
QList<RecordEntry> recordsWithin(const QList<RecordEntry>& records, DateRange range);

// One row per calendar day of the records that pass `filter`, with the day's income and expense,
// ascending by date.
QList<StatsRow> buildDailyStatsFromEntries(const QList<RecordEntry>& records,
                                           const StatsRecordFilter& filter = {});

// The sum of each side of the records that pass `filter`, whatever their dates.
struct SideTotals {
    Money income;
    Money expense;
};
SideTotals sideTotals(const QList<RecordEntry>& records, const StatsRecordFilter& filter = {});
