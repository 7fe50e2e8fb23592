// The statistics arithmetic over 100,000 records, by hand (not a test):
//
//     cmake --build build --target bench_stats_compute && build/bin/bench_stats_compute [RECORDS]
//
// Makes RECORDS records (100,000 by default) spread over 2019-01-01 to 2026-03-15 in three
// ledgers, both kinds, posted or not, and times what one line-chart reload and one category reload
// compute on the client, each through the posted filters and the ledger test as HomeStats runs them:
//   - buildChartSeriesFromRecords over the whole history (all mode), over one year and one month;
//   - the category totals (recomputeFilteredCategoryData) over the whole history;
//   - the day series of recomputeFilteredChartData, here over the whole history too (its worst case).
// Prints the best and the median of 15 runs of each and of the three together, and the target (the
// median of the three together under 50 ms) with PASS or FAIL (exit code 1 when missed).

#include "bench_targets.h"
#include "core/stats/stats_series.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QList<RecordEntry> makeRecords(int count) {
    QRandomGenerator random(20260315);
    const QDate first(2019, 1, 1);
    const qint64 days = first.daysTo(QDate(2026, 3, 15)) + 1;
    const QStringList expenses{"餐饮", "交通", "购物", "居住", "娱乐",
                               "医疗", "教育", "通讯", "进货", "日用"};
    const QStringList incomes{"工资", "奖金", "红包", "货款", "理财"};
    const QStringList ledgers{"私人", "个体户", "家庭"};
    QList<RecordEntry> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        RecordEntry e;
        e.id = i + 1;
        e.isExpense = random.bounded(10) < 8;
        e.isPosted = random.bounded(10) < 7;
        e.category = e.isExpense ? expenses[random.bounded(qsizetype(expenses.size()))]
                                 : incomes[random.bounded(qsizetype(incomes.size()))];
        e.amount = Money::fromMicros(qint64(random.bounded(1, 5'000'000)) * 10'000);
        e.date =
            QDateTime(first.addDays(random.bounded(days)), QTime(random.bounded(24), random.bounded(60)));
        e.ledger = ledgers[random.bounded(qsizetype(ledgers.size()))];
        records.append(std::move(e));
    }
    return records;
}

struct Timing {
    double best = 0;
    double median = 0;
};

Timing measure(const std::function<void()>& work) {
    std::vector<double> runs;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return {runs.front(), runs[runs.size() / 2]};
}

void print(const char* name, Timing t) {
    std::printf("%-58s best %7.2f ms   median %7.2f ms\n", name, t.best, t.median);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100'000;
    const QList<RecordEntry> records = makeRecords(count);
    const QDate today(2026, 3, 15);
    const DateRange history{QDate(2019, 1, 1), today};
    // "全部" with the filters apart: every record goes through the ledger test and its kind's filter,
    // as HomeStats passes them.
    const StatsRecordFilter filter{QStringLiteral("全部"), StatsFilter::posted, StatsFilter::all};
    std::printf("%d records, %s to %s\n", count, qPrintable(fmtDate(history.first)),
                qPrintable(fmtDate(today)));

    volatile qint64 sink = 0;
    const auto series = [&](ChartMode mode, DateRange range) {
        const ChartSeries s =
            buildChartSeriesFromRecords(records, range, {mode, false, history.first, today}, filter);
        sink = sink + s.expenseTotal().micros();
    };
    const auto categories = [&] {
        sink = sink + categoryTotals(records, history, filter).expenseTotal.micros();
    };
    const auto days = [&] { sink = sink + dailySeries(records, history, filter).expenseTotal().micros(); };

    print("buildChartSeriesFromRecords, all mode (8 years)",
          measure([&] { series(ChartMode::all, history); }));
    print("buildChartSeriesFromRecords, year mode (2025)", measure([&] {
              series(ChartMode::year, {QDate(2025, 1, 1), QDate(2025, 12, 31)});
          }));
    print("buildChartSeriesFromRecords, month mode (2026-02)", measure([&] {
              series(ChartMode::month, {QDate(2026, 2, 1), QDate(2026, 2, 28)});
          }));
    print("recomputeFilteredCategoryData (whole history)", measure(categories));
    print("recomputeFilteredChartData (days of the whole history)", measure(days));
    const Timing together = measure([&] {
        series(ChartMode::all, history);
        categories();
        days();
    });
    print("series + both recomputations", together);
#ifndef NDEBUG
    std::printf("(a build without optimisation: quote the figures of a Release tree)\n");
#endif
    BenchTargets targets;
    targets.below("series + both recomputations, median", together.median, 50);
    return targets.finish();
}
