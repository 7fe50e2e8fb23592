/*
 * Checks the calculations behind an asset card and its depreciation charts as plain functions,
 * without a service or widgets. JSON records go in; amounts, month counts, card texts, axis
 * positions and chart models come out. The clock is fixed because the text about the last posted
 * period depends on the current month. Most expected values can be worked out by hand from
 * original value, residual rate and useful life, so a failing row points at one rule. The last
 * test ties the typed asset to the card texts built from the same JSON.
 */
#include "base/clock.h"
#include "base/money.h"
#include "core/acct/assets/acct_fixed_asset_wire.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json acctFixedAssetFiguresParse(const char* text) {
    return Json::parse(text);
}

QString fixed2(double value) {
    return formatFixed(value, 2);
}

// Amounts stay zero, since the axis functions under test are checked on their periods alone.
QList<AcctDepreciationPoint> pointsOf(std::initializer_list<const char*> periods) {
    QList<AcctDepreciationPoint> points;
    for (const char* period : periods) points.append({QString::fromLatin1(period), 0, 0});
    return points;
}

}  // namespace

// The figures of an asset card and the arithmetic of its charts, over their edge cases.
class TestAcctFixedAssetFigures : public QObject {
    Q_OBJECT

    FakeClock clock_;  // 2026-12-14
    // Put back in cleanup(), because the fake clock is a member and must not stay installed after
    // this object is gone.
    Clock* realClock_ = nullptr;

private slots:
    void init() { realClock_ = Clock::setInstance(&clock_); }
    void cleanup() { Clock::setInstance(realClock_); }

    void figures_data() {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("monthly");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("net");
        // 10000 less 5 % leaves 9500 to depreciate; over 60 months that is 158.33 a month.
        QTest::newRow("new") << R"({"original_value":10000,"residual_rate":0.05,"useful_life":5})"
                             << "158.33" << 60 << "10000.00";
        // 9500 - 9341.67 leaves 158.33, a hair under the exact monthly 158.3333, and still counts
        // as one month.
        QTest::newRow("remainder below the line")
            << R"({"original_value":10000,"residual_rate":0.05,"useful_life":5,"accumulated":9341.67})"
            << "158.33" << 1 << "658.33";
        // 9500 - 9341.47 leaves 158.53, about 1.001 months' worth. The count rounds up, so a small
        // rest takes a second month.
        QTest::newRow("quotient just above 1")
            << R"({"original_value":10000,"residual_rate":0.05,"useful_life":5,"accumulated":9341.47})"
            << "158.33" << 2 << "658.53";
        // Once the accumulated sum reaches 9500 the monthly amount drops to zero, and the net
        // value rests at the 500 residual.
        QTest::newRow("fully depreciated")
            << R"({"original_value":10000,"residual_rate":0.05,"useful_life":5,"accumulated":9500})"
            << "0.00" << 0 << "500.00";
        // An absent rate counts 5 % here as in its text.
        QTest::newRow("no rate") << R"({"original_value":10000,"useful_life":5})"
                                 << "158.33" << 60 << "10000.00";
        // A life of 0 is raised to one year: 12000 / 12 = 1000. A missing life, in the next row,
        // counts as five years: 12000 / 60 = 200.
        QTest::newRow("life 0 as one year") << R"({"original_value":12000,"residual_rate":0,"useful_life":0})"
                                            << "1000.00" << 12 << "12000.00";
        QTest::newRow("absent life as five") << R"({"original_value":12000,"residual_rate":0})"
                                             << "200.00" << 60 << "12000.00";
        // The life is cut to whole years, so 1.9 gives 12 months and not 23.
        QTest::newRow("fractional life") << R"({"original_value":12000,"residual_rate":0,"useful_life":1.9})"
                                         << "1000.00" << 12 << "12000.00";
        // A missing original value counts as 0, and the net value is not held at zero: 0 - 10 =
        // -10.
        QTest::newRow("no original") << R"({"accumulated":10})"
                                     << "0.00" << 0 << "-10.00";
        // A number sent as text is accepted, 5000 / 60 = 83.33, and a net value in the record wins
        // over original minus accumulated.
        QTest::newRow("net given") << R"({"original_value":"5000","residual_rate":0,"net_value":123.4})"
                                   << "83.33" << 60 << "123.40";
    }
    void figures() {
        QFETCH(QString, asset);
        QFETCH(QString, monthly);
        QFETCH(int, months);
        QFETCH(QString, net);
        const Json record = Json::parse(asset.toStdString());
        // Amounts are compared as two-decimal text, since 158.333... has no exact value to compare
        // with.
        QCOMPARE(fixed2(acctFixedAssetMonthlyDepreciation(record)), monthly);
        QCOMPARE(acctFixedAssetRemainingMonths(record), months);
        QCOMPARE(fixed2(acctFixedAssetNetValue(record)), net);
    }

    void texts() {
        // Whole percentages show no decimals, others show two. A null rate reads as the default 5,
        // while an explicit 0 stays 0.
        QCOMPARE(acctFixedAssetResidualRateText(Json(0.05)), u"5"_s);
        QCOMPARE(acctFixedAssetResidualRateText(Json(0.125)), u"12.50"_s);
        QCOMPARE(acctFixedAssetResidualRateText(Json()), u"5"_s);
        QCOMPARE(acctFixedAssetResidualRateText(Json(0)), u"0"_s);
        // 2026-12 is the fixed clock's month, hence "already posted". An earlier month reads as
        // not yet posted, and a blank period as never posted.
        QCOMPARE(
            acctFixedAssetLastDepreciationText(acctFixedAssetFiguresParse(R"({"last_period":"2026-12"})")),
            u"最近计提：2026-12（本月已计提，无需重复计提）"_s);
        QCOMPARE(
            acctFixedAssetLastDepreciationText(acctFixedAssetFiguresParse(R"({"last_period":" 2026-11 "})")),
            u"最近计提：2026-11（本月尚未计提）"_s);
        QCOMPARE(acctFixedAssetLastDepreciationText(acctFixedAssetFiguresParse(R"({"last_period":"  "})")),
                 u"尚未计提折旧（点下方「计提折旧」按月计提）"_s);
        // The number 1 or a non-blank disposal date marks the asset as disposed, the date even
        // against disposed:false. The text "true" does not.
        QVERIFY(acctFixedAssetIsDisposed(acctFixedAssetFiguresParse(R"({"disposed":1})")));
        QVERIFY(acctFixedAssetIsDisposed(
            acctFixedAssetFiguresParse(R"({"disposed":false,"dispose_date":"2026-01-01"})")));
        QVERIFY(!acctFixedAssetIsDisposed(
            acctFixedAssetFiguresParse(R"({"disposed":false,"dispose_date":" "})")));
        QVERIFY(!acctFixedAssetIsDisposed(acctFixedAssetFiguresParse(R"({"disposed":"true"})")));
    }

    // A card reads its plan while the asset is in use, and its disposal and the depreciation it had
    // once disposed, with no months left to post.
    void cardTexts_data() {
        QTest::addColumn<QByteArray>("asset");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("last");
        // 6000 less 5 % is 5700, and 5700 / 60 = 95 a month.
        QTest::newRow("in use")
            << QByteArray(
                   R"({"name":"电脑","original_value":6000,"useful_life":5,"residual_rate":0.05,"accumulated":0})")
            << QStringList{u"原值 ¥6000.00　年限 5 年　残值率 5%"_s, u"月折旧额 ¥95.00　剩余可提 60 个月"_s,
                           u"累计折旧 ¥0.00　净值 ¥6000.00"_s}
            << u"尚未计提折旧（点下方「计提折旧」按月计提）"_s;
        // After disposal the second line gives the kind and date in place of the monthly plan, and
        // an empty last period reads as nothing posted before disposal.
        QTest::newRow("scrapped before any month")
            << QByteArray(
                   R"({"name":"电脑","original_value":6000,"useful_life":5,"residual_rate":0.05,"accumulated":0,
                             "net_value":6000,"disposed":true,"dispose_type":"SCRAP","dispose_date":"2026-03-15","last_period":""})")
            << QStringList{u"原值 ¥6000.00　年限 5 年　残值率 5%"_s,
                           u"已处置：报废（2026-03-15），不再计提折旧"_s,
                           u"处置前累计折旧 ¥0.00　处置时净值 ¥6000.00"_s}
            << u"处置前未计提折旧"_s;
        // 12000 over 48 months is 250 a month, so 750 is three months' worth. The last-period text
        // drops its remark about the current month.
        QTest::newRow("sold after some months")
            << QByteArray(
                   R"({"name":"车","original_value":12000,"useful_life":4,"residual_rate":0,"accumulated":750,
                             "net_value":11250,"disposed":1,"dispose_type":"SELL","dispose_date":"2026-12-01","last_period":"2026-11"})")
            << QStringList{u"原值 ¥12000.00　年限 4 年　残值率 0%"_s,
                           u"已处置：出售（2026-12-01），不再计提折旧"_s,
                           u"处置前累计折旧 ¥750.00　处置时净值 ¥11250.00"_s}
            << u"最近计提：2026-11"_s;
    }
    void cardTexts() {
        QFETCH(QByteArray, asset);
        QFETCH(QStringList, lines);
        QFETCH(QString, last);
        const AcctFixedAssetCardTexts texts =
            acctFixedAssetCardTexts(acctFixedAssetFiguresParse(asset.constData()));
        QCOMPARE(texts.lines, lines);
        QCOMPARE(texts.lastDepreciation, last);
    }

    void positions() {
        // Points are spaced by calendar months: January is 0, February 1 and June 5 months in,
        // giving 0, 1/5 and 1.
        QCOMPARE(acctFixedAssetPointXs(pointsOf({"2024-01", "2024-02", "2024-06"})),
                 (QList<double>{0, 0.2, 1}));
        // One unreadable period is enough to fall back to even spacing for the whole series.
        QCOMPARE(acctFixedAssetPointXs(pointsOf({"a", "2024-02", "b"})), (QList<double>{0, 0.5, 1}));
        // Not increasing: evenly.
        QCOMPARE(acctFixedAssetPointXs(pointsOf({"2024-03", "2024-03"})), (QList<double>{0, 1}));
        // A single point sits in the middle, as there is no span to divide by.
        QCOMPARE(acctFixedAssetPointXs(pointsOf({"2024-03"})), QList<double>{0.5});
        QCOMPARE(acctFixedAssetPointXs({}), QList<double>{});
        // Months count from zero, so March adds 2. A trailing day is ignored, while month 13 or a
        // missing month gives no index.
        QCOMPARE(acctPeriodMonthIndex(u"2024-03-31"_s), std::optional<int>(2024 * 12 + 2));
        QCOMPARE(acctPeriodMonthIndex(u"2024-13"_s), std::nullopt);
        QCOMPARE(acctPeriodMonthIndex(u"2024"_s), std::nullopt);
    }

    void ticks() {
        // Labels each point with its own index, so the joined result shows which points were given
        // a tick.
        const auto indexes = [](int n) {
            QList<AcctDepreciationPoint> points;
            QList<double> xs;
            for (int i = 0; i < n; ++i) {
                points.append({QString::number(i), 0, 0});
                xs.append(i);
            }
            QStringList labels;
            for (const AcctAxisTick& tick : acctFixedAssetPeriodTicks(points, xs)) labels << tick.label;
            return labels.join(u',');
        };
        QCOMPARE(indexes(3), u"0,1,2"_s);
        // Five ticks are spread over indexes 0 to 7 in steps of 1.75: 0, 1.75, 3.5, 5.25 and 7
        // round to 0, 2, 4, 5 and 7.
        QCOMPARE(indexes(8), u"0,2,4,5,7"_s);
        QCOMPARE(indexes(1), u"0"_s);
        // Two points with one position do not match up, and no ticks are returned.
        QCOMPARE(acctFixedAssetPeriodTicks(pointsOf({"a", "b"}), {0}), QList<AcctAxisTick>{});
        QCOMPARE(acctFixedAssetPlanTicks(60),
                 (QList<AcctAxisTick>{{0, u"启用"_s}, {0.5, u"30月"_s}, {1, u"60月"_s}}));
        QCOMPARE(acctFixedAssetPlanTicks(12)[1].label, u"6月"_s);
        // Half of 15 is 7.5, which rounds up to 8.
        QCOMPARE(acctFixedAssetPlanTicks(15)[1].label, u"8月"_s);
    }

    void labels() {
        // The three labels are zero, half and the top value. The top value picks the unit for all
        // of them: with 15000 the half, 7500, reads 0.75万, while 9500 stays in plain numbers.
        QCOMPARE(acctFixedAssetYAxisLabels(15000), (QStringList{u"0"_s, u"0.75万"_s, u"1.5万"_s}));
        QCOMPARE(acctFixedAssetYAxisLabels(9500), (QStringList{u"0"_s, u"4750"_s, u"9500"_s}));
        QCOMPARE(acctFixedAssetYAxisLabels(12345.67), (QStringList{u"0"_s, u"0.62万"_s, u"1.23万"_s}));
        // Values that round to zero print as "0", not "0.00".
        QCOMPARE(acctFixedAssetYAxisLabels(0.004), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
        QCOMPARE(acctFixedAssetTrimNumber(12), u"12"_s);
        QCOMPARE(acctFixedAssetTrimNumber(0.6), u"0.6"_s);
        QCOMPARE(acctFixedAssetTrimNumber(0.75), u"0.75"_s);
        // In a 300 by 132 canvas the plot keeps 44 free on the left, 6 above, 8 on the right and
        // 15 below.
        QCOMPARE(acctDepreciationPlotRect({300, 132}), QRectF(QPointF(44, 6), QPointF(292, 117)));
        // A centred x label stays inside the drawing area.
        QCOMPARE(
            acctChartLabelOrigin({20, 120}, 40, 12, {.canvasWidth = 300, .centered = true, .plotLeft = 44}),
            QPointF(4, 120));
        // Centred on 292 the label would run from 272 to 312, past the 300-wide canvas. Starting
        // at 259 it ends at 299.
        QCOMPARE(
            acctChartLabelOrigin({292, 120}, 40, 12, {.canvasWidth = 300, .centered = true, .plotLeft = 44}),
            QPointF(259, 120));
        // Right-aligned, the label ends at 40, so it starts at 40 - 30 = 10; centred vertically,
        // it starts at 60 - 6 = 54.
        QCOMPARE(acctChartLabelOrigin({40, 60}, 30, 12, {.rightAligned = true, .verticalCenter = true}),
                 QPointF(10, 54));
    }

    void chartModels() {
        using Kind = AcctDepreciationChartModel::Kind;
        const Json asset = acctFixedAssetFiguresParse(
            R"({"original_value":10000,"residual_rate":0.05,"useful_life":5,"accumulated":316.66})");
        // Without an original value there is nothing to draw, and this is decided before loading:
        // the next check passes loading as true and still gets no caption.
        QCOMPARE(acctDepreciationChartModel(acctFixedAssetFiguresParse(R"({"original_value":0})"), Json(),
                                            false, false)
                     .kind,
                 Kind::none);
        QCOMPARE(acctDepreciationChartModel(acctFixedAssetFiguresParse("{}"), Json(), false, true).caption,
                 QString());
        // While the records are being read an empty axis stands in, so the plan does not appear
        // first and then change.
        const AcctDepreciationChartModel waiting = acctDepreciationChartModel(asset, Json(), false, true);
        QCOMPARE(waiting.kind, Kind::axis);
        QCOMPARE(waiting.caption, u"正在读取实际计提记录…"_s);
        // With no records and no loading the plan is drawn. The mark is the accumulated 316.66,
        // and the residual is 5 % of 10000.
        const AcctDepreciationChartModel plan = acctDepreciationChartModel(asset, Json(), false, false);
        QCOMPARE(plan.kind, Kind::plan);
        QCOMPARE(plan.months, 60);
        QCOMPARE(plan.mark, std::optional<double>(316.66));
        QCOMPARE(plan.residual, 500.0);
        // A disposed asset without recorded months has no plan left to draw.
        Json disposed = asset;
        disposed["dispose_date"] = "2026-12-01";
        QCOMPARE(acctDepreciationChartModel(disposed, Json(), false, false).kind, Kind::none);
        // A single recorded month is enough to replace the plan, and the caption then names that
        // month alone instead of a range.
        const AcctDepreciationChartModel one = acctDepreciationChartModel(
            asset, acctFixedAssetFiguresParse(R"([{"period":"2026-11","accumulated":158.33}])"), false,
            false);
        QCOMPARE(one.kind, Kind::actual);
        QCOMPARE(one.xs, QList<double>{0.5});
        QVERIFY(one.caption.endsWith(u"（2026-11）"_s));
        // The record has no net value, so it is derived as original minus accumulated.
        QCOMPARE(one.points[0].netValue, 10000 - 158.33);
        // The third argument says that the history was cut short, which adds the note on the
        // 600-month limit after the range.
        const AcctDepreciationChartModel two = acctDepreciationChartModel(
            asset,
            acctFixedAssetFiguresParse(
                R"([{"period":"2026-10","accumulated":1},{"period":"2026-11","accumulated":2}])"),
            true, false);
        QCOMPARE(two.caption,
                 u"实际计提（按月）：绿=累计折旧，灰=净值（2026-10 ~ 2026-11）　仅显示最近 600 个月"_s);
    }

    // Records as the list route sends them, each read once into the typed card.
    void assetRecordsReadOnce_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<double>("netValue");
        QTest::addColumn<QString>("lastPeriod");
        QTest::newRow("depreciated") << uR"({"id":1,"name":"收银机","original_value":12000,"useful_life":1,
            "residual_rate":0,"accumulated":1000,"net_value":11000,"last_period":"2026-11","disposed":false,
            "dispose_date":""})"_s << qint64(1)
                                     << false << 11000.0 << u"2026-11"_s;
        // The net value is derived, 6000 - 250 = 5750, and the blank last period becomes an empty
        // string.
        QTest::newRow("net value derived") << uR"({"id":2,"name":"货架","original_value":6000,"useful_life":5,
            "residual_rate":0.05,"accumulated":250,"last_period":" ","disposed":false,"dispose_date":""})"_s
                                           << qint64(2) << false << 5750.0 << QString();
        // An id sent as text is read as a number, and a disposal date alone marks the asset as
        // disposed. With nothing accumulated, the net value equals the original.
        QTest::newRow("disposed by date") << uR"({"id":"3","name":"冰柜","original_value":3000,
            "dispose_date":"2026-10-01","dispose_type":"SELL"})"_s
                                          << qint64(3) << true << 3000.0 << QString();
        // A missing id becomes -1 and missing amounts become 0, so an incomplete record still
        // yields an asset.
        QTest::newRow("no id") << uR"({"name":"无编号"})"_s << qint64(-1) << false << 0.0 << QString();
    }
    void assetRecordsReadOnce() {
        QFETCH(QString, record);
        QFETCH(qint64, id);
        QFETCH(bool, disposed);
        QFETCH(double, netValue);
        QFETCH(QString, lastPeriod);
        const Json json = acctFixedAssetFiguresParse(record.toUtf8().constData());
        const AcctFixedAsset asset = acctFixedAssetOf(json);
        QCOMPARE(asset.id, id);
        QCOMPARE(asset.disposed, disposed);
        QCOMPARE(asset.netValue, netValue);
        QCOMPARE(asset.lastPeriod, lastPeriod);
        // The texts are built a second time straight from the JSON; the copy inside the typed
        // asset must match them field by field.
        const AcctFixedAssetCardTexts texts = acctFixedAssetCardTexts(json);
        QCOMPARE(asset.texts.name, texts.name);
        QCOMPARE(asset.texts.lines, texts.lines);
        QCOMPARE(asset.texts.lastDepreciation, texts.lastDepreciation);
        QCOMPARE(asset.texts.rateStart, texts.rateStart);
    }
};

MOSS_TEST(TestAcctFixedAssetFigures, unit)

#include "test_acct_fixed_asset_figures.moc"
