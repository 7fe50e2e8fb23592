// The fixed-asset series and chart, by hand (not a test):
//
//     cmake --build build --target bench_asset_series && QT_QPA_PLATFORM=offscreen
//     build/bin/bench_asset_series
//
// Computes the month-by-month depreciation of 500 assets over 50 years with the service's engine,
// then lays out and paints one 600-month chart (the plot's positions, ticks and labels and the
// actual painter) into an image the size of a card's drawing. Prints the best and the median of 15
// runs of each; the target, the median chart paint under 16 ms, ends in PASS or FAIL and the exit
// code is 1 when it is missed.

#include "bench_targets.h"
#include "core/acct/assets/acct_fixed_asset_wire.h"
#include "service/acct/engine/acct_asset_math.h"
#include "ui/acct/assets/acct_depreciation_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace accounting;

struct Timing {
    double best = 0;
    double median = 0;
};

Timing timed(const std::function<void()>& work) {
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

Money seriesOfAssets(int count) {
    Money total;
    for (int n = 0; n < count; ++n) {
        FixedAsset asset;
        asset.original = Money::fromCents(100'000 + n * 1'234);
        asset.rateE4 = 500;
        asset.usefulLife = 50;
        asset.startDate = QDate(1990, 1 + n % 12, 1);
        AssetState state;
        Period period = periodOf(asset.startDate.addMonths(1));
        for (int month = 0; month < 50 * 12; ++month) {
            if (const std::optional<Money> amount = depreciationDue(asset, state, period)) {
                state.accumulated += *amount;
                ++state.months;
            }
            period = periodOf(QDate(period.year, period.month, 1).addMonths(1));
        }
        total += state.accumulated;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Money total;
    const Timing series = timed([&] { total = seriesOfAssets(500); });
    std::printf("series of 500 assets × 600 months: best %.2f ms, median %.2f ms (sum %s)\n", series.best,
                series.median, qPrintable(total.toFixed(2)));

    Json records = Json::array();
    double accumulated = 0;
    for (int month = 0; month < 600; ++month) {
        accumulated += 158.33;
        records.push_back(
            Json{{"period", QDate(1976, 1, 1).addMonths(month).toString(u"yyyy-MM").toStdString()},
                 {"accumulated", accumulated}});
    }
    const Json asset = Json{{"original_value", 100000}, {"residual_rate", 0.05}, {"useful_life", 50}};
    QImage image(QSize(380, 132), QImage::Format_ARGB32_Premultiplied);
    const Timing chart = timed([&] {
        const AcctDepreciationChartModel model = acctDepreciationChartModel(asset, records, true, false);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAcctDepreciationActual(painter, image.size(), model);
    });
    std::printf("one 600-month chart, layout and paint: best %.2f ms\n", chart.best);
    BenchTargets targets;
    targets.below("one 600-month chart, layout and paint, median", chart.median, 16);
    return targets.finish();
}
