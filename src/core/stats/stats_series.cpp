/*
 * Lays income and expense over chart points and adds them up by category, day and side. Chart
 * series come by two paths: seriesFromStatsRows reads day sums dated by text,
 * buildChartSeriesFromRecords walks single records. Both take their month, year or day count from
 * the helpers the labels use, so values and labels stay aligned. Nothing is kept between calls,
 * and today comes in through SeriesFrame instead of being read from a clock.
 */
#include "core/stats/stats_series.h"

#include "base/app_error.h"
#include "core/foundation/session/ledger_access.h"
#include "core/record/record_day.h"

#include <QHash>
#include <algorithm>

namespace {

Money held(Money a, Money b) {
    return heldSum(a, b);
}

// One income and one expense sum per chart point, starting at zero. Both lists have the same
// length, so one index serves both; add does not check it, so callers compare it with the count
// first.
struct Buckets {
    QList<Money> income;
    QList<Money> expense;

    explicit Buckets(qsizetype count) : income(count), expense(count) {}
    void add(qsizetype index, const RecordEntry& entry) {
        Money& slot = entry.isExpense ? expense[index] : income[index];
        slot = held(slot, entry.amount);
    }
};

// Both ends count, hence the + 1: 2 March to 8 March lie 6 days apart and give 7 points. A range
// that ends before it starts gives 0, not a negative list size.
qsizetype dayCount(DateRange range) {
    const qint64 days = range.first.daysTo(range.last) + 1;
    return days > 0 ? qsizetype(days) : 0;
}

int monthCount(const SeriesFrame& frame) {
    return frame.cutAtCurrentMonth ? frame.today.month() : 12;
}

int firstYear(const SeriesFrame& frame) {
    return frame.minDate.year();
}

// 2019 to 2026 gives 8. A minDate in a later year than today gives 0, so no list is sized with a
// negative count.
qsizetype yearCount(const SeriesFrame& frame) {
    const int count = frame.today.year() - firstYear(frame) + 1;
    return count > 0 ? count : 0;
}

QStringList monthLabels(int count) {
    QStringList labels;
    labels.reserve(count);
    for (int m = 1; m <= count; ++m) labels.append(QString::number(m) + u'月');
    return labels;
}

QStringList yearLabels(const SeriesFrame& frame) {
    QStringList labels;
    const qsizetype count = yearCount(frame);
    labels.reserve(count);
    for (qsizetype i = 0; i < count; ++i) labels.append(QString::number(firstYear(frame) + i).mid(2) + u'年');
    return labels;
}

QStringList dayLabels(DateRange range, ChartMode mode) {
    QStringList labels;
    const qsizetype count = dayCount(range);
    labels.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QDate day = range.first.addDays(i);
        labels.append(mode == ChartMode::week ? QStringLiteral("%1/%2").arg(day.month()).arg(day.day())
                                              : QString::number(day.day()) + u'日');
    }
    return labels;
}

// The leading integer parts of a stats date: "2026-03-09" → 2026, 3. Unreadable counts as 0.
int datePart(const QString& date, qsizetype part) {
    // Parts count from 0, so 1 is the month. The whole part must be a number: "03x" gives 0, which
    // callers treat as no month or no year.
    const QStringList parts = date.split(u'-');
    if (part >= parts.size()) return 0;
    bool ok = false;
    const int value = parts[part].toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

Money sumOf(const QList<Money>& values) {
    Money total;
    for (const Money value : values) total = held(total, value);
    return total;
}

Money ChartSeries::incomeTotal() const {
    return sumOf(income);
}

Money ChartSeries::expenseTotal() const {
    return sumOf(expense);
}

// The range matters only for the day-based modes; year and all mode take their points from the
// frame alone.
QStringList periodLabels(DateRange range, const SeriesFrame& frame) {
    switch (frame.mode) {
        case ChartMode::year:
            return monthLabels(monthCount(frame));
        case ChartMode::all:
            return yearLabels(frame);
        case ChartMode::day:
        case ChartMode::week:
        case ChartMode::month:
            break;
    }
    return dayLabels(range, frame.mode);
}

// Each value is tested by itself, so equal income and expense do not cancel out. A series without
// points counts as zero too.
bool ChartSeries::allZero() const {
    const auto zero = [](Money m) { return m.isZero(); };
    return std::all_of(income.begin(), income.end(), zero) &&
           std::all_of(expense.begin(), expense.end(), zero);
}

QList<double> toDoubles(const QList<Money>& values) {
    QList<double> out;
    out.reserve(values.size());
    for (const Money value : values) out.append(value.toDouble());
    return out;
}

// Points without a row stay zero, and a row without a point is skipped silently. Year mode does
// not compare a row's year with the range: rows of two years would add up in the same months, so
// the rows must come from one year.
ChartSeries seriesFromStatsRows(const QList<StatsRow>& rows, DateRange range, const SeriesFrame& frame) {
    ChartSeries series;
    switch (frame.mode) {
        case ChartMode::year: {
            const int count = monthCount(frame);
            series.labels = periodLabels(range, frame);
            series.income.resize(count);
            series.expense.resize(count);
            for (const StatsRow& row : rows) {
                if (!row.date.contains(u'-')) continue;
                const int month = datePart(row.date, 1);
                // Drops unreadable months (0) and those after the cut, which also keeps month - 1
                // inside the lists. With count 3, "2026-03-09" lands at index 2 and "2026-04-01"
                // is left out.
                if (month < 1 || month > count) continue;
                series.income[month - 1] = held(series.income[month - 1], row.income);
                series.expense[month - 1] = held(series.expense[month - 1], row.expense);
            }
            return series;
        }
        case ChartMode::all: {
            const qsizetype count = yearCount(frame);
            series.labels = periodLabels(range, frame);
            series.income.resize(count);
            series.expense.resize(count);
            for (const StatsRow& row : rows) {
                const int year = datePart(row.date, 0);
                if (year == 0) continue;
                // With minDate in 2019, a row of 2021 goes to index 2.
                const qsizetype index = year - firstYear(frame);
                if (index < 0 || index >= count) continue;
                series.income[index] = held(series.income[index], row.income);
                series.expense[index] = held(series.expense[index], row.expense);
            }
            return series;
        }
        case ChartMode::day:
        case ChartMode::week:
        case ChartMode::month:
            break;
    }
    const qsizetype count = dayCount(range);
    series.labels = periodLabels(range, frame);
    series.income.resize(count);
    series.expense.resize(count);
    for (const StatsRow& row : rows) {
        const QDate day = QDate::fromString(row.date, QStringLiteral("yyyy-MM-dd"));
        // Only a row whose text is exactly the day's "yyyy-MM-dd" names it.
        if (!day.isValid() || fmtDate(day) != row.date) continue;
        // For the week from 2 to 8 March, 4 March has index 2, while 9 March has 7 and falls
        // outside the 7 points.
        const qint64 index = range.first.daysTo(day);
        if (index < 0 || index >= count) continue;
        // The last row of a day counts.
        series.income[index] = row.income;
        series.expense[index] = row.expense;
    }
    return series;
}

ChartSeries dailySeries(const QList<RecordEntry>& records, DateRange range, const StatsRecordFilter& filter) {
    const qsizetype count = dayCount(range);
    Buckets buckets(count);
    for (const RecordEntry& entry : records) {
        if (!filter.passes(entry)) continue;
        // The time of day is dropped first, so records at 00:10 and 23:50 of one day share an
        // index.
        const qint64 index = range.first.daysTo(entry.date.date());
        if (index >= 0 && index < count) buckets.add(index, entry);
    }
    return {{}, std::move(buckets.income), std::move(buckets.expense)};
}

ChartSeries buildChartSeriesFromRecords(const QList<RecordEntry>& records, DateRange range,
                                        const SeriesFrame& frame, const StatsRecordFilter& filter) {
    switch (frame.mode) {
        case ChartMode::year: {
            const int year = range.first.year();
            const int count = monthCount(frame);
            Buckets buckets(count);
            for (const RecordEntry& entry : records) {
                if (!filter.passes(entry)) continue;
                const QDate day = entry.date.date();
                // Months repeat every year: without the year test, March 2025 would add to March
                // 2026.
                if (day.year() == year && day.month() <= count) buckets.add(day.month() - 1, entry);
            }
            return {monthLabels(count), std::move(buckets.income), std::move(buckets.expense)};
        }
        case ChartMode::all: {
            const qsizetype count = yearCount(frame);
            Buckets buckets(count);
            for (const RecordEntry& entry : records) {
                if (!filter.passes(entry)) continue;
                const qsizetype index = entry.date.date().year() - firstYear(frame);
                if (index >= 0 && index < count) buckets.add(index, entry);
            }
            return {yearLabels(frame), std::move(buckets.income), std::move(buckets.expense)};
        }
        case ChartMode::day:
        case ChartMode::week:
        case ChartMode::month:
            break;
    }
    return dailySeries(records, range, filter);
}

// Groups the records in one pass, then sorts and adds up the groups. Amounts A 5, B 20, A 10 give
// A 15 and B 20 in the order first seen, and B before A once sorted.
CategoryFigures categoryTotals(const QList<RecordEntry>& records, DateRange range,
                               const StatsRecordFilter& filter) {
    CategoryFigures figures;
    // Each category's position in its result list. Positions, unlike pointers, stay valid while
    // the list grows; one hash per side keeps a name used for both income and expense as two
    // totals.
    QHash<QString, qsizetype> expenseIndex;
    QHash<QString, qsizetype> incomeIndex;
    for (const RecordEntry& entry : records) {
        if (!filter.passes(entry)) continue;
        const QDate day = entry.date.date();
        if (day < range.first || day > range.last) continue;
        QList<CategoryTotal>& list = entry.isExpense ? figures.expense : figures.income;
        QHash<QString, qsizetype>& index = entry.isExpense ? expenseIndex : incomeIndex;
        const auto found = index.constFind(entry.category);
        if (found == index.constEnd()) {
            // The size before the append is the place the new item will take, so the insert must
            // come first.
            index.insert(entry.category, list.size());
            list.append({entry.category, entry.amount});
        } else {
            list[*found].total = held(list[*found].total, entry.amount);
        }
    }
    const auto largestFirst = [](const CategoryTotal& a, const CategoryTotal& b) {
        return a.total > b.total;
    };
    // Sorting moves the items, so the positions in the hashes no longer hold from here on. A plain
    // sort could swap categories with equal totals.
    std::stable_sort(figures.expense.begin(), figures.expense.end(), largestFirst);
    std::stable_sort(figures.income.begin(), figures.income.end(), largestFirst);
    for (const CategoryTotal& item : figures.expense)
        figures.expenseTotal = held(figures.expenseTotal, item.total);
    for (const CategoryTotal& item : figures.income)
        figures.incomeTotal = held(figures.incomeTotal, item.total);
    return figures;
}

QList<RecordEntry> recordsWithin(const QList<RecordEntry>& records, DateRange range) {
    QList<RecordEntry> within;
    for (const RecordEntry& entry : records) {
        const QDate day = entry.date.date();
        if (day >= range.first && day <= range.last) within.append(entry);
    }
    return within;
}

// Groups by day in a hash, then sorts the keys because QHash has no order. Days without a passing
// record get no row. fmtDate writes the exact form that seriesFromStatsRows demands, so these rows
// can be fed to it.
QList<StatsRow> buildDailyStatsFromEntries(const QList<RecordEntry>& records,
                                           const StatsRecordFilter& filter) {
    QHash<QDate, StatsRow> byDay;
    for (const RecordEntry& entry : records) {
        if (!filter.passes(entry)) continue;
        const QDate day = entry.date.date();
        StatsRow& row = byDay[day];
        Money& side = entry.isExpense ? row.expense : row.income;
        side = held(side, entry.amount);
    }
    QList<QDate> days = byDay.keys();
    std::sort(days.begin(), days.end());
    QList<StatsRow> rows;
    rows.reserve(days.size());
    for (const QDate day : days) {
        StatsRow row = byDay.value(day);
        row.date = fmtDate(day);
        rows.append(std::move(row));
    }
    return rows;
}

// After the ledger test, only the filter of the entry's own side is asked, so the expense filter
// never drops an income record.
bool StatsRecordFilter::passes(const RecordEntry& entry) const {
    if (!ledger.isEmpty() && ledger != ledger_names::kAll && entry.ledger != ledger) return false;
    return statsFilterPasses(entry.isExpense ? expense : income, entry);
}

QList<RecordEntry> filteredStatsRecords(const QList<RecordEntry>& records, const StatsRecordFilter& filter) {
    QList<RecordEntry> passed;
    for (const RecordEntry& entry : records)
        if (filter.passes(entry)) passed.append(entry);
    return passed;
}

// Adds while testing, without the copy that filteredStatsRecords would make.
SideTotals sideTotals(const QList<RecordEntry>& records, const StatsRecordFilter& filter) {
    SideTotals totals;
    for (const RecordEntry& entry : records) {
        if (!filter.passes(entry)) continue;
        Money& side = entry.isExpense ? totals.expense : totals.income;
        side = held(side, entry.amount);
    }
    return totals;
}
